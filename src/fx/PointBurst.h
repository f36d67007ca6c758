// PointBurst: a burst of sparks where a point was decided, in the colour of the side that took it.
// Two burst objects of the stage (won, lost) are moved to the ball and shown for a second of real
// time, which the point's pause (game time stands still) does not hold up.
#pragma once

#include "platform/core/Engine.h"
#include "platform/math/Vector3.h"

namespace swerve {

class PointBurst : public ComponentT<PointBurst> {
public:
    static constexpr double SECONDS = 1.0;

    // ---- editor values ----
    ObjectHandle wonBurst;
    ObjectHandle lostBurst;

    void Show(bool isGetPoint, Vector3 at);

private:
    Sequence HideLater(ObjectHandle h);
    SequenceHandle hide[2];
};

}  // namespace swerve
