// Applying a language: which label gets which text, line breaks, the statistics captions and the
// share subject, storing the choice, data errors that stop the update part-way, the language
// applied at start, the language toggles, and every language of the shipped table.
#include "locale/LanguageSetting.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "locale/LanguageToggle.h"
#include "platform/core/Log.h"
#include "platform/prefs/PrefStore.h"
#include "platform/resources/Resources.h"
#include "platform/ui/PointerEventData.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/ToggleGroup.h"
#include "run/GameManager.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

namespace swerve::test {
namespace {

namespace fs = std::filesystem;
using Dictionary = std::map<std::string, std::string>;

// Stand-ins for the statistics panel and the share action. Both note each call in one journal,
// so a test sees the order in which the update reached them.
class StatisticsPanelDouble : public ComponentT<StatisticsPanelDouble, LanguageSetting::StatisticsCaptions> {
public:
    // Not owned. BuildLobby points it at the fixture's journal_, and the setters use it without a
    // null check, so a double created elsewhere needs a journal before its first call.
    std::vector<std::string>* journal = nullptr;
    Dictionary captions;  // property name -> caption
    // Counts up for the life of the component, so after the first frame it stands at 1 and a later
    // update that gets as far as UpdateUI makes it 2.
    int redraws = 0;

    void SetBestScoreStr(std::string text) override { Set("BestScoreStr", std::move(text)); }
    void SetBestComboStr(std::string text) override { Set("BestComboStr", std::move(text)); }
    void SetBestPlayTimeStr(std::string text) override { Set("BestPlayTimeStr", std::move(text)); }
    void SetWinStr(std::string text) override { Set("WinStr", std::move(text)); }
    void SetDefeatStr(std::string text) override { Set("DefeatStr", std::move(text)); }
    void UpdateUI() override {
        ++redraws;
        journal->push_back("UpdateUI");
    }

private:
    // The property name serves as both journal entry and map key, so the spelling passed here has
    // to match the caption column of kSinks exactly. A later call overwrites the caption but adds
    // another journal entry.
    void Set(const char* property, std::string text) {
        journal->push_back(property);
        captions[property] = std::move(text);
    }
};

class ShareDouble : public ComponentT<ShareDouble, LanguageSetting::ShareSubject> {
public:
    std::vector<std::string>* journal = nullptr;
    // The first frame that applies a language replaces this, so tests that step first compare
    // against fixture texts and not against this default.
    std::string subject = "즐건 겜";  // the share action's own default

