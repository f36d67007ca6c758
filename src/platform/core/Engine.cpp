// Engine implementation. Sections: context / objects / lifecycle plumbing / find / scenes /
// the frame / sequences / delayed calls / services.
#include "platform/core/Engine.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/prefs/PrefStore.h"
#include "platform/resources/Resources.h"

namespace swerve {

namespace {
constexpr double kFixedEpsilon = 1e-9;  // absorbs the rounding of summed frame times
}  // namespace

// ---- context --------------------------------------------------------------------------------

Engine::Engine(Clock* clock) : clock_(clock) {
    if (!clock_) {
        ownedClock_ = std::make_unique<SystemClock>();
        clock_ = ownedClock_.get();
    }
    lastClock_ = clock_->Now();
    slots_.resize(1);      // index 0 is "none"
    records_.push_back(nullptr);
    Enter(this);
    random_.InitState(uint32_t(lastClock_ * 1000003.0) ^ 0x9E3779B9u);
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
    for (uint32_t i = 1; i < records_.size(); ++i) {
        if (records_[i] && records_[i]->live) FreeRecord(i);
        delete records_[i];
    }
    // Last: destroy handlers and systems may still read run-wide state.
    context_.Clear();
    Leave(this);
}

// ---- objects --------------------------------------------------------------------------------

Object& Engine::NewObject(std::string name, Object* parent) {
    uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        index = uint32_t(slots_.size());
        slots_.emplace_back();
    }
    Slot& slot = slots_[index];
    slot.object.reset(new Object(*this, ObjectHandle{index, slot.generation}, std::move(name)));
    Object& object = *slot.object;
    if (parent) {
        object.parent_ = parent->handle();
        parent->children_.push_back(object.handle());
        object.template_ = parent->template_;
    } else {
        roots_.push_back(object.handle());
    }
    return object;
}

Object& Engine::CreateObject(std::string name, Object* parent) {
    Object& object = NewObject(std::move(name), parent);
    if (buildingScene_) deferredAwake_.push_back(object.handle());
    return object;
}

Object& Engine::CreateTemplate(std::string name) {
    Object& object = NewObject(std::move(name), nullptr);
    object.template_ = true;
    return object;
}

Object& Engine::CloneRecursive(const Object& original, Object* parent, CloneMap& map, std::vector<Object*>& made) {
    Object& copy = NewObject(original.name_, parent);
    copy.tag_ = original.tag_;
    copy.layer_ = original.layer_;
    copy.active_ = original.active_;
    copy.template_ = false;
    copy.localPosition = original.localPosition;
    copy.localRotation = original.localRotation;
    copy.localScale = original.localScale;
    map.Add(original.handle_, copy.handle_);
    made.push_back(&copy);
    for (const auto& component : original.components_) {
        if (component->destroyed_) continue;
        std::unique_ptr<Component> c = component->CloneComponent();
        c->object_ = &copy;
        copy.components_.push_back(std::move(c));
    }
    // Children are copied from a snapshot: cloning may grow the slot table.
    std::vector<ObjectHandle> kids = original.children_;
    for (ObjectHandle h : kids) {
        if (Object* child = Get(h)) CloneRecursive(*child, &copy, map, made);
    }
    return copy;
}

Object& Engine::Instantiate(const Object& original, Object* parent) {
    CloneMap map;
    std::vector<Object*> made;
    Object& root = CloneRecursive(original, parent, map, made);
    return FinishClone(root, map, made);
}

Object& Engine::Instantiate(const Object& original, Vector3 position, Quaternion rotation, Object* parent) {
    CloneMap map;
    std::vector<Object*> made;
    Object& root = CloneRecursive(original, parent, map, made);
    // Placed before the creation handlers run, as they may read the position.
    root.SetPosition(position);
    root.SetRotation(rotation);
    return FinishClone(root, map, made);
}

Object& Engine::FinishClone(Object& root, const CloneMap& map, const std::vector<Object*>& made) {
    for (Object* o : made) {
        for (auto& c : o->components_) c->RemapReferences(map);
    }
    if (buildingScene_) {
        deferredAwake_.push_back(root.handle());
    } else if (root.activeInHierarchy()) {
        AwakeObject(root);
    }
    return root;
}

