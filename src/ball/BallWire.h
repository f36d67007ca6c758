// BallWire: what the ball of a networked match needs of the other device, and nothing of how it
// travels. The match's wire (net/BallLink) implements it and answers what comes in by calling the
// ball's own handlers with values it has already checked for range.
#pragma once

#include <cstdint>

#include "platform/math/Vector3.h"

namespace swerve {

// One racket hit as its striker decided it: where its racket stood, the ball as it left the racket
// (where, its velocity, forward speed, racket hits so far, the shared clock at the hit) and the
// curve the racket gave it (zero when there is none, or when the curve ends before the other
// device can hear of it: the ball's place already has its end).
struct RacketHit {
    Vector3 racket;
    Vector3 at;
    Vector3 velocity;
    double speed = 0;
    int32_t hits = 0;
    double hitTime = 0;
    Vector3 curve;

    bool Curving() const { return curve.x != 0.0f || curve.y != 0.0f; }
};

// The host's copy as it streams it: the state as of the tick's stamp.
struct BallTick {
    Vector3 position;
    Vector3 velocity;
    double speed = 0;
    int32_t direction = 1;
    int32_t hits = 0;
};

class BallWire {
public:
    virtual ~BallWire() = default;
    // The room's shared clock, seconds.
    virtual double Now() const = 0;
    // Each goes out at once: the other device predicts from the moment it was sent.
    virtual void SendHit(const RacketHit& hit) = 0;
    virtual void SendPoint(Vector3 at, bool loserIsHost) = 0;
};

}  // namespace swerve