    void SetSubject(std::string text) override {
        journal->push_back("Subject");
        subject = std::move(text);
    }
};

// Where each key's text must show, in the order the update writes them: labels by their field
// name, or a statistics caption by its property name.
struct Sink {
    const char* key;
    // Looked up with labels_.at, so a name that BuildLobby does not create throws instead of being
    // skipped. Two or more names mean that one key feeds several labels.
    std::vector<const char*> labels;
    // Null for keys that go to labels. The five statistics keys have a caption and an empty label
    // list.
    const char* caption = nullptr;
    // True where the two characters backslash and n must appear as a real line break; elsewhere
    // the label shows them unchanged.
    bool lineBreaks = false;
};
// The order matters as much as the content: ExpectShown splits the table at a position, and
// AllKeys begins with these keys in this order, so an index means the same key in both.
// PROF_BEST_SCORE is at 3; if it is missing, entries 0 to 2 show the new language and the rest
// keep the old one.
const Sink kSinks[] = {
    {"PROF_TITLE", {"profTitle"}},
    {"PROF_MULTI_HINT", {"profMultiTitle"}},
    {"PROF_FLAG_TITLE", {"profFlagTitle"}},
    {"PROF_BEST_SCORE", {}, "BestScoreStr"},
    {"PROF_BEST_COMBO", {}, "BestComboStr"},
    {"PROF_BEST_PLAY_TIME", {}, "BestPlayTimeStr"},
    {"PROF_WIN", {}, "WinStr"},
    {"PROF_DEFEAT", {}, "DefeatStr"},
    {"NICKNA_TITLE", {"nickTitle"}},
    {"NICKNA_HINT", {"nickHint"}},
    {"NICKNA_REFUSED", {"nickRefused"}},
    {"START_HINT", {"startHint"}, nullptr, true},
    {"START_BTN_QUICK", {"startBtnQuick"}},
    {"START_BTN_RANDOM", {"startBtnRandom"}},
    {"START_FRIEND", {"startBtnFriend", "startFriendTitle"}},
    {"START_FRIEND_HINT", {"startFriendHint"}, nullptr, true},
    {"START_FRIEND_BTN_CREATE_ROOM", {"startFriendBtnCreateRoom", "startFriendCreateTitle"}},
    {"START_FRIEND_BTN_JOIN_ROOM", {"startFriendBtnJoinRoom"}},
    {"START_FRIEND_CREATE_HINT", {"startFriendCreateHint"}},
    {"START_FRIEND_JOIN_TITLE", {"startFriendJoinTitle"}},
    {"START_FRIEND_JOIN_HINT", {"startFriendJoinHint"}},
    {"OPTION_TITLE", {"optionTitle"}},
    {"OPTION_BTN_SFX", {"optionBtnSFX"}},
    {"OPTION_BTN_VIBRATE", {"optionBtnVibrate"}},
    {"OPTION_BTN_FOLLOW", {"optionBtnFollow"}},
    {"OPTION_BTN_LANGUAGE", {"optionBtnLanguage"}},
    {"OPTION_BTN_TEST_SENSOR", {"optionBtnTestSensor"}},
    {"OPTION_SLIDER_SENSOR", {"optionSliderSensor"}},
    {"OPTION_TEST_SENSOR_TITLE", {"optionTestSensorTitle"}},
    {"OPTION_SETTING_LANGUAGE_TITLE", {"optionLanguageTitle"}},
    {"PROGRESS_TITLE", {"progressTitle"}},
    {"REVIEW_HINT", {"reviewHint"}, nullptr, true},
    {"REVIEW_THANKS", {"reviewThanks"}, nullptr, true},
    {"RESULT_WIN_TITLE", {"resultWinTitle"}},
    {"RESULT_DEFEAT_TITLE", {"resultDefeatTitle"}},
    {"RESULT_SCORE", {"resultScore"}},
    {"RESULT_COMBO", {"resultCombo"}},
    {"RESULT_TIME", {"resultTime"}},
    {"RESULT_RATING", {"resultRating"}},
    {"RESULT_NEXT_LEVEL", {"resultNextLevel"}},
    {"RESULT_PLAY_AGAIN", {"resultPlayAgain"}},
    {"RESULT_NEW_BEST", {"resultNewBest0", "resultNewBest1"}},
    {"CONFIRM", {"confirmBtns0", "confirmBtns1", "confirmBtns2"}},
    {"CANCEL", {"cancelBtns0", "cancelBtns1"}},
};
// Kept out of kSinks because its text goes to the share action and not to a label or caption. In
// AllKeys it sits at index std::size(kSinks), directly after the last sink.
constexpr const char* kShareKey = "SHARE_MESSAGE";

// How the test lobby hands its labels to the component, by field name.
const std::pair<const char*, Ref<Text> LanguageSetting::*> kLabelFields[] = {
    {"profTitle", &LanguageSetting::profTitle},
    {"profMultiTitle", &LanguageSetting::profMultiTitle},
    {"profFlagTitle", &LanguageSetting::profFlagTitle},
    {"nickTitle", &LanguageSetting::nickTitle},
    {"nickHint", &LanguageSetting::nickHint},
    {"nickRefused", &LanguageSetting::nickRefused},
    {"startHint", &LanguageSetting::startHint},
    {"startBtnQuick", &LanguageSetting::startBtnQuick},
    {"startBtnRandom", &LanguageSetting::startBtnRandom},
    {"startBtnFriend", &LanguageSetting::startBtnFriend},
    {"startFriendTitle", &LanguageSetting::startFriendTitle},
    {"startFriendHint", &LanguageSetting::startFriendHint},
    {"startFriendBtnCreateRoom", &LanguageSetting::startFriendBtnCreateRoom},
    {"startFriendBtnJoinRoom", &LanguageSetting::startFriendBtnJoinRoom},
    {"startFriendCreateTitle", &LanguageSetting::startFriendCreateTitle},
    {"startFriendCreateHint", &LanguageSetting::startFriendCreateHint},
    {"startFriendJoinTitle", &LanguageSetting::startFriendJoinTitle},
    {"startFriendJoinHint", &LanguageSetting::startFriendJoinHint},
    {"optionTitle", &LanguageSetting::optionTitle},
    {"optionBtnSFX", &LanguageSetting::optionBtnSFX},
    {"optionBtnVibrate", &LanguageSetting::optionBtnVibrate},
    {"optionBtnFollow", &LanguageSetting::optionBtnFollow},
    {"optionSliderSensor", &LanguageSetting::optionSliderSensor},
    {"optionBtnLanguage", &LanguageSetting::optionBtnLanguage},
    {"optionBtnTestSensor", &LanguageSetting::optionBtnTestSensor},
    {"optionTestSensorTitle", &LanguageSetting::optionTestSensorTitle},
    {"optionLanguageTitle", &LanguageSetting::optionLanguageTitle},
    {"progressTitle", &LanguageSetting::progressTitle},
    {"reviewHint", &LanguageSetting::reviewHint},
    {"reviewThanks", &LanguageSetting::reviewThanks},
    {"resultWinTitle", &LanguageSetting::resultWinTitle},
    {"resultDefeatTitle", &LanguageSetting::resultDefeatTitle},
    {"resultScore", &LanguageSetting::resultScore},
    {"resultCombo", &LanguageSetting::resultCombo},
    {"resultTime", &LanguageSetting::resultTime},
    {"resultRating", &LanguageSetting::resultRating},
    {"resultNextLevel", &LanguageSetting::resultNextLevel},
    {"resultPlayAgain", &LanguageSetting::resultPlayAgain},
};

// Listed in the order of the enum values, eng at 0 to vie at 13. The toggle tests index this array
// and the panel's toggles with a stored language value, so a new language must go in at the
// position of its value.
constexpr LanguageByComp kAllLanguages[] = {
    LanguageByComp::eng, LanguageByComp::kor, LanguageByComp::jpn, LanguageByComp::chn_tw, LanguageByComp::chn_cn,
    LanguageByComp::epo, LanguageByComp::por, LanguageByComp::fra, LanguageByComp::ger,    LanguageByComp::ita,
    LanguageByComp::may, LanguageByComp::ind, LanguageByComp::tha, LanguageByComp::vie,
};

std::string Column(LanguageByComp language) { return std::string(LanguageSetting::ColumnName(language)); }

// The fixture table's text of a key: it names its column and key, and every one carries the
// table's backslash-n, so a test sees which texts turn it into a line break.
std::string FixtureText(LanguageByComp language, std::string_view key) {
    // The C++ escape yields a backslash followed by the letter n, as the table file holds it. For
    // kor and PROF_TITLE the text is "kor PROF_TITLE", that pair, then "more". It contains no
    // comma, so it stays one field of its row.
    return Column(language) + " " + std::string(key) + "\\nmore";
}
// What a label shows for that text.
std::string Shown(LanguageByComp language, const Sink& sink) {
    // START_HINT in kor therefore ends in a real newline and "more", while PROF_TITLE comes out
    // identical to its FixtureText.
    return Column(language) + " " + sink.key + (sink.lineBreaks ? "\nmore" : "\\nmore");
}

// The order is that in which an update needs the keys: sinks, share message, then notices and
// matchmaking keys. The missing-key test derives from a key's index how far the update must have
// got, so new keys belong at the matching place.
std::vector<std::string> AllKeys() {
    std::vector<std::string> keys;
    for (const Sink& sink : kSinks) keys.emplace_back(sink.key);
    keys.emplace_back(kShareKey);
    keys.emplace_back(LanguageSetting::KEY_NOTICE_COPIED);
    keys.emplace_back(LanguageSetting::KEY_NOTICE_ONLINE_SOON);
    keys.emplace_back(LanguageSetting::KEY_NOTICE_ONLINE_BROWSER);
    for (const char* key : LanguageSetting::MATCHMAKING_KEYS) keys.emplace_back(key);
    return keys;
}

// A lobby with every label, the two panels, and a text table of its own in a temporary resource
// folder. The preference store outlives the engine, so a test can end a run and start the next.
class LocalizationTest : public EngineFixture {
protected:
    void SetUp() override {
        // The Data folder has to exist before WriteTable runs, because opening an output stream
        // does not create directories.
        root_ = temp_.path();
        fs::create_directories(root_ / "Data");
        resources_ = std::make_unique<Resources>(root_);
        // The sink captures this, so TearDown must put the previous one back before the fixture is
        // destroyed.
        previousSink_ = Log::SetSink([this](LogLevel level, std::string_view text) {
            // Info messages are dropped, which lets tests demand an empty log or exactly one entry
            // without counting routine output.
            if (level != LogLevel::Info) logged_.emplace_back(text);
        });
        NewRun();
        WriteTable(AllKeys());
    }
    void TearDown() override {
        // The engine is a base class member and would outlive prefs_ and resources_, to which it
        // was given pointers. Ending it here, while they still exist, keeps that from happening.
        // The log sink is restored last, so messages from the shutdown still land in logged_.
        engine->SetResources(nullptr);
        engine.reset();
        Log::SetSink(std::move(previousSink_));
    }

