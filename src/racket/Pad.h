// Pad: a touch surface in the 3D scene. A pointer pressed on the pad's collider (the first collider
// the ray from padCam through the pointer meets, triggers included) raises OnPadDown; every frame
// while that pointer stays pressed, moved or not, raises OnPadDrag with padVec the pointer's offset
// from its press, measured on the camera's near plane in world units; its release, wherever it
// is, raises OnPadUp and clears padVec. No screen uses it yet; it offers the touch area's shape
// for a surface in the scene.
#pragma once

#include <optional>

#include "platform/core/Engine.h"
#include "platform/core/Event.h"
#include "platform/math/Vector2.h"
#include "platform/render/Camera.h"

namespace swerve {

class Pad : public ComponentT<Pad> {
public:
    Ref<Camera> padCam;
    Event<> OnPadDown;
    Event<> OnPadUp;
    Event<> OnPadDrag;

    Pad() = default;
    // Subscriptions belong to the live object, not to a template's copy.
    Pad(const Pad& other) : ComponentT<Pad>(other), padCam(other.padCam) {}

    Vector2 GetFirstMouseVec() const { return firstMousePosit; }
    // The drag times the touch sensitivity as it is when read.
    Vector2 GetPadVec() const;

    void Update() override;
    void RemapReferences(const CloneMap& map) override { padCam.Remap(map); }

private:
    // The pointer's point on the camera's near plane, less the camera's position (x, y).
    std::optional<Vector2> NearPlaneOffset(Vector2 screen, bool requireHit) const;

    Vector2 firstMousePosit;
    Vector2 padVec;
    std::optional<int> pressedBy;  // the pointer that pressed on the pad
    bool wasDown[2] = {false, false};
};

}  // namespace swerve
