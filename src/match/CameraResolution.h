// CameraResolution: fits the camera's picture to 9:16 portrait on any screen; black bars fill
// the rest.
#pragma once

#include "platform/core/Engine.h"
#include "platform/render/Camera.h"

namespace swerve {

class CameraResolution : public ComponentT<CameraResolution> {
public:
    void Awake() override;
    // The viewport for a screen of width × height pixels, from a starting viewport.
    static ViewportRect Fit(ViewportRect r, float width, float height);
};

}  // namespace swerve
