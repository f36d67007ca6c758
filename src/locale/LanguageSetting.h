// LanguageSetting: the lobby's interface texts in the player's language. One sits on the lobby
// screen. Applying a language reads that language's column of the text table "text_client" (one
// row per text, keyed by its "alias"), writes every text into its label, hands the five statistics
// captions to the profile statistics panel and the share message to the share action, and stores
// the choice under "Language" at once (independently of the options' SaveOptionData).
//
// Sections: the panels that take texts / editor values / applying a language / the first frame.
//
// Which label shows which text is fixed by the field the label sits in: kSlots in
// LanguageSetting.cpp pairs each field with its key, in the order the texts are written. A label,
// panel or share action left unset is skipped, so a lobby without, say, a review prompt still
// localizes the rest; its key must still be in the table.
//
// Line breaks: the table writes them as the two characters backslash and "n". Only the texts of
// START_HINT, START_FRIEND_HINT, REVIEW_HINT, REVIEW_THANKS and PROGRESS_RANDOM_WAIT turn them
// into line breaks; every other text is shown exactly as stored.
//
// Data errors (the table missing or malformed, or the chosen column without one of the keys) are
// logged with the table, the language and the key, and stop the update where they occur: labels
// already written keep their new texts, the later ones their old texts, and the choice is not
// stored, so the next start applies the last language that worked. Fix the table the log names.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Engine.h"
#include "run/LanguageByComp.h"

namespace swerve {

class PrefStore;
class Text;

class LanguageSetting : public ComponentT<LanguageSetting> {
public:
    static constexpr const char* TABLE = "text_client";
    static constexpr const char* KEY_SHARE_MESSAGE = "SHARE_MESSAGE";
    static constexpr const char* KEY_NOTICE_COPIED = "NOTICE_COPIED";
    static constexpr const char* KEY_NOTICE_ONLINE_SOON = "NOTICE_ONLINE_SOON";
    // The browser build has no online play at all and says so instead; the table holds it for
    // every build.
    static constexpr const char* KEY_NOTICE_ONLINE_BROWSER = "NOTICE_ONLINE_BROWSER";
    // The match screen's texts (GameUICtrl reads them; see MatchTextKeys).
    static constexpr const char* KEY_MATCH_SCORE = "MATCH_SCORE";
    static constexpr const char* KEY_MATCH_READY = "MATCH_READY";
    static constexpr const char* KEY_MATCH_WIN = "MATCH_WIN";
    static constexpr const char* KEY_MATCH_DEFEAT = "MATCH_DEFEAT";
    static constexpr const char* KEY_MATCH_FIRST_HINT = "MATCH_FIRST_HINT";  // by the racket in a first match
    static constexpr const char* KEY_PAUSE_TITLE = "PAUSE_TITLE";
    static constexpr const char* KEY_PAUSE_RESUME = "PAUSE_RESUME";
    static constexpr const char* KEY_PAUSE_FORFEIT = "PAUSE_FORFEIT";
    // Over every screen: where F12's screenshot went ("{0}" is the file; see ScreenshotNotice).
    static constexpr const char* KEY_NOTICE_SCREENSHOT_SAVED = "NOTICE_SCREENSHOT_SAVED";
    static constexpr const char* KEY_NOTICE_SCREENSHOT_FAILED = "NOTICE_SCREENSHOT_FAILED";
    // Over every screen of the browser build (see PageNotice).
    static constexpr const char* KEY_NOTICE_OPEN_ELSEWHERE = "NOTICE_OPEN_ELSEWHERE";
    static constexpr const char* KEY_NOTICE_STORAGE_LOST = "NOTICE_STORAGE_LOST";
    static constexpr int LANGUAGE_COUNT = swerve::LANGUAGE_COUNT;

    // ---- the panels that take texts ----
    // The profile statistics panel as the localization sees it. RewardUI derives from it:
    //   class RewardUI : public ComponentT<RewardUI, LanguageSetting::StatisticsCaptions> { ... };
    // The captions arrive one by one in the update's order, then UpdateUI redraws the lines.
    class StatisticsCaptions : public Component {
    public:
        virtual void SetBestScoreStr(std::string text) = 0;
        virtual void SetBestComboStr(std::string text) = 0;
        virtual void SetBestPlayTimeStr(std::string text) = 0;
        virtual void SetWinStr(std::string text) = 0;
        virtual void SetDefeatStr(std::string text) = 0;
        virtual void UpdateUI() = 0;
    };
    // The share action as the localization sees it; ShareButton derives from it the same way.
    class ShareSubject : public Component {
    public:
        virtual void SetSubject(std::string subject) = 0;
        // The notice line's text once the message is on the clipboard.
        // NOLINTNEXTLINE(performance-unnecessary-value-param): a sink; the overrides keep the text
        virtual void SetCopiedNotice(std::string) {}
    };
    // Matchmaking as the localization sees it: the notice of a button that needs online play,
    // and the texts it shows when they happen (MATCHMAKING_KEYS, line breaks already turned).
    class MatchmakingNotices : public Component {
    public:
        virtual void SetOnlineUnavailableNotice(std::string text) = 0;
        // NOLINTNEXTLINE(performance-unnecessary-value-param): a sink; the overrides keep the text
        virtual void SetMatchmakingText(std::string_view /*key*/, std::string /*text*/) {}
    };
    // Handed to matchmaking in this order. PROGRESS_RANDOM_WAIT keeps its line break and a "{0}"
    // that matchmaking fills with the random room's wait in seconds.
    static constexpr const char* MATCHMAKING_KEYS[] = {
        "PROGRESS_RANDOM_WAIT",      "NOTICE_ROOM_NOT_FOUND",  "NOTICE_ROOM_FULL",
        "NOTICE_ROOM_CLOSED",        "NOTICE_ROOM_CODE_TAKEN", "NOTICE_TOO_MANY_TRIES",
        "NOTICE_SERVER_UNREACHABLE", "NOTICE_CONNECTION_LOST", "NOTICE_OPPONENT_NO_SHOW",
    };