    // Ends the current engine and starts another with the same prefs_, so a stored language
    // carries over. The lobby is gone afterwards: BuildLobby has to run again before labels,
    // captions or the subject are looked at. The journal and the log are not cleared, and the
    // fixture's own table is back in use even if the shipped resources were set.
    void NewRun() {
        if (engine) engine->SetResources(nullptr);
        // Destroyed explicitly first, since a plain assignment would construct the new engine
        // while the old one was still alive.
        engine.reset();
        engine = std::make_unique<Engine>(&clock);
        engine->SetPrefs(&prefs_);
        engine->SetResources(resources_.get());
        // These point at Text components of the engine that has just been destroyed.
        labels_.clear();
        setting_ = nullptr;
    }

    // The table with the given keys, in that order; each row holds FixtureText in every column.
    void WriteTable(const std::vector<std::string>& keys) {
        // Builds the header from kAllLanguages, so the columns come in enum order after "alias". A
        // row then reads "PROF_TITLE,eng PROF_TITLE...,kor PROF_TITLE..." with fourteen texts.
        std::string text = "alias";
        for (LanguageByComp language : kAllLanguages) text += "," + Column(language);
        for (const std::string& key : keys) {
            text += "\n" + key;
            for (LanguageByComp language : kAllLanguages) text += "," + FixtureText(language, key);
        }
        WriteRaw(text + "\n");
    }
    void WriteRaw(const std::string& bytes) {
        // Binary mode writes the bytes as given on every platform, and truncation drops the
        // previous table. The stream is a temporary that closes at the end of the statement, so
        // the file is complete before an update reads it.
        std::ofstream(root_ / "Data" / "text_client.csv", std::ios::binary | std::ios::trunc) << bytes;
    }
    // Reads against the shipped resources instead of the fixture's table.
    void UseShippedResources() {
        // Has to come after SetUp or NewRun, both of which install the fixture's resources, and
        // before the step or update that is meant to read the shipped table.
        shipped_ = std::make_unique<Resources>(fs::path(SWERVE_SOURCE_DIR) / "resources");
        engine->SetResources(shipped_.get());
    }

