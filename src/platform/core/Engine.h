// Engine: the per-run context that owns every object, the scenes, the clock, the timed sequences
// and the run-wide state (RunContext). Engine::Current() reaches it from code that the game calls
// statically: the engine made or made current last. Several engines may live side by side (two
// devices in one test); each makes itself current while it runs a frame or goes away, and
// Engine::Scope makes one current around other calls into it.
//
// Sections: objects and handles / find / scenes / time / the frame / sequences and delayed calls /
// systems (physics, input, rendering plug in here) / run-wide state and shared services. The
// engine answers for each; the work is done by its parts: the object table (EngineObjects.cpp),
// the frame loop (EngineFrame.cpp), SceneLoader, SequenceScheduler and DelayedCalls.
//
// One frame (Frame()):
//   1. real time += measured frame time; game time += min(frame time, maximumDeltaTime) * timeScale
//   2. first-frame handlers of new components; fixed steps of fixedDeltaTime while game time
//      allows (none at time scale 0): FixedUpdate, the systems' physics step with its contact and
//      trigger handlers, then sequences waiting for NextFixedStep
//   3. input and UI events (systems)
//   4. first-frame handlers; Update; sequences waiting for the next frame, game time or real time;
//      delayed calls by name
//   5. LateUpdate; rendering (systems); sequences waiting for the end of the frame
//   6. a scene change requested this frame; then the systems' between-frames work (network)
// Objects destroyed during a step are removed at the end of that step.
#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Component.h"
#include "platform/core/DelayedCalls.h"
#include "platform/core/Handle.h"
#include "platform/core/Object.h"
#include "platform/core/Random.h"
#include "platform/core/RunContext.h"
#include "platform/core/SceneLoader.h"
#include "platform/core/Sequence.h"
#include "platform/core/SequenceScheduler.h"

namespace swerve {

class PrefStore;
class Resources;

// Something the frame hands control to at fixed points: physics, input, rendering, network.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void FixedStep(float /*dt*/) {}
    virtual void ProcessInput() {}
    virtual void Render() {}
    virtual void BetweenFrames() {}
    // An object is about to be freed (its components have had OnDestroy).
    virtual void OnObjectDestroyed(Object&) {}
};

// Maps the objects of a template hierarchy to their clones (see Component::RemapReferences).
class CloneMap {
public:
    ObjectHandle Map(ObjectHandle original) const {
        auto it = map_.find(original);
        return it == map_.end() ? original : it->second;
    }
    void Add(ObjectHandle from, ObjectHandle to) { map_[from] = to; }

private:
    std::unordered_map<ObjectHandle, ObjectHandle> map_;
};

// A generation-checked reference to a component: Get() is null once its object is gone, and while
// an engine other than its own is current (a handle means nothing in another engine's table).
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(T* component);  // NOLINT: implicit from a component pointer, like a reference field
    T* Get() const;
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    ObjectHandle objectHandle() const { return object_; }
    void Remap(const CloneMap& map);

private:
    ObjectHandle object_;
    T* component_ = nullptr;
    uint64_t engine_ = 0;  // the serial of the engine the component lives in
};

class Engine {
public:
    using SceneBuilder = SceneLoader::Builder;

    // With no clock the engine reads the system's monotonic clock.
    explicit Engine(Clock* clock = nullptr);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Inline: static code asks for it on every call into the game's managers.
    static Engine& Current() {
        assert(current_ && "no engine exists");
        return *current_;
    }
    static bool HasCurrent() { return current_ != nullptr; }
    // Unique among the engines of a process, never reused.
    uint64_t serial() const { return serial_; }

    // Makes an engine current for the scope's life, then the one before it again (if that one
    // still exists). Scopes nest.
    class Scope {
    public:
        explicit Scope(Engine& engine);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Engine* previous_;
    };

