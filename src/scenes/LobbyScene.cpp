// The lobby's builder. Layout for portrait at the 1080 x 1920 reference (canvas units; anchors
// keep the header at the top and the play button at the bottom on taller screens).
//
// Sections: the lobby's widgets (over the shared kit, scenes/Widgets.h) / the main screen / popups (start, friend, room
// code, join, nickname, flags, options, sensitivity test, language, progress) / review prompt / notice line /
// controllers.
//
// Draw order: the main screen (canvas 0), the popups (canvas 1; later ones on top, the progress
// panel last), the review prompt (3) and the notice line (4), which must stay readable over any
// popup. Every popup covers the screen with a dim layer that takes the touches, so nothing under
// it can be pressed while it is open.
//
// Creation order matters where components read each other when created: the OptionManager reads
// the stored options, then OptionPanelCtrl puts the widgets in step with them.
#include "scenes/LobbyScene.h"

#include <array>
#include <string>
#include <utility>

#include "fx/LobbyMusic.h"
#include "fx/LobbySFX.h"
#include "locale/LanguageSetting.h"
#include "locale/LanguageToggle.h"
#include "net/MatchMgr.h"
#include "net/MatchStateBtn.h"
#include "platform/core/Engine.h"
#include "platform/net/NetView.h"
#include "platform/render/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/ToggleGroup.h"
#include "protocol/GameCallTable.h"
#include "racket/Joystick.h"
#include "racket/TestRacket.h"
#include "racket/TouchUI.h"
#include "run/GameServices.h"
#include "run/InterstitialAd.h"
#include "run/OptionManager.h"
#include "scenes/SceneTuning.h"
#include "scenes/Scenes.h"
#include "scenes/Widgets.h"
#include "ui/AnalyticsEventObj.h"
#include "ui/FirstMatchObj.h"
#include "ui/FlagGridLayout.h"
#include "ui/FlagImage.h"
#include "ui/LobbyBack.h"
#include "ui/LobbyUICtrl.h"
#include "ui/Nickname.h"
#include "ui/OptionPanelCtrl.h"
#include "ui/ProgressPanel.h"
#include "ui/ResultPanel.h"
#include "ui/ReviewCanvas.h"
#include "ui/RewardUI.h"
#include "ui/ShareButton.h"
#include "ui/SignInStateBtn.h"

namespace swerve {

namespace {

using namespace widgets;

// The language choices, each named in its own language (these names are never translated).
struct LanguageChoice {
    LanguageByComp language;
    const char* name;
};
constexpr std::array<LanguageChoice, LanguageSetting::LANGUAGE_COUNT> LANGUAGES = {{
    {LanguageByComp::eng, "English"},
    {LanguageByComp::kor, "한국어"},
    {LanguageByComp::jpn, "日本語"},
    {LanguageByComp::chn_tw, "繁體中文"},
    {LanguageByComp::chn_cn, "简体中文"},
    {LanguageByComp::epo, "Esperanto"},
    {LanguageByComp::por, "Português"},
    {LanguageByComp::fra, "Français"},
    {LanguageByComp::ger, "Deutsch"},
    {LanguageByComp::ita, "Italiano"},
    {LanguageByComp::may, "Bahasa Melayu"},
    {LanguageByComp::ind, "Bahasa Indonesia"},
    {LanguageByComp::tha, "ไทย"},
    {LanguageByComp::vie, "Tiếng Việt"},
}};

// ---- widgets ---------------------------------------------------------------------------------

// The kit's pieces, and the lobby's own: confirm and cancel buttons whose captions follow the
// language, popups, and buttons that show or hide a panel.
class LobbyBuilder : public WidgetKit {
public:
    explicit LobbyBuilder(Engine& engine) : WidgetKit(engine) {}

    Button& ConfirmButton(Object& parent, Vector2 position, Vector2 size = Vector2(400, 120)) {
        Button& b = MakeButton("ConfirmBtn", parent, BOTTOM, position, size, CONFIRM);
        lang->confirmBtns.push_back(&Caption(b.object(), 50));
        return b;
    }

    Button& CancelButton(Object& parent, Vector2 position, Vector2 size = Vector2(400, 120)) {
        Button& b = MakeButton("CancelBtn", parent, BOTTOM, position, size, CANCEL);
        lang->cancelBtns.push_back(&Caption(b.object(), 50));
        return b;
    }

    // A popup: a dim layer over the whole screen that takes every touch, and a window in the middle,
    // with a title unless the panel has none. Starts hidden.
    struct Popup {
        Object* root;
        Object* window;
        Text* title;
    };
    Popup MakePopup(const char* name, Object& parent, Vector2 windowSize, bool titled = true) {
        Object& root = Stretched(name, parent);
        root.AddComponent<Image>()->color = DIM;
        Object& window = UiObject("Window", root, CENTER, Vector2(0, 0), windowSize);
        window.AddComponent<Image>()->color = PANEL;
        Text* title = nullptr;
        if (titled) {
            title = &Label("Title", window, TOP, Vector2(0, -75), Vector2(windowSize.x - 80, 100), 58);
            title->fontStyle = FontStyle::Bold;
            title->color = TITLE_TEXT;
        }
        root.SetActive(false);
        return {&root, &window, title};
    }

    // Shows or hides an object on every press.
    void OnClickShow(Button& button, const Object& target, bool show) {
        Engine* engine = &e;
        const ObjectHandle handle = target.handle();
        button.onClick.Subscribe([engine, handle, show] {
            if (Object* o = engine->Get(handle)) o->SetActive(show);
        });
    }

