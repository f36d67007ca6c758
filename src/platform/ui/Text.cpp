/*
 * Gives the label's readable text as a new string and leaves `text` untouched.
 */
#include "platform/ui/Text.h"

#include "platform/ui/RichText.h"

namespace swerve {

std::string Text::StrippedText() const { return supportRichText ? RichText::Strip(text) : text; }

}  // namespace swerve
