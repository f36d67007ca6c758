#include "platform/render/Camera.h"

namespace swerve {

Camera* Camera::main() {
    if (!Engine::HasCurrent()) return nullptr;
    for (Camera* cam : Engine::Current().FindObjectsOfType<Camera>()) {
        if (cam->isActiveAndEnabled() && cam->object().CompareTag("MainCamera")) return cam;
    }
    return nullptr;
}

}  // namespace swerve
