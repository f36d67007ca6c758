#include "match/CameraResolution.h"

#include "platform/ui/Screen.h"

namespace swerve {

ViewportRect CameraResolution::Fit(ViewportRect r, float width, float height) {
    const float a = (width / height) / 0.5625f;
    if (a < 1.0f) {
        r.height = a;
        r.y = (1.0f - a) * 0.5f;
    } else {
        r.width = 1.0f / a;
        r.x = (1.0f - 1.0f / a) * 0.5f;
    }
    return r;
}

void CameraResolution::Awake() {
    Camera* cam = object().GetComponent<Camera>();
    if (!cam) return;
    const Screen& screen = Screen::Current();
    cam->rect = Fit(cam->rect, float(screen.width()), float(screen.height()));
    cam->clearWholeScreenFirst = true;
}

}  // namespace swerve
