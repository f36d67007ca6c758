#include "ui/ProgressPanel.h"

#include "platform/math/Mathf.h"
#include "platform/math/Quaternion.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace swerve {

void ProgressPanel::OnEnable() {
    // Hiding the panel ended both already; stopping again covers an enable without a hide.
    StopSequence(rotateSequence);
    StopSequence(waitTxtSequence);
    rotateSequence = StartSequence(Rotate());
    waitTxtSequence = StartSequence(WaitTxt());
}

Sequence ProgressPanel::Rotate() {
    float timer = 0.0f;
    int direct = 1;
    bool first = true;
    for (;;) {
        if (!first) {
            if (timer > 1.0f) {
                direct = -1;
            } else if (timer < 0.0f) {
                direct = 1;
            }
        }
        first = false;
        timer += engine().deltaTime() * float(direct);
        // From timer towards speed by timer: about 0 at one end of the swing, speed at the other.
        const float degrees = Mathf::Lerp(timer, speed, timer);
        if (RectTransform* rt = imgRt.Get()) {
            Object& image = rt->object();
            image.localRotation = image.localRotation * Quaternion::Euler(0.0f, 0.0f, degrees);
        }
        co_await NextFrame();
    }
}

Sequence ProgressPanel::WaitTxt() {
    int cnt = 0;
    int direct = -1;
    for (;;) {
        // Turning at 0 and at 2 gives ".", "..", ".", "", "." and so on.
        if (cnt != 1) direct = -direct;
        cnt += direct;
        sb.assign(size_t(cnt), '.');
        if (Text* label = commaTxt.Get()) label->text = sb;
        co_await WaitRealtime(1.0);
    }
}

}  // namespace swerve
