/*
 * Turns the run's MatchSummary into texts and fills the result panel with them. Start does the
 * work once per finished match: it checks and clears the pending flag, reads the level names, has
 * Format build the values and copies them into the widgets. Format touches neither engine nor
 * widgets, so its result depends on its arguments alone.
 */
#include "ui/ResultPanel.h"

#include <algorithm>

#include "locale/LanguageSetting.h"
#include "platform/core/DataError.h"
#include "platform/core/Log.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "ui/RewardUI.h"

namespace swerve {

namespace {

// Levels outside the table take the nearest name: -1 gives the first and 8 the last of the eight.
const std::string& NameOf(const ResultPanel::LevelNames& names, int level) {
    return names[std::size_t(std::clamp(level, 0, int(names.size()) - 1))];
}

}  // namespace

ResultPanel::Values ResultPanel::Format(const MatchSummary& s, const LevelNames& names) {
    Values v;
    v.score = std::to_string(s.score);
    v.combo = "x" + std::to_string(s.maxCombo);
    // As the longest-match record counts it, so the two never disagree.
    v.time = RewardUI::FormatPlayTime(s.playTimeSeconds);
    const int change = s.ratingAfter - s.ratingBefore;
    // From 1200 to 1185 this reads "1200 → 1185  (-15)". The minus comes from to_string, so just
    // the plus is added by hand; no change shows as "+0" and does not count as a fall.
    v.rating = std::to_string(s.ratingBefore) + " \u2192 " + std::to_string(s.ratingAfter) + "  (" +
               (change >= 0 ? "+" : "") + std::to_string(change) + ")";
    v.ratingFell = change < 0;
    // Levels count from 0 but are shown from 1: level 2 of 8 appears as "3/8".
    const std::string count = "/" + std::to_string(s.levelCount);
    if (s.nextLevelHigh > s.nextLevel) {
        // A boost is owed: the next match draws one of the two as it starts.
        v.level = NameOf(names, s.nextLevel) + " \u2013 " + NameOf(names, s.nextLevelHigh) + "  " +
                  std::to_string(s.nextLevel + 1) + "\u2013" + std::to_string(s.nextLevelHigh + 1) + count;
    } else {
        v.level = NameOf(names, s.nextLevel) + " " + std::to_string(s.nextLevel + 1) + count;
    }
    // A negative levelTop marks a level with no upper end: the bar is full and toNextLevel stays
    // empty.
    if (s.levelTop < 0) {
        v.levelShare = 1;
    } else {
        // levelTop is the last rating inside the level, hence the + 1. With floor 100, top 199 and
        // rating 150 the span is 100, the share 0.5 and the text "+50". The max keeps the division
        // away from zero.
        const int span = std::max(1, s.levelTop + 1 - s.levelFloor);
        v.levelShare = std::clamp(float(s.ratingAfter - s.levelFloor) / float(span), 0.0f, 1.0f);
        // The rating's own next level, which a boost does not change.
        const int ratingLevel = s.boostPending ? s.nextLevel - 1 : s.nextLevel;
        v.toNextLevel = "+" + std::to_string(std::max(1, s.levelTop + 1 - s.ratingAfter)) + " \u2192 " +
                        NameOf(names, ratingLevel + 1);
    }
    return v;
}

ResultPanel::LevelNames ResultPanel::ReadLevelNames() {
    LevelNames names = {"VeryEasy", "Easy", "Normal", "Hard", "VeryHard", "Hell", "NightMare", "Impossible"};
    const auto keys = LanguageSetting::LevelNameKeys();
    for (LanguageByComp language : {LanguageSetting::StoredLanguage(engine().prefs()), LanguageByComp::eng}) {
        try {
            // A DataError from this read leaves the names as they were, because they are
            // overwritten after it returns.
            const std::map<std::string, std::string> texts = LanguageSetting::ReadTexts(language, keys);
            for (std::size_t i = 0; i < names.size() && i < keys.size(); ++i) names[i] = texts.at(std::string(keys[i]));
            return names;
        } catch (const DataError& error) {
            Log::Line(LogLevel::Error, "ResultPanel: the level names are missing: ", error.what());
        }
    }
    return names;
}

void ResultPanel::Start() {
    MatchSummary& summary = engine().State<MatchSummary>();
    Object* root = engine().Get(panel);
    // Leaving here keeps the summary pending, since the flag is cleared further down.
    if (!root) return;
    if (!summary.pending) {
        root->SetActive(false);
        return;
    }
    summary.pending = false;  // once: a later lobby of the run shows the lobby alone
    const Values v = Format(summary, ReadLevelNames());
    if (Text* t = scoreValue.Get()) t->text = v.score;
    if (Text* t = comboValue.Get()) t->text = v.combo;
    if (Text* t = timeValue.Get()) t->text = v.time;
    if (Text* t = ratingValue.Get()) {
        t->text = v.rating;
        t->color = v.ratingFell ? LOSS_COLOR : GAIN_COLOR;
    }
    if (Text* t = levelValue.Get()) t->text = v.level;
    if (RectTransform* fill = levelBarFill.Get()) fill->sizeDelta.x = levelBarWidth * v.levelShare;
    if (Text* t = levelBarText.Get()) t->text = v.toNextLevel;
    const auto show = [this](ObjectHandle h, bool on) {
        if (Object* o = engine().Get(h)) o->SetActive(on);
    };
    show(newBestScore, summary.newBestScore);
    show(newBestCombo, summary.newBestCombo);
    show(newBestTime, summary.newBestTime);
    show(winTitle, summary.isWin);
    show(defeatTitle, !summary.isWin);
    // Switched on last, once the texts, bar and marks are in place.
    root->SetActive(true);
}

void ResultPanel::Close() {
    if (Object* root = engine().Get(panel)) root->SetActive(false);
}

}  // namespace swerve
