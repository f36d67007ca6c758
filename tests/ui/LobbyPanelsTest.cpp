// The lobby's panels as built: every text has its string, the statistics lines, the options with
// the sensitivity test, the language choice, and a portrait layout that fits the screen.
#include <gtest/gtest.h>

#include "net/MatchMgr.h"
#include "ui/ShareButton.h"

#include <set>
#include <string>
#include <vector>

#include "locale/LanguageSetting.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"
#include "racket/Joystick.h"
#include "racket/TestRacket.h"
#include "run/OptionManager.h"
#include "support/LobbyFixture.h"
#include "ui/RewardUI.h"

namespace swerve::test {
namespace {

// Opens the lobby through LobbyFixture, acts on it by object name, then compares labels, icons and
// rectangles with the text table, the stored preferences and the screen. Preferences that a test
// relies on are written before OpenLobby, because the lobby picks them up as it comes up. A second
// OpenLobby brings new components, so references found earlier must be fetched again. Drag feeds
// pointer events and frames to the sensitivity test, and RacketAt reads where the racket ended up.
class LobbyPanelsTest : public LobbyFixture {
protected:
    std::string Line(const char* name) const { return TextOf(name); }

    // Drags on the sensitivity test's area: down at `from`, then moves in small steps to `to`.
    void Drag(Vector2 from, Vector2 to, bool lift = true) {
        EventSystem& events = EventSystem::FindOrCreate(*engine);
        events.PointerDown(from);
        Step();
        // Ten equal moves with a frame after each: a drag of 100 units goes 10, 20 and so on to
        // 100. The last move lands exactly on `to`, so lifting there adds no movement of its own.
        for (int i = 1; i <= 10; ++i) {
            events.PointerMove(from + (to - from) * (float(i) / 10.0f));
            Step();
        }
        // With `lift` false the pointer is still down on return, and the caller has to send
        // PointerUp before the next drag.
        if (lift) {
            events.PointerUp(to);
            Step();
        }
    }
    // The position is local to the parent, so a centred racket reads as zero on both axes and can
    // be compared with maxMoveVec directly.
    Vector3 RacketAt() const { return Must("TestRacket").GetComponent<RectTransform>()->localPosition(); }
};

TEST_F(LobbyPanelsTest, EveryTextOfTheTableLandsOnALabelAndNoLabelStaysEmpty) {
    OpenLobby();
    const LanguageSetting& language = Find<LanguageSetting>();
    ASSERT_FALSE(language.langDic.empty()) << "the text table did not load";
    // Filled at run time rather than from the table.
    const std::set<std::string> runtime = {"NickDisplay", "ErrNoticeTxt", "CommaTxt",
                                           "RoomCodeTxt", "WaitTxt",      "LevelBarText"};
    std::set<std::string> shown;
    for (Text* text : engine->FindObjectsOfType<Text>(true)) {
        const Object& o = text->object();
        const bool inField = o.parent() && o.parent()->GetComponent<InputField>();
        if (runtime.count(o.name()) || (inField && o.name() == "Text")) continue;
        if (inField && o.parent()->name() == "RoomCodeInput") continue;  // four digits need no hint
        EXPECT_FALSE(text->text.empty()) << o.name() << " under " << (o.parent() ? o.parent()->name() : "");
        shown.insert(text->text);
    }
    // The share message and the two notices are not labels: they go to the share action and to
    // matchmaking, which show them when they happen.
    EXPECT_EQ(Find<ShareButton>().copiedNotice, language.langDic.at(LanguageSetting::KEY_NOTICE_COPIED));
    EXPECT_EQ(Find<MatchMgr>().onlineUnavailableNotice, language.langDic.at(LanguageSetting::KEY_NOTICE_ONLINE_SOON));
    std::set<std::string_view> matchmakingTexts;
    for (const char* key : LanguageSetting::MATCHMAKING_KEYS) {
        matchmakingTexts.insert(key);
        std::string text = language.langDic.at(key);
        for (size_t at = 0; (at = text.find("\\n", at)) != std::string::npos;) text.replace(at, 2, "\n");
        EXPECT_EQ(Find<MatchMgr>().MatchmakingText(key), text) << key;
    }
    for (std::string_view key : LanguageSetting::TextKeys()) {
        if (key == LanguageSetting::KEY_SHARE_MESSAGE || key == LanguageSetting::KEY_NOTICE_COPIED ||
            key == LanguageSetting::KEY_NOTICE_ONLINE_SOON || key == LanguageSetting::KEY_NOTICE_ONLINE_BROWSER ||
            matchmakingTexts.count(key)) {
            continue;
        }
        std::string text = language.langDic.at(std::string(key));
        for (size_t at = 0; (at = text.find("\\n", at)) != std::string::npos;) text.replace(at, 2, "\n");
        bool found = false;
        for (const std::string& s : shown) found = found || s.find(text) != std::string::npos;
        EXPECT_TRUE(found) << key << " (\"" << text << "\") is on no label";
    }
}

TEST_F(LobbyPanelsTest, StatisticsLinesShowTheStoredRecords) {
    const struct {
        const char* name;
        float playTime;
        const char* shown;
    } times[] = {
        {"fresh", 0, "00:00"},
        {"under a minute", 59, "00:59"},
        {"two minutes five", 125, "02:05"},
        {"just under an hour", 3599, "59:59"},
        {"a hundred minutes", 6000, "100:00"},
    };
    for (const auto& c : times) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RewardUI::FormatPlayTime(c.playTime), c.shown);
    }

