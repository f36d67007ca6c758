// Which engine is current: the one static code reaches through Engine::Current().
#include <algorithm>
#include <cassert>
#include <vector>

#include "platform/core/Engine.h"

namespace swerve {

namespace {

Engine* g_current = nullptr;

// Every live engine in creation order: when the current one goes, the latest other one becomes
// current, and a scope never restores an engine that is gone.
std::vector<Engine*>& LiveEngines() {
    static std::vector<Engine*> engines;
    return engines;
}

bool IsLive(const Engine* engine) {
    const auto& live = LiveEngines();
    return std::find(live.begin(), live.end(), engine) != live.end();
}

Engine* Latest() { return LiveEngines().empty() ? nullptr : LiveEngines().back(); }

}  // namespace

Engine& Engine::Current() {
    assert(g_current && "no engine exists");
    return *g_current;
}

bool Engine::HasCurrent() { return g_current != nullptr; }

void Engine::Enter(Engine* engine) {
    static uint64_t lastSerial = 0;
    engine->serial_ = ++lastSerial;
    LiveEngines().push_back(engine);
    g_current = engine;
}

void Engine::Leave(Engine* engine) {
    std::erase(LiveEngines(), engine);
    if (g_current == engine) g_current = Latest();
}

Engine::Scope::Scope(Engine& engine) : previous_(g_current) { g_current = &engine; }

Engine::Scope::~Scope() { g_current = previous_ && IsLive(previous_) ? previous_ : Latest(); }

}  // namespace swerve
