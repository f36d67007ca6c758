// Object: a named thing of a scene with a tag, a physics layer, an active flag, a transform and
// components. Positions are world units; the axes are left-handed (x right, y up, z forward).
// The transform keeps local values relative to the parent; the world accessors walk the parents.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/FastCast.h"
#include "platform/core/Handle.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace swerve {

class Engine;

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Engine& engine() const { return *engine_; }
    ObjectHandle handle() const { return handle_; }

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }

    bool activeSelf() const { return active_; }
    // Kept current as objects are activated and moved, since every frame asks it of every component.
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    bool isTemplate() const { return template_; }
    bool isDestroyed() const { return destroyRequested_; }

    // ---- transform ----
    Vector3 localPosition = Vector3(0, 0, 0);
    Quaternion localRotation = Quaternion::identity();
    Vector3 localScale = Vector3(1, 1, 1);

    Object* parent() const;
    void SetParent(Object* parent, bool keepWorldPosition = true);
    const std::vector<ObjectHandle>& children() const { return children_; }
    Object* FindChild(std::string_view name) const;  // direct children only

    Vector3 position() const;
    void SetPosition(Vector3 world);
    Quaternion rotation() const;
    void SetRotation(Quaternion world);
    Vector3 lossyScale() const;
    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
    Vector3 forward() const { return rotation() * Vector3(0, 0, 1); }
    Vector3 right() const { return rotation() * Vector3(1, 0, 0); }
    Vector3 up() const { return rotation() * Vector3(0, 1, 0); }

    // ---- components ----
    // Creation handlers run at once when the object is active (see Component.h); to set fields
    // before Awake, pass a configure function.
    template <typename T, typename Configure>
    T* AddComponent(Configure&& configure) {
        auto owned = std::make_unique<T>();
        T* raw = owned.get();
        configure(*raw);
        Attach(std::move(owned));
        return raw;
    }
    template <typename T>
    T* AddComponent() {
        return AddComponent<T>([](T&) {});
    }

    template <typename T>
    T* GetComponent() const {
        for (const auto& c : components_) {
            if (auto* typed = FastCast<T>(c.get()); typed && !c->destroyed_) return typed;
        }
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_) {
            if (auto* typed = FastCast<T>(c.get()); typed && !c->destroyed_) out.push_back(typed);
        }
        return out;
    }
    // Depth first, this object first; inactive children only when asked.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    T* GetComponentInParent() const;

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class Engine;
    friend class Component;
    friend class SceneLoader;
    Object(Engine& engine, ObjectHandle handle, std::string name)
        : engine_(&engine), handle_(handle), name_(std::move(name)) {}
    void Attach(std::unique_ptr<Component> component);
    // From the object's own flag and its parent's state; goes down the subtree where it changes.
    void RefreshActiveInHierarchy();

    Engine* engine_;
    ObjectHandle handle_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool active_ = true;
    bool activeInHierarchy_ = true;  // active_ here and in every parent
    bool template_ = false;
    bool survivor_ = false;
    bool destroyRequested_ = false;
    ObjectHandle parent_;
    std::vector<ObjectHandle> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace swerve