    prefs().SetInt(GameManager::SAVESTR_MULTI_SCORE, 1230);
    prefs().SetInt(GameManager::SAVESTR_MULTI_COMBO, 17);
    prefs().SetFloat(GameManager::SAVESTR_MULTI_PLAYTIME, 125);
    prefs().SetInt(GameManager::SAVESTR_MULTI_WIN, 12);
    prefs().SetInt(GameManager::SAVESTR_MULTI_DEFEAT, 3);
    OpenLobby();
    const auto dic = Find<LanguageSetting>().langDic;  // a copy: the next lobby brings a new component
    const auto line = [&](const char* key, const std::string& value) {
        return "<color=#5bc1ff>" + dic.at(key) + "</color> : <color=#48cf1c>" + value + "</color>";
    };
    EXPECT_EQ(Line("MultiScoreTxt"), line("PROF_BEST_SCORE", "1230"));
    EXPECT_EQ(Line("MultiComboTxt"), line("PROF_BEST_COMBO", "17"));
    EXPECT_EQ(Line("MultiPlayTimeTxt"), line("PROF_BEST_PLAY_TIME", "02:05"));
    EXPECT_EQ(Line("MultiWinOrLoseTxt"), line("PROF_WIN", "12") + "   " + line("PROF_DEFEAT", "3"));

    // Before the localization has run there are no captions, only the tags and the values.
    RewardUI& reward = Find<RewardUI>();
    reward.SetWinStr("");
    reward.SetDefeatStr("");
    reward.UpdateUI();
    EXPECT_EQ(
        Line("MultiWinOrLoseTxt"),
        "<color=#5bc1ff></color> : <color=#48cf1c>12</color>   <color=#5bc1ff></color> : <color=#48cf1c>3</color>");
}

TEST_F(LobbyPanelsTest, ChoosingALanguageRedrawsTheLobbyAndOpensWithItNextTime) {
    OpenLobby();
    ASSERT_TRUE(Shown("LanguagePanel"));
    const std::string englishTitle = TextOf("ProfTitle");
    Tap("kor", Named("LanguagePanel"));
    EXPECT_EQ(prefs().GetInt(GameManager::SAVESTR_LANGUAGE), int(LanguageByComp::kor));
    const auto dic = Find<LanguageSetting>().langDic;  // a copy: the next lobby brings a new component
    EXPECT_EQ(TextOf("ProfTitle"), dic.at("PROF_TITLE"));
    EXPECT_NE(TextOf("ProfTitle"), englishTitle);
    EXPECT_NE(Line("MultiScoreTxt").find(dic.at("PROF_BEST_SCORE")), std::string::npos) << "captions redrawn";
    EXPECT_FALSE(Must("eng", Named("LanguagePanel")).GetComponent<Toggle>()->isOn());

    // The next lobby applies it again and marks its toggle when the panel opens.
    OpenLobby();
    EXPECT_EQ(TextOf("ProfTitle"), dic.at("PROF_TITLE"));
    Tap("CancelBtn", Named("StartPanel"));
    Tap("OptionBtn");
    Tap("LanguageBtn");
    ASSERT_TRUE(Shown("LanguagePanel"));
    Step();
    EXPECT_TRUE(Must("kor", Named("LanguagePanel")).GetComponent<Toggle>()->isOn());
    EXPECT_FALSE(Must("eng", Named("LanguagePanel")).GetComponent<Toggle>()->isOn());
    EXPECT_EQ(prefs().GetInt(GameManager::SAVESTR_LANGUAGE), int(LanguageByComp::kor))
        << "opening the panel chose nothing";
}

