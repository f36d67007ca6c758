#include "platform/render/MeshRenderer.h"

#include <algorithm>

namespace swerve {

namespace {
// The engine's enabled renderers of one kind. Self-cleaning, like the canvases': a component leaves
// when it is disabled, and every component is disabled before its engine goes away.
template <typename T>
struct EnabledList {
    std::vector<T*> all;
};

template <typename T>
std::vector<T*>& Registry(Engine& engine) {
    return engine.State<EnabledList<T>>().all;
}

template <typename T>
const std::vector<T*>& CurrentRegistry() {
    static const std::vector<T*> none;
    return Engine::HasCurrent() ? Registry<T>(Engine::Current()) : none;
}

template <typename T>
void Enter(T* item) {
    auto& all = Registry<T>(item->engine());
    if (std::find(all.begin(), all.end(), item) == all.end()) all.push_back(item);
}
}  // namespace

const std::vector<MeshRenderer*>& MeshRenderer::EnabledRenderers() { return CurrentRegistry<MeshRenderer>(); }
void MeshRenderer::OnEnable() { Enter(this); }
void MeshRenderer::OnDisable() { std::erase(Registry<MeshRenderer>(engine()), this); }

const std::vector<TrailRenderer*>& TrailRenderer::EnabledTrails() { return CurrentRegistry<TrailRenderer>(); }
void TrailRenderer::OnEnable() { Enter(this); }
void TrailRenderer::OnDisable() { std::erase(Registry<TrailRenderer>(engine()), this); }

const std::vector<ParticleSystem*>& ParticleSystem::EnabledSystems() { return CurrentRegistry<ParticleSystem>(); }
void ParticleSystem::OnEnable() { Enter(this); }
void ParticleSystem::OnDisable() { std::erase(Registry<ParticleSystem>(engine()), this); }

}  // namespace swerve
