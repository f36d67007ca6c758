#include "fx/PointBurst.h"

namespace swerve {

void PointBurst::Show(bool isGetPoint, Vector3 at) {
    const ObjectHandle h = isGetPoint ? wonBurst : lostBurst;
    Object* burst = engine().Get(h);
    if (!burst) return;
    // Hidden first, so a burst still on show starts again where the new point was.
    burst->SetActive(false);
    burst->localPosition = at;
    burst->SetActive(true);
    SequenceHandle& running = hide[isGetPoint ? 0 : 1];
    StopSequence(running);
    running = StartSequence(HideLater(h));
}

Sequence PointBurst::HideLater(ObjectHandle h) {
    co_await WaitRealtime(SECONDS);
    if (Object* burst = engine().Get(h)) burst->SetActive(false);
}

}  // namespace swerve
