// MatchWire: what the match screen of a networked match needs of the room, and nothing of how it
// travels. The match's wire (net/MatchLink) implements it and hands the calls that come in to the
// match with who sent them already told apart.
#pragma once

#include <cstdint>

#include "match/MatchRole.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace swerve {

class Object;

class MatchWire {
public:
    virtual ~MatchWire() = default;
    // What this device is in the match, as the room says.
    virtual MatchRole Role() const = 0;
    // The start: this screen has loaded; the host's seed; this device's racket is there.
    virtual void SendLoaded() = 0;
    virtual void SendSeed(int32_t seed) = 0;
    virtual void SendRacketMade() = 0;
    // This device's racket, made on both devices; null when the room refuses it.
    virtual Object* MakeOwnRacket(Vector3 at) = 0;
    // The host's round: it asks itself for the ball (so the request takes its turn in the room's
    // order), makes it on both devices, and tells both which way it serves.
    virtual void RequestBall(int32_t direction) = 0;
    virtual bool MakeBall(Vector3 at, Quaternion rotation) = 0;
    virtual void SendBallMade(int32_t direction) = 0;
    virtual void DestroyForBoth(Object& o) = 0;
    // Leaves the room, when in one.
    virtual void Leave() = 0;
};

}  // namespace swerve
