// GuideLine: the stage marker that shows how deep the ball is: it keeps its own x = 0 and height
// and follows the ball's z, once per frame after everything else, while frames are drawn.
#pragma once

#include "ball/BallCtrl.h"
#include "platform/core/Engine.h"

namespace swerve {

class GuideLine : public ComponentT<GuideLine> {
public:
    Ref<BallCtrl> ball;
    void Awake() override { StartSequence(MoveToBall()); }

private:
    Sequence MoveToBall();
};

}  // namespace swerve
