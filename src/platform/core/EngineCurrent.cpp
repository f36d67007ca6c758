// Which engine is current: the one static code reaches through Engine::Current().
#include <algorithm>
#include <cassert>
#include <vector>

#include "platform/core/Engine.h"

namespace swerve {

namespace {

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

void Engine::Enter(Engine* engine) {
    static uint64_t lastSerial = 0;
    engine->serial_ = ++lastSerial;
    LiveEngines().push_back(engine);
    current_ = engine;
}

void Engine::Leave(Engine* engine) {
    std::erase(LiveEngines(), engine);
    if (current_ == engine) current_ = Latest();
}

Engine::Scope::Scope(Engine& engine) : previous_(current_) { current_ = &engine; }

Engine::Scope::~Scope() {
    // The common case, a scope around the engine that was current already: it is alive (an engine
    // that goes stops being current).
    if (previous_ == current_) return;
    current_ = previous_ && IsLive(previous_) ? previous_ : Latest();
}

}  // namespace swerve
