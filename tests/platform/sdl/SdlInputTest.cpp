// SDL's input events as the UI hears them: which pointer events arrive, at which positions (y
// flipped, high-DPI scaled), under which pointer ids; and typing into a focused input field.
#include "platform/sdl/SdlInput.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui/EventHandlers.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "support/UiFixture.h"

namespace swerve::test {
namespace {

using Trace = std::vector<std::string>;

// A touch area over the whole screen that writes down every pointer event it hears.
class PointerTrace : public ComponentT<PointerTrace>,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IDragHandler {
public:
    // Borrowed from the fixture, which sets it as soon as the component is added. Write uses it
    // without a null check, so it must be set before the first pointer event arrives.
    Trace* trace = nullptr;
    void OnPointerDown(const PointerEventData& d) override { Write("down", d); }
    void OnPointerUp(const PointerEventData& d) override { Write("up", d); }
    void OnDrag(const PointerEventData& d) override { Write("drag", d); }

private:
    // Each entry reads kind#id (x,y), for example "down#-1 (100,1720)". %g prints whole pixels
    // without decimals and rounds to six significant digits, so the tiny float error in 0.1f *
    // 1080 still prints as 108 and the expected strings can be compared exactly.
    void Write(const char* what, const PointerEventData& d) {
        char line[64];
        std::snprintf(line, sizeof line, "%s#%d (%g,%g)", what, d.pointerId, double(d.position.x),
                      double(d.position.y));
        trace->push_back(line);
    }
};

// ---- synthetic SDL events ----

SDL_Event MouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}
SDL_Event MouseDown(int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    return MouseButton(SDL_MOUSEBUTTONDOWN, x, y, button);
}
SDL_Event MouseUp(int x, int y, Uint8 button = SDL_BUTTON_LEFT) { return MouseButton(SDL_MOUSEBUTTONUP, x, y, button); }
// The held-button state of the motion event is not filled in, so the cases that expect a drag
// depend on a press delivered earlier in the same list.
SDL_Event MouseMotion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}
// Finger positions are fractions of the window from 0 to 1, with y growing downwards, unlike the
// whole window units of the mouse events. The touch device 7 is an arbitrary id; what matters is
// that it differs from SDL_MOUSE_TOUCHID and from the 8 used for a second device.
SDL_Event FingerEvent(Uint32 type, SDL_FingerID finger, float x, float y, SDL_TouchID touch = 7) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}
SDL_Event FingerDown(SDL_FingerID f, float x, float y) { return FingerEvent(SDL_FINGERDOWN, f, x, y); }
SDL_Event FingerMove(SDL_FingerID f, float x, float y) { return FingerEvent(SDL_FINGERMOTION, f, x, y); }
SDL_Event FingerUp(SDL_FingerID f, float x, float y) { return FingerEvent(SDL_FINGERUP, f, x, y); }
SDL_Event Key(SDL_Keycode key, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}
SDL_Event Typed(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event carries its text in a small fixed array, so the string is copied in and cut if it
    // does not fit. Keep typed samples short, since a cut could fall inside a UTF-8 character.
    std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    return e;
}
// SDL reports focus and size changes under the one type SDL_WINDOWEVENT; the subtype in
// window.event tells them apart.
SDL_Event Window(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    return e;
}

// Runs synthetic SDL events through a real SdlInput into the fixture's event system. One stretched
// object covers the canvas and records what comes out, so a test compares the trace with the
// events it sent.
class SdlInputTest : public UiFixture {
protected:
    SdlInputTest() : canvas(MakeCanvas()) {
        events.pixelDragThreshold = 0;  // every move is a drag, so each one shows in the trace
        Object& area = MakeRect("touch", canvas, Vector2(0, 0), Vector2(0, 0));
        // The rectangle is made with no size of its own; stretching it over the canvas lets
        // presses land on it wherever a case puts them.
        area.GetComponent<RectTransform>()->Stretch();
        area.AddComponent<Image>();
        area.AddComponent<PointerTrace>()->trace = &trace;
    }

    // Hands the events over as one frame's input.
    void Deliver(const std::vector<SDL_Event>& sdlEvents, const SdlPointerSpace& space) {
        // All events go in, in order, before the single Step, so a press, its drag and its release
        // can share one frame. Read the trace only after Deliver returns.
        for (const SDL_Event& e : sdlEvents) input.DeliverSdlEvent(e, &events, space);
        Step();
    }

