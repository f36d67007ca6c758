// Component: a behaviour attached to an object. The engine calls the handlers below; a component
// overrides those it needs.
//
// Lifecycle, as the game relies on it:
//   Awake       at creation, inside the call that creates or clones the object (for an object
//               that starts inactive: when it is first activated; inside a scene being built:
//               once the whole scene exists, in creation order).
//   OnEnable    after Awake, and whenever the component or its object becomes enabled again.
//   Start       once, before the component's first FixedUpdate/Update, at the start of a frame.
//   Update, LateUpdate each frame; FixedUpdate each fixed step. Disabled components get none.
//   OnDisable   when the component or its object is disabled, and before OnDestroy.
//   OnDestroy   when the object is destroyed (at the end of the current step) or its scene unloads.
//   OnApplicationQuit  on the quit notification.
// Timed sequences belong to the component: they go on while it is disabled and end when its
// object is deactivated or destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Handle.h"
#include "platform/core/Sequence.h"

namespace swerve {

class Engine;
class Object;
class CloneMap;
struct Collision;
class Collider;

class Component {
public:
    Component() = default;
    // Copying copies the values a template holds; engine bookkeeping starts fresh on the copy.
    Component(const Component& other) : enabled_(other.enabled_) {}
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    Object& object() const { return *object_; }
    bool attached() const { return object_ != nullptr; }
    Engine& engine() const;
    ObjectHandle handle() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    // Timed sequences (see Sequence.h).
    SequenceHandle StartSequence(Sequence sequence);
    void StopSequence(SequenceHandle handle);
    void StopAllSequences();

    // Delayed calls by name, on game time. The name (a string literal) identifies the call for
    // CancelInvoke/IsInvoking.
    void Invoke(const char* name, float delaySeconds, std::function<void()> call);
    void CancelInvoke(std::string_view name);
    void CancelInvoke();
    bool IsInvoking(std::string_view name) const;

    // A copy of this component for a cloned object (ComponentT provides it).
    virtual std::unique_ptr<Component> CloneComponent() const = 0;
    // After cloning a hierarchy, references to objects inside the template are moved to the copies.
    virtual void RemapReferences(const CloneMap&) {}

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // Few components have per-frame handlers, and the frame asks each once: the first time one
    // of these defaults runs, the engine stops calling it for that component. So an override
    // does not call the base one.
    virtual void FixedUpdate() { noFrameHandlers_ |= 1u << 0; }
    virtual void Update() { noFrameHandlers_ |= 1u << 1; }
    virtual void LateUpdate() { noFrameHandlers_ |= 1u << 2; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationQuit() {}

    // Physics callbacks, raised after each physics step in a fixed order.
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}

private:
    friend class Engine;
    friend class Object;

    Object* object_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableCalled_ = false;  // OnEnable ran and OnDisable has not yet
    bool destroyed_ = false;
    uint8_t noFrameHandlers_ = 0;  // bit k: the default of frame phase k ran (see above)
    uint64_t trackOrder_ = 0;      // creation order among the engine's awoken components
};

// Gives a component class its copy for cloning: class BallCtrl : public ComponentT<BallCtrl> {...}.
template <typename Derived, typename Base = Component>
class ComponentT : public Base {
public:
    std::unique_ptr<Component> CloneComponent() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

}  // namespace swerve
