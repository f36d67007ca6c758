// The lobby controller's rules: nicknames, the stored flag, the notice line, the start panel and
// the first-match object with its analytics event.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <vector>

#include "locale/LanguageSetting.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "run/ResourceManager.h"
#include "scenes/Scenes.h"
#include "support/FailingVfs.h"
#include "support/LobbyFixture.h"
#include "support/TempDir.h"
#include "ui/AnalyticsEventObj.h"
#include "ui/FlagImage.h"

namespace swerve::test {
namespace {

// The class adds nothing of its own; it gives these tests a suite name over the lobby fixture.
// GoogleTest builds a new fixture object per test but not per table row, so the loops below put
// back by hand whatever one row could leave for the next.
class LobbyRulesTest : public LobbyFixture {};

// Length is judged after trimming, and in units rather than bytes: a Hangul syllable counts one,
// though it takes three bytes in UTF-8, and an emoji counts two, as in UTF-16. So " \tABCDEFGHIJ\n
// " is 14 characters as typed and 10 once trimmed, and is taken, while five emoji and a letter
// make 11 and are refused.
TEST_F(LobbyRulesTest, NicknamesAreTrimmedAndTakenAtOneToTenUnits) {
    const struct {
        const char* name;
        const char* typed;
        const char* stored;  // null: ignored, the nickname stays as it was
    } cases[] = {
        {"blanks around", "  Swerve  ", "Swerve"},
        {"ten letters", "ABCDEFGHIJ", "ABCDEFGHIJ"},
        {"ten once trimmed", " \tABCDEFGHIJ\n ", "ABCDEFGHIJ"},
        {"eleven letters", "ABCDEFGHIJK", nullptr},
        {"blanks only", "    ", nullptr},
        {"empty", "", nullptr},
        {"blanks inside stay", " Ace  Two ", "Ace  Two"},
        {"ideographic and no-break spaces", "\u3000노을\u00A0", "노을"},
        {"ten Hangul syllables", "가나다라마바사아자차", "가나다라마바사아자차"},
        {"five emoji are ten units", "😀😀😀😀😀", "😀😀😀😀😀"},
        {"five emoji and a letter are eleven", "😀😀😀😀😀a", nullptr},
    };
    OpenLobby();
    // The rule holds for whatever field hands it a text; the lobby's own field stops typing at the
    // limit (below), so the rule gets a field without one.
    InputField& field = *engine->CreateObject("AnyField").AddComponent<InputField>();
    // One subscription serves all the rows, so the count is set back to zero within each row.
    int profileEvents = 0;
    engine->Service<GameManager>()->OnChangeUserProfile.Subscribe([&] { ++profileEvents; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A known name goes in first, so that a refused row can be recognised by finding it still
        // there. The counter is zeroed after this call, not before, or the call's own profile
        // change would be counted with the row's.
        Lobby().SubmitNickname("Before");
        profileEvents = 0;
        field.SetText(c.typed);
        Lobby().InputNickname(field);
        const std::string expected = c.stored ? c.stored : "Before";
        EXPECT_EQ(prefs().GetString(GameManager::SAVESTR_NICKNAME), expected);
        EXPECT_EQ(TextOf("NickDisplay"), expected);
        EXPECT_EQ(engine->Service<GameManager>()->GetMyProfileData().nickname, expected);
        // A refused name must not announce a profile change, and an accepted one announces it
        // once, not once per place that shows it.
        EXPECT_EQ(profileEvents, c.stored ? 1 : 0);
    }
}

// The field counts as the rule does, so typing stops where a name would be refused; a refusal
// keeps the panel open and says why; the field shows a cursor while it is edited.
TEST_F(LobbyRulesTest, TheNicknameFieldStopsAtTheLimitShowsACursorAndSaysWhyANameIsRefused) {
    const struct {
        const char* name;
        const char* typed;
        // What the field holds, not what would be stored: hidden characters and outer blanks stay
        // in the text although they use up none of the ten units. "  ABCDEFGHIJK" keeps both
        // blanks and ten letters and loses only the K; with emoji the fifth one reaches ten units,
        // so the letter after it is dropped.
        const char* kept;
    } cases[] = {
        {"letters", "ABCDEFGHIJKL", "ABCDEFGHIJ"},
        {"hidden characters count nothing", "A\u200BBCDEFGHIJK", "A\u200BBCDEFGHIJ"},
        {"blanks at the ends count nothing", "  ABCDEFGHIJK", "  ABCDEFGHIJ"},
        {"emoji count two", "😀😀😀😀😀a", "😀😀😀😀😀"},
        {"Hangul", "가나다라마바사아자차카", "가나다라마바사아자차"},
    };
    prefs().SetString(GameManager::SAVESTR_NICKNAME, "Before");  // no first-run language panel over the lobby
    OpenLobby();
    // These references are used through all the rows and after them, which relies on the panel
    // being shown and hidden within one lobby and not built anew.
    Object& panel = Must("NicknamePanel");
    Object& input = Must("NickInput");
    InputField& field = *input.GetComponent<InputField>();
    Text& shown = *Must("Text", &input).GetComponent<Text>();
    Text& hint = *Must("Placeholder", &input).GetComponent<Text>();
    EventSystem& events = EventSystem::FindOrCreate(*engine);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tap("NickEditBtn");
        ASSERT_TRUE(panel.activeInHierarchy());
        EXPECT_TRUE(hint.enabled()) << "the hint shows until the field is pressed";
        Tap(input);
        ASSERT_TRUE(field.isFocused());
        // The text is exactly the cursor, so from the second row on this also shows that what was
        // typed before the last cancel is gone.
        EXPECT_EQ(shown.text, InputField::CARET);
        EXPECT_FALSE(hint.enabled()) << "the cursor would sit on the hint";
        // The whole string arrives as one input, so the limit has to cut inside a chunk and not
        // merely refuse further ones.
        events.TextInput(c.typed);
        Step();
        EXPECT_EQ(field.text(), c.kept);
        EXPECT_EQ(shown.text, std::string(c.kept) + std::string(InputField::CARET));
        // Cancelling drops the edit. The stored name is still "Before" when it is checked after
        // the loop, so none of these rows may have written it.
        Tap("CancelBtn", &panel);
    }

    // Blanks and hidden characters alone: refused with the reason, the panel stays open.
    Tap("NickEditBtn");
    Tap(input);
    events.TextInput("  \u200B ");
    Step();
    Tap("ConfirmBtn", &panel);
    EXPECT_TRUE(panel.activeInHierarchy());
    EXPECT_TRUE(Shown("NickRefused"));
    // Compared with the dictionary's entry and not a literal, so rewording the message does not
    // break the test. A missing key fails too, since at() throws.
    EXPECT_EQ(TextOf("NickRefused"), Find<LanguageSetting>().langDic.at("NICKNA_REFUSED"));
    EXPECT_EQ(prefs().GetString(GameManager::SAVESTR_NICKNAME), "Before");
    EXPECT_FALSE(field.isFocused());
    EXPECT_EQ(shown.text, "  \u200B ") << "no cursor once the edit is over";

    // Fixed and confirmed: taken, the panel closes, and it opens again without the reason.
    field.SetText("Ace");
    Tap("ConfirmBtn", &panel);
    EXPECT_FALSE(panel.activeInHierarchy());
    EXPECT_EQ(prefs().GetString(GameManager::SAVESTR_NICKNAME), "Ace");
    // The reason belongs to one attempt: opening the panel again must clear it, or it would greet
    // a player who has not typed anything yet.
    Tap("NickEditBtn");
    EXPECT_FALSE(Shown("NickRefused"));
}

// Tags typed as a name are shown as typed, and what cannot be seen is taken out before the length
// is judged.
TEST_F(LobbyRulesTest, TypedNicknamesLoseHiddenCharactersAndShowTagsAsText) {
    const struct {
        const char* name;
        const char* typed;
        const char* stored;  // null: ignored
    } cases[] = {
        {"tags", "<b>Ace</b>", "<b>Ace</b>"},
        {"a size tag that would hide the name", "<size=999>", "<size=999>"},
        {"zero-width space", "A\u200BB", "AB"},
        {"right-to-left override", "\u202EAce", "Ace"},
        {"invisible only", "\u200B\u3164\u2060", nullptr},
        {"eleven once cleaned would be ten", "ABCDEFGHIJ\u200B", "ABCDEFGHIJ"},
    };
    OpenLobby();
    InputField& field = *Must("NickInput").GetComponent<InputField>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lobby().SubmitNickname("Before");
        field.SetText(c.typed);
        Lobby().InputNickname(field);
        const std::string expected = c.stored ? c.stored : "Before";
        EXPECT_EQ(prefs().GetString(GameManager::SAVESTR_NICKNAME), expected);
        Text& label = *Must("NickDisplay").GetComponent<Text>();
        EXPECT_EQ(label.text, expected);
        // If the label read markup, "<b>Ace</b>" would strip to "Ace" and "<size=999>" to nothing;
        // equality here means that the tags are plain text to it.
        EXPECT_EQ(label.StrippedText(), expected) << "the label reads as typed, tags and all";
    }
}

// The store holds whatever a tool or a damaged save left there: the lobby shows it cleaned and cut,
// and stores it back that way.
TEST_F(LobbyRulesTest, AStoredNicknameIsCheckedAndCutWhenLoaded) {
    // Loading is more lenient than typing: a name that is too long is cut to its first ten units
    // instead of refused. "<size=999>Ace" has 13 characters, so the cut falls right after the tag
    // and "Ace" is lost. Only a name with nothing left after cleaning is replaced.
    const struct {
        const char* name;
        std::string stored;
        std::string shown;  // empty: a new generated name
    } cases[] = {
        {"a megabyte", std::string(1 << 20, 'x'), "xxxxxxxxxx"},
        {"override and zero-width", "\u202EEvil\u200B", "Evil"},
        {"rich text", "<size=999>Ace", "<size=999>"},
        {"nothing visible", "\u200B\u200B", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag outlives a lobby, so it is set back to make each row the first lobby of a run.
        LobbyUICtrl::isFirstLoad() = true;
        prefs().SetString(GameManager::SAVESTR_NICKNAME, c.stored);
        OpenLobby();
        const std::string shown = TextOf("NickDisplay");
        if (c.shown.empty()) {
            // rfind from position 0 can match only at the start, so this is a prefix test; a
            // mismatch gives npos.
            EXPECT_EQ(shown.rfind("Player0", 0), 0u) << shown;
        } else {
            EXPECT_EQ(shown, c.shown);
        }
        // The cleaned name must also replace the damaged one in the store, so that label, store
        // and profile agree.
        EXPECT_EQ(prefs().GetString(GameManager::SAVESTR_NICKNAME), shown);
        EXPECT_EQ(engine->Service<GameManager>()->GetMyProfileData().nickname, shown);
    }
}

TEST_F(LobbyRulesTest, GeneratedNicknamesRunFromPlayer0000ToPlayer0999WithOneDrawEach) {
    OpenLobby();
    // A fixed seed makes the run repeatable. With 1000 possible names drawn evenly, 6000 draws
    // miss a given one with a chance of about 0.25 percent, so both ends of the range can be
    // expected to turn up.
    engine->random().InitState(7);
    std::set<std::string> seen;
    for (int i = 0; i < 6000; ++i) {
        const uint64_t draws = engine->random().DrawCount();
        const std::string nickname = Lobby().GetRandNickname();
        // A second draw per name would shift the random sequence for whatever else draws from the
        // same generator.
        ASSERT_EQ(engine->random().DrawCount(), draws + 1);
        ASSERT_TRUE(std::regex_match(nickname, std::regex("Player0[0-9]{3}"))) << nickname;
        seen.insert(nickname);
    }
    // The set is in text order, which equals numeric order here because the names all have the
    // same length with leading zeros.
    EXPECT_EQ(*seen.begin(), "Player0000");
    EXPECT_EQ(*seen.rbegin(), "Player0999");
}

TEST_F(LobbyRulesTest, AStoredNicknameIsKeptAndNoLanguageChoiceOpens) {
    // Stored before the lobby opens, because loading is when it decides whether the player is new.
    prefs().SetString(GameManager::SAVESTR_NICKNAME, "Kept");
    OpenLobby();
    EXPECT_EQ(prefs().GetString(GameManager::SAVESTR_NICKNAME), "Kept");
    EXPECT_EQ(TextOf("NickDisplay"), "Kept");
    EXPECT_FALSE(Shown("LanguagePanel"));
}

TEST_F(LobbyRulesTest, TheStoredFlagSelectsItsButtonOnlyWhenItIsInTheList) {
    OpenLobby();
    // Read from the list so that the rows stay on its edge when flags are added: with 20 flags, 19
    // is the last valid index and 20 the first one outside.
    const int count = int(engine->Service<ResourceManager>()->FlagSpriteList().size());
    ASSERT_GT(count, 1);
    const struct {
        const char* name;
        int stored;
        int selected;  // -1: no button
        int shown;     // the profile's flag
    } cases[] = {
        {"the last flag", count - 1, count - 1, count - 1},
        {"past the list", count, -1, 0},
        {"negative", -3, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the two invalid rows could still show the last flag, left in the profile by
        // the first row. The stored value is set afterwards, so the reset cannot override it.
        engine->Service<GameManager>()->SetProfileFlag(0);
        prefs().SetInt(GameManager::SAVESTR_FLAG, c.stored);
        OpenLobby();
        const Object& grid = Must("FlagGrid");
        ASSERT_EQ(int(grid.children().size()), count) << "one button per flag";
        FlagImage* expected =
            c.selected < 0 ? nullptr : engine->Get(grid.children()[size_t(c.selected)])->GetComponent<FlagImage>();
        EXPECT_EQ(Lobby().SelectedFlag(), expected);
        // Counting over the whole grid catches a second highlighted button, which a check of the
        // selected one would miss.
        int highlighted = 0;
        for (ObjectHandle h : grid.children()) {
            highlighted +=
                engine->Get(h)->GetComponent<FlagImage>()->bgImg->sprite == Lobby().flag_selectBgSprite ? 1 : 0;
        }
        EXPECT_EQ(highlighted, c.selected < 0 ? 0 : 1);
        EXPECT_EQ(Must("FlagBtn").GetComponent<Image>()->sprite, engine->Service<ResourceManager>()->GetFlag(c.shown));
    }
}

TEST_F(LobbyRulesTest, ASecondNoticeReplacesTheFirstAndFadesFromFullOpacity) {
    OpenLobby();
    Text& line = *Must("ErrNoticeTxt").GetComponent<Text>();
    // Taken before any notice, as the reference for the last check, which puts the original alpha
    // back and compares the rest.
    const Color colour = line.color;
    Lobby().NoticeErr("first");
    RunFor(0.5);
    EXPECT_NEAR(line.color.a, 0.5f, 0.05f);
    // The first notice is half faded here. Were its fade still running, it would be at its end
    // half a second later, when the second notice must still be at about half.
    Lobby().NoticeErr("second");
    EXPECT_EQ(line.text, "second");
    EXPECT_FLOAT_EQ(line.color.a, 1.0f);
    RunFor(0.5);
    EXPECT_NEAR(line.color.a, 0.5f, 0.05f) << "the first fade no longer runs";
    RunFor(0.6);
    const float last = line.color.a;
    EXPECT_GT(last, 0.0f) << "the last value written is the last positive remaining time";
    // The upper bound matters as much as the lower: a fade that stopped early would also leave a
    // positive alpha.
    EXPECT_LE(last, 0.021f);
    RunFor(1.0);
    EXPECT_EQ(line.color.a, last) << "the fade has ended";
    EXPECT_EQ(line.text, "second");
    EXPECT_EQ(Color(line.color.r, line.color.g, line.color.b, colour.a), colour) << "only the alpha fades";
}

// A store that cannot write its file: the lobby says so on its notice line, once, and keeps the
// stored profile (a new nickname would mean the progress had been dropped).
TEST_F(LobbyRulesTest, ProgressThatCannotBeSavedIsNoticedOnScreenOnce) {
    const TempDir temp("lobby");
    const std::filesystem::path& dir = temp.path();
    {
        // The inner scope closes this store before the same directory is opened again below; the
        // name written here is the one the lobby must still show.
        PrefStore seed = PrefStore::Open(dir);
        seed.SetString("Nickname", "Ace");
    }
    FailingVfs::Register();
    // Both calls come before the second Open, since the settings select the file layer by its
    // registered name and the failure has to be in force from the store's first write.
    FailingVfs::FailAfter(0);
    PrefStore::Settings settings;
    settings.vfs = FailingVfs::NAME;
    PrefStore store = PrefStore::Open(dir, settings);
    // The engine gets a pointer to a local of this test, so it must not outlive the store.
    engine->SetPrefs(&store);

    OpenLobby();
    Text& line = *Must("ErrNoticeTxt").GetComponent<Text>();
    EXPECT_EQ(line.text, Lobby().saveProblemNotice);
    EXPECT_EQ(Lobby().nick_displayTxt->text, "Ace");
    RunFor(3.0);
    // An ordinary notice fades within about a second, as the test above shows; this one has to be
    // well visible after three.
    EXPECT_GT(line.color.a, 0.5f) << "long enough to be read";
    engine->LoadScene(GameManager::SCENE_LOBBY);
    Step();
    Step();
    // The label is looked up again because the earlier reference belongs to the lobby that was
    // just replaced.
    EXPECT_NE(Must("ErrNoticeTxt").GetComponent<Text>()->text, Lobby().saveProblemNotice)
        << "said once, not at every lobby";
    FailingVfs::Heal();
    // Locals are destroyed before the fixture, so the engine is ended here, while the store it
    // points to and the directory still exist.
    engine.reset();
}

// The matchmaking panels at the phone's size: no part lies over another (the random room's wait
// line once lay under the cancel button) and every part is inside its window.
TEST_F(LobbyRulesTest, TheMatchmakingPanelsKeepTheirPartsApartAndInsideTheirWindow) {
    OpenLobby();
    const struct {
        const char* panel;
        std::vector<const char*> parts;
    } panels[] = {
        {"ProgressPanel", {"Title", "Spinner", "CommaTxt", "WaitTxt", "CancelBtn"}},
        {"FriendPanel", {"Title", "FriendHint", "CreateRoomBtn", "JoinRoomBtn", "CancelBtn"}},
        {"RoomCodePanel", {"Title", "RoomCodeHint", "RoomCodeTxt", "CancelBtn"}},
        {"JoinRoomPanel", {"Title", "JoinRoomHint", "RoomCodeInput", "ConfirmBtn", "CancelBtn"}},
    };
    // A gap on one axis is enough, and touching edges count as apart: a part spanning 0 to 100 and
    // one starting at 100 do not overlap.
    const auto apart = [](const Rect& a, const Rect& b) {
        return a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
    };
    const auto inside = [](const Rect& in, const Rect& out) {
        return in.x >= out.x && in.y >= out.y && in.x + in.width <= out.x + out.width &&
               in.y + in.height <= out.y + out.height;
    };
    for (const auto& p : panels) {
        SCOPED_TRACE(p.panel);
        Object& panel = Must(p.panel);
        panel.SetActive(true);
        const Rect window = Must("Window", &panel).GetComponent<RectTransform>()->ScreenRect();
        std::vector<Rect> rects;
        for (const char* part : p.parts) {
            // Looked up within the panel, because names such as Title and CancelBtn occur in all
            // four.
            rects.push_back(Must(part, &panel).GetComponent<RectTransform>()->ScreenRect());
            EXPECT_TRUE(inside(rects.back(), window)) << part;
        }
        for (size_t i = 0; i < rects.size(); ++i) {
            // Starting at i + 1 compares each pair once and no part with itself; five parts give
            // ten comparisons.
            for (size_t j = i + 1; j < rects.size(); ++j)
                EXPECT_TRUE(apart(rects[i], rects[j])) << p.parts[i] << " and " << p.parts[j];
        }
        panel.SetActive(false);
    }
}

TEST_F(LobbyRulesTest, TheStartPanelIsClosedOnTheFirstLobbyOfARunOnly) {
    OpenLobby();
    EXPECT_FALSE(Shown("StartPanel"));
    // Nothing resets the first-load flag between the two calls, so the second lobby counts as a
    // return within the same run.
    OpenLobby();
    EXPECT_TRUE(Shown("StartPanel"));
}

// The event needs three things together: a fresh installation (a stored value of 0), the
// first-match flag still set, and a match just won or lost. Each row that expects no event breaks
// exactly one of them.
TEST_F(LobbyRulesTest, TheFirstMatchObjectActsOnceAfterTheFirstMatchOfAFreshInstallation) {
    const struct {
        const char* name;
        int firstOpen;
        bool isFirstMatch;
        GameState state;
        int events;
    } cases[] = {
        {"after a first win", 0, true, GameState::GameWin, 1},
        {"after a first defeat", 0, true, GameState::GameDefeat, 1},
        {"at the start of the run", 0, true, GameState::PlayMulti, 0},
        {"in a later run", 1, true, GameState::GameWin, 0},
        {"again in the same run", 0, false, GameState::GameWin, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        analytics.events.clear();
        prefs().SetInt(GameManager::SAVESTR_FIRST_OPEN, c.firstOpen);
        FirstMatchObj::isFirstMatch() = c.isFirstMatch;
        engine->LoadScene(GameManager::SCENE_LOBBY);
        Step();
        // Test mode is switched off and the state set after the lobby's first step but before the
        // two steps whose outcome is checked, so the result rests on this row's state and not on
        // the previous one's.
        engine->Service<GameManager>()->isTestMode = false;
        GameManager::gameState() = c.state;
        Step();
        Step();
        EXPECT_EQ(EventCount("First_Match"), c.events);
        // The event component is enabled in just the rows that send, so a disabled one here means
        // that nothing was triggered.
        EXPECT_EQ(Find<AnalyticsEventObj>().enabled(), c.events == 1);
        // The flag is used up only by acting. At the start of a run it stays true, so the event
        // can still follow the first match; after a win it is false, and a second match in that
        // run sends nothing.
        EXPECT_EQ(FirstMatchObj::isFirstMatch(), c.isFirstMatch && c.events == 0);
    }
}

// One setting decides when the event goes, at start or per press, and the other whether it goes at
// all after the first run. In the first row two presses still give one event, because an object
// that is no button ignores them.
TEST_F(LobbyRulesTest, AnEventObjectSendsAtStartOrOnEachPress) {
    const struct {
        const char* name;
        bool onlyFirst;
        bool isButton;
        int firstOpen;
        int presses;
        int events;
    } cases[] = {
        {"at start", false, false, 1, 2, 1},
        {"on each press", false, true, 1, 3, 3},
        {"first run only, in the first run", true, true, 0, 2, 2},
        {"first run only, later", true, false, 1, 0, 0},
        {"first run only, later, a button", true, true, 1, 2, 0},
    };
    // No lobby is opened here; the persistent objects and a bare canvas are enough, and no other
    // control can take the taps.
    CreatePersistentObjects(*engine);
    Step();
    engine->Service<GameManager>()->isTestMode = false;
    Object& canvas = engine->CreateObject("Canvas");
    canvas.AddComponent<Canvas>();
    canvas.AddComponent<RectTransform>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        analytics.events.clear();
        prefs().SetInt(GameManager::SAVESTR_FIRST_OPEN, c.firstOpen);
        Object& o = engine->CreateObject("EventBtn", &canvas);
        o.AddComponent<RectTransform>()->sizeDelta = Vector2(200, 200);
        o.AddComponent<Image>();
        o.AddComponent<Button>();
        // The settings are made while the component is being added, before the step below starts
        // it. Set after that step, they would come too late for the rows that send at start.
        o.AddComponent<AnalyticsEventObj>([&](AnalyticsEventObj& f) {
            f.onlyFirst = c.onlyFirst;
            f.isButton = c.isButton;
            f.eventName = "Tapped";
        });
        Step();
        for (int i = 0; i < c.presses; ++i) Tap(o);
        EXPECT_EQ(EventCount("Tapped"), c.events);
        // The next row puts its button in the same place, so this one has to be gone, after a
        // step, before that row taps.
        engine->Destroy(o);
        Step();
    }
}

}  // namespace
}  // namespace swerve::test