void Engine::Destroy(Object& object) {
    if (object.destroyRequested_) return;
    object.destroyRequested_ = true;
    destroyQueue_.push_back(object.handle());
}

void Engine::Destroy(ObjectHandle handle) {
    if (Object* o = Get(handle)) Destroy(*o);
}

Object* Engine::Get(ObjectHandle handle) const {
    if (handle.index == 0 || handle.index >= slots_.size()) return nullptr;
    const Slot& slot = slots_[handle.index];
    if (slot.generation != handle.generation || !slot.object) return nullptr;
    return slot.object.get();
}

void Engine::DontDestroyOnLoad(Object& object) {
    // Only a root survives on its own; a child goes with its root.
    Object* root = &object;
    while (root->parent()) root = root->parent();
    root->survivor_ = true;
}

void Engine::RegisterTemplate(std::string name, Object& templ) { templates_[std::move(name)] = templ.handle(); }

Object* Engine::FindTemplate(std::string_view name) const {
    auto it = templates_.find(name);
    return it == templates_.end() ? nullptr : Get(it->second);
}

void Engine::ProcessDestroys() {
    while (!destroyQueue_.empty()) {
        std::vector<ObjectHandle> batch;
        batch.swap(destroyQueue_);
        for (ObjectHandle h : batch) {
            if (Object* o = Get(h)) FreeObject(*o);
        }
    }
    if (recordOrderDirty_) {
        // Ended records become reusable only now, once they have left the start order, so that a
        // new sequence never shares an index with an old entry still listed there.
        std::erase_if(recordOrder_, [this](uint32_t i) {
            if (records_[i]->live) return false;
            freeRecords_.push_back(i);
            return true;
        });
        recordOrderDirty_ = false;
    }
    std::erase(live_, nullptr);
}

void Engine::FreeObject(Object& object) {
    // Children first, so that a parent's destroy handler still sees a consistent hierarchy above it.
    std::vector<ObjectHandle> kids = object.children_;
    for (ObjectHandle h : kids) {
        if (Object* child = Get(h)) FreeObject(*child);
    }
    for (auto& c : object.components_) {
        if (c->enableCalled_) {
            c->enableCalled_ = false;
            c->OnDisable();
        }
    }
    for (auto& c : object.components_) {
        StopSequencesOf(*c);
        CancelInvoke(*c, {});
        if (c->awoken_ && !c->destroyed_) c->OnDestroy();
        c->destroyed_ = true;
        std::replace(live_.begin(), live_.end(), c.get(), static_cast<Component*>(nullptr));
        std::erase(pendingStart_, c.get());
    }
    for (EngineSystem* s : systems_) s->OnObjectDestroyed(object);
    if (Object* p = object.parent()) {
        std::erase(p->children_, object.handle());
    } else {
        std::erase(roots_, object.handle());
    }
    for (auto it = templates_.begin(); it != templates_.end();) {
        it = it->second == object.handle() ? templates_.erase(it) : std::next(it);
    }
    Slot& slot = slots_[object.handle().index];
    slot.generation = slot.generation + 1 == 0 ? 1 : slot.generation + 1;
    freeSlots_.push_back(object.handle().index);
    slot.object.reset();
}

// ---- lifecycle plumbing --------------------------------------------------------------------

void Object::Attach(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    raw->object_ = this;
    components_.push_back(std::move(component));
    if (template_) return;
    if (engine_->buildingScene_) return;  // the scene's deferred creation covers it
    if (activeInHierarchy()) {
        raw->awoken_ = true;
        engine_->live_.push_back(raw);
        engine_->pendingStart_.push_back(raw);
        raw->Awake();
        if (raw->enabled_ && !raw->destroyed_ && activeInHierarchy()) engine_->EnableComponent(*raw);
    }
}

