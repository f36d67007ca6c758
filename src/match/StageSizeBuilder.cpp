/*
 * Moves stage pieces and both racket start points away from z = 0 by stageSize, skipping handles
 * that no longer resolve.
 */
#include "match/StageSizeBuilder.h"

namespace swerve {

void StageSizeBuilder::SetRacketTemplatePos(const Object& myCtrl, const Object& enemyCtrl) {
    const Vector3 p = myCtrl.localPosition;
    myRacketPos = Vector3(p.x, p.y, Outward(p.z));
    const Vector3 q = enemyCtrl.localPosition;
    enemyRacketPos = Vector3(q.x, q.y, Outward(q.z));
}

// Run once per stage: each call adds stageSize again, so with 2 a piece at 5 goes to 7, then 9.
void StageSizeBuilder::BuildStage() {
    for (ObjectHandle h : setPosTrs) {
        if (Object* o = engine().Get(h)) o->localPosition.z = Outward(o->localPosition.z);
    }
    for (ObjectHandle h : setScaleTrs) {
        if (Object* o = engine().Get(h)) o->localScale.z = Outward(o->localScale.z);
    }
}

}  // namespace swerve