    Object& canvas;
    SdlInput input;
    Trace trace;
};

// A 540 × 960 window; on a high-DPI screen its drawable is 1080 × 1920 pixels, the UI's size.
const SdlPointerSpace kPlain = SdlPointerSpace::Window(1080, 1920);
// Two drawable pixels per window unit on both axes. Window point (100, 200) becomes x = 200 and y
// = 1920 - 400 = 1520, where kPlain gives (100, 1720).
const SdlPointerSpace kHighDpi{540, 960, 1080, 1920};

// The mouse is pointer -1 and fingers count up from 0, whatever ids SDL gives them. For a finger
// at (0.25, 0.75) on the high-DPI window, x is 0.25 * 1080 = 270 and y is (1 - 0.75) * 1920 = 480.
// A finger pressed twice is lifted at the new position, not the old one, while a loss of focus
// lifts each pointer at its last known position.
TEST_F(SdlInputTest, EventsBecomePointerEventsAtDrawablePixelsWithYUp) {
    constexpr SDL_FingerID kBigId = 0x7FFF00001234;  // SDL's finger ids are arbitrary
    const struct {
        const char* name;
        SdlPointerSpace space;
        std::vector<SDL_Event> events;
        Trace expected;
    } cases[] = {
        {"a left press, drag and release of the mouse",
         kPlain,
         {MouseDown(100, 200), MouseMotion(130, 260), MouseUp(140, 300)},
         {"down#-1 (100,1720)", "drag#-1 (130,1660)", "up#-1 (140,1620)"}},
        {"on a high-DPI window one window unit is two pixels",
         kHighDpi,
         {MouseDown(100, 200), MouseMotion(0, 960), MouseUp(540, 0)},
         {"down#-1 (200,1520)", "drag#-1 (0,0)", "up#-1 (1080,1920)"}},
        {"the mouse moving with no button held is no drag", kPlain, {MouseMotion(10, 10), MouseMotion(20, 20)}, {}},
        {"right and middle buttons count for nothing",
         kPlain,
         {MouseDown(10, 10, SDL_BUTTON_RIGHT), MouseMotion(20, 20), MouseUp(20, 20, SDL_BUTTON_RIGHT),
          MouseDown(10, 10, SDL_BUTTON_MIDDLE)},
         {}},
        {"a release without its press is dropped", kPlain, {MouseUp(10, 10)}, {}},
        {"mouse events SDL makes from a touch are skipped: the finger brings its own",
         kPlain,
         {MouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),
          MouseMotion(20, 20, SDL_TOUCH_MOUSEID),
          MouseButton(SDL_MOUSEBUTTONUP, 20, 20, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID)},
         {}},
        {"fingers report fractions of the window: they land on drawable pixels",
         kHighDpi,
         {FingerDown(kBigId, 0.25f, 0.75f), FingerMove(kBigId, 0.5f, 0.5f), FingerUp(kBigId, 0.5f, 0.25f)},
         {"down#0 (270,480)", "drag#0 (540,960)", "up#0 (540,1440)"}},
        {"touches SDL makes from the mouse are skipped: the mouse brings its own",
         kPlain,
         {FingerEvent(SDL_FINGERDOWN, 1, 0.5f, 0.5f, SDL_MOUSE_TOUCHID),
          FingerEvent(SDL_FINGERUP, 1, 0.5f, 0.5f, SDL_MOUSE_TOUCHID)},
         {}},
        {"each finger keeps its id while down; a lifted finger's id goes to the next",
         kPlain,
         {FingerDown(11, 0.1f, 0.1f), FingerDown(kBigId, 0.9f, 0.9f), FingerUp(11, 0.1f, 0.1f),
          FingerDown(33, 0.5f, 0.5f), FingerMove(kBigId, 0.8f, 0.9f)},
         {"down#0 (108,1728)", "down#1 (972,192)", "up#0 (108,1728)", "down#0 (540,960)", "drag#1 (864,192)"}},
        {"the same finger on another touch device is another finger",
         kPlain,
         {FingerDown(1, 0.1f, 0.1f), FingerEvent(SDL_FINGERDOWN, 1, 0.9f, 0.9f, 8)},
         {"down#0 (108,1728)", "down#1 (972,192)"}},
        {"motion and release of a finger never pressed are dropped",
         kPlain,
         {FingerMove(5, 0.5f, 0.5f), FingerUp(5, 0.5f, 0.5f)},
         {}},
        {"a finger pressed again without a release ends its gesture and keeps its id",
         kPlain,
         {FingerDown(5, 0.1f, 0.1f), FingerDown(5, 0.2f, 0.2f)},
         {"down#0 (108,1728)", "up#0 (216,1536)", "down#0 (216,1536)"}},
        {"losing focus lifts every pointer where it last was; its late release is dropped",
         kPlain,
         {MouseDown(10, 20), FingerDown(5, 0.5f, 0.5f), FingerMove(5, 0.6f, 0.5f), Window(SDL_WINDOWEVENT_FOCUS_LOST),
          MouseUp(30, 40), FingerUp(5, 0.7f, 0.5f)},
         {"down#-1 (10,1900)", "down#0 (540,960)", "drag#0 (648,960)", "up#-1 (10,1900)", "up#0 (648,960)"}},
    };
    for (const auto& c : cases) {
        // Also drops the "up" entries that ReleaseAll wrote after the previous case, for example
        // for fingers that case left down.
        trace.clear();
        Deliver(c.events, c.space);
        EXPECT_EQ(trace, c.expected) << c.name;
        input.ReleaseAll(&events);  // no case leaves a pointer down for the next
        // Lets the releases be handled in a frame of their own, so they cannot mix with the next
        // case's events.
        Step();
        EXPECT_FALSE(input.mouseDown()) << c.name;
        EXPECT_EQ(input.fingersDown(), 0) << c.name;
    }
}