    // ---- objects and handles ----
    Object& CreateObject(std::string name, Object* parent = nullptr);
    // A prototype that never runs; its active flag is the one its clones start with.
    Object& CreateTemplate(std::string name);
    // Copies the object, its children and all component values. The clone is not a template.
    Object& Instantiate(const Object& original, Object* parent = nullptr);
    Object& Instantiate(const Object& original, Vector3 position, Quaternion rotation, Object* parent = nullptr);
    void Destroy(Object& object);
    void Destroy(ObjectHandle handle);
    // Inline: handles are followed everywhere, every frame.
    Object* Get(ObjectHandle handle) const {
        if (handle.index == 0 || handle.index >= slots_.size()) return nullptr;
        const Slot& slot = slots_[handle.index];
        return slot.generation == handle.generation ? slot.object.get() : nullptr;
    }
    bool Exists(ObjectHandle handle) const { return Get(handle) != nullptr; }
    void DontDestroyOnLoad(Object& object);
    void RegisterTemplate(std::string name, Object& templ);
    Object* FindTemplate(std::string_view name) const;

    // ---- find (hierarchy order: roots in creation order, depth first) ----
    template <typename T>
    T* FindObjectOfType(bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
    // The first component of type T, in the same order, for which accept(component) holds.
    // Walks in place, as FindObjectOfType does.
    template <typename T, typename Accept>
    T* FindFirstOfType(Accept&& accept, bool includeInactive = false) const;
    Object* FindObject(std::string_view name) const;  // active objects only
    size_t ObjectCount() const;

    // ---- scenes ----
    void RegisterScene(std::string name, SceneBuilder builder);
    bool HasScene(std::string_view name) const;
    // Replaces the current scene at the end of this frame.
    void LoadScene(std::string_view name);
    // Loads in the background; see AsyncOperation. backgroundLoadSeconds stretches the load over
    // real time so a loading screen can show progress.
    std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);
    const std::string& activeSceneName() const { return sceneLoader_.activeName(); }
    double backgroundLoadSeconds = 0.0;

    // ---- time ----
    float time() const { return float(inFixedStep_ ? fixedTime_ : gameTime_); }
    double timeAsDouble() const { return inFixedStep_ ? fixedTime_ : gameTime_; }
    // The frame's game time, inside a fixed step too: the steps trail it by up to one step.
    double frameTimeAsDouble() const { return gameTime_; }
    float realtimeSinceStartup() const { return float(realTime_); }
    double realTime() const { return realTime_; }
    float deltaTime() const { return inFixedStep_ ? fixedDeltaTime : float(deltaTime_); }
    float unscaledDeltaTime() const { return float(unscaledDeltaTime_); }
    float timeScale() const { return timeScale_; }
    void SetTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }
    uint64_t frameCount() const { return frameCount_; }
    uint64_t fixedStepCount() const { return fixedSteps_; }
    bool inFixedStep() const { return inFixedStep_; }
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 0.3333333f;
    int targetFrameRate = 60;
    // Device settings the game makes at start; the window and input layers read them.
    struct DeviceSettings {
        bool multiTouchEnabled = true;
        bool neverSleep = false;
    } device;
    Clock& clock() const { return *clock_; }

    // ---- the frame ----
    void Frame();
    // Whether frames are drawn (a renderer is plugged in; see RenderSystem). Work that only moves
    // what the picture shows (the ball's marks on the walls, the depth ring) skips itself when
    // nothing draws: headless matches, the simulator and the tests of game rules.
    bool drawing() const { return drawing_; }
    void SetDrawing(bool drawing) { drawing_ = drawing; }

    // ---- sequences and delayed calls (components call these through their own methods) ----
    SequenceHandle StartSequence(Component& owner, Sequence sequence);
    void StopSequence(SequenceHandle handle);
    bool IsRunning(SequenceHandle handle) const;
    void StopSequencesOf(const Component& owner);
    size_t RunningSequenceCount() const;
    void Invoke(Component& owner, const char* name, double delaySeconds, std::function<void()> call);
    void CancelInvoke(const Component& owner, std::string_view name);
    bool IsInvoking(const Component& owner, std::string_view name) const;

    // ---- systems ----
    void AddSystem(EngineSystem& system);
    void RemoveSystem(EngineSystem& system);
    // The engine's own instance of a system type (physics, UI events, ...), made on first use.
    template <typename T>
    T& System() {
        for (auto& owned : ownedSystems_) {
            if (auto* typed = FastCast<T>(owned.get())) return *typed;
        }
        auto made = std::make_unique<T>(*this);
        T& ref = *made;
        ownedSystems_.push_back(std::move(made));
        AddSystem(ref);
        return ref;
    }
    template <typename T>
    T* FindSystem() const {
        for (auto& owned : ownedSystems_) {
            if (auto* typed = FastCast<T>(owned.get())) return typed;
        }
        return nullptr;
    }

    // ---- run-wide state and shared services (see RunContext.h) ----
    template <typename T>
    T& State() {
        return context_.State<T>();
    }
    template <typename T>
    T* FindState() const {
        return context_.FindState<T>();
    }
    template <typename T, typename... Args>
    T& Emplace(Args&&... args) {
        return context_.Emplace<T>(std::forward<Args>(args)...);
    }
    // The one way to a run-wide service (the sound backend, the device, the analytics, the online
    // service, the run-long managers): whoever owns it provides it, a caller asks its own engine.
    // Null when none is provided, and the caller then skips what needed it.
    template <typename T>
    void Provide(T* service) {
        context_.Provide<T>(service);
    }
    template <typename T>
    T* Service() const {
        return context_.Service<T>();
    }
    RunContext& context() { return context_; }

    Random& random() { return random_; }
    PrefStore& prefs() const;
    void SetPrefs(PrefStore* prefs) { prefs_ = prefs; }
    const Resources* resources() const { return resources_; }
    void SetResources(const Resources* resources);

    // The quit notification: every live component hears OnApplicationQuit once.
    void Quit();
    bool quitRequested() const { return quitRequested_; }

    // Internal: lifecycle plumbing.
    void ActivateComponents(Object& object);
    void DeactivateComponents(Object& object, bool stopSequences);
    void EnableComponent(Component& component);
    void DisableComponent(Component& component);

