// GuideLine, BallSphere, DrawBallLine: the small pieces around the ball.
// GuideLine is the stage marker that shows how deep the ball is: it keeps its own x = 0 and height
// and follows the ball's z, once per frame after everything else. BallSphere tells the ball the
// size of its visual sphere. DrawBallLine has no behaviour.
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

class BallSphere : public ComponentT<BallSphere> {
public:
    Ref<BallCtrl> ballCtrl;
    void Awake() override;
    void RemapReferences(const CloneMap& map) override { ballCtrl.Remap(map); }
};

class DrawBallLine : public ComponentT<DrawBallLine> {};

}  // namespace swerve