TEST_F(SdlInputTest, FingersBeyondTenAreIgnoredUntilOneLifts) {
    std::vector<SDL_Event> sdlEvents;
    sdlEvents.reserve(SdlInput::MAX_FINGERS);
    // Fingers 100 to 109 take the pointer ids 0 to 9 in order, so finger 103 holds id 3.
    for (int i = 0; i < SdlInput::MAX_FINGERS; ++i) sdlEvents.push_back(FingerDown(100 + i, 0.5f, 0.5f));
    // With no id free, finger 200 gets none, and its later motion and release must leave no entry
    // either.
    sdlEvents.push_back(FingerDown(200, 0.1f, 0.1f));
    sdlEvents.push_back(FingerMove(200, 0.2f, 0.2f));
    sdlEvents.push_back(FingerUp(200, 0.2f, 0.2f));
    // Frees id 3, which the next new finger, 201, takes over.
    sdlEvents.push_back(FingerUp(103, 0.5f, 0.5f));
    sdlEvents.push_back(FingerDown(201, 0.1f, 0.1f));
    Deliver(sdlEvents, kPlain);
    // Ten presses, one release and one late press make 12 entries; the three events of finger 200
    // are missing. This is an ASSERT because the indexing below needs the full length.
    ASSERT_EQ(trace.size(), size_t(SdlInput::MAX_FINGERS + 2));
    EXPECT_EQ(trace[SdlInput::MAX_FINGERS - 1], "down#9 (540,960)");
    EXPECT_EQ(trace[SdlInput::MAX_FINGERS], "up#3 (540,960)");
    EXPECT_EQ(trace[SdlInput::MAX_FINGERS + 1], "down#3 (108,1728)");
}

// Scaling by drawable size over window size would be 0 / 0 here, which is NaN in floating point,
// and a NaN position would spoil later arithmetic and comparisons. The test asks only for finite
// results, not for a particular point.
TEST_F(SdlInputTest, AMinimisedWindowDividesByNothing) {
    const SdlPointerSpace empty{0, 0, 0, 0};
    const Vector2 p = empty.FromWindow(3, 4);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    const Vector2 q = empty.FromNormalized(0.5f, 0.5f);
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
}

// The return value tells the caller whether the event was input, not whether it had an effect. A
// right button press is taken although no handler hears it, and a loss of focus lifts the pointers
// yet is still handed back.
TEST_F(SdlInputTest, OnlyInputEventsAreTakenTheRestGoBackToTheWindow) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    const struct {
        const char* name;
        SDL_Event event;
        bool taken;
    } cases[] = {
        {"mouse press", MouseDown(1, 1), true},
        {"right button press", MouseDown(1, 1, SDL_BUTTON_RIGHT), true},
        {"mouse motion", MouseMotion(1, 1), true},
        {"finger", FingerDown(1, 0.5f, 0.5f), true},
        {"typed text", Typed("a"), true},
        {"erase key", Key(SDLK_BACKSPACE), true},
        {"Enter", Key(SDLK_RETURN), true},
        {"keypad Enter", Key(SDLK_KP_ENTER), true},
        {"Escape", Key(SDLK_ESCAPE), true},
        {"the back key", Key(SDLK_AC_BACK), true},
        {"another key", Key(SDLK_a), false},
        {"focus lost", Window(SDL_WINDOWEVENT_FOCUS_LOST), false},
        {"window resized", Window(SDL_WINDOWEVENT_SIZE_CHANGED), false},
        {"quit", quit, false},
    };
    // One SdlInput serves all rows and no frame is stepped between them. Pointers left down by
    // earlier rows do not matter, since only the return value is compared.
    for (const auto& c : cases) EXPECT_EQ(input.DeliverSdlEvent(c.event, &events, kPlain), c.taken) << c.name;
}

