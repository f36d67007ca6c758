#include "platform/render/Camera.h"

#include <algorithm>

namespace swerve {

namespace {
// The engine's enabled cameras.
struct EnabledCameraList {
    std::vector<Camera*> cameras;
};
std::vector<Camera*>& Registry(Engine& engine) { return engine.State<EnabledCameraList>().cameras; }
}  // namespace

const std::vector<Camera*>& Camera::EnabledCameras() {
    static const std::vector<Camera*> none;
    return Engine::HasCurrent() ? Registry(Engine::Current()) : none;
}

void Camera::OnEnable() {
    auto& all = Registry(engine());
    if (std::find(all.begin(), all.end(), this) == all.end()) all.push_back(this);
}

void Camera::OnDisable() { std::erase(Registry(engine()), this); }

Camera* Camera::main() {
    if (!Engine::HasCurrent()) return nullptr;
    // Asked in the middle of a rally (where a score pops up): walked in place, allocating nothing.
    return Engine::Current().FindFirstOfType<Camera>(
        [](const Camera& cam) { return cam.isActiveAndEnabled() && cam.object().CompareTag("MainCamera"); });
}

}  // namespace swerve
