/*
 * Reads one language's column of the text table and spreads it over the lobby's labels and panels,
 * driven by the kSlots table, which pairs each key with the fields it fills. Start takes the
 * stored choice through StoredLanguage and passes it to UpdateLanguage, which loads langDic,
 * writes the slots in order, then serves the share and matchmaking texts, and stores the choice
 * last. ReadTexts is the separate way for components that fetch a few keys themselves and does not
 * touch langDic. CheckTable tests the table against the combined key lists, so a new key must be
 * in one of them to be checked.
 */
#include "locale/LanguageSetting.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <map>
#include <string>
#include <utility>

#include "platform/core/DataError.h"
#include "platform/core/Log.h"
#include "platform/prefs/PrefStore.h"
#include "platform/resources/CSVReader.h"
#include "platform/ui/Text.h"
#include "run/GameManager.h"

namespace swerve {

namespace {

// Where one key's text goes: one or two labels, a list of labels, or a statistics caption.
struct TextSlot {
    using Label = Ref<Text> LanguageSetting::*;
    using Labels = std::vector<Ref<Text>> LanguageSetting::*;
    using Caption = void (LanguageSetting::StatisticsCaptions::*)(std::string);

    // Must match the alias in the table character for character, since it is looked up as it
    // stands.
    const char* key;
    // Pointers to members instead of to labels let one constant table serve every LanguageSetting;
    // they are applied with this->* when the texts are written. A target left null is one the slot
    // does not use.
    Label label = nullptr;
    Label alsoLabel = nullptr;
    Labels labels = nullptr;
    // A setter of the statistics panel in place of a label, called on whatever rewardUICtrl refers
    // to.
    Caption caption = nullptr;
    bool lineBreaks = false;
};

using LS = LanguageSetting;
using Captions = LanguageSetting::StatisticsCaptions;

// The order in which the texts are written; an update stopped by a missing key has written
// exactly the slots before it.
const TextSlot kSlots[] = {
    {.key = "PROF_TITLE", .label = &LS::profTitle},
    {.key = "PROF_MULTI_HINT", .label = &LS::profMultiTitle},
    {.key = "PROF_FLAG_TITLE", .label = &LS::profFlagTitle},
    {.key = "PROF_BEST_SCORE", .caption = &Captions::SetBestScoreStr},
    {.key = "PROF_BEST_COMBO", .caption = &Captions::SetBestComboStr},
    {.key = "PROF_BEST_PLAY_TIME", .caption = &Captions::SetBestPlayTimeStr},
    {.key = "PROF_WIN", .caption = &Captions::SetWinStr},
    {.key = "PROF_DEFEAT", .caption = &Captions::SetDefeatStr},
    {.key = "NICKNA_TITLE", .label = &LS::nickTitle},
    {.key = "NICKNA_HINT", .label = &LS::nickHint},
    {.key = "NICKNA_REFUSED", .label = &LS::nickRefused},
    {.key = "START_HINT", .label = &LS::startHint, .lineBreaks = true},
    {.key = "START_BTN_QUICK", .label = &LS::startBtnQuick},
    {.key = "START_BTN_RANDOM", .label = &LS::startBtnRandom},
    {.key = "START_FRIEND", .label = &LS::startBtnFriend, .alsoLabel = &LS::startFriendTitle},
    {.key = "START_FRIEND_HINT", .label = &LS::startFriendHint, .lineBreaks = true},
    {.key = "START_FRIEND_BTN_CREATE_ROOM",
     .label = &LS::startFriendBtnCreateRoom,
     .alsoLabel = &LS::startFriendCreateTitle},
    {.key = "START_FRIEND_BTN_JOIN_ROOM", .label = &LS::startFriendBtnJoinRoom},
    {.key = "START_FRIEND_CREATE_HINT", .label = &LS::startFriendCreateHint},
    {.key = "START_FRIEND_JOIN_TITLE", .label = &LS::startFriendJoinTitle},
    {.key = "START_FRIEND_JOIN_HINT", .label = &LS::startFriendJoinHint},
    {.key = "OPTION_TITLE", .label = &LS::optionTitle},
    {.key = "OPTION_BTN_SFX", .label = &LS::optionBtnSFX},
    {.key = "OPTION_BTN_VIBRATE", .label = &LS::optionBtnVibrate},
    {.key = "OPTION_BTN_FOLLOW", .label = &LS::optionBtnFollow},
    {.key = "OPTION_BTN_LANGUAGE", .label = &LS::optionBtnLanguage},
    {.key = "OPTION_BTN_TEST_SENSOR", .label = &LS::optionBtnTestSensor},
    {.key = "OPTION_SLIDER_SENSOR", .label = &LS::optionSliderSensor},
    {.key = "OPTION_TEST_SENSOR_TITLE", .label = &LS::optionTestSensorTitle},
    {.key = "OPTION_SETTING_LANGUAGE_TITLE", .label = &LS::optionLanguageTitle},
    {.key = "PROGRESS_TITLE", .label = &LS::progressTitle},
    {.key = "REVIEW_HINT", .label = &LS::reviewHint, .lineBreaks = true},
    {.key = "REVIEW_THANKS", .label = &LS::reviewThanks, .lineBreaks = true},
    {.key = "RESULT_WIN_TITLE", .label = &LS::resultWinTitle},
    {.key = "RESULT_DEFEAT_TITLE", .label = &LS::resultDefeatTitle},
    {.key = "RESULT_SCORE", .label = &LS::resultScore},
    {.key = "RESULT_COMBO", .label = &LS::resultCombo},
    {.key = "RESULT_TIME", .label = &LS::resultTime},
    {.key = "RESULT_RATING", .label = &LS::resultRating},
    {.key = "RESULT_NEXT_LEVEL", .label = &LS::resultNextLevel},
    {.key = "RESULT_PLAY_AGAIN", .label = &LS::resultPlayAgain},
    {.key = "RESULT_NEW_BEST", .labels = &LS::resultNewBest},
    {.key = "CONFIRM", .labels = &LS::confirmBtns},
    {.key = "CANCEL", .labels = &LS::cancelBtns},
};

// The table's backslash-n as a line break.
std::string WithLineBreaks(std::string text) {
    // Two characters become one, and ++at then steps past the new line break before searching on.
    // In "a\nb" as the table stores it, the match is at 1, the text shrinks from 4 characters to
    // 3, and the search resumes at 2, on the "b".
    for (std::size_t at = 0; (at = text.find("\\n", at)) != std::string::npos; ++at) text.replace(at, 2, "\n");
    return text;
}

void SetLabel(const Ref<Text>& label, const std::string& text) {
    if (Text* t = label.Get()) t->text = text;
}

}  // namespace

std::string_view LanguageSetting::ColumnName(LanguageByComp language) { return LanguageColumnName(language); }

const std::vector<std::string_view>& LanguageSetting::MatchTextKeys() {
    static const std::vector<std::string_view> keys = {KEY_MATCH_SCORE,   KEY_MATCH_READY,     KEY_MATCH_WIN,
                                                       KEY_MATCH_DEFEAT,  KEY_PAUSE_TITLE,     KEY_PAUSE_RESUME,
                                                       KEY_PAUSE_FORFEIT, KEY_MATCH_FIRST_HINT};
    return keys;
}

const std::vector<std::string_view>& LanguageSetting::LevelNameKeys() {
    static const std::vector<std::string_view> keys = {"LEVEL_0", "LEVEL_1", "LEVEL_2", "LEVEL_3",
                                                       "LEVEL_4", "LEVEL_5", "LEVEL_6", "LEVEL_7"};
    return keys;
}

const std::vector<std::string_view>& LanguageSetting::RunTextKeys() {
    static const std::vector<std::string_view> keys = {KEY_NOTICE_SCREENSHOT_SAVED, KEY_NOTICE_SCREENSHOT_FAILED,
                                                       KEY_NOTICE_OPEN_ELSEWHERE, KEY_NOTICE_STORAGE_LOST};
    return keys;
}

std::map<std::string, std::string> LanguageSetting::ReadTexts(LanguageByComp language,
                                                              const std::vector<std::string_view>& keys) {
    // An unknown language is refused before the table is read, because an empty name cannot select
    // a column.
    const std::string_view column = ColumnName(language);
    if (column.empty()) throw DataError(TABLE, 0, "alias", "no language " + std::to_string(static_cast<int>(language)));
    const std::map<std::string, std::string> all = CSVReader::ReadByAlias(TABLE, column);
    std::map<std::string, std::string> texts;
    // The first missing key throws, so a caller gets all the texts it asked for or none. A key
    // listed twice yields one entry, as insert keeps the first. Unlike UpdateLanguage, nothing is
    // caught here; the caller has to handle the DataError.
    for (std::string_view key : keys) {
        auto it = all.find(std::string(key));
        if (it == all.end()) {
            throw DataError(TABLE, 0, std::string(column), "no row with the alias \"" + std::string(key) + "\"");
        }
        texts.insert(*it);
    }
    return texts;
}

LanguageByComp LanguageSetting::StoredLanguage(PrefStore& prefs) {
    const int stored = prefs.GetInt(GameManager::SAVESTR_LANGUAGE, static_cast<int>(LanguageByComp::eng));
    // Checked before the cast, so that a number without an enumerator never leaves as a
    // LanguageByComp. The test relies on the values running from 0 without gaps.
    if (stored < 0 || stored >= LANGUAGE_COUNT) {
        Log::Line(LogLevel::Warning, "LanguageSetting: stored \"", GameManager::SAVESTR_LANGUAGE, "\" ", stored,
                  " is no language; showing eng");
        // The preference itself is not corrected here. It changes when UpdateLanguage succeeds
        // with the value returned.
        return LanguageByComp::eng;
    }
    return static_cast<LanguageByComp>(stored);
}

const std::vector<std::string_view>& LanguageSetting::TextKeys() {
    // Built on the first call and kept for the run. The views point at string constants, so they
    // stay valid as long as the list does. Taking the slot keys straight from kSlots keeps this
    // list in step with what UpdateLanguage writes; a key read outside the slots has to be added
    // below by hand, in reading order.
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> list;
        for (const TextSlot& slot : kSlots) list.emplace_back(slot.key);
        list.emplace_back(KEY_SHARE_MESSAGE);
        list.emplace_back(KEY_NOTICE_COPIED);
        list.emplace_back(KEY_NOTICE_ONLINE_SOON);
        list.emplace_back(KEY_NOTICE_ONLINE_BROWSER);
        for (const char* key : MATCHMAKING_KEYS) list.emplace_back(key);
        return list;
    }();
    return keys;
}

