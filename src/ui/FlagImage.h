// FlagImage: one button of the lobby's flag grid. The button's own image shows the flag; bgImg
// behind it shows whether it is the selected one. The lobby controller clones one per flag and
// handles the selection; OnClick stores the choice and hands it to the game manager.
#pragma once

#include "platform/core/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace swerve {

class FlagImage : public ComponentT<FlagImage> {
public:
    Ref<Image> bgImg;
    Ref<Button> btn;

    // Stores idx under "FlagIdx" and sets it as the profile's flag (which raises the profile event).
    void OnClick(int idx);

    void RemapReferences(const CloneMap& map) override {
        bgImg.Remap(map);
        btn.Remap(map);
    }
};

}  // namespace swerve
