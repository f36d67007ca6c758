// Engine: the owner. It holds the object table, the scene loader, the sequence scheduler, the
// delayed calls, the systems and the run-wide state, and answers for them to callers; the parts
// live in their own files (EngineObjects, EngineFrame, SceneLoader, SequenceScheduler,
// DelayedCalls).
#include "platform/core/Engine.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "platform/core/Log.h"
#include "platform/prefs/PrefStore.h"
#include "platform/resources/Resources.h"

namespace swerve {

Engine::Engine(Clock* clock) : clock_(clock), sceneLoader_(*this), sequences_(*this) {
    if (!clock_) {
        ownedClock_ = std::make_unique<SystemClock>();
        clock_ = ownedClock_.get();
    }
    lastClock_ = clock_->Now();
    slots_.resize(1);  // index 0 is "none"
    Enter(this);
    // The system clock starts at zero with the engine, so its reading says nothing about the run:
    // a run on it draws its seed (the first nickname and room code come from this generator).
    // A virtual clock keeps the draws of a run the same every time.
    uint32_t seed = uint32_t(lastClock_ * 1000003.0);
    if (ownedClock_) {
        seed ^= std::random_device{}();
        seed ^= uint32_t(std::chrono::system_clock::now().time_since_epoch().count());
    }
    random_.InitState(seed ^ 0x9E3779B9u);
}

Engine::~Engine() {
    Scope scope(*this);
    // Unload everything, survivors included, so every destroy handler runs while the engine exists.
    for (size_t i = 1; i < slots_.size(); ++i) {
        if (slots_[i].object && !slots_[i].object->parent_) Destroy(*slots_[i].object);
    }
    ProcessDestroys();
    systems_.clear();
    ownedSystems_.clear();
    sequences_.Clear();
    // Last: destroy handlers and systems may still read run-wide state.
    context_.Clear();
    Leave(this);
}

// ---- scenes ---------------------------------------------------------------------------------

void Engine::RegisterScene(std::string name, SceneBuilder builder) {
    sceneLoader_.Register(std::move(name), std::move(builder));
}

bool Engine::HasScene(std::string_view name) const { return sceneLoader_.Has(name); }

void Engine::LoadScene(std::string_view name) { sceneLoader_.Request(name); }

std::shared_ptr<AsyncOperation> Engine::LoadSceneAsync(std::string_view name) {
    return sceneLoader_.RequestInBackground(name);
}

// ---- sequences and delayed calls ------------------------------------------------------------

SequenceHandle Engine::StartSequence(Component& owner, Sequence sequence) {
    Sequence::Handle h = sequence.Release();
    if (!h) return {};
    if (!owner.object_ || owner.destroyed_ || !owner.object_->activeInHierarchy()) {
        // Like the engines the game was written for: an inactive object cannot run sequences.
        Log::Line(LogLevel::Warning, "sequence not started: object \"", owner.object_ ? owner.object_->name() : "?",
                  "\" is inactive");
        h.destroy();
        return {};
    }
    return sequences_.Start(owner, h);
}

void Engine::StopSequence(SequenceHandle handle) { sequences_.Stop(handle); }

bool Engine::IsRunning(SequenceHandle handle) const { return sequences_.IsRunning(handle); }

void Engine::StopSequencesOf(const Component& owner) { sequences_.StopOwnedBy(owner); }

size_t Engine::RunningSequenceCount() const { return sequences_.RunningCount(); }

void Engine::Invoke(Component& owner, const char* name, double delaySeconds, std::function<void()> call) {
    delayedCalls_.Schedule(owner, owner.handle(), name, timeAsDouble() + std::max(0.0, delaySeconds), frameCount_,
                           std::move(call));
}

void Engine::CancelInvoke(const Component& owner, std::string_view name) { delayedCalls_.Cancel(owner, name); }

bool Engine::IsInvoking(const Component& owner, std::string_view name) const {
    return delayedCalls_.IsPending(owner, name);
}

// ---- systems and services -------------------------------------------------------------------

void Engine::AddSystem(EngineSystem& system) {
    if (std::find(systems_.begin(), systems_.end(), &system) == systems_.end()) systems_.push_back(&system);
}

void Engine::RemoveSystem(EngineSystem& system) { std::erase(systems_, &system); }

PrefStore& Engine::prefs() const {
    if (prefs_) return *prefs_;
    // Code run without a configured store (tests of other parts) gets a private in-memory one.
    auto* self = const_cast<Engine*>(this);
    if (!self->fallbackPrefs_) self->fallbackPrefs_ = std::make_unique<PrefStore>(PrefStore::InMemory());
    return *self->fallbackPrefs_;
}

void Engine::SetResources(const Resources* resources) { resources_ = resources; }

void Engine::Quit() {
    if (quitRequested_) return;
    quitRequested_ = true;
    for (Component* c : std::vector<Component*>(live_)) {
        if (c && !c->destroyed_) c->OnApplicationQuit();
    }
}

}  // namespace swerve