    // Builds one lobby for the current run and fills labels_, statistics_, share_ and setting_. No
    // language is applied yet; that happens on the first Step, or when a test calls
    // UpdateLanguage.
    LanguageSetting& BuildLobby() {
        Object& lobby = engine->CreateObject("Lobby");
        const auto label = [&](const std::string& name) {
            Text* text = engine->CreateObject(name, &lobby).AddComponent<Text>();
            // The placeholder differs from every fixture text, so a label the update has not
            // reached is recognisable.
            text->text = "(editor) " + name;
            labels_[name] = text;
            return text;
        };
        // Only the names are used here; the member pointers come into play once the component
        // exists.
        for (const auto& [name, field] : kLabelFields) label(name);
        statistics_ =
            engine->CreateObject("Profile", &lobby).AddComponent<StatisticsPanelDouble>([&](StatisticsPanelDouble& s) {
                s.journal = &journal_;
            });
        share_ = engine->CreateObject("Share", &lobby).AddComponent<ShareDouble>([&](ShareDouble& s) {
            s.journal = &journal_;
        });
        // These fields hold lists of labels, so they cannot be described by kLabelFields. Their
        // names carry the index that kSinks uses, such as confirmBtns2.
        std::vector<Ref<Text>> confirms = {label("confirmBtns0"), label("confirmBtns1"), label("confirmBtns2")};
        std::vector<Ref<Text>> cancels = {label("cancelBtns0"), label("cancelBtns1")};
        std::vector<Ref<Text>> newBests = {label("resultNewBest0"), label("resultNewBest1")};
        // Added last because its initialiser hands it the labels, the panel and the share action,
        // which must all exist by then.
        setting_ = lobby.AddComponent<LanguageSetting>([&](LanguageSetting& s) {
            for (const auto& [name, field] : kLabelFields) s.*field = labels_.at(name);
            s.rewardUICtrl = statistics_;
            s.share = share_;
            s.confirmBtns = confirms;
            s.cancelBtns = cancels;
            s.resultNewBest = newBests;
        });
        return *setting_;
    }