TEST_F(LobbyPanelsTest, OptionButtonsFlipAtOnceAndTheConfirmButtonSaves) {
    prefs().SetFloat(OptionManager::SAVESTR_OPTION_SENSITIVITY, 0.9f);
    OpenLobby();
    Tap("ConfirmBtn", Named("LanguagePanel"));
    const OptionManager& options = Find<OptionManager>();
    Slider& slider = *Must("SensorSlider").GetComponent<Slider>();
    EXPECT_FLOAT_EQ(slider.value(), 0.9f) << "the slider starts at the stored sensitivity";
    EXPECT_EQ(TextOf("SensorValue"), "0.90") << "and shows it";
    EXPECT_FLOAT_EQ(slider.minValue, options.sensorSlider.minValue);
    EXPECT_FLOAT_EQ(slider.maxValue, options.sensorSlider.maxValue);

    Tap("OptionBtn");
    const Image& sfxIcon = *Must("Icon", Named("SfxBtn")).GetComponent<Image>();
    EXPECT_EQ(sfxIcon.sprite, options.sfxSprites[1]);
    Tap("SfxBtn");
    EXPECT_FALSE(OptionManager::IsSfxOn());
    EXPECT_EQ(sfxIcon.sprite, options.sfxSprites[0]);
    Tap("VibrateBtn");
    EXPECT_FALSE(OptionManager::IsVibrateOn());
    EXPECT_EQ(Must("Icon", Named("VibrateBtn")).GetComponent<Image>()->sprite, options.vibrateSprites[0]);
    slider.SetValue(0.4f);
    EXPECT_FLOAT_EQ(OptionManager::sensitivity(), 0.4f);
    EXPECT_EQ(TextOf("SensorValue"), "0.40");
    const Image& followIcon = *Must("Icon", Named("FollowBtn")).GetComponent<Image>();
    const bool following = OptionManager::IsFollowPointer();
    EXPECT_EQ(followIcon.sprite, options.followPointerSprites[following ? 1 : 0]);
    Tap("FollowBtn");
    EXPECT_EQ(OptionManager::IsFollowPointer(), !following);
    EXPECT_EQ(followIcon.sprite, options.followPointerSprites[following ? 0 : 1]);
    EXPECT_EQ(prefs().GetInt(OptionManager::SAVESTR_OPTION_SFXON, 1), 1) << "nothing is stored before confirming";

    Tap("ConfirmBtn", Named("OptionPanel"));
    EXPECT_FALSE(Shown("OptionPanel"));
    EXPECT_EQ(prefs().GetInt(OptionManager::SAVESTR_OPTION_SFXON, 1), 0);
    EXPECT_EQ(prefs().GetInt(OptionManager::SAVESTR_OPTION_VIBRATEON, 1), 0);
    EXPECT_FLOAT_EQ(prefs().GetFloat(OptionManager::SAVESTR_OPTION_SENSITIVITY), 0.4f);
    EXPECT_EQ(prefs().GetInt(OptionManager::SAVESTR_OPTION_FOLLOWPOINTER, -1), following ? 0 : 1);
}

