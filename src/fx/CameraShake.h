// CameraShake: a short shake of the camera it sits on, felt on the player's own hits and stronger
// with the curve's grade. View only: the offset is added for the drawing of a frame (late update)
// and taken off again at the frame's end, so input, the pointer's projection and everything else
// of the frame see the camera where it stands. Real time, so a shake at the point's pause still
// settles; its wobble comes from the time, not from any random generator the match draws from.
#pragma once

#include "platform/core/Engine.h"
#include "platform/math/Vector3.h"

namespace swerve {

class CameraShake : public ComponentT<CameraShake> {
public:
    // Peak offsets in world units by strength: a plain hit, then the three curve grades.
    static constexpr float STRENGTHS[4] = {0.02f, 0.05f, 0.09f, 0.14f};
    static constexpr double SECONDS = 0.28;  // real time for the shake to die away

    // Starts a shake of strength 0 (a plain hit) to 3 (a super curve); a weaker shake while a
    // stronger one runs is absorbed by it.
    void Shake(int strength);
    // The offset now, in world units (zero when still), and the size it wobbles within.
    Vector3 Offset() const;
    float Envelope() const;
    bool IsShaking() const;

    void Start() override;
    void LateUpdate() override;

private:
    Sequence TakeOffAtEndOfFrame();

    float amplitude = 0;
    double startedAt = -1;
    Vector3 applied;
};

}  // namespace swerve