    LanguageSetting* lang = nullptr;
};

// ---- the main screen -------------------------------------------------------------------------

struct MainScreen {
    Object* canvas;
    Text* nickDisplay;
    Image* flagImage;
    Button* flagButton;
    Button* nickEditButton;
    Button* optionButton;
    Button* playButton;
    Button* leaderboardButton;
    Button* signOutButton;
    ShareButton* share;
};

MainScreen BuildMainScreen(LobbyBuilder& b) {
    MainScreen m{};
    Object& canvas = b.RootCanvas("LobbyCanvas", 0);
    m.canvas = &canvas;
    Object& background = b.Stretched("Background", canvas);
    auto* back = background.AddComponent<Image>();
    back->color = BACKGROUND;
    back->raycastTarget = false;

    // The game's name is not translated.
    Text& title =
        b.Label("Title", canvas, TOP, Vector2(0, -110), Vector2(1000, 200), 150, TextAnchor::MiddleCenter, "SWERVE");
    title.fontStyle = FontStyle::Bold;
    title.color = TITLE_TEXT;

    Button& shareButton =
        b.IconButton("ShareBtn", canvas, Vector2(0, 1), Vector2(110, -95), Vector2(130, 130), SECONDARY, "↗", 80);
    m.share = shareButton.object().AddComponent<ShareButton>();
    b.lang->share = m.share;
    m.optionButton =
        &b.IconButton("OptionBtn", canvas, Vector2(1, 1), Vector2(-110, -95), Vector2(130, 130), SECONDARY, "⚙", 84);

    // Profile: title, flag and nickname, the online line, then the four statistics lines.
    Object& profile = b.UiObject("ProfilePanel", canvas, TOP, Vector2(0, -640), Vector2(980, 700));
    profile.AddComponent<Image>()->color = PANEL;
    Text& profTitle = b.Label("ProfTitle", profile, TOP, Vector2(0, -60), Vector2(900, 80), 52);
    profTitle.fontStyle = FontStyle::Bold;
    profTitle.color = TITLE_TEXT;
    b.lang->profTitle = &profTitle;

    m.flagButton =
        &b.MakeButton("FlagBtn", profile, Vector2(0, 1), Vector2(150, -200), Vector2(210, 140), Color::white());
    m.flagImage = m.flagButton->image();
    m.nickDisplay = &b.Label("NickDisplay", profile, Vector2(0, 1), Vector2(560, -200), Vector2(560, 110), 64,
                             TextAnchor::MiddleLeft);
    m.nickEditButton =
        &b.IconButton("NickEditBtn", profile, Vector2(1, 1), Vector2(-80, -200), Vector2(100, 100), SECONDARY, "✎", 64);

    Text& multiTitle = b.Label("ProfMultiTitle", profile, TOP, Vector2(0, -330), Vector2(900, 70), 42);
    multiTitle.color = HINT_TEXT;
    b.lang->profMultiTitle = &multiTitle;

    auto* reward = profile.AddComponent<RewardUI>();
    const auto statLine = [&](const char* name, int row) {
        return &b.Label(name, profile, TOP, Vector2(0, -410.0f - 75.0f * float(row)), Vector2(880, 70), 44,
                        TextAnchor::MiddleLeft);
    };
    reward->multiScoreTxt = statLine("MultiScoreTxt", 0);
    reward->multiComboTxt = statLine("MultiComboTxt", 1);
    reward->multiPlayTimeTxt = statLine("MultiPlayTimeTxt", 2);
    reward->multiWinOrLoseTxt = statLine("MultiWinOrLoseTxt", 3);
    b.lang->rewardUICtrl = reward;

    // Opens the start panel; on return from a match that panel is already open.
    m.playButton = &b.IconButton("PlayBtn", canvas, BOTTOM, Vector2(0, 470), Vector2(400, 400), CONFIRM, "▶", 220);

    // The game services: the boards (signing in first when needed), and a way out shown while
    // signed in.
    m.leaderboardButton =
        &b.IconButton("LeaderboardBtn", canvas, Vector2(0, 0), Vector2(180, 470), Vector2(200, 200), PRIMARY, "♛", 120);
    m.leaderboardButton->object().AddComponent<SignInStateBtn>()->loginState = SignInStateByComp::ShowLeaderBoard;
    m.signOutButton =
        &b.IconButton("SignOutBtn", canvas, Vector2(1, 0), Vector2(-180, 470), Vector2(160, 160), SECONDARY, "⇥", 90);
    m.signOutButton->object().SetActive(false);

    // Shown once after the first match of a fresh installation; its event component sends then.
    Object& firstMatch = b.UiObject("FirstMatchObj", canvas, BOTTOM, Vector2(0, 0), Vector2(0, 0));
    firstMatch.AddComponent<FirstMatchObj>();
    auto* event = firstMatch.AddComponent<AnalyticsEventObj>();
    event->onlyFirst = true;
    event->eventName = "First_Match";
    event->SetEnabled(false);
    return m;
}

// ---- popups ----------------------------------------------------------------------------------

struct Popups {
    Object* start;
    Object* friendRoom;
    Object* roomCode;
    Object* joinRoom;
    Object* nickname;
    Object* flags;
    Object* flagGrid;
    Object* options;
    Object* testSensor;
    Object* language;
    Object* progress;
    Text* roomCodeTxt;
    InputField* roomCodeInput;
    InputField* nickInput;
    Text* nickRefused;
    Button* nickConfirm;
    Button* quickButton;
    Button* randomButton;
    Button* createRoomButton;
    Button* joinRoomButton;
    Button* joinRoomConfirm;
    Button* sfxButton;
    Button* vibrateButton;
    Button* followButton;
    Slider* sensorSlider;
    Text* sensorValue;
    Button* optionConfirm;
    TestRacket* testRacket;
    std::vector<Toggle*> languageToggles;
    Button* progressCancel;
    Button* roomCodeCancel;
    Text* progressTxt;
};

InputField& MakeInputField(LobbyBuilder& b, const char* name, Object& parent, Vector2 position, Vector2 size,
                           int fontSize, Text*& placeholderOut) {
    Object& o = b.UiObject(name, parent, CENTER, position, size);
    o.AddComponent<Image>()->color = Color(0.93f, 0.95f, 1.0f, 1.0f);
    Object& textArea = b.Stretched("Text", o);
    textArea.GetComponent<RectTransform>()->sizeDelta = Vector2(-40, 0);
    auto* text = textArea.AddComponent<Text>();
    text->fontSize = fontSize;
    text->alignment = TextAnchor::MiddleCenter;
    text->color = Color(0.08f, 0.1f, 0.2f, 1.0f);
    text->raycastTarget = false;
    text->supportRichText = false;  // a typed "<color>" is a nickname, not a tag
    // Smaller than the typed text, and inside the same margins: the longest hints (Japanese,
    // Malay) then keep to one line.
    Object& hintArea = b.Stretched("Placeholder", o);
    hintArea.GetComponent<RectTransform>()->sizeDelta = Vector2(-40, 0);
    auto* hint = hintArea.AddComponent<Text>();
    hint->fontSize = fontSize * 2 / 3;
    hint->alignment = TextAnchor::MiddleCenter;
    hint->color = Color(0.45f, 0.5f, 0.6f, 1.0f);
    hint->raycastTarget = false;
    auto* field = o.AddComponent<InputField>();
    field->textComponent = text;
    field->placeholder = hint;
    placeholderOut = hint;
    return *field;
}

// One option row: a button whose picture is the icon at its left, and its caption.
Button& OptionRow(LobbyBuilder& b, const char* name, Object& window, float y, Ref<Text>& captionOut) {
    Button& row = b.MakeButton(name, window, CENTER, Vector2(0, y), Vector2(760, 140), ROW);
    Image& icon = b.Picture("Icon", row.object(), Vector2(0, 0.5f), Vector2(90, 0), Vector2(100, 100), Color::white());
    row.targetGraphic = &icon;
    captionOut = &b.Label("Caption", row.object(), Vector2(0, 0.5f), Vector2(450, 0), Vector2(540, 110), 48,
                          TextAnchor::MiddleLeft);
    return row;
}

Slider& MakeSlider(LobbyBuilder& b, Object& window, float y) {
    // Room at its right for the value it holds.
    Object& o = b.UiObject("SensorSlider", window, CENTER, Vector2(-70, y), Vector2(580, 56));
    o.AddComponent<Image>()->color = ROW;
    Object& fillArea = b.Stretched("FillArea", o);
    Object& fill = b.Stretched("Fill", fillArea);
    auto* fillImage = fill.AddComponent<Image>();
    fillImage->color = PRIMARY;
    fillImage->raycastTarget = false;
    Object& handleArea = b.Stretched("HandleSlideArea", o);
    handleArea.GetComponent<RectTransform>()->sizeDelta = Vector2(-60, 0);
    // The slider stretches the handle over the track's height; 40 more makes it 96 tall, clear
    // of the caption above.
    Object& handle = b.UiObject("Handle", handleArea, Vector2(0, 0.5f), Vector2(0, 0), Vector2(60, 40));
    handle.AddComponent<Image>()->color = Color::white();
    auto* slider = o.AddComponent<Slider>();
    slider->fillRect = fill.GetComponent<RectTransform>();
    slider->handleRect = handle.GetComponent<RectTransform>();
    return *slider;
}

Popups BuildPopups(LobbyBuilder& b, const LobbyTuning& lobby, const MatchTuning& match) {
    Popups p{};
    LanguageSetting& lang = *b.lang;
    Object& canvas = b.RootCanvas("PopupCanvas", 1);

    // Start: the quick match and the way to a friend's room.
    {
        // The hint heads this panel.
        auto popup = b.MakePopup("StartPanel", canvas, Vector2(920, 1100), false);
        p.start = popup.root;
        Text& hint = b.Label("StartHint", *popup.window, TOP, Vector2(0, -150), Vector2(820, 200), 44);
        hint.color = HINT_TEXT;
        lang.startHint = &hint;
        p.quickButton = &b.MakeButton("QuickBtn", *popup.window, CENTER, Vector2(0, 170), Vector2(720, 170), PRIMARY);
        lang.startBtnQuick = &b.Caption(p.quickButton->object(), 64);
        // Someone else's open room, or an own one that waits for a player, then the computer.
        p.randomButton = &b.MakeButton("RandomBtn", *popup.window, CENTER, Vector2(0, -20), Vector2(720, 170), PRIMARY);
        p.randomButton->object().AddComponent<MatchStateBtn>()->matchState = MatchState::JoinRandRoom;
        lang.startBtnRandom = &b.Caption(p.randomButton->object(), 60);
        Button& friendButton =
            b.MakeButton("FriendBtn", *popup.window, CENTER, Vector2(0, -210), Vector2(720, 170), SECONDARY);
        lang.startBtnFriend = &b.Caption(friendButton.object(), 56);
        b.OnClickShow(b.CancelButton(*popup.window, Vector2(0, 110)), *popup.root, false);

        auto friends = b.MakePopup("FriendPanel", canvas, Vector2(920, 1000));
        p.friendRoom = friends.root;
        lang.startFriendTitle = friends.title;
        Text& friendHint = b.Label("FriendHint", *friends.window, TOP, Vector2(0, -230), Vector2(820, 200), 42);
        friendHint.color = HINT_TEXT;
        lang.startFriendHint = &friendHint;
        p.createRoomButton =
            &b.MakeButton("CreateRoomBtn", *friends.window, CENTER, Vector2(0, 0), Vector2(720, 170), PRIMARY);
        p.createRoomButton->object().AddComponent<MatchStateBtn>()->matchState = MatchState::CreatePrivateRoom;
        lang.startFriendBtnCreateRoom = &b.Caption(p.createRoomButton->object(), 56);
        Button& joinButton =
            b.MakeButton("JoinRoomBtn", *friends.window, CENTER, Vector2(0, -210), Vector2(720, 170), SECONDARY);
        lang.startFriendBtnJoinRoom = &b.Caption(joinButton.object(), 56);
        b.OnClickShow(b.CancelButton(*friends.window, Vector2(0, 110)), *friends.root, false);
        b.OnClickShow(friendButton, *friends.root, true);

        // The private room's name, for its creator to pass on. The room panels open over the friend
        // panel, and the progress over them: their windows are solid, so the texts beneath never
        // show through the code.
        auto code = b.MakePopup("RoomCodePanel", canvas, Vector2(900, 800));
        p.roomCode = code.root;
        lang.startFriendCreateTitle = code.title;
        Text& codeHint = b.Label("RoomCodeHint", *code.window, TOP, Vector2(0, -220), Vector2(800, 140), 42);
        codeHint.color = HINT_TEXT;
        lang.startFriendCreateHint = &codeHint;
        p.roomCodeTxt = &b.Label("RoomCodeTxt", *code.window, CENTER, Vector2(0, 0), Vector2(600, 200), 150);
        p.roomCodeTxt->fontStyle = FontStyle::Bold;
        p.roomCodeCancel = &b.CancelButton(*code.window, Vector2(0, 110));
        b.OnClickShow(*p.roomCodeCancel, *code.root, false);

        // Joining a friend's room by its four digits.
        auto join = b.MakePopup("JoinRoomPanel", canvas, Vector2(900, 800));
        p.joinRoom = join.root;
        lang.startFriendJoinTitle = join.title;
        Text& joinHint = b.Label("JoinRoomHint", *join.window, TOP, Vector2(0, -220), Vector2(800, 140), 42);
        joinHint.color = HINT_TEXT;
        lang.startFriendJoinHint = &joinHint;
        Text* unusedHint = nullptr;
        p.roomCodeInput =
            &MakeInputField(b, "RoomCodeInput", *join.window, Vector2(0, 0), Vector2(600, 160), 90, unusedHint);
        p.roomCodeInput->characterLimit = 4;
        p.joinRoomConfirm = &b.ConfirmButton(*join.window, Vector2(-210, 110), Vector2(380, 120));
        p.joinRoomConfirm->object().AddComponent<MatchStateBtn>()->matchState = MatchState::JoinPrivateRoom;
        b.OnClickShow(b.CancelButton(*join.window, Vector2(210, 110), Vector2(380, 120)), *join.root, false);
        b.OnClickShow(joinButton, *join.root, true);
        p.joinRoomButton = &joinButton;
    }

    // Nickname: typed, then trimmed and checked by the lobby controller.
    {
        auto popup = b.MakePopup("NicknamePanel", canvas, Vector2(900, 700));
        p.nickname = popup.root;
        lang.nickTitle = popup.title;
        Text* hint = nullptr;
        p.nickInput = &MakeInputField(b, "NickInput", *popup.window, Vector2(0, 40), Vector2(760, 140), 60, hint);
        lang.nickHint = hint;
        // The field stops where the rule would refuse: it counts what is left once hidden
        // characters and the blanks at the ends are gone, as the rule does.
        p.nickInput->characterLimit = int(Nickname::MAX_UNITS);
        p.nickInput->lengthOf = [](std::string_view typed) { return Nickname::Utf16Units(Nickname::Clean(typed)); };
        // Shown only when OK finds nothing to take (blanks or hidden characters alone).
        Text& refused = b.Label("NickRefused", *popup.window, CENTER, Vector2(0, -100), Vector2(840, 80), 40);
        refused.color = NOTICE_TEXT;
        refused.object().SetActive(false);
        lang.nickRefused = &refused;
        p.nickRefused = &refused;
        p.nickConfirm = &b.ConfirmButton(*popup.window, Vector2(-210, 110), Vector2(380, 120));
        b.OnClickShow(b.CancelButton(*popup.window, Vector2(210, 110), Vector2(380, 120)), *popup.root, false);
    }

    // Flags: the grid the lobby controller fills, one button per flag; a press selects at once.
    {
        auto popup = b.MakePopup("FlagPanel", canvas, Vector2(1040, 1300));
        p.flags = popup.root;
        lang.profFlagTitle = popup.title;
        Object& grid = b.UiObject("FlagGrid", *popup.window, CENTER, Vector2(0, -20), Vector2(980, 1000));
        auto* layout = grid.AddComponent<FlagGridLayout>();
        layout->SetTuning(lobby.flagGrid);
        p.flagGrid = &grid;
        b.OnClickShow(b.ConfirmButton(*popup.window, Vector2(0, 100)), *popup.root, false);
    }

    // Options: sound, vibration, sensitivity with its test, language.
    {
        auto popup = b.MakePopup("OptionPanel", canvas, Vector2(920, 1400));
        p.options = popup.root;
        lang.optionTitle = popup.title;
        p.sfxButton = &OptionRow(b, "SfxBtn", *popup.window, 470, lang.optionBtnSFX);
        p.vibrateButton = &OptionRow(b, "VibrateBtn", *popup.window, 315, lang.optionBtnVibrate);
        p.followButton = &OptionRow(b, "FollowBtn", *popup.window, 160, lang.optionBtnFollow);
        lang.optionSliderSensor =
            &b.Label("SensorCaption", *popup.window, CENTER, Vector2(0, 35), Vector2(760, 80), 46);
        p.sensorSlider = &MakeSlider(b, *popup.window, -55);
        p.sensorValue = &b.Label("SensorValue", *popup.window, CENTER, Vector2(300, -55), Vector2(140, 80), 46,
                                 TextAnchor::MiddleRight);
        p.sensorValue->color = Color(0.55f, 0.95f, 0.45f, 1);
        Button& testButton =
            b.MakeButton("TestSensorBtn", *popup.window, CENTER, Vector2(0, -195), Vector2(760, 130), SECONDARY);
        lang.optionBtnTestSensor = &b.Caption(testButton.object(), 48);
        Button& languageButton =
            b.MakeButton("LanguageBtn", *popup.window, CENTER, Vector2(0, -345), Vector2(760, 130), SECONDARY);
        lang.optionBtnLanguage = &b.Caption(languageButton.object(), 48);
        p.optionConfirm = &b.ConfirmButton(*popup.window, Vector2(0, 100));

        // The sensitivity test: a racket picture that a drag on its area moves.
        auto test = b.MakePopup("TestSensorPanel", canvas, Vector2(1000, 1500));
        p.testSensor = test.root;
        lang.optionTestSensorTitle = test.title;
        Object& area = b.UiObject("TestArea", *test.window, CENTER, Vector2(0, 0), Vector2(900, 1080));
        area.AddComponent<Image>()->color = Color(0.18f, 0.23f, 0.38f, 1.0f);
        auto* touch = area.AddComponent<TouchUI>();
        // Drawn as the match draws the player's racket: its body and its rim in the match's colours.
        Image& racketImage = b.Picture("TestRacket", area, CENTER, Vector2(0, 0), Vector2(176, 176), MY_RACKET_BODY,
                                       UiSprite("racket_body", 176, 176));
        Image& rim = b.Picture("Rim", racketImage.object(), CENTER, Vector2(0, 0), Vector2(176, 176), MY_RACKET_RIM,
                               UiSprite("racket_rim", 176, 176));
        rim.object().GetComponent<RectTransform>()->Stretch();
        b.OnClickShow(b.ConfirmButton(*test.window, Vector2(0, 90)), *test.root, false);
        // The joystick floats under the finger anywhere on the screen, so it sits on the popup's
        // full-screen layer, above the window.
        Joystick* joystick = &b.FloatingJoystick("TestJoystick", *test.root, Vector2(540, 400), *touch, match.joystick);
        p.testRacket = racketImage.object().AddComponent<TestRacket>([&](TestRacket& t) {
            t.touchUI = touch;
            t.joystick = joystick;
            t.screenRt = area.GetComponent<RectTransform>();
        });
        b.OnClickShow(testButton, *test.root, true);
        Ref<TestRacket> racket = p.testRacket;
        testButton.onClick.Subscribe([racket] {
            if (TestRacket* r = racket.Get()) r->InitPosition();
        });

        // Languages: one toggle each, two columns; the stored one starts switched on.
        auto languages = b.MakePopup("LanguagePanel", canvas, Vector2(1000, 1500));
        p.language = languages.root;
        lang.optionLanguageTitle = languages.title;
        Object& list = b.UiObject("Languages", *languages.window, CENTER, Vector2(0, 20), Vector2(920, 1000));
        auto* group = list.AddComponent<ToggleGroup>();
        for (size_t i = 0; i < LANGUAGES.size(); ++i) {
            const float x = i % 2 == 0 ? -230.0f : 230.0f;
            const size_t row = i / 2;
            const float y = 420.0f - 140.0f * float(row);
            Object& item = b.UiObject(LanguageSetting::ColumnName(LANGUAGES[i].language).data(), list, CENTER,
                                      Vector2(x, y), Vector2(440, 120));
            item.AddComponent<Image>()->color = ROW;
            Image& check =
                b.Picture("Check", item, CENTER, Vector2(0, 0), Vector2(440, 120), Color(0.18f, 0.55f, 0.95f, 0.55f));
            auto* toggle = item.AddComponent<Toggle>([&](Toggle& t) {
                t.SetGroup(group);
                t.graphic = &check;
            });
            item.AddComponent<LanguageToggle>()->language = LANGUAGES[i].language;
            b.Label("Name", item, CENTER, Vector2(0, 0), Vector2(420, 110), 46, TextAnchor::MiddleCenter,
                    LANGUAGES[i].name);
            p.languageToggles.push_back(toggle);
        }
        b.OnClickShow(b.ConfirmButton(*languages.window, Vector2(0, 100)), *languages.root, false);
        b.OnClickShow(languageButton, *languages.root, true);
    }

    // Matchmaking progress: over everything else, with its own way out.
    {
        // As wide and as tall as the start panel, the largest it opens over: a smaller window left
        // the start panel's own cancel showing beneath this one's, two cancels one above the other.
        auto popup = b.MakePopup("ProgressPanel", canvas, Vector2(920, 1100));
        p.progress = popup.root;
        lang.progressTitle = popup.title;
        Image& spinner = b.Picture("Spinner", *popup.window, CENTER, Vector2(0, 80), Vector2(170, 170), Color::white(),
                                   UiSprite("spinner", 170, 170));
        Text& dots = b.Label("CommaTxt", *popup.window, CENTER, Vector2(0, -50), Vector2(300, 80), 70);
        auto* progress = popup.root->AddComponent<ProgressPanel>();
        progress->commaTxt = &dots;
        progress->imgRt = spinner.object().GetComponent<RectTransform>();
        progress->SetTuning(lobby.progress);
        p.progressCancel = &b.CancelButton(*popup.window, Vector2(0, 90));
        // What the progress is waiting for, when it says (the random room's wait).
        p.progressTxt = &b.Label("WaitTxt", *popup.window, CENTER, Vector2(0, -155), Vector2(840, 130), 40);
        p.progressTxt->color = HINT_TEXT;
    }
    return p;
}

// ---- review prompt ---------------------------------------------------------------------------

void BuildReviewPrompt(LobbyBuilder& b) {
    Object& root = b.RootCanvas("ReviewCanvas", 3);
    // Off until the prompt decides it is due.
    root.GetComponent<Canvas>()->SetEnabled(false);
    auto* review = root.AddComponent<ReviewCanvas>();
    b.Stretched("Dim", root).AddComponent<Image>()->color = DIM;
    Object& window = b.UiObject("Window", root, CENTER, Vector2(0, 0), Vector2(900, 800));
    window.AddComponent<Image>()->color = PANEL;

    Object& ask = b.Stretched("Ask", window);
    Text& hint = b.Label("ReviewHint", ask, CENTER, Vector2(0, 90), Vector2(800, 420), 48);
    b.lang->reviewHint = &hint;
    Object& thanks = b.Stretched("Thanks", window);
    Text& thanksText = b.Label("ReviewThanks", thanks, CENTER, Vector2(0, 90), Vector2(800, 420), 48);
    b.lang->reviewThanks = &thanksText;
    thanks.SetActive(false);

    Button& rate = b.ConfirmButton(ask, Vector2(-210, 110), Vector2(380, 120));
    Ref<ReviewCanvas> prompt = review;
    rate.onClick.Subscribe([prompt] {
        if (ReviewCanvas* r = prompt.Get()) r->OnOpenReview();
    });
    b.OnClickShow(rate, ask, false);
    b.OnClickShow(rate, thanks, true);
    b.OnClickShow(b.CancelButton(ask, Vector2(210, 110), Vector2(380, 120)), root, false);
    b.OnClickShow(b.ConfirmButton(thanks, Vector2(0, 110)), root, false);
}

// The summary of the match just played, over the lobby and its start panel; the review prompt
// may come on top of it.
Button& BuildResultPanel(LobbyBuilder& b) {
    Object& root = b.RootCanvas("ResultCanvas", 2);
    auto* result = root.AddComponent<ResultPanel>();
    Object& panel = b.Stretched("ResultPanel", root);
    panel.AddComponent<Image>()->color = DIM;
    // The start panel's size, and solid: a shorter, see-through window left the start panel's edges
    // and its texts showing around and through the results.
    Object& window = b.UiObject("Window", panel, CENTER, Vector2(0, 0), Vector2(920, 1100));
    window.AddComponent<Image>()->color = PANEL;
    result->panel = panel.handle();

    Text& win = b.Label("WinTitle", window, TOP, Vector2(0, -95), Vector2(840, 130), 84);
    win.fontStyle = FontStyle::Bold;
    win.color = WIN_TEXT;
    b.lang->resultWinTitle = &win;
    result->winTitle = win.object().handle();
    Text& defeat = b.Label("DefeatTitle", window, TOP, Vector2(0, -95), Vector2(840, 130), 84);
    defeat.fontStyle = FontStyle::Bold;
    defeat.color = Color(0.95f, 0.35f, 0.4f, 1);
    b.lang->resultDefeatTitle = &defeat;
    result->defeatTitle = defeat.object().handle();

    const struct {
        const char* name;
        Ref<Text> LanguageSetting::*caption;
        Ref<Text> ResultPanel::*value;
        ObjectHandle ResultPanel::*newBest;
    } rows[] = {
        {"Score", &LanguageSetting::resultScore, &ResultPanel::scoreValue, &ResultPanel::newBestScore},
        {"Combo", &LanguageSetting::resultCombo, &ResultPanel::comboValue, &ResultPanel::newBestCombo},
        {"Time", &LanguageSetting::resultTime, &ResultPanel::timeValue, &ResultPanel::newBestTime},
        {"Rating", &LanguageSetting::resultRating, &ResultPanel::ratingValue, nullptr},
        {"NextLevel", &LanguageSetting::resultNextLevel, &ResultPanel::levelValue, nullptr},
    };
    float y = -230;
    for (const auto& r : rows) {
        Object& row = b.UiObject(r.name, window, TOP, Vector2(0, y), Vector2(840, 110));
        row.AddComponent<Image>()->color = ROW;
        Text& caption =
            b.Label("Caption", row, Vector2(0, 0.5f), Vector2(190, 0), Vector2(340, 90), 44, TextAnchor::MiddleLeft);
        caption.color = HINT_TEXT;
        b.lang->*r.caption = &caption;
        // The level's names take more room than the numbers do.
        const bool wide = r.value == &ResultPanel::levelValue;
        const float valueWidth = wide ? 560.0f : 400.0f;
        Text& value = b.Label("Value", row, Vector2(1, 0.5f), Vector2(-20 - valueWidth / 2, 0), Vector2(valueWidth, 90),
                              wide ? 40 : 48, TextAnchor::MiddleRight);
        value.color = ResultPanel::GAIN_COLOR;
        value.text = "-";  // until a match has been summed up
        result->*r.value = &value;
        if (r.newBest) {
            Text& best = b.Label("NewBest", row, CENTER, Vector2(90, 0), Vector2(300, 80), 40);
            best.fontStyle = FontStyle::Bold;
            best.color = WIN_TEXT;
            b.lang->resultNewBest.push_back(&best);
            best.object().SetActive(false);
            result->*r.newBest = best.object().handle();
        }
        y -= 125;
    }
    // How far the rating has come through its level: a bar, and what is still needed for the next.
    const float barWidth = 840;
    Object& bar = b.UiObject("LevelBar", window, TOP, Vector2(0, -855), Vector2(barWidth, 26));
    bar.AddComponent<Image>()->color = ROW;
    Object& fill = b.UiObject("Fill", bar, Vector2(0, 0.5f), Vector2(0, 0), Vector2(0, 26));
    fill.GetComponent<RectTransform>()->pivot = Vector2(0, 0.5f);
    fill.AddComponent<Image>()->color = PRIMARY;
    result->levelBarFill = fill.GetComponent<RectTransform>();
    result->levelBarWidth = barWidth;
    Text& toNext = b.Label("LevelBarText", window, TOP, Vector2(0, -900), Vector2(840, 56), 40);
    toNext.color = HINT_TEXT;
    toNext.text = "";
    result->levelBarText = &toNext;

    Button& again = b.MakeButton("PlayAgainBtn", window, BOTTOM, Vector2(-210, 100), Vector2(440, 120), CONFIRM);
    b.lang->resultPlayAgain = &b.Caption(again.object(), 50);
    Button& close = b.MakeButton("ResultOkBtn", window, BOTTOM, Vector2(235, 100), Vector2(350, 120), SECONDARY);
    b.lang->confirmBtns.push_back(&b.Caption(close.object(), 50));
    Ref<ResultPanel> panelRef = result;
    close.onClick.Subscribe([panelRef] {
        if (ResultPanel* p = panelRef.Get()) p->Close();
    });
    return again;
}

}  // namespace

// ---- the scene -------------------------------------------------------------------------------

void BuildLobbyScene(Engine& engine) {
    CreatePersistentObjects(engine);
    const LobbyTuning lobby = LobbyTuning::Read();
    const MatchTuning match = MatchTuning::Read();

    EventSystem::FindOrCreate(engine);
    Object& cam = engine.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>()->backgroundColor = BACKGROUND;

    LobbyBuilder b(engine);
    b.sfx = engine.CreateObject("LobbySFX").AddComponent<LobbySFX>();
    engine.CreateObject("LobbyMusic").AddComponent<LobbyMusic>();
    b.lang = engine.CreateObject("LanguageSetting").AddComponent<LanguageSetting>();

    MainScreen main = BuildMainScreen(b);
    Popups p = BuildPopups(b, lobby, match);
    Button& playAgain = BuildResultPanel(b);
    BuildReviewPrompt(b);
    Object& noticeCanvas = b.RootCanvas("NoticeCanvas", 4);
    Text& notice = b.Label("ErrNoticeTxt", noticeCanvas, BOTTOM, Vector2(0, 190), Vector2(1000, 90), 46);
    notice.color = NOTICE_TEXT;

    // ---- controllers ----
    auto* ui = engine.CreateObject("LobbyUICtrl").AddComponent<LobbyUICtrl>();
    ui->errNoticeTxt = &notice;
    ui->nick_inputField = p.nickInput;
    ui->nick_displayTxt = main.nickDisplay;
    ui->flagImg = main.flagImage;
    ui->selectLangObj = p.language->handle();
    ui->flag_gridPanObj = p.flagGrid->handle();
    ui->startGamePanObj = p.start->handle();
    ui->flag_bgSprite = UiSprite("flag_bg", 100, 68);
    ui->flag_selectBgSprite = UiSprite("flag_select_bg", 100, 68);
    // A flag button: the background shows the selection, the button's own image the flag.
    Object& flagTemplate = engine.CreateTemplate("FlagBtn");
    flagTemplate.AddComponent<RectTransform>()->sizeDelta = Vector2(100, 68);
    auto* flagBg = flagTemplate.AddComponent<Image>();
    flagBg->sprite = ui->flag_bgSprite;
    flagBg->raycastTarget = false;
    auto* flagButton = flagTemplate.AddComponent<FlagImage>();
    Object& flagPicture = engine.CreateObject("Flag", &flagTemplate);
    auto* flagRt = flagPicture.AddComponent<RectTransform>();
    flagRt->Stretch();
    flagRt->sizeDelta = Vector2(-10, -10);
    flagPicture.AddComponent<Image>();
    flagButton->bgImg = flagBg;
    flagButton->btn = flagPicture.AddComponent<Button>();
    ui->flag_btnTemplate = flagTemplate.handle();
    main.share->lobbyUiCtrl = ui;

    auto* play = engine.CreateObject("GameServices").AddComponent<GameServices>();
    auto* interAd = engine.CreateObject("InterstitialAd").AddComponent<InterstitialAd>();
    // Escape or Back closes what is on top, as its own button would.
    engine.CreateObject("LobbyBack").AddComponent<LobbyBack>([&](LobbyBack& back) {
        back.interAd = interAd;
        for (const char* name : {"ReviewCanvas", "ResultCanvas", "PopupCanvas"}) {
            if (Object* canvas = engine.FindObject(name)) {
                if (std::string_view(name) == "ReviewCanvas") {
                    back.reviewCanvas = canvas->handle();
                } else {
                    back.layers.push_back(canvas->handle());
                }
            }
        }
    });

    Object& matchMgrObject = engine.CreateObject("MatchMgr");
    // Its fixed view: a call made on one device's matchmaking runs on the other's.
    matchMgrObject.AddComponent<net::NetView>([](net::NetView& v) { v.sceneViewId = kMatchMgrViewId; });
    auto* matchMgr = matchMgrObject.AddComponent<MatchMgr>();
    matchMgr->progressTxt = p.progressTxt;
    b.lang->matchmaking = matchMgr;
    matchMgr->lobbyUiCtrl = ui;
    matchMgr->roomCodeTxt = p.roomCodeTxt;
    matchMgr->roomCodeInput = p.roomCodeInput;
    matchMgr->progressPanel = p.progress->handle();
    matchMgr->roomCodePanel = p.roomCode->handle();
    matchMgr->SetTuning(lobby.matchMgr);

    auto* options = engine.CreateObject("OptionManager").AddComponent<OptionManager>([](OptionManager& om) {
        om.sensorSlider = OptionManager::ReadSensitivitySlider();
        om.sfxSprites = {UiSprite("icon_sfx_off", 100, 100), UiSprite("icon_sfx_on", 100, 100)};
        om.vibrateSprites = {UiSprite("icon_vibrate_off", 100, 100), UiSprite("icon_vibrate_on", 100, 100)};
        om.followPointerSprites = {UiSprite("icon_pointer_off", 100, 100), UiSprite("icon_pointer_on", 100, 100)};
    });
    engine.CreateObject("OptionPanelCtrl").AddComponent<OptionPanelCtrl>([&](OptionPanelCtrl& c) {
        c.optionManager = options;
        c.sfxButton = p.sfxButton;
        c.vibrateButton = p.vibrateButton;
        c.followButton = p.followButton;
        c.sensorSlider = p.sensorSlider;
        c.sensorValue = p.sensorValue;
    });

    // ---- bindings ----
    Engine* e = &engine;
    b.OnClickShow(*main.playButton, *p.start, true);
    b.OnClickShow(*main.optionButton, *p.options, true);
    b.OnClickShow(*main.flagButton, *p.flags, true);
    b.OnClickShow(*main.nickEditButton, *p.nickname, true);
    Ref<ShareButton> share = main.share;
    main.share->object().GetComponent<Button>()->onClick.Subscribe([share] {
        if (ShareButton* s = share.Get()) s->Share();
    });

    Ref<GameServices> games = play;
    Ref<SignInStateBtn> boardState = main.leaderboardButton->object().GetComponent<SignInStateBtn>();
    main.leaderboardButton->onClick.Subscribe([games, boardState] {
        if (GameServices* g = games.Get(); g && boardState) g->OnLogin(boardState->loginState);
    });
    main.signOutButton->onClick.Subscribe([games] {
        if (GameServices* g = games.Get()) g->OnLogOut();
    });
    const ObjectHandle signOut = main.signOutButton->object().handle();
    const auto showSignOut = [e, games, signOut] {
        if (Object* o = e->Get(signOut); o && games) o->SetActive(games->IsAuth());
    };
    play->OnAuthChanged.Subscribe(showSignOut);
    showSignOut();

    Ref<InputField> nickInput = p.nickInput;
    Ref<LobbyUICtrl> lobbyUi = ui;
    const ObjectHandle nicknamePanel = p.nickname->handle();
    const ObjectHandle nickRefused = p.nickRefused->object().handle();
    const auto submitNickname = [e, nickInput, lobbyUi, nicknamePanel, nickRefused] {
        InputField* field = nickInput.Get();
        if (!field || !lobbyUi) return;
        const bool taken = lobbyUi->InputNickname(*field);
        // A refused name keeps the panel open with the reason, so the player can fix it.
        if (Object* reason = e->Get(nickRefused)) reason->SetActive(!taken);
        if (!taken) return;
        if (Object* panel = e->Get(nicknamePanel)) panel->SetActive(false);
    };
    p.nickConfirm->onClick.Subscribe(submitNickname);
    p.nickInput->onSubmit.Subscribe([submitNickname](const std::string&) { submitNickname(); });
    // Opens empty, so the hint shows.
    main.nickEditButton->onClick.Subscribe([e, nickInput, nickRefused] {
        if (InputField* field = nickInput.Get()) field->SetTextWithoutNotify("");
        if (Object* reason = e->Get(nickRefused)) reason->SetActive(false);
    });

    Ref<MatchMgr> mm = matchMgr;
    p.quickButton->onClick.Subscribe([mm] {
        if (MatchMgr* m = mm.Get()) m->OnJoinAI();
    });
    // One press from the results to the next quick match, as the start panel's quick match.
    Ref<ResultPanel> results = engine.FindObjectOfType<ResultPanel>(true);
    playAgain.onClick.Subscribe([mm, results] {
        if (ResultPanel* r = results.Get()) r->Close();
        if (MatchMgr* m = mm.Get()) m->OnJoinAI();
    });
    // Cancel stops the quick match's wait, or leaves the room, or the server, as the flow needs.
    p.progressCancel->onClick.Subscribe([mm] {
        if (MatchMgr* m = mm.Get()) {
            m->OnLeaveAI();
            m->LeaveRoom();
        }
    });
    p.roomCodeCancel->onClick.Subscribe([mm] {
        if (MatchMgr* m = mm.Get()) m->LeaveRoom();
    });
    for (Button* roomButton : {p.createRoomButton, p.joinRoomConfirm, p.randomButton}) {
        Ref<MatchStateBtn> state = roomButton->object().GetComponent<MatchStateBtn>();
        roomButton->onClick.Subscribe([mm, state] {
            if (MatchMgr* m = mm.Get(); m && state) m->ConnectServerAndBehavior(*state.Get());
        });
    }
    // The code is typed as soon as the panel opens, and Enter joins as OK does.
    Ref<InputField> roomCodeInput = p.roomCodeInput;
    p.joinRoomButton->onClick.Subscribe([roomCodeInput] {
        if (InputField* field = roomCodeInput.Get()) field->ActivateInputField();
    });
    Ref<Button> joinConfirm = p.joinRoomConfirm;
    p.roomCodeInput->onSubmit.Subscribe([joinConfirm](const std::string&) {
        if (Button* confirm = joinConfirm.Get()) confirm->onClick.Invoke();
    });

    Ref<OptionManager> om = options;
    const ObjectHandle optionPanel = p.options->handle();
    p.optionConfirm->onClick.Subscribe([e, om, optionPanel] {
        if (OptionManager* o = om.Get()) o->SaveOptionData();
        if (Object* panel = e->Get(optionPanel)) panel->SetActive(false);
    });

    Ref<LanguageSetting> language = b.lang;
    for (Toggle* toggle : p.languageToggles) {
        Ref<LanguageToggle> marker = toggle->object().GetComponent<LanguageToggle>();
        // A group reports the toggle it switches off too; only the one switched on is a choice.
        toggle->onValueChanged.Subscribe([language, marker](bool isOn) {
            if (!isOn) return;
            if (LanguageSetting* l = language.Get(); l && marker) l->UpdateLanguage(marker->language);
        });
    }
}

}  // namespace swerve