void Engine::AwakeObject(Object& object) {
    if (object.template_ || object.destroyRequested_ || !object.activeInHierarchy()) return;
    // By index, without a copy: showing a pooled object must not allocate. Creation handlers may
    // add components (they wake themselves) or children, never remove them.
    const size_t count = object.components_.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = object.components_[i].get();
        if (!c->awoken_ && !c->destroyed_) {
            c->awoken_ = true;
            live_.push_back(c);
            pendingStart_.push_back(c);
            c->Awake();
        }
        if (c->enabled_ && !c->enableCalled_ && !c->destroyed_ && object.activeInHierarchy()) EnableComponent(*c);
    }
    for (size_t i = 0; i < object.children_.size(); ++i) {
        if (Object* child = Get(object.children_[i]); child && child->active_) AwakeObject(*child);
    }
}

void Engine::ActivateComponents(Object& object) { AwakeObject(object); }

void Engine::DeactivateComponents(Object& object, bool stopSequences) {
    for (auto& c : object.components_) {
        if (c->enableCalled_) {
            c->enableCalled_ = false;
            c->OnDisable();
        }
        if (stopSequences) StopSequencesOf(*c);
    }
    for (ObjectHandle h : object.children_) {
        if (Object* child = Get(h); child && child->active_) DeactivateComponents(*child, stopSequences);
    }
}

void Engine::EnableComponent(Component& c) {
    if (c.enableCalled_) return;
    c.enableCalled_ = true;
    c.OnEnable();
}

void Engine::DisableComponent(Component& c) {
    if (!c.enableCalled_) return;
    c.enableCalled_ = false;
    c.OnDisable();
}

bool Object::activeInHierarchy() const {
    for (const Object* o = this; o; o = o->parent()) {
        if (!o->active_) return false;
    }
    return true;
}

void Object::SetActive(bool active) {
    if (active_ == active) return;
    const bool wasActive = activeInHierarchy();
    active_ = active;
    if (template_ || engine_->buildingScene_) return;
    const bool nowActive = activeInHierarchy();
    if (!wasActive && nowActive) {
        engine_->ActivateComponents(*this);
    } else if (wasActive && !nowActive) {
        // Deactivating ends the object's sequences (its delayed calls go on, by design of the
        // engines the game was written for).
        active_ = true;  // walk the subtree as it was
        engine_->DeactivateComponents(*this, true);
        active_ = false;
    }
}

Object* Object::parent() const { return engine_->Get(parent_); }

void Object::SetParent(Object* newParent, bool keepWorldPosition) {
    const Vector3 worldPos = position();
    const Quaternion worldRot = rotation();
    if (Object* old = parent()) {
        std::erase(old->children_, handle_);
    } else {
        std::erase(engine_->roots_, handle_);
    }
    parent_ = newParent ? newParent->handle() : ObjectHandle{};
    if (newParent) {
        newParent->children_.push_back(handle_);
    } else {
        engine_->roots_.push_back(handle_);
    }
    if (keepWorldPosition) {
        SetPosition(worldPos);
        SetRotation(worldRot);
    }
}

Object* Object::FindChild(std::string_view name) const {
    for (ObjectHandle h : children_) {
        if (Object* c = engine_->Get(h); c && c->name_ == name) return c;
    }
    return nullptr;
}

Vector3 Object::lossyScale() const {
    Vector3 s = localScale;
    for (const Object* p = parent(); p; p = p->parent()) s = Vector3::Scale(s, p->localScale);
    return s;
}

Vector3 Object::TransformPoint(Vector3 local) const {
    Vector3 p = localPosition + localRotation * Vector3::Scale(local, localScale);
    // The local position is relative to the parent; apply the parents above.
    for (const Object* o = parent(); o; o = o->parent()) {
        p = o->localPosition + o->localRotation * Vector3::Scale(p, o->localScale);
    }
    return p;
}

Vector3 Object::position() const {
    const Object* p = parent();
    return p ? p->TransformPoint(localPosition) : localPosition;
}

Vector3 Object::InverseTransformPoint(Vector3 world) const {
    const Object* p = parent();
    Vector3 local = p ? p->InverseTransformPoint(world) : world;
    Vector3 d = Quaternion::Inverse(localRotation) * (local - localPosition);
    return Vector3(localScale.x != 0 ? d.x / localScale.x : 0, localScale.y != 0 ? d.y / localScale.y : 0,
                   localScale.z != 0 ? d.z / localScale.z : 0);
}