    // What the lobby shows for one key: each of its labels, or its caption.
    std::vector<std::string> ShownFor(const Sink& sink) const {
        std::vector<std::string> shown;
        for (const char* name : sink.labels) shown.push_back(labels_.at(name)->text);
        if (sink.caption) {
            auto it = statistics_->captions.find(sink.caption);
            // A caption that was never set yields a marker instead of an exception, so the
            // comparison fails with a readable difference.
            shown.push_back(it == statistics_->captions.end() ? "(none)" : it->second);
        }
        return shown;
    }
    static std::vector<std::string> Expected(LanguageByComp language, const Sink& sink) {
        // One expected text per place: CONFIRM with its three labels gives three equal strings,
        // PROF_WIN with just a caption gives one.
        const std::size_t count = sink.labels.size() + (sink.caption ? 1 : 0);
        return std::vector<std::string>(count, Shown(language, sink));
    }
    // Every sink shows `language`'s texts; with `from`, only the sinks before that position do and
    // the rest show `rest`'s.
    void ExpectShown(LanguageByComp language, std::size_t from = std::size(kSinks),
                     LanguageByComp rest = LanguageByComp::eng) const {
        // With the default position every index is below it, so rest plays no part. A position
        // past the end, as when a notice key is missing, likewise expects the whole lobby in the
        // first language.
        for (std::size_t i = 0; i < std::size(kSinks); ++i) {
            EXPECT_EQ(ShownFor(kSinks[i]), Expected(i < from ? language : rest, kSinks[i])) << kSinks[i].key;
        }
    }

    // The fallback of -100 is no language value, so a missing entry cannot be mistaken for eng,
    // which is stored as 0.
    int Stored() const { return prefs_.GetInt(GameManager::SAVESTR_LANGUAGE, -100); }

