// RacketLink: the wire of a networked racket, between the racket and the room. It sits before the
// racket on the networked racket's template, so that the racket knows whose it is when it wakes;
// it streams the own racket's position and velocity and hands the other device's, held to what a
// racket can do (its end, its square, a frame's movement across the square at most), with the
// tick's age, to the racket's copy.
#pragma once

#include "platform/core/Engine.h"

namespace swerve {

class RacketCtrl;

class RacketLink : public ComponentT<RacketLink> {
public:
    RacketLink() = default;
    RacketLink(const RacketLink& other) : ComponentT<RacketLink>(other) {}

    void Awake() override;
};

}  // namespace swerve
