// ResultPanel: the lobby's summary of the match just finished against the computer: won or lost,
// the score, the best combo, the match's time (each marked when it broke a record), the rating
// before and after, the computer's level of the next match by name, and a bar of the way through
// the rating's level to the next. It opens once, on the first lobby after the match, and closes
// with its OK, or with "Play again", which starts the next quick match at once. Its captions come
// from the localization; the values and level names are written here.
#pragma once

#include <array>
#include <string>

#include "platform/core/Engine.h"
#include "platform/math/Color.h"
#include "run/MatchSummary.h"

namespace swerve {

class Image;
class RectTransform;
class Text;

class ResultPanel : public ComponentT<ResultPanel> {
public:
    static constexpr Color GAIN_COLOR = Color(0.55f, 0.95f, 0.45f, 1);
    static constexpr Color LOSS_COLOR = Color(1.0f, 0.42f, 0.42f, 1);

    // ---- editor values ----
    ObjectHandle panel;  // shown while the summary is open
    ObjectHandle winTitle;
    ObjectHandle defeatTitle;
    Ref<Text> scoreValue;
    Ref<Text> comboValue;
    Ref<Text> timeValue;
    Ref<Text> ratingValue;
    Ref<Text> levelValue;
    // "New best!" beside the score, the combo and the time; shown for the records that fell.
    ObjectHandle newBestScore;
    ObjectHandle newBestCombo;
    ObjectHandle newBestTime;
    // The bar of the rating's way through its level: the fill's width is the share of the bar's.
    Ref<RectTransform> levelBarFill;
    float levelBarWidth = 0;
    Ref<Text> levelBarText;

    // The level names, weakest first, as the text table gives them in one language.
    using LevelNames = std::array<std::string, 8>;
    // The values' texts for a summary (tests and the panel alike).
    struct Values {
        std::string score, combo, time, rating, level;
        bool ratingFell = false;
        float levelShare = 0;     // 0..1 of the way from the level's floor to the next level
        std::string toNextLevel;  // "+12 → Hard"; empty at the top level
    };
    static Values Format(const MatchSummary& summary, const LevelNames& names);
    // The names in the stored language; the table's English ones, then the identifiers, when a
    // text is missing (logged).
    LevelNames ReadLevelNames();

    void Start() override;
    void Close();
};

}  // namespace swerve