    // ---- editor values (all but langDic) ----
    std::map<std::string, std::string> langDic;  // key -> text of the column read last
    Ref<Text> profTitle;
    Ref<Text> profMultiTitle;
    Ref<Text> profFlagTitle;
    Ref<StatisticsCaptions> rewardUICtrl;
    Ref<Text> nickTitle;
    Ref<Text> nickHint;
    Ref<Text> nickRefused;  // why a typed nickname was not taken
    Ref<Text> startHint;
    Ref<Text> startBtnQuick;
    Ref<Text> startBtnRandom;
    Ref<Text> startBtnFriend;
    Ref<Text> startFriendTitle;
    Ref<Text> startFriendHint;
    Ref<Text> startFriendBtnCreateRoom;
    Ref<Text> startFriendBtnJoinRoom;
    Ref<Text> startFriendCreateTitle;
    Ref<Text> startFriendCreateHint;
    Ref<Text> startFriendJoinTitle;
    Ref<Text> startFriendJoinHint;
    Ref<Text> optionTitle;
    Ref<Text> optionBtnSFX;
    Ref<Text> optionBtnVibrate;
    Ref<Text> optionBtnFollow;
    Ref<Text> optionSliderSensor;
    Ref<Text> optionBtnLanguage;
    Ref<Text> optionBtnTestSensor;
    Ref<Text> optionTestSensorTitle;
    Ref<Text> optionLanguageTitle;
    Ref<Text> progressTitle;
    Ref<Text> reviewHint;
    Ref<Text> reviewThanks;
    // The results panel after a match.
    Ref<Text> resultWinTitle;
    Ref<Text> resultDefeatTitle;
    Ref<Text> resultScore;
    Ref<Text> resultCombo;
    Ref<Text> resultTime;
    Ref<Text> resultRating;
    Ref<Text> resultNextLevel;
    Ref<Text> resultPlayAgain;
    std::vector<Ref<Text>> resultNewBest;  // beside each record of the panel
    std::vector<Ref<Text>> confirmBtns;    // every confirm button's caption
    std::vector<Ref<Text>> cancelBtns;     // every cancel button's caption
    Ref<ShareSubject> share;
    Ref<MatchmakingNotices> matchmaking;

    // ---- applying a language ----
    // Reads the language's column, writes the texts in the order of the fields, asks the
    // statistics panel to redraw, sets the share subject and stores the language. False when a
    // data error stopped it (logged; see the top of this file). The table is read anew each call.
    bool UpdateLanguage(LanguageByComp language);

    // The header of a language's column in the table ("eng", "kor", ...), which is also the
    // enumerator's name; empty for a value outside the enumeration.
    static std::string_view ColumnName(LanguageByComp language);
    // Every key UpdateLanguage reads, in the order it reads them (SHARE_MESSAGE and the notices last).
    static const std::vector<std::string_view>& TextKeys();
    // The keys of the match screen, which reads them itself with ReadTexts.
    static const std::vector<std::string_view>& MatchTextKeys();
    // The keys of the texts shown over every screen, which their components read with ReadTexts.
    static const std::vector<std::string_view>& RunTextKeys();
    // The computer's level names, weakest first (the results panel reads them with ReadTexts).
    static const std::vector<std::string_view>& LevelNameKeys();
    // The given keys' texts in a language's column; DataError for a key without a row.
    static std::map<std::string, std::string> ReadTexts(LanguageByComp language,
                                                        const std::vector<std::string_view>& keys);
    // The stored "Language"; a value outside the enumeration (a preference file from elsewhere) is
    // logged and read as eng.
    static LanguageByComp StoredLanguage(PrefStore& prefs);
    // The text table's check, every language at once: DataError for the first fault (a language
    // column or the alias column missing, a row short of fields, an alias twice, a key UpdateLanguage
    // the match screen or a run-wide text reads without a row).
    static void CheckTable();

    // ---- the first frame ----
    // Applies the stored "Language" (default eng). A stored value outside the enumeration (a
    // preference file from elsewhere) is logged and replaced by eng.
    void Start() override;
    void RemapReferences(const CloneMap& map) override;
};

}  // namespace swerve
