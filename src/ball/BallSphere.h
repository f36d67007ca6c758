// BallSphere: tells the ball the size of its visual sphere.
#pragma once

#include "ball/BallCtrl.h"
#include "platform/core/Engine.h"

namespace swerve {

class BallSphere : public ComponentT<BallSphere> {
public:
    Ref<BallCtrl> ballCtrl;
    void Awake() override;
    void RemapReferences(const CloneMap& map) override { ballCtrl.Remap(map); }
};

}  // namespace swerve
