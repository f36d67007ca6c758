#include "ui/ProfileUI.h"

#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "run/ResourceManager.h"

namespace swerve {

void ProfileUI::SetProfile(const std::string& text, int flagIdx) {
    if (Text* label = nickNameTxt.Get()) {
        label->supportRichText = false;  // names are shown as typed, tags and all
        label->shrinkToOneLine = true;   // ten wide characters would otherwise wrap under the flag
        label->text = text;
    }
    if (Image* flag = propImage.Get()) {
        if (ResourceManager* res = engine().Service<ResourceManager>()) flag->sprite = res->GetFlag(flagIdx);
    }
}

}  // namespace swerve
