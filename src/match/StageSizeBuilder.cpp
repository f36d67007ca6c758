#include "match/StageSizeBuilder.h"

#include "platform/render/Camera.h"
#include "platform/ui/Screen.h"

namespace swerve {

void StageSizeBuilder::SetRacketTemplatePos(const Object& myCtrl, const Object& enemyCtrl) {
    const Vector3 p = myCtrl.localPosition;
    myRacketPos = Vector3(p.x, p.y, Outward(p.z));
    const Vector3 q = enemyCtrl.localPosition;
    enemyRacketPos = Vector3(q.x, q.y, Outward(q.z));
}

void StageSizeBuilder::BuildStage() {
    for (ObjectHandle h : setPosTrs) {
        if (Object* o = engine().Get(h)) o->localPosition.z = Outward(o->localPosition.z);
    }
    for (ObjectHandle h : setScaleTrs) {
        if (Object* o = engine().Get(h)) o->localScale.z = Outward(o->localScale.z);
    }
}

ViewportRect CameraResolution::Fit(ViewportRect r, float width, float height) {
    const float a = (width / height) / 0.5625f;
    if (a < 1.0f) {
        r.height = a;
        r.y = (1.0f - a) * 0.5f;
    } else {
        r.width = 1.0f / a;
        r.x = (1.0f - 1.0f / a) * 0.5f;
    }
    return r;
}

void CameraResolution::Awake() {
    Camera* cam = object().GetComponent<Camera>();
    if (!cam) return;
    const Screen& screen = Screen::Current();
    cam->rect = Fit(cam->rect, float(screen.width()), float(screen.height()));
    cam->clearWholeScreenFirst = true;
}

}  // namespace swerve
