// Object: its place in the hierarchy, its active state and its transform.
#include "platform/core/Object.h"

#include <algorithm>

#include "platform/core/Engine.h"

namespace swerve {

void Object::Attach(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    raw->object_ = this;
    components_.push_back(std::move(component));
    if (template_) return;
    if (engine_->sceneLoader_.building()) return;  // the scene's deferred creation covers it
    if (activeInHierarchy()) {
        engine_->Track(*raw);
        raw->Awake();
        if (raw->enabled_ && !raw->destroyed_ && activeInHierarchy()) engine_->EnableComponent(*raw);
    }
}

void Object::RefreshActiveInHierarchy() {
    const Object* p = parent();
    const bool now = active_ && (!p || p->activeInHierarchy_);
    if (now == activeInHierarchy_) return;  // the subtree below already agrees with it
    activeInHierarchy_ = now;
    if (now) engine_->startsDirty_ = true;
    for (ObjectHandle h : children_) {
        if (Object* child = engine_->Get(h)) child->RefreshActiveInHierarchy();
    }
}

void Object::SetActive(bool active) {
    if (active_ == active) return;
    const bool wasActive = activeInHierarchy();
    if (template_ || engine_->sceneLoader_.building() || active) {
        active_ = active;
        RefreshActiveInHierarchy();
        if (template_ || engine_->sceneLoader_.building()) return;
        if (!wasActive && activeInHierarchy()) engine_->ActivateComponents(*this);
        return;
    }
    // Deactivating: the disable handlers see the subtree as it was, active, and only then does it
    // read as inactive. It ends the object's sequences (its delayed calls go on, by design of the
    // engines the game was written for).
    if (wasActive) engine_->DeactivateComponents(*this, true);
    active_ = false;
    RefreshActiveInHierarchy();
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
    // Moving under an inactive parent wakes or stops nothing (as before), but the object reads as
    // its new place says.
    RefreshActiveInHierarchy();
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

}  // namespace swerve
