// DrawBallLine: marks the ball's line object; it has no behaviour.
#pragma once

#include "platform/core/Engine.h"

namespace swerve {

class DrawBallLine : public ComponentT<DrawBallLine> {};

}  // namespace swerve
