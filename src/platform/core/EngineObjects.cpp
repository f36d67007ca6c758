// The engine's object table: creating, cloning and destroying objects, waking their components,
// and finding them in hierarchy order.
#include <algorithm>

#include "platform/core/Engine.h"

namespace swerve {

// Keeps objects in slots addressed by index and generation, and carries them from creation to
// removal. New and cloned objects get a slot from NewObject; AwakeObject then wakes their
// components, which Track puts into the live list and the start queue. Destroy only marks and
// queues an object, and ProcessDestroysNow later frees it, purges the lists of its components and
// releases the memory last. The find functions walk the roots and skip templates and objects
// marked for destruction.
Object& Engine::NewObject(std::string name, Object* parent) {
    uint32_t index;
    if (!freeSlots_.empty()) {
        // A reused index carries the generation FreeObject raised. If slot 5 was freed at
        // generation 1, its next object is {5, 2} and an old handle {5, 1} resolves to null.
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        index = uint32_t(slots_.size());
        slots_.emplace_back();
    }
    Slot& slot = slots_[index];
    slot.object.reset(new Object(*this, ObjectHandle{index, slot.generation}, std::move(name)));
    // The object lives on the heap, so this reference stays valid when slots_ grows; the Slot
    // reference above would not.
    Object& object = *slot.object;
    if (parent) {
        object.parent_ = parent->handle();
        parent->children_.push_back(object.handle());
        object.template_ = parent->template_;
        object.activeInHierarchy_ = parent->activeInHierarchy_;
    } else {
        roots_.push_back(object.handle());
    }
    return object;
}

Object& Engine::CreateObject(std::string name, Object* parent) {
    Object& object = NewObject(std::move(name), parent);
    if (sceneLoader_.building()) sceneLoader_.DeferAwake(object.handle());
    return object;
}

Object& Engine::CreateTemplate(std::string name) {
    Object& object = NewObject(std::move(name), nullptr);
    // Keeps AwakeObject and the find functions away from it. Objects later created under it take
    // the flag from their parent in NewObject.
    object.template_ = true;
    return object;
}

Object& Engine::CloneRecursive(const Object& original, Object* parent, CloneMap& map, std::vector<Object*>& made) {
    Object& copy = NewObject(original.name_, parent);
    copy.tag_ = original.tag_;
    copy.layer_ = original.layer_;
    copy.active_ = original.active_;
    // NewObject took over only the parent's state. The copied active flag counts too, so a clone
    // of an inactive object starts inactive even under an active parent.
    copy.activeInHierarchy_ = copy.active_ && (!parent || parent->activeInHierarchy_);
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
    // Runs only after the whole hierarchy is copied, since a component may refer to an object that
    // was cloned after it and the map must already know that one.
    for (Object* o : made) {
        for (auto& c : o->components_) c->RemapReferences(map);
    }
    if (sceneLoader_.building()) {
        sceneLoader_.DeferAwake(root.handle());
    } else if (root.activeInHierarchy()) {
        AwakeObject(root);
    }
    return root;
}

// The object stays reachable through its handle until ProcessDestroys runs, so code later in the
// same step can still follow references to it. A repeated call adds nothing to the queue.
void Engine::Destroy(Object& object) {
    if (object.destroyRequested_) return;
    object.destroyRequested_ = true;
    destroyQueue_.push_back(object.handle());
}

void Engine::Destroy(ObjectHandle handle) {
    if (Object* o = Get(handle)) Destroy(*o);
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

void Engine::ProcessDestroysNow() {
    // Destroy handlers may destroy further objects, which land in the emptied queue and are taken
    // in the next round.
    while (!destroyQueue_.empty()) {
        std::vector<ObjectHandle> batch;
        batch.swap(destroyQueue_);
        for (ObjectHandle h : batch) {
            // Get returns null for an object already freed with its parent earlier in the batch,
            // so it is not freed twice.
            if (Object* o = Get(h)) FreeObject(*o);
        }
        // The queue keeps its buffer for the next destroys, so that they allocate nothing.
        batch.clear();
        if (destroyQueue_.empty()) destroyQueue_.swap(batch);
    }
    sequences_.ReleaseEnded();
    if (!freed_.empty()) {
        const auto gone = [](const Component* c) { return !c || c->destroyed_; };
        // The test reads destroyed_ inside the components, so the lists must be purged while
        // freed_ still holds their memory.
        std::erase_if(live_, gone);
        for (auto& list : phases_) std::erase_if(list, gone);
        std::erase_if(pendingStart_, gone);
        liveHasGaps_ = phasesHaveGaps_ = false;
        freed_.clear();  // keeps its buffer: destroying during a rally allocates nothing
    }
    if (liveHasGaps_) {
        std::erase(live_, nullptr);
        liveHasGaps_ = false;
    }
    if (phasesHaveGaps_) {
        for (auto& list : phases_) std::erase(list, nullptr);
        phasesHaveGaps_ = false;
    }
}

void Engine::FreeObject(Object& object) {
    // Children first, so that a parent's destroy handler still sees a consistent hierarchy above it.
    std::vector<ObjectHandle> kids = object.children_;
    // Walks a copy, because each child's FreeObject erases that child from object.children_.
    for (ObjectHandle h : kids) {
        if (Object* child = Get(h)) FreeObject(*child);
    }
    for (auto& c : object.components_) {
        if (c->enableCalled_) {
            // Cleared before the handler, so that a handler which disables its own component does
            // not get a second OnDisable.
            c->enableCalled_ = false;
            c->OnDisable();
        }
    }
    for (auto& c : object.components_) {
        StopSequencesOf(*c);
        CancelInvoke(*c, {});
        // A component that never woke, such as one on a template, gets no OnDestroy.
        if (c->awoken_ && !c->destroyed_) c->OnDestroy();
        // The lists skip it from now on and let go of it at the end of ProcessDestroys.
        c->destroyed_ = true;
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
    // The slot is retired only after the handlers and systems have run, so the object's own handle
    // still resolves inside them.
    Slot& slot = slots_[object.handle().index];
    // Zero is skipped on overflow: 4294967295 is followed by 1.
    slot.generation = slot.generation + 1 == 0 ? 1 : slot.generation + 1;
    freeSlots_.push_back(object.handle().index);
    freed_.push_back(std::move(slot.object));
}

// ---- lifecycle ------------------------------------------------------------------------------

void Engine::AwakeObject(Object& object) {
    if (object.template_ || object.destroyRequested_ || !object.activeInHierarchy()) return;
    // By index, without a copy: showing a pooled object must not allocate. Creation handlers may
    // add components (they wake themselves) or children, never remove them.
    const size_t count = object.components_.size();
    for (size_t i = 0; i < count; ++i) {
        // Fetched by index each round, as an Awake() that adds a component may move the vector's
        // buffer.
        Component* c = object.components_[i].get();
        if (!c->awoken_ && !c->destroyed_) {
            // Tracked before Awake(), so components woken from inside that handler get a later
            // order than this one.
            Track(*c);
            c->Awake();
        }
        // Checked after Awake(), which may have disabled the component or deactivated the object.
        // When an object is shown again, its components skip Awake() and only get OnEnable.
        if (c->enabled_ && !c->enableCalled_ && !c->destroyed_ && object.activeInHierarchy()) EnableComponent(*c);
    }
    for (size_t i = 0; i < object.children_.size(); ++i) {
        if (Object* child = Get(object.children_[i]); child && child->active_) AwakeObject(*child);
    }
}

void Engine::Track(Component& c) {
    c.awoken_ = true;
    c.trackOrder_ = ++nextTrackOrder_;
    live_.push_back(&c);
    pendingStart_.push_back(&c);
    startsDirty_ = true;
}

void Engine::JoinPhases(Component& c) {
    for (size_t k = 0; k < 3; ++k) {
        if (c.noFrameHandlers_ & (1u << k)) continue;
        std::vector<Component*>& list = phases_[k];
        // Mostly at the end: components start in about the order they were made.
        size_t at = list.size();
        while (at > 0 && (!list[at - 1] || list[at - 1]->trackOrder_ > c.trackOrder_)) --at;
        // Keeps the list sorted by trackOrder_: with 3, 7 and 9 present, a component of order 5
        // that was enabled late goes between 3 and 7. Inserting shifts the entries behind it, so
        // this must not happen while RunPhase walks the list.
        list.insert(list.begin() + std::ptrdiff_t(at), &c);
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
        // A child with its own flag off was already inactive, so its branch is left alone.
        if (Object* child = Get(h); child && child->active_) DeactivateComponents(*child, stopSequences);
    }
}

void Engine::EnableComponent(Component& c) {
    // enableCalled_ pairs the handlers: OnEnable is not repeated until an OnDisable has come
    // between.
    if (c.enableCalled_) return;
    c.enableCalled_ = true;
    c.OnEnable();
}

void Engine::DisableComponent(Component& c) {
    if (!c.enableCalled_) return;
    c.enableCalled_ = false;
    c.OnDisable();
}

// ---- find -----------------------------------------------------------------------------------

void Engine::CollectHierarchy(const Object& root, std::vector<Object*>& out, bool includeInactive) const {
    if (root.template_ || root.destroyRequested_) return;
    // The object's own flag is enough here, since the descent from the root has already stopped at
    // any inactive ancestor.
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

// Slot 0 is the "none" entry: 6 slots with 2 free make 3 objects. Templates, inactive objects and
// those waiting to be freed are counted too.
size_t Engine::ObjectCount() const { return slots_.size() - 1 - freeSlots_.size(); }

}  // namespace swerve
