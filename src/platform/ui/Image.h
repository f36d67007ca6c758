// Image: a sprite drawn in its rectangle, tinted by its colour. A filled image shows only
// fillAmount (0..1) of the sprite, along fillMethod.
#pragma once

#include "platform/ui/Graphic.h"
#include "platform/ui/Sprite.h"

namespace swerve {

class Image : public ComponentT<Image, Graphic> {
public:
    enum class Type { Simple, Sliced, Tiled, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

    Sprite sprite;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;

    float fillAmount() const { return fillAmount_; }
    // Clamped to 0..1.
    void SetFillAmount(float amount);

    // Sizes the rectangle to the sprite's pixels (canvas units); no sprite leaves it as it is.
    void SetNativeSize();

private:
    float fillAmount_ = 1.0f;
};

}  // namespace swerve