void LanguageSetting::CheckTable() {
    // The text is loaded once and parsed several ways below, so all the checks see the same
    // contents.
    const std::string text = CSVReader::LoadText(TABLE);
    const std::vector<std::string> header = CSVReader::ParseHeader(text);
    const auto hasColumn = [&header](std::string_view name) {
        return std::find(header.begin(), header.end(), name) != header.end();
    };
    // The header is checked first: the row and alias checks below depend on these columns, and a
    // missing one would otherwise show up as a fault in the rows.
    if (!hasColumn("alias")) throw DataError(TABLE, 1, "alias", "column missing");
    for (int i = 0; i < LANGUAGE_COUNT; ++i) {
        const std::string_view column = ColumnName(static_cast<LanguageByComp>(i));
        if (!hasColumn(column)) throw DataError(TABLE, 1, std::string(column), "language column missing");
    }
    const std::vector<CSVReader::Row> rows = CSVReader::ParseByHeader(TABLE, text);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A blank line parses as one empty field and is allowed. A row with one field that holds
        // text goes on to the check for missing columns.
        if (rows[i].size() == 1 && rows[i].begin()->second.empty()) continue;  // an empty line
        for (const std::string& column : header) {
            // The header is row 1, so the data row at index 0 is reported as row 2. An empty value
            // passes, since only the field's presence is tested.
            if (!rows[i].contains(column))
                throw DataError(TABLE, i + 2, column, "no value (the row is short of fields)");
        }
    }
    // One column is enough for the key check: the loop above has shown that every row that isn't
    // blank has a field for each language, so an alias found for eng has one for the others too.
    const std::map<std::string, std::string> byAlias =
        CSVReader::ParseByAlias(TABLE, text, ColumnName(LanguageByComp::eng));
    // A copy, because the lists below are appended to it and the shared one must stay as it is.
    std::vector<std::string_view> keys = TextKeys();
    keys.insert(keys.end(), MatchTextKeys().begin(), MatchTextKeys().end());
    keys.insert(keys.end(), RunTextKeys().begin(), RunTextKeys().end());
    keys.insert(keys.end(), LevelNameKeys().begin(), LevelNameKeys().end());
    for (std::string_view key : keys) {
        if (!byAlias.contains(std::string(key))) {
            throw DataError(TABLE, 0, "alias", "no row with the alias \"" + std::string(key) + "\"");
        }
    }
}