void Object::SetPosition(Vector3 world) {
    const Object* p = parent();
    localPosition = p ? p->InverseTransformPoint(world) : world;
}

Quaternion Object::rotation() const {
    Quaternion r = localRotation;
    for (const Object* p = parent(); p; p = p->parent()) r = p->localRotation * r;
    return r;
}

void Object::SetRotation(Quaternion world) {
    const Object* p = parent();
    localRotation = p ? Quaternion::Inverse(p->rotation()) * world : world;
}

Engine& Component::engine() const { return object_->engine(); }
ObjectHandle Component::handle() const { return object_ ? object_->handle() : ObjectHandle{}; }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!object_ || !awoken_ || destroyed_) return;
    if (enabled && object_->activeInHierarchy()) {
        object_->engine().EnableComponent(*this);
    } else if (!enabled) {
        object_->engine().DisableComponent(*this);
    }
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && object_ && !destroyed_ && object_->activeInHierarchy() && !object_->template_;
}

SequenceHandle Component::StartSequence(Sequence sequence) { return engine().StartSequence(*this, std::move(sequence)); }
void Component::StopSequence(SequenceHandle handle) {
    if (object_) engine().StopSequence(handle);
}
void Component::StopAllSequences() { engine().StopSequencesOf(*this); }
void Component::Invoke(const char* name, float delaySeconds, std::function<void()> call) {
    engine().Invoke(*this, name, delaySeconds, std::move(call));
}
void Component::CancelInvoke(std::string_view name) { engine().CancelInvoke(*this, name); }
void Component::CancelInvoke() { engine().CancelInvoke(*this, {}); }
bool Component::IsInvoking(std::string_view name) const { return engine().IsInvoking(*this, name); }

// ---- find -----------------------------------------------------------------------------------

void Engine::CollectHierarchy(const Object& root, std::vector<Object*>& out, bool includeInactive) const {
    if (root.template_ || root.destroyRequested_) return;
    if (!includeInactive && !root.active_) return;
    out.push_back(const_cast<Object*>(&root));
    for (ObjectHandle h : root.children_) {
        if (Object* c = Get(h)) CollectHierarchy(*c, out, includeInactive);
    }
}

std::vector<Object*> Engine::HierarchyOrder(bool includeInactive) const {
    std::vector<Object*> out;
    for (ObjectHandle h : roots_) {
        if (Object* o = Get(h)) CollectHierarchy(*o, out, includeInactive);
    }
    return out;
}

Object* Engine::FindObject(std::string_view name) const {
    for (Object* o : HierarchyOrder(false)) {
        if (o->name() == name) return o;
    }
    return nullptr;
}

size_t Engine::ObjectCount() const { return slots_.size() - 1 - freeSlots_.size(); }

// ---- scenes ---------------------------------------------------------------------------------

void Engine::RegisterScene(std::string name, SceneBuilder builder) { scenes_[std::move(name)] = std::move(builder); }

bool Engine::HasScene(std::string_view name) const { return scenes_.find(name) != scenes_.end(); }

void Engine::LoadScene(std::string_view name) {
    if (!HasScene(name)) {
        Log::Line(LogLevel::Error, "scene \"", name, "\" is not registered; staying on \"", sceneName_, "\"");
        return;
    }
    pendingScene_ = std::string(name);
}

std::shared_ptr<AsyncOperation> Engine::LoadSceneAsync(std::string_view name) {
    auto op = std::make_shared<AsyncOperation>();
    if (!HasScene(name)) {
        Log::Line(LogLevel::Error, "scene \"", name, "\" is not registered; the background load does nothing");
        op->isDone = true;
        op->progress = 1.0f;
        return op;
    }
    asyncLoads_.push_back({std::string(name), op, 0.0});
    return op;
}

