// StageBounds: where a ball's centre can be: inside the walls and no farther out than the zones'
// far faces. World units, half extents about the stage's centre.
#pragma once

namespace swerve {

struct StageBounds {
    float halfWidth = 0;   // |x|
    float halfHeight = 0;  // |y|
    float halfLength = 0;  // |z|
};

}  // namespace swerve
