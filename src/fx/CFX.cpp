#include "fx/CFX.h"

#include "fx/ObjPooler.h"

namespace swerve {

void CFX::OnEnable() {
    // Switching the object off ends this timer with the object's other sequences, so a copy that
    // is switched off and on again (reused while still on show) runs only the new one.
    StartSequence(AutoDestroy());
}

Sequence CFX::AutoDestroy() {
    co_await WaitRealtime(SHOW_SECONDS);
    ObjPooler* pool = objPooler.Get();
    if (!pool) co_return;
    if (cfxType == CFXType::Racket) {
        pool->RemoveHitRacketCFX(this);
    } else {
        pool->RemoveHitWallCFX(this);
    }
}

}  // namespace swerve
