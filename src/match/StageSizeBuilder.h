// StageSizeBuilder: lengthens the stage along z when the match screen starts and computes where
// the two rackets are created. Outward rule for a z value and stageSize s: z > 0 → z + s,
// otherwise (zero included) z − s.
#pragma once

#include <vector>

#include "platform/core/Engine.h"
#include "platform/math/Vector3.h"

namespace swerve {

class RacketCtrl;

// The builder's editor value from the match tuning table (row "stage.stageSize").
struct StageSizeTuning {
    float stageSize = 0;  // world units each end moves outward

    template <typename Visit>
    static void Fields(Visit&& visit) {
        visit("stageSize", &StageSizeTuning::stageSize);
    }
    friend bool operator==(const StageSizeTuning&, const StageSizeTuning&) = default;
};

class StageSizeBuilder : public ComponentT<StageSizeBuilder>, public StageSizeTuning {
public:
    using Tuning = StageSizeTuning;
    const Tuning& tuning() const { return *this; }
    void SetTuning(const Tuning& t) { static_cast<Tuning&>(*this) = t; }

    std::vector<ObjectHandle> setPosTrs;    // pieces whose local z moves outward
    std::vector<ObjectHandle> setScaleTrs;  // pieces whose local z scale grows

    Vector3 MyRacketPos() const { return myRacketPos; }
    void SetMyRacketPos(Vector3 v) { myRacketPos = v; }
    Vector3 EnemyRacketPos() const { return enemyRacketPos; }
    void SetEnemyRacketPos(Vector3 v) { enemyRacketPos = v; }

    float Outward(float z) const { return z > 0 ? z + stageSize : z - stageSize; }
    void SetRacketTemplatePos(const Object& myCtrl, const Object& enemyCtrl);
    void BuildStage();

private:
    Vector3 myRacketPos;
    Vector3 enemyRacketPos;
};

}  // namespace swerve
