/*
 * Connects a component to its object's engine, which does the work for sequences, delayed calls
 * and enable changes. Most of these calls reach the engine through object_, so the component must
 * be attached first.
 */
#include "platform/core/Component.h"

#include "platform/core/Engine.h"

namespace swerve {

Engine& Component::engine() const { return object_->engine(); }
ObjectHandle Component::handle() const { return object_ ? object_->handle() : ObjectHandle{}; }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Before Awake, or once destroyed, only the flag changes and the engine is not told.
    if (!object_ || !awoken_ || destroyed_) return;
    if (enabled) object_->engine().startsDirty_ = true;
    // Enabling under an inactive object stops at the flag and the pending start check; disabling
    // is passed on whether or not the object is active.
    if (enabled && object_->activeInHierarchy()) {
        object_->engine().EnableComponent(*this);
    } else if (!enabled) {
        object_->engine().DisableComponent(*this);
    }
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && object_ && !destroyed_ && object_->activeInHierarchy() && !object_->template_;
}

SequenceHandle Component::StartSequence(Sequence sequence) {
    return engine().StartSequence(*this, std::move(sequence));
}
void Component::StopSequence(SequenceHandle handle) {
    // Unlike the other sequence calls, this one does nothing on a detached component.
    if (object_) engine().StopSequence(handle);
}
void Component::StopAllSequences() { engine().StopSequencesOf(*this); }
void Component::Invoke(const char* name, float delaySeconds, std::function<void()> call) {
    engine().Invoke(*this, name, delaySeconds, std::move(call));
}
void Component::CancelInvoke(std::string_view name) { engine().CancelInvoke(*this, name); }
void Component::CancelInvoke() { engine().CancelInvoke(*this, {}); }
bool Component::IsInvoking(std::string_view name) const { return engine().IsInvoking(*this, name); }

}  // namespace swerve
