// CameraResolution: fits the camera's picture to 9:16 portrait on any screen; black bars fill
// the rest. While a banner keeps a strip at the top of the screen (Canvas::ReservedTop) the
// picture fits below it, as the screens' canvases do; it is fitted again every frame, so a resize
// and the banner's coming and going are followed on the frame they happen.
#pragma once

#include "platform/core/Engine.h"
#include "platform/render/Camera.h"

namespace swerve {

class CameraResolution : public ComponentT<CameraResolution> {
public:
    void Awake() override;
    void LateUpdate() override;
    // The viewport for a screen of width × height pixels whose top reservedTop pixels are kept
    // for a banner, from a starting viewport (the whole screen, as cameras start).
    static ViewportRect Fit(ViewportRect r, float width, float height, float reservedTop = 0.0f);
    // Fits the camera to the screen as it is now (a resize need not wait for the late update).
    void Refit();

private:
    ViewportRect start_;
};

}  // namespace swerve