    TempDir temp_{"locale"};
    fs::path root_;
    std::unique_ptr<Resources> resources_;
    std::unique_ptr<Resources> shipped_;
    // Lives in memory and belongs to the fixture, not to a run, so tests that need a fresh
    // installation must delete the language entry themselves.
    PrefStore prefs_ = PrefStore::InMemory();
    Log::Sink previousSink_;
    std::vector<std::string> logged_;
    // Shared by both doubles, which is what makes the order between captions, redraw and subject
    // visible.
    std::vector<std::string> journal_;
    // Not owned; the pointers are valid until the next NewRun or TearDown.
    std::map<std::string, Text*> labels_;
    StatisticsPanelDouble* statistics_ = nullptr;
    ShareDouble* share_ = nullptr;
    LanguageSetting* setting_ = nullptr;
};

// ---- applying a language -----------------------------------------------------------------------

TEST_F(LocalizationTest, ApplyingALanguageWritesEveryTextThenRedrawsThenSetsTheSubjectAndStoresIt) {
    LanguageSetting& setting = BuildLobby();
    Step();  // the first frame applies eng
    // Ends with eng so that the switch back to the starting language is covered too.
    for (LanguageByComp language : {LanguageByComp::kor, LanguageByComp::vie, LanguageByComp::eng}) {
        SCOPED_TRACE(Column(language));
        // Drops the entries of the first frame or the previous language, since the journal is
        // compared as a whole below.
        journal_.clear();
        ASSERT_TRUE(setting.UpdateLanguage(language));

        // Line breaks in the four hint texts only; both labels of the two shared keys alike.
        ExpectShown(language);
        // Compared with the raw table text: the subject keeps the backslash and n, unlike the four
        // hints.
        EXPECT_EQ(share_->subject, FixtureText(language, kShareKey));
        EXPECT_EQ(Stored(), static_cast<int>(language));
        // The captions follow their order in kSinks. UpdateUI comes after all five, so the panel
        // redraws with complete captions, and the subject follows the redraw.
        EXPECT_EQ(journal_, (std::vector<std::string>{"BestScoreStr", "BestComboStr", "BestPlayTimeStr", "WinStr",
                                                      "DefeatStr", "UpdateUI", "Subject"}));
        // langDic must hold the whole column, including the notices and matchmaking keys that no
        // label shows, with the texts as they stand in the table.
        Dictionary column;
        for (const std::string& key : AllKeys()) column[key] = FixtureText(language, key);
        EXPECT_EQ(setting.langDic, column);
    }
    EXPECT_TRUE(logged_.empty()) << logged_.front();
}

TEST_F(LocalizationTest, AMissingKeyStopsTheUpdateAtThatKeyAndTheChoiceIsNotStored) {
    const std::vector<std::string> keys = AllKeys();
    for (std::size_t missing = 0; missing < keys.size(); ++missing) {
        SCOPED_TRACE(keys[missing]);
        // Each key gets its own run, because a stopped update leaves a mixture of two languages
        // that would blur the next case.
        NewRun();
        WriteTable(keys);
        LanguageSetting& setting = BuildLobby();
        Step();  // eng, from the whole table
        ASSERT_EQ(Stored(), 0);
        std::vector<std::string> rest = keys;
        // The first frame has already read the full table, so only the coming update meets the
        // gap.
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(missing));
        WriteTable(rest);
        logged_.clear();

        EXPECT_FALSE(setting.UpdateLanguage(LanguageByComp::kor));
        ExpectShown(LanguageByComp::kor, missing, LanguageByComp::eng);
        // Sinks occupy indices 0 to 43, so at 44 and above the labels and captions are complete
        // and the panel has redrawn a second time. With CANCEL missing at 43, the count stays at
        // the first frame's 1.
        const bool pastTheLabels = missing >= std::size(kSinks);  // the share message or a notice is missing
        EXPECT_EQ(statistics_->redraws, pastTheLabels ? 2 : 1);
        // The subject is set before the notices are read: only a key up to it keeps the old one.
        const bool pastTheSubject = missing > std::size(kSinks);
        // At index 44 the share message itself is missing and the eng subject stays; from 45 on it
        // is already kor although the update still fails.
        EXPECT_EQ(share_->subject, FixtureText(pastTheSubject ? LanguageByComp::kor : LanguageByComp::eng, kShareKey));
        // The choice is stored only after a complete update, so the 0 from the first frame
        // remains.
        EXPECT_EQ(Stored(), 0);
        // The column read replaced the old one, missing key and all.
        EXPECT_EQ(setting.langDic.count(keys[missing]), 0u);
        EXPECT_EQ(setting.langDic.size(), rest.size());
        // Exactly one message, because the update stops at the first gap. It must name the table,
        // the column and the key.
        ASSERT_EQ(logged_.size(), 1u);
        for (const std::string& part :
             {std::string("\"text_client\""), std::string("\"kor\""), "\"" + keys[missing] + "\""}) {
            EXPECT_NE(logged_[0].find(part), std::string::npos) << logged_[0];
        }
    }
}

TEST_F(LocalizationTest, ATableErrorStopsTheUpdateBeforeAnyText) {
    const std::string header = "alias,eng,kor,jpn,chn_tw,chn_cn,epo,por,fra,ger,ita,may,ind,tha,vie\n";
    const struct {
        const char* label;
        std::optional<std::string> table;  // nullopt: no table at all
        const char* logged;
    } cases[] = {
        {"missing table", std::nullopt, "table \"text_client\""},
        {"an alias twice", header + "PROF_TITLE,a,b\nPROF_TITLE,c,d\n", "table \"text_client\", row 3"},
        {"a row too short for the column", header + "PROF_TITLE,Profile\n", "table \"text_client\", row 2"},
    };
    // Row numbers in the expected messages count the header as row 1, so the second PROF_TITLE is
    // row 3. The short row has an alias and an eng field but nothing for kor, the third column.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        NewRun();
        WriteTable(AllKeys());
        LanguageSetting& setting = BuildLobby();
        Step();
        // A copy, since the test must show that a failed read leaves the dictionary alone. A
        // missing key behaves differently: there the read succeeds and the new column replaces the
        // old.
        const Dictionary before = setting.langDic;
        if (c.table) {
            WriteRaw(*c.table);
        } else {
            fs::remove(root_ / "Data" / "text_client.csv");
        }
        logged_.clear();

        EXPECT_FALSE(setting.UpdateLanguage(LanguageByComp::kor));
        ExpectShown(LanguageByComp::eng);
        EXPECT_EQ(setting.langDic, before);
        // This one redraw is that of the first frame; the failed update adds none.
        EXPECT_EQ(statistics_->redraws, 1);
        EXPECT_EQ(Stored(), 0);
        ASSERT_EQ(logged_.size(), 1u);
        EXPECT_NE(logged_[0].find(c.logged), std::string::npos) << logged_[0];
        EXPECT_NE(logged_[0].find("\"kor\""), std::string::npos) << logged_[0];
    }
}