void Engine::UpdateBackgroundLoads() {
    for (size_t i = 0; i < asyncLoads_.size();) {
        PendingAsync& load = asyncLoads_[i];
        load.elapsed += unscaledDeltaTime_;
        const double fraction = backgroundLoadSeconds <= 0 ? 1.0 : std::min(1.0, load.elapsed / backgroundLoadSeconds);
        load.op->progress = float(0.9 * fraction);
        if (fraction >= 1.0 && load.op->allowSceneActivation) {
            auto op = load.op;
            std::string name = load.name;
            asyncLoads_.erase(asyncLoads_.begin() + std::ptrdiff_t(i));
            ReplaceScene(name);
            op->progress = 1.0f;
            op->isDone = true;
            continue;
        }
        ++i;
    }
}

void Engine::ReplaceScene(const std::string& name) {
    for (ObjectHandle h : std::vector<ObjectHandle>(roots_)) {
        if (Object* o = Get(h); o && !o->survivor_) Destroy(*o);
    }
    ProcessDestroys();
    sceneName_ = name;
    auto it = scenes_.find(name);
    buildingScene_ = true;
    deferredAwake_.clear();
    try {
        it->second(*this);
    } catch (const std::exception& e) {
        Log::Line(LogLevel::Error, "building scene \"", name, "\" failed: ", e.what());
    }
    buildingScene_ = false;
    std::vector<ObjectHandle> created;
    created.swap(deferredAwake_);
    for (ObjectHandle h : created) {
        if (Object* o = Get(h)) AwakeObject(*o);  // skips inactive ones and those already awake
    }
}

// ---- the frame ------------------------------------------------------------------------------

template <typename F>
void Engine::ForEachLiveComponent(F&& f) {
    // New components join next frame; destroyed ones are null until the step ends.
    const size_t count = live_.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = live_[i];
        if (c && c->started_ && c->enabled_ && !c->destroyed_ && c->object_->activeInHierarchy()) f(*c);
    }
}