// The expected position on each axis is the drag in knob radii times the sensitivity, held between
// -1 and 1, times maxMoveVec.
TEST_F(LobbyPanelsTest, TheTestRacketMovesByTheFreeSpaceTimesTheSensitivityAndStopsAtTheEdges) {
    OpenLobby();
    Tap("ConfirmBtn", Named("LanguagePanel"));
    Tap("OptionBtn");
    Tap("TestSensorBtn");
    ASSERT_TRUE(Shown("TestSensorPanel"));
    Step();
    const TestRacket& racket = Find<TestRacket>();
    const Vector2 area = Must("TestArea").GetComponent<RectTransform>()->size();
    const Vector2 own = Must("TestRacket").GetComponent<RectTransform>()->size();
    // The racket can travel half the space left over by its own size, less a margin of 20. With an
    // area 900 wide and a racket 100 wide, that is 800 * 0.5 - 20 = 380 to either side.
    EXPECT_FLOAT_EQ(racket.maxMoveVec.x, (area.x - own.x) * 0.5f - 20.0f);
    EXPECT_FLOAT_EQ(racket.maxMoveVec.y, (area.y - own.y) * 0.5f - 20.0f);
    const Vector2 centre = Must("TestArea").GetComponent<RectTransform>()->ScreenRect().center();
    const float knob = Find<Joystick>().maxRange;

    // Each axis is limited separately: a drag of (3, 0.5) at full sensitivity ends at (1, 0.5), so
    // going too far sideways does not shorten the vertical movement.
    const struct {
        const char* name;
        float sensitivity;
        Vector2 drag;  // in knob radii
        Vector2 at;    // in maxMoveVec
    } cases[] = {
        {"one radius right at full sensitivity", 1.0f, Vector2(1, 0), Vector2(1, 0)},
        {"half sensitivity", 0.5f, Vector2(1, 0), Vector2(0.5f, 0)},
        {"up and left", 0.5f, Vector2(-1, 1), Vector2(-0.5f, 0.5f)},
        {"beyond the limit on x only", 1.0f, Vector2(3, 0.5f), Vector2(1, 0.5f)},
        {"beyond both limits", 1.0f, Vector2(-2, -4), Vector2(-1, -1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // sensitivity() returns a reference, so the assignment changes the live value without the
        // slider or the store.
        OptionManager::sensitivity() = c.sensitivity;
        Tap("ConfirmBtn", Named("TestSensorPanel"));
        Tap("TestSensorBtn");  // opening the test puts the racket back in the middle
        // A drag adds to the racket's present position, so an offset left by the previous case
        // would spoil the result. That is why this check stops the test.
        ASSERT_NEAR(RacketAt().x, 0.0f, 1e-3f);
        ASSERT_NEAR(RacketAt().y, 0.0f, 1e-3f);
        Drag(centre, centre + c.drag * knob);
        const Vector3 at = RacketAt();
        EXPECT_NEAR(at.x, c.at.x * racket.maxMoveVec.x, 0.01f);
        EXPECT_NEAR(at.y, c.at.y * racket.maxMoveVec.y, 0.01f);
    }

    // A new touch starts from where the racket is; lifting leaves it there.
    OptionManager::sensitivity() = 0.5f;
    Tap("ConfirmBtn", Named("TestSensorPanel"));
    Tap("TestSensorBtn");
    Drag(centre, centre + Vector2(knob, 0));
    const float first = RacketAt().x;
    EXPECT_NEAR(first, 0.5f * racket.maxMoveVec.x, 0.01f);
    // The second drag begins 200 units away on y to show that only movement counts, not where the
    // finger lands. Two drags of one radius at half sensitivity add up to 0.5 + 0.5 = 1, the limit
    // on x. The finger stays down so the position can be checked before and after lifting.
    Drag(centre + Vector2(0, -200), centre + Vector2(knob, -200), false);
    EXPECT_NEAR(RacketAt().x, racket.maxMoveVec.x, 0.01f);
    EventSystem::FindOrCreate(*engine).PointerUp(centre + Vector2(knob, -200));
    Step();
    EXPECT_NEAR(RacketAt().x, racket.maxMoveVec.x, 0.01f);
}

TEST_F(LobbyPanelsTest, EveryPanelFitsThePortraitScreenWithTouchSizedButtons) {
    OpenLobby();
    const Rect screen(0, 0, 1080, 1920);
    const auto inside = [&](const Rect& r) {
        return r.xMin() >= screen.xMin() - 0.5f && r.yMin() >= screen.yMin() - 0.5f &&
               r.xMax() <= screen.xMax() + 0.5f && r.yMax() <= screen.yMax() + 0.5f;
    };
    for (const char* popup : {"StartPanel", "FriendPanel", "RoomCodePanel", "JoinRoomPanel", "NicknamePanel",
                              "FlagPanel", "OptionPanel", "TestSensorPanel", "LanguagePanel", "ProgressPanel"}) {
        SCOPED_TRACE(popup);
        Object& root = Must(popup);
        EXPECT_FALSE(root.activeSelf() && std::string(popup) != "LanguagePanel") << "popups start closed";
        EXPECT_TRUE(inside(Must("Window", &root).GetComponent<RectTransform>()->ScreenRect()));
    }
    for (Button* button : engine->FindObjectsOfType<Button>(true)) {
        const Object& o = button->object();
        if (o.name() == "Flag") continue;  // the flag grid's cells, laid out when the panel opens
        SCOPED_TRACE(o.name());
        const Rect r = o.GetComponent<RectTransform>()->ScreenRect();
        EXPECT_TRUE(inside(r));
        EXPECT_GE(r.height, 96.0f) << "smaller than a fingertip";
    }
    for (Text* text : engine->FindObjectsOfType<Text>(true)) {
        SCOPED_TRACE(text->object().name());
        EXPECT_GE(text->fontSize, 40) << "too small to read on a phone";
    }

    // Panels that open over others hide the windows beneath whole, so no edge, text or button of
    // those shows around or through their own: the matchmaking progress over the start, friend and room panels,
    // a match's results over the start panel the lobby comes back with.
    const auto windowOf = [&](const char* panel) {
        return Must("Window", &Must(panel)).GetComponent<RectTransform>()->ScreenRect();
    };
    const struct {
        const char* over;
        std::vector<const char*> beneath;
    } stacks[] = {
        {"ProgressPanel", {"StartPanel", "FriendPanel", "RoomCodePanel", "JoinRoomPanel"}},
        {"ResultPanel", {"StartPanel"}},
    };
    for (const auto& stack : stacks) {
        EXPECT_EQ(Must("Window", &Must(stack.over)).GetComponent<Image>()->color.a, 1.0f)
            << stack.over << " is see-through";
        const Rect top = windowOf(stack.over);
        for (const char* beneath : stack.beneath) {
            SCOPED_TRACE(std::string(beneath) + " under " + stack.over);
            const Rect r = windowOf(beneath);
            EXPECT_TRUE(r.xMin() >= top.xMin() - 0.5f && r.xMax() <= top.xMax() + 0.5f &&
                        r.yMin() >= top.yMin() - 0.5f && r.yMax() <= top.yMax() + 0.5f);
        }
    }

    // The flag cells fit the grid once laid out, however many flags there are.
    Tap("FlagBtn");
    Step();
    const Rect grid = Must("FlagGrid").GetComponent<RectTransform>()->ScreenRect();
    for (ObjectHandle h : Must("FlagGrid").children()) {
        const Rect cell = engine->Get(h)->GetComponent<RectTransform>()->ScreenRect();
        EXPECT_TRUE(cell.xMin() >= grid.xMin() - 0.5f && cell.xMax() <= grid.xMax() + 0.5f &&
                    cell.yMin() >= grid.yMin() - 0.5f && cell.yMax() <= grid.yMax() + 0.5f);
    }
}

}  // namespace
}  // namespace swerve::test

