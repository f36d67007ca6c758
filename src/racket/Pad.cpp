/*
 * Polls the event system every frame and turns a press on the pad's own collider into down, drag
 * and up events. A pointer is tested against the collider only on the frame its press appears, and
 * only while no other holds the pad. After that it is followed without a hit test until its data
 * is gone. padVec is the difference between two near-plane offsets, the current one and that of
 * the press.
 */
#include "racket/Pad.h"

#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/render/SceneView.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Screen.h"
#include "run/OptionManager.h"

namespace swerve {

namespace {
// The mouse and the first finger: with multi-touch off those are the pointers that press.
constexpr int kPointers[2] = {-1, 0};
}  // namespace

Vector2 Pad::GetPadVec() const { return padVec * OptionManager::sensitivity(); }

std::optional<Vector2> Pad::NearPlaneOffset(Vector2 screen, bool requireHit) const {
    const Camera* cam = padCam.Get();
    if (!cam) return std::nullopt;
    const Screen& s = Screen::Current();
    const CameraView view = MakeCameraView(*cam, s.width(), s.height());
    // The ray's start on the near plane: one near-clip distance along the view axis.
    const Vector3 c = view.position;
    const Vector3 ray = ScreenRayDirection(view, screen);
    const Vector3 onNear = c + ray * cam->nearClip;
    if (requireHit) {
        // Without a collider of its own the pad can never be pressed. Anything nearer on the ray
        // blocks the press, since the first hit must be this collider.
        const Collider* own = object().GetComponent<Collider>();
        SphereCastHit hit;
        // The near-plane point above needs the ray at its original length; only the cast gets a
        // unit direction.
        const Vector3 dir = ray.Normalized();
        if (!own || !PhysicsSystem::Of(engine()).SphereCast(onNear, 1e-4f, dir, hit, cam->farClip, kAllLayers, true) ||
            hit.collider != own) {
            return std::nullopt;
        }
    }
    // Taken relative to the camera, so a camera that merely shifts during a drag adds nothing to
    // it.
    return Vector2(onNear.x - c.x, onNear.y - c.y);
}

void Pad::Update() {
    const EventSystem* events = EventSystem::current();
    if (!events) return;
    for (int i = 0; i < 2; ++i) {
        const int id = kPointers[i];
        const PointerEventData* data = events->pointerData(id);
        const bool down = data != nullptr;
        // wasDown limits this to new presses: a pointer pressed elsewhere that slides onto the pad
        // does not start a drag. pressedBy is an optional because 0 is a valid pointer id.
        if (down && !wasDown[i] && !pressedBy) {
            if (const auto at = NearPlaneOffset(data->pressPosition, true)) {
                pressedBy = id;
                firstMousePosit = *at;
                padVec = Vector2(0, 0);
                OnPadDown.Invoke();
            }
        }
        wasDown[i] = down;
    }
    if (!pressedBy) return;
    const PointerEventData* data = events->pointerData(*pressedBy);
    // Missing data means the pointer was released. The state is cleared before the event, so an
    // OnPadUp handler already reads a zero drag.
    if (!data) {
        pressedBy.reset();
        padVec = Vector2(0, 0);
        OnPadUp.Invoke();
        return;
    }
    if (const auto at = NearPlaneOffset(data->position, false)) padVec = *at - firstMousePosit;
    // Raised on the frame of the press too, right after OnPadDown.
    OnPadDrag.Invoke();
}

}  // namespace swerve