void Engine::RunStarts() {
    if (pendingStart_.empty()) return;
    // Components enabled later keep waiting; the others start in creation order.
    size_t i = 0;
    while (i < pendingStart_.size()) {
        Component* c = pendingStart_[i];
        if (c->destroyed_) {
            pendingStart_.erase(pendingStart_.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (c->enabled_ && c->object_->activeInHierarchy()) {
            pendingStart_.erase(pendingStart_.begin() + std::ptrdiff_t(i));
            c->started_ = true;
            c->Start();
            continue;
        }
        ++i;
    }
}

void Engine::Frame() {
    Scope scope(*this);
    const double now = clock_->Now();
    double dt = now - lastClock_;
    lastClock_ = now;
    if (dt < 0) dt = 0;
    realTime_ += dt;
    unscaledDeltaTime_ = dt;
    deltaTime_ = std::min(dt, double(maximumDeltaTime)) * timeScale_;
    gameTime_ += deltaTime_;
    ++frameCount_;

    ProcessDestroys();  // destroyed between frames (by a test or the network) is gone before any step
    RunStarts();
    while (double(fixedSteps_ + 1) * fixedDeltaTime <= gameTime_ + kFixedEpsilon) {
        ++fixedSteps_;
        fixedTime_ = double(fixedSteps_) * fixedDeltaTime;
        inFixedStep_ = true;
        ForEachLiveComponent([](Component& c) { c.FixedUpdate(); });
        for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->FixedStep(fixedDeltaTime);
        ResumeWaiting(WaitKind::FixedStep);
        inFixedStep_ = false;
        ProcessDestroys();
        RunStarts();
    }

    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->ProcessInput();
    ProcessDestroys();

    RunStarts();
    ForEachLiveComponent([](Component& c) { c.Update(); });
    ResumeWaiting(WaitKind::NextFrame);
    RunInvokes();
    ProcessDestroys();

    ForEachLiveComponent([](Component& c) { c.LateUpdate(); });
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->Render();
    inEndOfFrame_ = true;
    ResumeWaiting(WaitKind::EndOfFrame);
    inEndOfFrame_ = false;
    ProcessDestroys();

    if (!pendingScene_.empty()) {
        std::string name;
        name.swap(pendingScene_);
        ReplaceScene(name);
    }
    UpdateBackgroundLoads();
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->BetweenFrames();
    ProcessDestroys();
}

// ---- sequences ------------------------------------------------------------------------------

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
    uint32_t index;
    if (!freeRecords_.empty()) {
        index = freeRecords_.back();
        freeRecords_.pop_back();
    } else {
        index = uint32_t(records_.size());
        records_.push_back(new detail::SequenceRecord());
    }
    detail::SequenceRecord& r = *records_[index];
    r.engine = this;
    r.root = h;
    r.current = h;
    r.owner = &owner;
    r.ownerObject = owner.handle();
    r.kind = WaitKind::None;
    r.live = true;
    r.running = false;
    r.stopRequested = false;
    h.promise().record = &r;
    recordOrder_.push_back(index);
    const SequenceHandle handle{index, r.generation};
    ResumeRecord(index);
    return handle;
}

void Engine::ResumeRecord(uint32_t index) {
    detail::SequenceRecord& r = *records_[index];
    r.kind = WaitKind::None;
    r.running = true;
    r.current.resume();
    r.running = false;
    if (r.stopRequested || r.root.done()) FreeRecord(index);
}

void Engine::FreeRecord(uint32_t index) {
    detail::SequenceRecord& r = *records_[index];
    if (!r.live) return;
    r.live = false;
    if (r.root) r.root.destroy();  // destroys any child frames it holds
    r.root = {};
    r.current = {};
    r.owner = nullptr;
    r.generation = r.generation + 1 == 0 ? 1 : r.generation + 1;
    recordOrderDirty_ = true;
}

void Engine::StopSequence(SequenceHandle handle) {
    if (handle.index == 0 || handle.index >= records_.size()) return;
    detail::SequenceRecord& r = *records_[handle.index];
    if (!r.live || r.generation != handle.generation) return;  // already ended: harmless
    if (r.running) {
        r.stopRequested = true;  // a sequence stopping itself ends at its next wait
        return;
    }
    FreeRecord(handle.index);
}

bool Engine::IsRunning(SequenceHandle handle) const {
    if (handle.index == 0 || handle.index >= records_.size()) return false;
    const detail::SequenceRecord& r = *records_[handle.index];
    return r.live && r.generation == handle.generation && !r.stopRequested;
}

void Engine::StopSequencesOf(const Component& owner) {
    for (uint32_t index : recordOrder_) {
        detail::SequenceRecord& r = *records_[index];
        if (r.live && r.owner == &owner) StopSequence(SequenceHandle{index, r.generation});
    }
}

size_t Engine::RunningSequenceCount() const {
    size_t n = 0;
    for (uint32_t index : recordOrder_) n += records_[index]->live && !records_[index]->stopRequested ? 1 : 0;
    return n;
}

void Engine::RegisterWait(detail::SequenceRecord& r, std::coroutine_handle<> current, WaitKind kind, double seconds) {
    r.current = current;
    r.kind = kind;
    switch (kind) {
        // From the step's own time inside a fixed step, so a wait begun at a contact is timed from it.
        case WaitKind::GameTime: r.wake = timeAsDouble() + seconds; break;
        case WaitKind::RealTime: r.wake = realTime_ + seconds; break;
        default: r.wake = 0; break;
    }
    // A wait begun in a step never ends in that same step.
    r.stamp = kind == WaitKind::FixedStep ? fixedSteps_ : frameCount_;
    if (kind == WaitKind::EndOfFrame && !inEndOfFrame_) r.stamp = frameCount_ - 1;
}

void Engine::ResumeWaiting(WaitKind phase) {
    // Resumed in start order; sequences started while resuming wait for the next pass.
    const size_t count = recordOrder_.size();
    for (size_t i = 0; i < count; ++i) {
        const uint32_t index = recordOrder_[i];
        detail::SequenceRecord& r = *records_[index];
        if (!r.live || r.running) continue;
        bool due = false;
        switch (phase) {
            case WaitKind::FixedStep:
                due = r.kind == WaitKind::FixedStep && r.stamp < fixedSteps_;
                break;
            case WaitKind::EndOfFrame:
                due = r.kind == WaitKind::EndOfFrame && r.stamp < frameCount_;
                break;
            case WaitKind::NextFrame:
                if (r.stamp >= frameCount_) break;
                // The tolerance absorbs the rounding of summed frame times, as the fixed steps do:
                // a 0.05 s wait at 60 frames per second ends after three frames, not four.
                due = r.kind == WaitKind::NextFrame || (r.kind == WaitKind::GameTime && gameTime_ + kFixedEpsilon >= r.wake) ||
                      (r.kind == WaitKind::RealTime && realTime_ + kFixedEpsilon >= r.wake);
                break;
            default: break;
        }
        if (!due) continue;
        // Disabled owners go on; deactivated ones were stopped already.
        ResumeRecord(index);
    }
}

void Sequence::promise_type::unhandled_exception() {
    // No exception crosses a frame: the sequence ends and the frame goes on.
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Line(LogLevel::Error, "a timed sequence ended with an error: ", e.what());
    } catch (...) {
        Log::Error("a timed sequence ended with an unknown error");
    }
}