TEST_F(SdlInputTest, KeysReachTheFocusedFieldAndSwitchTextInputWithIt) {
    Object& fieldObject = MakeImage("nickname", canvas, Vector2(0, 0), Vector2(500, 100));
    Object& label = MakeRect("label", fieldObject, Vector2(0, 0), Vector2(500, 100));
    InputField& field = *fieldObject.AddComponent<InputField>([&](InputField& f) {
        f.characterLimit = 12;
        f.textComponent = label.AddComponent<Text>();
    });
    // Changes and submits go into one list, so the comparison below checks their order as well as
    // their text.
    Trace heard;
    field.onValueChanged.Subscribe([&](const std::string& t) { heard.push_back("changed:" + t); });
    field.onSubmit.Subscribe([&](const std::string& t) { heard.push_back("submit:" + t); });

    Deliver({Typed("lost"), Key(SDLK_BACKSPACE), Key(SDLK_RETURN)}, kPlain);  // nothing focused
    // Switching SDL's text input on or off to match the focus is a separate call that Deliver does
    // not make, so the test repeats it after each change of focus.
    input.UpdateTextInput(&events);
    EXPECT_FALSE(SDL_IsTextInputActive());

    // A click on the field: 50, 50 from the bottom-left is window point (50, 1870).
    Deliver({MouseDown(50, 1870), MouseUp(50, 1870)}, kPlain);
    ASSERT_TRUE(field.isFocused());
    input.UpdateTextInput(&events);
    EXPECT_TRUE(SDL_IsTextInputActive()) << "a focused field asks for the keyboard";

    // A held erase key repeats, erasing a whole character each time.
    Deliver({Typed("Kim"), Typed("\xEC\x9D\xB4"), Key(SDLK_BACKSPACE), Key(SDLK_BACKSPACE, true), Key(SDLK_RETURN)},
            kPlain);
    // The list was not cleared since the start, so this also proves that the unfocused "lost" and
    // its keys were never heard. The typed Korean character is three bytes long; the first erase
    // removes all three, the repeated one takes the "m", and Enter submits "Ki".
    EXPECT_EQ(heard, (Trace{"changed:Kim", "changed:Kim\xEC\x9D\xB4", "changed:Kim", "changed:Ki", "submit:Ki"}));
    EXPECT_FALSE(field.isFocused());
    input.UpdateTextInput(&events);
    EXPECT_FALSE(SDL_IsTextInputActive()) << "the edit is over";

    heard.clear();
    // The submit ended the edit, so this text has no field to go to and must change nothing.
    Deliver({Typed("late")}, kPlain);
    EXPECT_TRUE(heard.empty());
}

// The back key belongs to no object: a screen sees it for the one frame that handed it out, with
// or without a field being edited, and a held key does not repeat it.
TEST_F(SdlInputTest, EscapeAndTheBackKeyAreSeenForOneFrame) {
    // Both keys must act alike: Escape on a desktop keyboard and the back key of a device.
    for (SDL_Keycode key : {SDLK_ESCAPE, SDLK_AC_BACK}) {
        SCOPED_TRACE(SDL_GetKeyName(key));
        Deliver({Key(key)}, kPlain);
        EXPECT_TRUE(events.backPressed());
        // Deliver has already stepped the frame in which the press is seen; this second frame
        // brings no input, so the flag must be gone.
        Step();
        EXPECT_FALSE(events.backPressed());
        // Unlike the erase key, whose repeats keep erasing, a repeat here must be ignored, or
        // holding the key would close one screen after another.
        Deliver({Key(key, true)}, kPlain);
        EXPECT_FALSE(events.backPressed()) << "a held key repeats nothing";
    }
}

}  // namespace
}  // namespace swerve::test
