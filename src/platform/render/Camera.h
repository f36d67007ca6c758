// Camera: where the scene is seen from. The viewport is a normalised rectangle of the screen
// (x, y from the bottom-left, width, height in 0..1). The renderer clears the whole screen to
// black before the camera draws, so whatever lies outside the viewport stays black.
#pragma once

#include <vector>

#include "platform/core/Engine.h"
#include "platform/math/Color.h"

namespace swerve {

struct ViewportRect {
    float x = 0, y = 0, width = 1, height = 1;
    friend bool operator==(const ViewportRect&, const ViewportRect&) = default;
};

class Camera : public ComponentT<Camera> {
public:
    ViewportRect rect;
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClip = 0.1f;
    float farClip = 100.0f;
    // The viewport's own clear colour: a deep blue, so the picture stands apart from the bars
    // around it, which are always pure black.
    Color backgroundColor = Color(0.02f, 0.03f, 0.07f, 1);
    bool clearWholeScreenFirst = true;

    // The first active camera tagged "MainCamera", in hierarchy order.
    static Camera* main();

    // Every camera that is enabled on an active object, in the order they were enabled; the
    // renderer draws them in this order.
    static const std::vector<Camera*>& EnabledCameras();
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace swerve
