/*
 * Passes on the sphere's world x scale, a diameter, once on waking.
 */
#include "ball/BallSphere.h"

namespace swerve {

void BallSphere::Awake() {
    if (BallCtrl* b = ballCtrl.Get()) b->SetBallRadius(object().lossyScale().x);
}

}  // namespace swerve
