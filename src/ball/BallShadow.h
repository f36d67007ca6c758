// BallShadow: the ball's marks on the stage. A dark spot lies on the floor under the ball and light
// spots on the ceiling and on both side walls level with it; each is small and strong while the
// ball is near its surface and spreads and fades as the ball moves away. With the depth ring they
// show at a glance where the ball is across and along the stage. The ball is the guide's; without
// one (between rounds) the spots are hidden. They are placed only while frames are drawn.
#pragma once

#include <array>

#include "ball/GuideLine.h"
#include "platform/core/Engine.h"

namespace swerve {

class BallShadow : public ComponentT<BallShadow> {
public:
    enum Surface { Floor = 0, Ceiling = 1, Left = 2, Right = 3, SURFACE_COUNT = 4 };

    Ref<GuideLine> guide;
    float halfWidth = 1.6f;   // from the axis to the inner faces of the side walls
    float halfHeight = 1.6f;  // to the floor and the ceiling
    float ballDiameter = 0.3f;
    // Quads lying on each surface (children of any object; their material colour's alpha is set).
    std::array<ObjectHandle, SURFACE_COUNT> spots;
    std::array<float, SURFACE_COUNT> strongestAlpha = {0.6f, 0.3f, 0.3f, 0.3f};

    // Size (world units) and alpha of a spot for a ball this far from its surface, the stage
    // being `span` across (the farthest the ball gets from it).
    struct Look {
        float size;
        float alpha;
    };
    Look LookAt(float distance, float span, float strongest) const;

    void Awake() override { StartSequence(Follow()); }
    void RemapReferences(const CloneMap& map) override { guide.Remap(map); }

private:
    Sequence Follow();
    void Place();
};

}  // namespace swerve
