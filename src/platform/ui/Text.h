// Text: a label. `text` is kept exactly as written, rich-text tags included (see RichText.h);
// the drawing strips or applies them. Font sizes are in canvas units.
#pragma once

#include <string>

#include "platform/ui/Graphic.h"

namespace swerve {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

class Text : public ComponentT<Text, Graphic> {
public:
    std::string text;
    std::string font;  // resource path; empty: the game's default font
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool supportRichText = true;
    float lineSpacing = 1.0f;
    // A line that would wrap is drawn smaller instead, so that it fits the rectangle's width
    // (names, whose second line would run into whatever stands below them).
    bool shrinkToOneLine = false;

    // What the player reads: the text without its tags (or as written, with rich text off).
    std::string StrippedText() const;
};

}  // namespace swerve
