/*
 * Shows the summary of a finished match at most once. Start reads the run's shared MatchSummary,
 * whose pending flag decides between hiding the panel and filling it. Format builds the texts from
 * the summary alone, without the engine.
 */
#include "ui/ResultPanel.h"

#include "platform/ui/Text.h"
#include "ui/RewardUI.h"

namespace swerve {

ResultPanel::Values ResultPanel::Format(const MatchSummary& s) {
    Values v;
    v.score = std::to_string(s.score);
    v.combo = "x" + std::to_string(s.maxCombo);
    // As the longest-match record counts it, so the two never disagree.
    v.time = RewardUI::FormatPlayTime(s.playTimeSeconds);
    const int change = s.ratingAfter - s.ratingBefore;
    // A loss brings its own minus sign, so only the plus is added: 1200 to 1185 ends in "(-15)",
    // and no change in "(+0)".
    v.rating = std::to_string(s.ratingBefore) + " \u2192 " + std::to_string(s.ratingAfter) + "  (" +
               (change >= 0 ? "+" : "") + std::to_string(change) + ")";
    // nextLevel counts from zero: 2 with five levels gives "3 / 5".
    v.level = std::to_string(s.nextLevel + 1) + " / " + std::to_string(s.levelCount);
    return v;
}

void ResultPanel::Start() {
    MatchSummary& summary = engine().State<MatchSummary>();
    Object* root = engine().Get(panel);
    // Leaving here keeps pending set, so the summary is not used up without being shown.
    if (!root) return;
    if (!summary.pending) {
        root->SetActive(false);
        return;
    }
    summary.pending = false;  // once: a later lobby of the run shows the lobby alone
    const Values v = Format(summary);
    if (Text* t = scoreValue.Get()) t->text = v.score;
    if (Text* t = comboValue.Get()) t->text = v.combo;
    if (Text* t = timeValue.Get()) t->text = v.time;
    if (Text* t = ratingValue.Get()) t->text = v.rating;
    if (Text* t = levelValue.Get()) t->text = v.level;
    if (Object* o = engine().Get(winTitle)) o->SetActive(summary.isWin);
    if (Object* o = engine().Get(defeatTitle)) o->SetActive(!summary.isWin);
    root->SetActive(true);
}

void ResultPanel::Close() {
    if (Object* root = engine().Get(panel)) root->SetActive(false);
}

}  // namespace swerve
