// RewardUI: the four statistics lines of the player's profile in the lobby: best score, best
// combo, longest play time, and wins with defeats. Each line is a caption in light blue and the
// stored value in green, in rich-text colour tags. The captions come from the localization, which
// redraws the panel after every change of language; the values are read from the preference store
// at each redraw, so a lobby that opens after a match shows the new results.
//
// Absent keys read 0 (the play time 00:00). Until the localization has run the captions are empty
// and the lines show the tags with the values only.
#pragma once

#include <string>

#include "locale/LanguageSetting.h"
#include "platform/core/Engine.h"
#include "platform/core/Event.h"
#include "platform/ui/Text.h"

namespace swerve {

class RewardUI : public ComponentT<RewardUI, LanguageSetting::StatisticsCaptions> {
public:
    static constexpr const char* LABEL_COLOR = "<color=#5bc1ff>";
    static constexpr const char* VALUE_COLOR = "<color=#48cf1c>";
    static constexpr const char* END_COLOR = "</color>";

    // ---- editor values ----
    Ref<Text> multiScoreTxt;
    Ref<Text> multiComboTxt;
    Ref<Text> multiPlayTimeTxt;
    Ref<Text> multiWinOrLoseTxt;

    // ---- captions, set by the localization ----
    const std::string& BestScoreStr() const { return bestScoreStr; }
    void SetBestScoreStr(std::string text) override { bestScoreStr = std::move(text); }
    const std::string& BestComboStr() const { return bestComboStr; }
    void SetBestComboStr(std::string text) override { bestComboStr = std::move(text); }
    const std::string& BestPlayTimeStr() const { return bestPlayTimeStr; }
    void SetBestPlayTimeStr(std::string text) override { bestPlayTimeStr = std::move(text); }
    const std::string& WinStr() const { return winStr; }
    void SetWinStr(std::string text) override { winStr = std::move(text); }
    const std::string& DefeatStr() const { return defeatStr; }
    void SetDefeatStr(std::string text) override { defeatStr = std::move(text); }

    // Rebuilds all four lines from the captions and the stored values.
    void UpdateUI() override;

    // A play time in seconds as minutes and seconds, each at least two digits: 125 -> "02:05",
    // 6000 -> "100:00".
    static std::string FormatPlayTime(float seconds);

    void Awake() override { UpdateUI(); }
    // Drawn again whenever the cloud replaces the counters while the panel is shown.
    void OnEnable() override;
    void OnDisable() override;
    void RemapReferences(const CloneMap& map) override {
        multiScoreTxt.Remap(map);
        multiComboTxt.Remap(map);
        multiPlayTimeTxt.Remap(map);
        multiWinOrLoseTxt.Remap(map);
    }

private:
    // Appends caption + " : " + value, each in its colour.
    void AppendPair(const std::string& caption, const std::string& value);

    std::string bestScoreStr;
    std::string bestComboStr;
    std::string bestPlayTimeStr;
    std::string winStr;
    std::string defeatStr;
    std::string sb;  // reused for every line
    SubscriptionId progressSubscription_ = 0;
};

}  // namespace swerve