private:
    struct Slot {
        std::unique_ptr<Object> object;
        uint32_t generation = 1;
    };

    // Joins / leaves the live engines (EngineCurrent.cpp).
    static void Enter(Engine* engine);
    static void Leave(Engine* engine);
    Object& NewObject(std::string name, Object* parent);
    Object& CloneRecursive(const Object& original, Object* parent, CloneMap& map, std::vector<Object*>& made);
    // References into the copied hierarchy follow the copies, then the creation handlers run.
    Object& FinishClone(Object& root, const CloneMap& map, const std::vector<Object*>& made);
    void AwakeObject(Object& object);
    void RunStarts();
    // The per-frame handlers, in the order their components woke.
    enum class Phase : uint8_t { Fixed, Update, Late };
    void RunPhase(Phase phase);
    // A component woke: it joins the live list, the start queue and every phase.
    void Track(Component& component);
    // Most calls find nothing to do: checked inline.
    void ProcessDestroys() {
        if (!destroyQueue_.empty() || liveHasGaps_ || phasesHaveGaps_ || sequences_.HasEnded()) ProcessDestroysNow();
    }
    void ProcessDestroysNow();
    void FreeObject(Object& object);
    // Puts a started component into the phase lists at its creation-order place.
    void JoinPhases(Component& c);
    void CollectHierarchy(const Object& root, std::vector<Object*>& out, bool includeInactive) const;
    std::vector<Object*> HierarchyOrder(bool includeInactive) const;
    // Calls visit(object) in hierarchy order until it returns true; true when it did.
    template <typename F>
    bool VisitHierarchy(bool includeInactive, F&& visit) const {
        for (ObjectHandle h : roots_) {
            if (Object* o = Get(h); o && VisitFrom(*o, includeInactive, visit)) return true;
        }
        return false;
    }
    template <typename F>
    bool VisitFrom(Object& object, bool includeInactive, F& visit) const {
        if (object.template_ || object.destroyRequested_) return false;
        if (!includeInactive && !object.active_) return false;
        if (visit(object)) return true;
        for (ObjectHandle h : object.children_) {
            if (Object* c = Get(h); c && VisitFrom(*c, includeInactive, visit)) return true;
        }
        return false;
    }

    friend class Object;
    friend class Component;
    friend class SceneLoader;

    static inline Engine* current_ = nullptr;  // see EngineCurrent.cpp

    Clock* clock_;
    std::unique_ptr<Clock> ownedClock_;
    RunContext context_;
    uint64_t serial_ = 0;

    std::vector<Slot> slots_;
    std::vector<uint32_t> freeSlots_;
    std::vector<ObjectHandle> roots_;
    std::vector<Component*> live_;  // awoken components in creation order; null once destroyed
    bool liveHasGaps_ = false;
    // Per phase: the started components that may have a handler for it, in creation order (null
    // once known not to). Components join when they start, so the frame's walk over them skips no
    // component still waiting for its first frame.
    std::vector<Component*> phases_[3];
    bool phasesHaveGaps_ = false;
    std::vector<Component*> pendingStart_;
    // Something may have become ready to start since the last look (tracked, enabled, activated):
    // components that wait (disabled ones) are not looked at every step for nothing.
    bool startsDirty_ = false;
    uint64_t nextTrackOrder_ = 0;
    // Objects freed in this ProcessDestroys, kept until the lists above have let go of their
    // components: one pass over each list instead of one per component.
    std::vector<std::unique_ptr<Object>> freed_;
    std::vector<ObjectHandle> destroyQueue_;
    std::vector<Component*> iterationScratch_;
    std::map<std::string, ObjectHandle, std::less<>> templates_;

    SceneLoader sceneLoader_;

    double realTime_ = 0, gameTime_ = 0, fixedTime_ = 0, deltaTime_ = 0, unscaledDeltaTime_ = 0;
    double lastClock_ = 0;
    float timeScale_ = 1.0f;
    uint64_t frameCount_ = 0, fixedSteps_ = 0;
    bool inFixedStep_ = false;

    SequenceScheduler sequences_;
    DelayedCalls delayedCalls_;

    std::vector<EngineSystem*> systems_;
    std::vector<std::unique_ptr<EngineSystem>> ownedSystems_;
    Random random_;
    PrefStore* prefs_ = nullptr;
    std::unique_ptr<PrefStore> fallbackPrefs_;
    const Resources* resources_ = nullptr;
    bool quitRequested_ = false;
    bool drawing_ = false;
};

