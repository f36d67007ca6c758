/*
 * A frame-end loop copies the ball's z onto this object; without a ball it stays where it last
 * stood.
 */
#include "ball/GuideLine.h"

namespace swerve {

Sequence GuideLine::MoveToBall() {
    for (;;) {
        co_await EndOfFrame();
        if (!engine().drawing()) continue;
        if (BallCtrl* b = ball.Get()) {
            const Vector3 own = object().position();
            object().SetPosition(Vector3(0, own.y, b->object().position().z));
        }
    }
}

}  // namespace swerve
