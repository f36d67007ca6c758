// ProfileUI: one player's nickname and flag on the match screen.
#pragma once

#include <string>

#include "platform/core/Engine.h"

namespace swerve {

class Image;
class Text;

class ProfileUI : public ComponentT<ProfileUI> {
public:
    Ref<Text> nickNameTxt;
    Ref<Image> propImage;
    void SetProfile(const std::string& text, int flagIdx);
};

}  // namespace swerve