namespace swerve::test {
namespace {

// Escape (or a phone's Back) closes what lies on top, one layer a press, as its own button would.
TEST_F(LobbyPanelsTest, TheBackKeyClosesTheTopmostPanelAsItsOwnButtonWould) {
    OpenLobby();
    EventSystem& events = EventSystem::FindOrCreate(*engine);
    const auto back = [&] {
        events.Back();
        Step();
    };
    // A first run's language choice: Back is its OK, which keeps the language shown.
    ASSERT_TRUE(Shown("LanguagePanel"));
    back();
    EXPECT_FALSE(Shown("LanguagePanel"));
    EXPECT_EQ(prefs().GetInt(GameManager::SAVESTR_LANGUAGE, -1), 0);

    for (const char* panel : {"StartPanel", "FriendPanel", "JoinRoomPanel", "NicknamePanel", "FlagPanel", "OptionPanel",
                              "TestSensorPanel"}) {
        SCOPED_TRACE(panel);
        Must(panel).SetActive(true);
        Step();
        back();
        EXPECT_FALSE(Shown(panel));
    }
    // Stacked: the options' test over the options, then the options, one press each.
    Tap("OptionBtn");
    Must("TestSensorPanel").SetActive(true);
    Step();
    back();
    EXPECT_FALSE(Shown("TestSensorPanel"));
    EXPECT_TRUE(Shown("OptionPanel"));
    back();
    EXPECT_FALSE(Shown("OptionPanel"));
    // The results over the start panel, as after a match.
    Must("StartPanel").SetActive(true);
    Must("ResultPanel").SetActive(true);
    Step();
    back();
    EXPECT_FALSE(Shown("ResultPanel"));
    EXPECT_TRUE(Shown("StartPanel"));
    back();
    EXPECT_FALSE(Shown("StartPanel"));
    // Nothing open: nothing happens.
    back();
    EXPECT_TRUE(Shown("PlayBtn"));
}

}  // namespace
}  // namespace swerve::test
