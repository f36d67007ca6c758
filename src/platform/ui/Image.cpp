#include "platform/ui/Image.h"

#include "platform/ui/RectTransform.h"

namespace swerve {

void Image::SetFillAmount(float amount) { fillAmount_ = Mathf::Clamp01(amount); }

void Image::SetNativeSize() {
    if (!sprite) return;
    if (RectTransform* rt = rectTransform()) {
        // Only the size changes: with stretched anchors the parent's span stays part of it.
        const Vector2 span = rt->size() - rt->sizeDelta;
        rt->sizeDelta = Vector2(float(sprite.width()), float(sprite.height())) - span;
    }
}

}  // namespace swerve
