#include "match/CameraResolution.h"

#include <algorithm>

#include "platform/ui/Canvas.h"
#include "platform/ui/Screen.h"

namespace swerve {

ViewportRect CameraResolution::Fit(ViewportRect r, float width, float height, float reservedTop) {
    // At least one pixel, so the division below cannot meet zero.
    const float below = std::max(1.0f, height - std::max(0.0f, reservedTop));
    // 0.5625 is 9 / 16. A 1080 by 2400 screen without a strip gives a = 0.8, so height 0.8 and y
    // 0.1.
    const float a = (width / below) / 0.5625f;
    if (a < 1.0f) {
        r.height = a;
        r.y = (1.0f - a) * 0.5f;
    } else {
        r.width = 1.0f / a;
        r.x = (1.0f - 1.0f / a) * 0.5f;
    }
    // From the area below the strip to the whole screen.
    const float share = below / height;
    r.y *= share;
    r.height *= share;
    return r;
}

void CameraResolution::Awake() {
    Camera* cam = object().GetComponent<Camera>();
    if (!cam) return;
    // Refit overwrites cam->rect; fitting from that result would carry old bars into the next
    // size.
    start_ = cam->rect;
    cam->clearWholeScreenFirst = true;
    Refit();
}

void CameraResolution::LateUpdate() {
    // The viewport matters to the picture only; with nothing drawing it is fitted again once a
    // renderer is plugged in, at the next frame.
    if (engine().drawing()) Refit();
}

void CameraResolution::Refit() {
    Camera* cam = object().GetComponent<Camera>();
    if (!cam) return;
    const Screen& screen = Screen::Current();
    cam->rect = Fit(start_, float(screen.width()), float(screen.height()), Canvas::ReservedTop(engine()));
}

}  // namespace swerve
