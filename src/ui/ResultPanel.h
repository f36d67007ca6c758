// ResultPanel: the lobby's summary of the match just finished against the computer: won or lost,
// the score, the best combo, the match's time, the rating before and after, and the computer's
// level that the new rating chooses. It opens once, on the first lobby after the match, and
// closes with its button. Its captions come from the localization; the values are written here.
#pragma once

#include <string>

#include "run/MatchSummary.h"
#include "platform/core/Engine.h"

namespace swerve {

class Text;

class ResultPanel : public ComponentT<ResultPanel> {
public:
    // ---- editor values ----
    ObjectHandle panel;  // shown while the summary is open
    ObjectHandle winTitle;
    ObjectHandle defeatTitle;
    Ref<Text> scoreValue;
    Ref<Text> comboValue;
    Ref<Text> timeValue;
    Ref<Text> ratingValue;
    Ref<Text> levelValue;

    // The values' texts for a summary (tests and the panel alike).
    struct Values {
        std::string score, combo, time, rating, level;
    };
    static Values Format(const MatchSummary& summary);

    void Start() override;
    void Close();
};

}  // namespace swerve