// ---- the language at start ---------------------------------------------------------------------

TEST_F(LocalizationTest, TheFirstFrameAppliesTheStoredLanguageAndEnglishWhenThereIsNone) {
    const struct {
        const char* label;
        std::optional<int> stored;
        LanguageByComp shown;
        bool warned;
    } cases[] = {
        {"fresh installation", std::nullopt, LanguageByComp::eng, false},
        {"kor", 1, LanguageByComp::kor, false},
        {"the last language", 13, LanguageByComp::vie, false},
        {"one past the last", 14, LanguageByComp::eng, true},
        {"negative", -1, LanguageByComp::eng, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        NewRun();
        // The store survives NewRun and still holds what the previous case wrote, so without this
        // the fresh installation would depend on the order of cases.
        prefs_.DeleteKey(GameManager::SAVESTR_LANGUAGE);
        if (c.stored) prefs_.SetInt(GameManager::SAVESTR_LANGUAGE, *c.stored);
        logged_.clear();
        BuildLobby();
        EXPECT_EQ(labels_.at("profTitle")->text, "(editor) profTitle");  // nothing before the first frame
        Step();
        ExpectShown(c.shown);
        // The language shown is written back as well: a stored 14 or -1 becomes 0, and a fresh
        // installation gets an entry for eng.
        EXPECT_EQ(Stored(), static_cast<int>(c.shown));
        EXPECT_EQ(logged_.size(), c.warned ? 1u : 0u);
    }
}

TEST_F(LocalizationTest, AChosenLanguageIsShownAgainOnTheNextStart) {
    BuildLobby();
    Step();
    ASSERT_TRUE(setting_->UpdateLanguage(LanguageByComp::jpn));
    // Only prefs_ carries the choice across; engine and lobby are built anew, so jpn has to come
    // from the store.
    NewRun();
    BuildLobby();
    Step();
    ExpectShown(LanguageByComp::jpn);
    EXPECT_EQ(share_->subject, FixtureText(LanguageByComp::jpn, kShareKey));
}

// ---- the language toggles ----------------------------------------------------------------------

// The language panel: a group with one toggle per language, each bound as the lobby binds it (a
// change to on applies the toggle's language).
struct LanguagePanel {
    // Not owned; the toggles belong to the engine and go with it. The index equals the language
    // value because they are created in the order of kAllLanguages.
    std::vector<Toggle*> toggles;  // by language value
};

// Call it before the first Step, so the toggles and the lobby start in the same frame. The
// handlers keep a reference to the setting and a pointer to the marker, so setting and panel must
// belong to the same run.
LanguagePanel BuildLanguagePanel(Engine& engine, LanguageSetting& setting) {
    LanguagePanel panel;
    Object& root = engine.CreateObject("LanguagePanel");
    ToggleGroup* group = root.AddComponent<ToggleGroup>();
    for (LanguageByComp language : kAllLanguages) {
        Object& o = engine.CreateObject(Column(language), &root);
        Toggle* toggle = o.AddComponent<Toggle>([&](Toggle& t) { t.SetGroup(group); });
        auto* marker = o.AddComponent<LanguageToggle>([&](LanguageToggle& l) { l.language = language; });
        toggle->onValueChanged.Subscribe([&setting, marker](bool on) {
            // A change to off is ignored, so the toggle that loses its place when another is
            // chosen does not apply its own language.
            if (on) setting.UpdateLanguage(marker->language);
        });
        panel.toggles.push_back(toggle);
    }
    return panel;
}

std::vector<bool> OnStates(const LanguagePanel& panel) {
    std::vector<bool> on;
    for (const Toggle* t : panel.toggles) on.push_back(t->isOn());
    return on;
}
std::vector<bool> OnlyOn(std::size_t index) {
    std::vector<bool> on(std::size(kAllLanguages), false);
    on[index] = true;
    return on;
}

TEST_F(LocalizationTest, TheStoredLanguagesToggleStartsOnAndChoosingAnotherAppliesAndStoresIt) {
    // The empty optional stands for a store without an entry, which must behave like a stored 0.
    for (const std::optional<int> stored : {std::optional<int>(), std::optional<int>(1), std::optional<int>(13)}) {
        SCOPED_TRACE(stored ? std::to_string(*stored) : "fresh installation");
        NewRun();
        prefs_.DeleteKey(GameManager::SAVESTR_LANGUAGE);
        if (stored) prefs_.SetInt(GameManager::SAVESTR_LANGUAGE, *stored);
        LanguageSetting& setting = BuildLobby();
        LanguagePanel panel = BuildLanguagePanel(*engine, setting);
        Step();
        const std::size_t current = static_cast<std::size_t>(stored.value_or(0));
        EXPECT_EQ(OnStates(panel), OnlyOn(current));
        ExpectShown(kAllLanguages[current]);

        // The player picks Thai.
        const std::size_t thai = static_cast<std::size_t>(LanguageByComp::tha);
        // A click goes through the toggle's own input path and its change event, so the handler
        // applies the language as it would for a player.
        panel.toggles[thai]->OnPointerClick(PointerEventData{});
        EXPECT_EQ(OnStates(panel), OnlyOn(thai));
        ExpectShown(LanguageByComp::tha);
        EXPECT_EQ(Stored(), static_cast<int>(LanguageByComp::tha));
    }
}

TEST_F(LocalizationTest, ALanguageToggleNeverSwitchesItsToggleOff) {
    // The stored language deliberately differs from the toggle's. The ger toggle is already on
    // without belonging to a group, so if it went off at start, the LanguageToggle would have to
    // be the cause.
    prefs_.SetInt(GameManager::SAVESTR_LANGUAGE, static_cast<int>(LanguageByComp::kor));
    Object& o = engine->CreateObject("ger");
    // Switched on silently, so the starting state itself raises no change event.
    Toggle* toggle = o.AddComponent<Toggle>([](Toggle& t) { t.SetIsOnWithoutNotify(true); });
    o.AddComponent<LanguageToggle>([](LanguageToggle& l) { l.language = LanguageByComp::ger; });
    Step();
    EXPECT_TRUE(toggle->isOn());
}

// ---- the shipped table -------------------------------------------------------------------------

TEST_F(LocalizationTest, EveryLanguageOfTheShippedTableFillsEveryText) {
    // Set before the lobby is built, so the first frame also reads the shipped table and its
    // messages count in the final log check.
    UseShippedResources();
    LanguageSetting& setting = BuildLobby();
    Step();
    for (LanguageByComp language : kAllLanguages) {
        SCOPED_TRACE(Column(language));
        ASSERT_TRUE(setting.UpdateLanguage(language)) << logged_.back();
        EXPECT_EQ(Stored(), static_cast<int>(language));
        EXPECT_FALSE(share_->subject.empty());
        for (const Sink& sink : kSinks) {
            for (const std::string& shown : ShownFor(sink)) {
                EXPECT_FALSE(shown.empty()) << sink.key;
                // The four hints break into lines; nothing shows the table's backslash-n.
                EXPECT_EQ(shown.find('\\'), std::string::npos) << sink.key << ": " << shown;
                if (sink.lineBreaks) {
                    // The fixture texts prove the conversion; this proves that the shipped hints
                    // contain a break to convert in each language.
                    EXPECT_NE(shown.find('\n'), std::string::npos) << sink.key << ": " << shown;
                }
            }
        }
    }
    EXPECT_TRUE(logged_.empty()) << logged_.front();
}

}  // namespace
}  // namespace swerve::test
