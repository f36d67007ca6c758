#include "platform/render/MeshRenderer.h"

#include <algorithm>

namespace swerve {

namespace {
// Self-cleaning, like the canvases': a component leaves when it is disabled, and every component
// is disabled before its engine goes away.
template <typename T>
std::vector<T*>& Registry() {
    static std::vector<T*> all;
    return all;
}

template <typename T>
void Enter(T* item) {
    auto& all = Registry<T>();
    if (std::find(all.begin(), all.end(), item) == all.end()) all.push_back(item);
}
}  // namespace

const std::vector<MeshRenderer*>& MeshRenderer::EnabledRenderers() { return Registry<MeshRenderer>(); }
void MeshRenderer::OnEnable() { Enter(this); }
void MeshRenderer::OnDisable() { std::erase(Registry<MeshRenderer>(), this); }

const std::vector<TrailRenderer*>& TrailRenderer::EnabledTrails() { return Registry<TrailRenderer>(); }
void TrailRenderer::OnEnable() { Enter(this); }
void TrailRenderer::OnDisable() { std::erase(Registry<TrailRenderer>(), this); }

}  // namespace swerve
