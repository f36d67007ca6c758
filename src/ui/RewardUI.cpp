/*
 * Draws the statistics lines by reading the stored counters and wrapping captions and values in
 * colour tags. UpdateUI is the single redraw path, used at creation and when the cloud replaces
 * the progress. The lines are built one after another in the shared buffer sb.
 */
#include "ui/RewardUI.h"

#include <cmath>

#include "platform/math/NumberFormat.h"
#include "platform/prefs/PrefStore.h"
#include "platform/ui/Text.h"
#include "run/GameManager.h"
#include "run/PlayerCloud.h"

namespace swerve {

void RewardUI::OnEnable() {
    progressSubscription_ = PlayerCloud::ProgressReplaced(engine()).Subscribe([this] { UpdateUI(); });
}

// Pairs with OnEnable: the handler captures this, and without the unsubscribe each further enable
// would add another redraw per event.
void RewardUI::OnDisable() { PlayerCloud::ProgressReplaced(engine()).Unsubscribe(progressSubscription_); }

std::string RewardUI::FormatPlayTime(float seconds) {
    // Minutes are whole; the seconds are rounded by the "00" format (the record holds whole
    // seconds, so there is nothing to round in practice).
    const double t = double(seconds);
    return FormatPadded(std::floor(t / 60.0), 2) + ":" + FormatPadded(std::fmod(t, 60.0), 2);
}

// Appends without clearing, so the caller must clear sb before a new line; this lets wins and
// defeats share one.
void RewardUI::AppendPair(const std::string& caption, const std::string& value) {
    sb += LABEL_COLOR;
    sb += caption;
    sb += END_COLOR;
    sb += " : ";
    sb += VALUE_COLOR;
    sb += value;
    sb += END_COLOR;
}

void RewardUI::UpdateUI() {
    const PrefStore& prefs = engine().prefs();
    const auto assign = [this](Ref<Text>& label) {
        // Copies the buffer into the label, so sb can be reused at once.
        if (Text* text = label.Get()) text->text = sb;
    };

    sb.clear();
    AppendPair(bestScoreStr, std::to_string(prefs.GetInt(GameManager::SAVESTR_MULTI_SCORE, 0)));
    assign(multiScoreTxt);

    sb.clear();
    AppendPair(bestComboStr, std::to_string(prefs.GetInt(GameManager::SAVESTR_MULTI_COMBO, 0)));
    assign(multiComboTxt);

    sb.clear();
    AppendPair(bestPlayTimeStr, FormatPlayTime(prefs.GetFloat(GameManager::SAVESTR_MULTI_PLAYTIME, 0.0f)));
    assign(multiPlayTimeTxt);

    sb.clear();
    AppendPair(winStr, std::to_string(prefs.GetInt(GameManager::SAVESTR_MULTI_WIN, 0)));
    sb += "   ";
    AppendPair(defeatStr, std::to_string(prefs.GetInt(GameManager::SAVESTR_MULTI_DEFEAT, 0)));
    assign(multiWinOrLoseTxt);
}

}  // namespace swerve