bool LanguageSetting::UpdateLanguage(LanguageByComp language) {
    const std::string_view column = ColumnName(language);
    assert(!column.empty() && "not a LanguageByComp value");
    // Where assertions are compiled out, a value outside the enumeration ends here, before any
    // label or the stored choice is touched.
    if (column.empty()) return false;

    // Looked up one by one, so that a missing key stops the update right there.
    const auto textOf = [this, column](const char* key) -> const std::string& {
        // The result refers into langDic, so it holds only until langDic is next assigned. Using
        // find instead of operator[] keeps a missing key from being added as an empty text.
        auto it = langDic.find(key);
        if (it == langDic.end()) {
            throw DataError(TABLE, 0, std::string(column), std::string("no row with the alias \"") + key + "\"");
        }
        return it->second;
    };

    try {
        // If the read throws, the assignment does not happen, and langDic and all labels stay as
        // they were. Once it succeeds, langDic holds the new column even if a missing key stops
        // the update later.
        langDic = CSVReader::ReadByAlias(TABLE, column);
        for (const TextSlot& slot : kSlots) {
            // Looked up before the targets are tested, so a missing key stops the update even when
            // the label it belongs to is unset.
            const std::string& stored = textOf(slot.key);
            const std::string text = slot.lineBreaks ? WithLineBreaks(stored) : stored;
            if (slot.label) SetLabel(this->*slot.label, text);
            if (slot.alsoLabel) SetLabel(this->*slot.alsoLabel, text);
            if (slot.labels) {
                for (const Ref<Text>& label : this->*slot.labels) SetLabel(label, text);
            }
            if (slot.caption) {
                if (StatisticsCaptions* panel = rewardUICtrl.Get()) (panel->*slot.caption)(text);
            }
        }
        // Comes after the whole loop so that the panel redraws once, with all its captions in the
        // new language.
        if (StatisticsCaptions* panel = rewardUICtrl.Get()) panel->UpdateUI();
        const std::string& subject = textOf(KEY_SHARE_MESSAGE);
        // The key was read above whether or not a share action is set; the same order is kept for
        // the notices below.
        if (ShareSubject* action = share.Get()) action->SetSubject(subject);
        const std::string& copied = textOf(KEY_NOTICE_COPIED);
        if (ShareSubject* action = share.Get()) action->SetCopiedNotice(copied);
        const std::string& onlineSoon = textOf(KEY_NOTICE_ONLINE_SOON);
        // Read in every build, so that a table without it fails the same way everywhere.
        const std::string& notInBrowser = textOf(KEY_NOTICE_ONLINE_BROWSER);
#ifdef __EMSCRIPTEN__
        constexpr bool inBrowser = true;
#else
        constexpr bool inBrowser = false;
#endif
        if (MatchmakingNotices* notices = matchmaking.Get()) {
            notices->SetOnlineUnavailableNotice(inBrowser ? notInBrowser : onlineSoon);
        }
        for (const char* key : MATCHMAKING_KEYS) {
            // Every matchmaking text is converted, not just the one with a line break; a text
            // without the backslash-n pair comes through unchanged.
            const std::string text = WithLineBreaks(textOf(key));
            if (MatchmakingNotices* notices = matchmaking.Get()) notices->SetMatchmakingText(key, text);
        }
    } catch (const DataError& error) {
        // Only data errors end here. Any other exception leaves the method, also before the choice
        // is stored.
        Log::Line(LogLevel::Error, "LanguageSetting: language \"", column, "\" not applied: ", error.what(),
                  " (texts from there on keep the previous language; the choice is not stored)");
        return false;
    }

    // Placed after the try block, so it is reached only when every key was found.
    engine().prefs().SetInt(GameManager::SAVESTR_LANGUAGE, static_cast<int>(language));
    return true;
}

// The result is not used: after a data error the lobby carries on with whatever its labels hold.
// On success the value is written back, which also replaces an invalid stored number with eng.
void LanguageSetting::Start() { UpdateLanguage(StoredLanguage(engine().prefs())); }

void LanguageSetting::RemapReferences(const CloneMap& map) {
    // The table that drives the writing also finds the labels to remap, so a label field added to
    // kSlots is covered here without further change. Caption slots have no reference of their own;
    // their panel is remapped through rewardUICtrl.
    for (const TextSlot& slot : kSlots) {
        if (slot.label) (this->*slot.label).Remap(map);
        if (slot.alsoLabel) (this->*slot.alsoLabel).Remap(map);
        if (slot.labels) {
            for (Ref<Text>& label : this->*slot.labels) label.Remap(map);
        }
    }
    rewardUICtrl.Remap(map);
    share.Remap(map);
}

}  // namespace swerve