std::coroutine_handle<> Sequence::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& promise = h.promise();
    if (promise.continuation) {
        promise.record->current = promise.continuation;
        return promise.continuation;
    }
    return std::noop_coroutine();
}

std::coroutine_handle<> Sequence::ChildAwaiter::await_suspend(Handle parent) noexcept {
    auto& childPromise = child.promise();
    childPromise.record = parent.promise().record;
    childPromise.continuation = parent;
    childPromise.record->current = child;
    return child;
}

void WaitAwaiter::await_suspend(Sequence::Handle h) const {
    detail::SequenceRecord* r = h.promise().record;
    r->engine->RegisterWait(*r, h, kind, seconds);
}

namespace detail {
// Size classes of 64 bytes up to 4 KiB; larger frames go to the heap directly.
namespace {
constexpr size_t kClass = 64;
constexpr size_t kClasses = 64;
struct FreeNode {
    FreeNode* next;
};
FreeNode*& FreeList(size_t cls) {
    static FreeNode* lists[kClasses] = {};
    return lists[cls];
}
}  // namespace

void* AllocateFrame(size_t size) {
    const size_t cls = (size + kClass - 1) / kClass;
    if (cls >= kClasses) return ::operator new(size);
    FreeNode*& head = FreeList(cls);
    if (head) {
        FreeNode* node = head;
        head = node->next;
        return node;
    }
    return ::operator new(cls * kClass);
}

void FreeFrame(void* frame, size_t size) {
    const size_t cls = (size + kClass - 1) / kClass;
    if (cls >= kClasses) {
        ::operator delete(frame);
        return;
    }
    auto* node = static_cast<FreeNode*>(frame);
    node->next = FreeList(cls);
    FreeList(cls) = node;
}
}  // namespace detail

// ---- delayed calls --------------------------------------------------------------------------

void Engine::Invoke(Component& owner, const char* name, double delaySeconds, std::function<void()> call) {
    invokes_.push_back({&owner, owner.handle(), name, timeAsDouble() + std::max(0.0, delaySeconds), frameCount_,
                        std::move(call), true});
}

void Engine::CancelInvoke(const Component& owner, std::string_view name) {
    for (auto& entry : invokes_) {
        if (entry.live && entry.owner == &owner && (name.empty() || name == entry.name)) entry.live = false;
    }
}

bool Engine::IsInvoking(const Component& owner, std::string_view name) const {
    for (const auto& entry : invokes_) {
        if (entry.live && entry.owner == &owner && name == entry.name) return true;
    }
    return false;
}

void Engine::RunInvokes() {
    const size_t count = invokes_.size();
    for (size_t i = 0; i < count; ++i) {
        if (!invokes_[i].live || invokes_[i].frame >= frameCount_ || gameTime_ + kFixedEpsilon < invokes_[i].due) continue;
        invokes_[i].live = false;
        if (!Exists(invokes_[i].ownerObject)) continue;
        // Moved out first: the call may schedule more delayed calls and grow the list.
        std::function<void()> call = std::move(invokes_[i].call);
        call();
    }
    std::erase_if(invokes_, [](const InvokeEntry& e) { return !e.live; });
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