// ---- templates -------------------------------------------------------------------------------

template <typename T>
Ref<T>::Ref(T* component) : component_(component) {
    if (component && component->attached()) {
        object_ = component->handle();
        engine_ = component->engine().serial();
    }
}

template <typename T>
T* Ref<T>::Get() const {
    if (!component_ || !Engine::HasCurrent()) return nullptr;
    const Engine& current = Engine::Current();
    if (current.serial() != engine_ || !current.Exists(object_)) return nullptr;
    return component_;
}

template <typename T>
void Ref<T>::Remap(const CloneMap& map) {
    ObjectHandle mapped = map.Map(object_);
    if (mapped == object_ || !Engine::HasCurrent()) return;
    Object* clone = Engine::Current().Get(mapped);
    // The clone has the same components in the same order; find ours by position.
    Object* original = Engine::Current().Get(object_);
    if (!clone || !original) return;
    const auto& from = original->components();
    for (size_t i = 0; i < from.size() && i < clone->components().size(); ++i) {
        if (from[i].get() == static_cast<Component*>(component_)) {
            component_ = static_cast<T*>(clone->components()[i].get());
            object_ = mapped;
            return;
        }
    }
}

template <typename T>
T* Engine::FindObjectOfType(bool includeInactive) const {
    // Walks in place: the game asks every frame in places, and a frame must not allocate.
    T* found = nullptr;
    VisitHierarchy(includeInactive, [&found](Object& object) {
        found = object.GetComponent<T>();
        return found != nullptr;
    });
    return found;
}

template <typename T, typename Accept>
T* Engine::FindFirstOfType(Accept&& accept, bool includeInactive) const {
    T* found = nullptr;
    VisitHierarchy(includeInactive, [&found, &accept](Object& object) {
        for (const auto& c : object.components()) {
            auto* typed = FastCast<T>(c.get());
            if (typed && !c->destroyed_ && accept(*typed)) {
                found = typed;
                return true;
            }
        }
        return false;
    });
    return found;
}

template <typename T>
std::vector<T*> Engine::FindObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (Object* object : HierarchyOrder(includeInactive)) {
        for (T* c : object->GetComponents<T>()) out.push_back(c);
    }
    return out;
}

template <typename T>
T* Object::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (T* c = GetComponent<T>()) return c;
    for (ObjectHandle h : children_) {
        if (Object* child = engine_->Get(h)) {
            if (T* c = child->GetComponentInChildren<T>(includeInactive)) return c;
        }
    }
    return nullptr;
}

template <typename T>
T* Object::GetComponentInParent() const {
    for (const Object* o = this; o; o = o->parent()) {
        if (T* c = o->GetComponent<T>()) return c;
    }
    return nullptr;
}

}  // namespace swerve
