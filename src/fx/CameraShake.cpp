/*
 * Shake stores a peak and a start time, and the offset is computed from these on demand.
 * LateUpdate adds it to the camera and the end-of-frame sequence subtracts it.
 */
#include "fx/CameraShake.h"

#include <algorithm>
#include <cmath>

namespace swerve {

void CameraShake::Shake(int strength) {
    const float a = STRENGTHS[std::clamp(strength, 0, 3)];
    // Compares with the faded size, not the old peak: halfway through a 0.14 shake the envelope is
    // 0.035, so a 0.02 hit is ignored but a 0.05 curve restarts it.
    if (Envelope() >= a) return;
    amplitude = a;
    startedAt = engine().realTime();
}

bool CameraShake::IsShaking() const { return startedAt >= 0 && engine().realTime() - startedAt < SECONDS; }

float CameraShake::Envelope() const {
    if (!IsShaking()) return 0;
    const float fade = float(1.0 - (engine().realTime() - startedAt) / SECONDS);
    return amplitude * fade * fade;
}

Vector3 CameraShake::Offset() const {
    if (!IsShaking()) return Vector3();
    const float t = float(engine().realTime() - startedAt);
    // Two incommensurate wobbles, so the shake never traces a line.
    return Vector3(std::sin(t * 83.0f), std::sin(t * 61.0f + 1.3f), 0) * Envelope();
}

void CameraShake::Start() { StartSequence(TakeOffAtEndOfFrame()); }

void CameraShake::LateUpdate() {
    if (!engine().drawing()) return;  // nothing to see: the camera stays put
    applied = Offset();
    object().localPosition = object().localPosition + applied;
}

Sequence CameraShake::TakeOffAtEndOfFrame() {
    for (;;) {
        co_await EndOfFrame();
        object().localPosition = object().localPosition - applied;
        // Cleared so that a frame in which LateUpdate returns early subtracts nothing.
        applied = Vector3();
    }
}

}  // namespace swerve
