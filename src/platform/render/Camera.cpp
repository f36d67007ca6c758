#include "platform/render/Camera.h"

#include <algorithm>

namespace swerve {

namespace {
std::vector<Camera*>& Registry() {
    static std::vector<Camera*> cameras;
    return cameras;
}
}  // namespace

const std::vector<Camera*>& Camera::EnabledCameras() { return Registry(); }

void Camera::OnEnable() {
    auto& all = Registry();
    if (std::find(all.begin(), all.end(), this) == all.end()) all.push_back(this);
}

void Camera::OnDisable() { std::erase(Registry(), this); }

Camera* Camera::main() {
    if (!Engine::HasCurrent()) return nullptr;
    for (Camera* cam : Engine::Current().FindObjectsOfType<Camera>()) {
        if (cam->isActiveAndEnabled() && cam->object().CompareTag("MainCamera")) return cam;
    }
    return nullptr;
}

}  // namespace swerve
