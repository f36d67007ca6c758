// The controls: toggles and their groups, sliders, input fields and the animator's triggers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/ToggleGroup.h"
#include "support/UiFixture.h"

namespace swerve::test {
namespace {

using Trace = std::vector<std::string>;

class UiControlsTest : public UiFixture {
protected:
    UiControlsTest() : canvas(MakeCanvas()) {}

    // Three language toggles side by side, 200 wide, in one group.
    ToggleGroup& MakeToggleRow(bool allowSwitchOff) {
        Object& row = MakeRect("row", canvas, Vector2(0, 0), Vector2(600, 100));
        ToggleGroup& group = *row.AddComponent<ToggleGroup>([&](ToggleGroup& g) { g.allowSwitchOff = allowSwitchOff; });
        for (int i = 0; i < 3; ++i) {
            const std::string name = "t" + std::to_string(i);
            Object& o = MakeImage(name, row, Vector2(200.0f * float(i), 0), Vector2(200, 100));
            toggles.push_back(o.AddComponent<Toggle>([&](Toggle& t) { t.SetGroup(&group); }));
            toggles.back()->onValueChanged.Subscribe(
                [this, name](bool on) { trace.push_back(name + (on ? ".on" : ".off")); });
        }
        return group;
    }
    Vector2 ToggleCentre(int i) const { return Vector2(200.0f * float(i) + 100.0f, 50.0f); }

    Object& canvas;
    std::vector<Toggle*> toggles;
    Trace trace;
};

TEST_F(UiControlsTest, TurningOneToggleOnTurnsTheOthersOff) {
    ToggleGroup& group = MakeToggleRow(false);
    Step();  // the group's first frame: one toggle must be on
    EXPECT_TRUE(toggles[0]->isOn());
    trace.clear();

    Tap(ToggleCentre(2));
    EXPECT_EQ(trace, (Trace{"t0.off", "t2.on"}));  // the others hear it first
    EXPECT_EQ(group.ActiveToggle(), toggles[2]);

    // The one that is on cannot be switched off by the player, and nobody is told anything.
    trace.clear();
    Tap(ToggleCentre(2));
    toggles[2]->SetIsOn(false);
    EXPECT_TRUE(toggles[2]->isOn());
    EXPECT_TRUE(trace.empty());

    // From code, silently: the group still keeps one on.
    toggles[1]->SetIsOnWithoutNotify(true);
    EXPECT_TRUE(trace.empty());
    EXPECT_FALSE(toggles[2]->isOn());
    EXPECT_EQ(group.ActiveToggle(), toggles[1]);

    // A toggle that leaves the group (its object hidden) no longer takes part.
    toggles[1]->object().SetActive(false);
    toggles[0]->SetIsOn(true);
    EXPECT_TRUE(toggles[1]->isOn());
    EXPECT_EQ(group.toggles().size(), 2u);
}

TEST_F(UiControlsTest, AGroupThatAllowsSwitchOffCanBeEmpty) {
    ToggleGroup& group = MakeToggleRow(true);
    Step();
    EXPECT_FALSE(group.AnyTogglesOn());

    Tap(ToggleCentre(1));
    Tap(ToggleCentre(1));
    EXPECT_EQ(trace, (Trace{"t1.on", "t1.off"}));

    toggles[0]->SetIsOn(true);
    toggles[2]->SetIsOn(true);
    group.SetAllTogglesOff();
    EXPECT_FALSE(group.AnyTogglesOn());
    EXPECT_EQ(trace, (Trace{"t1.on", "t1.off", "t0.on", "t0.off", "t2.on", "t2.off"}));
}

TEST_F(UiControlsTest, ClonesOfATemplateAreWiredToTheirOwnParts) {
    // A panel template with two toggles in its own group, each with a check mark, and a button.
    Object& templ = engine->CreateTemplate("panel");
    templ.AddComponent<RectTransform>([](RectTransform& rt) { rt.Stretch(); });
    ToggleGroup& templGroup = *templ.AddComponent<ToggleGroup>();
    for (int i = 0; i < 2; ++i) {
        Object& t = MakeImage("toggle" + std::to_string(i), templ, Vector2(200.0f * float(i), 0), Vector2(200, 100));
        Object& check = MakeImage("check", t, Vector2(0, 0), Vector2(20, 20));
        t.AddComponent<Toggle>([&](Toggle& toggle) {
            toggle.SetGroup(&templGroup);
            toggle.graphic = check.GetComponent<Image>();
            toggle.SetIsOnWithoutNotify(i == 0);
        });
    }
    Object& buttonObject = MakeImage("button", templ, Vector2(0, 500), Vector2(200, 100));
    int templateClicks = 0;
    buttonObject.AddComponent<Button>()->onClick.Subscribe([&] { ++templateClicks; });

    Object& first = engine->Instantiate(templ, &canvas);
    Object& second = engine->Instantiate(templ, &canvas);
    first.GetComponent<RectTransform>()->sizeDelta = Vector2(-540, 0);  // left half of the screen
    second.GetComponent<RectTransform>()->SetOffsetMin(Vector2(540, 0));
    auto toggleOf = [](Object& panel, int i) {
        return panel.FindChild("toggle" + std::to_string(i))->GetComponent<Toggle>();
    };
    EXPECT_EQ(toggleOf(first, 0)->group(), first.GetComponent<ToggleGroup>());
    EXPECT_EQ(first.GetComponent<ToggleGroup>()->toggles().size(), 2u);
    EXPECT_TRUE(templGroup.toggles().empty());

    Tap(Vector2(840, 50));  // the second toggle of the second panel
    EXPECT_TRUE(toggleOf(second, 1)->isOn());
    EXPECT_FALSE(toggleOf(second, 0)->isOn());
    EXPECT_TRUE(toggleOf(first, 0)->isOn()) << "the other clone's group is untouched";
    Object* check = toggleOf(second, 0)->object().FindChild("check");
    EXPECT_FALSE(check->GetComponent<Image>()->enabled()) << "each clone's toggle shows its own mark";

    // The button keeps its settings but not the handlers attached to the template.
    Button& clonedButton = *first.FindChild("button")->GetComponent<Button>();
    EXPECT_EQ(clonedButton.onClick.Count(), 0u);
    Tap(Vector2(100, 550));
    EXPECT_EQ(templateClicks, 0);
}

TEST_F(UiControlsTest, SliderValuesStayInRange) {
    struct Case {
        float min, max;
        bool whole;
        float set, expected;
    };
    const Case cases[] = {
        {0, 1, false, 0.25f, 0.25f}, {0, 1, false, 1.5f, 1.0f}, {0, 1, false, -2, 0},
        {1, 10, true, 3.4f, 3},      {1, 10, true, 3.6f, 4},    {1, 10, true, 2.5f, 2},  // halves to even
        {1, 10, true, 42, 10},       {0.5f, 2, false, 0, 0.5f},
    };
    Slider& slider = *canvas.AddComponent<Slider>();
    for (const Case& c : cases) {
        slider.minValue = c.min;
        slider.maxValue = c.max;
        slider.wholeNumbers = c.whole;
        slider.SetValue(c.set);
        EXPECT_EQ(slider.value(), c.expected)
            << "set " << c.set << " in [" << c.min << ", " << c.max << "]" << (c.whole ? " whole" : "");
    }

    // Narrowing the range moves the value with it.
    slider.wholeNumbers = false;
    slider.minValue = 0;
    slider.maxValue = 10;
    slider.SetValue(8);
    slider.maxValue = 5;
    EXPECT_EQ(slider.value(), 5);
}

TEST_F(UiControlsTest, SliderTellsChangesUnlessSetSilently) {
    Slider& slider = *canvas.AddComponent<Slider>([](Slider& s) { s.maxValue = 10; });
    std::vector<float> heard;
    slider.onValueChanged.Subscribe([&](float v) { heard.push_back(v); });

    slider.SetValue(4);
    slider.SetValue(4);   // no change
    slider.SetValue(12);  // clamps to 10
    slider.SetValue(11);  // clamps to 10 again: no change
    slider.SetValueWithoutNotify(2);
    slider.SetNormalizedValue(0.5f);
    EXPECT_EQ(heard, (std::vector<float>{4, 10, 5}));
    EXPECT_EQ(slider.value(), 5);
    EXPECT_EQ(slider.normalizedValue(), 0.5f);
}

TEST_F(UiControlsTest, SliderFollowsThePointerAlongItsTrack) {
    Object& track = MakeImage("track", canvas, Vector2(100, 100), Vector2(800, 40));
    Object& handle = MakeImage("handle", track, Vector2(0, 0), Vector2(40, 40));
    Slider& slider = *track.AddComponent<Slider>([&](Slider& s) {
        s.maxValue = 2;
        s.handleRect = handle.GetComponent<RectTransform>();
    });
    std::vector<float> heard;
    slider.onValueChanged.Subscribe([&](float v) { heard.push_back(v); });

    Down(Vector2(300, 120));   // a quarter along
    Move(Vector2(304, 120));   // sliders need no drag threshold
    Move(Vector2(1000, 500));  // beyond the end
    Up(Vector2(1000, 500));
    EXPECT_EQ(heard, (std::vector<float>{0.5f, 0.51f, 2.0f}));
    // The handle sits at the value's place on the track.
    EXPECT_EQ(handle.GetComponent<RectTransform>()->anchorMin, Vector2(1, 0));

    slider.direction = Slider::Direction::RightToLeft;
    Tap(Vector2(300, 120));
    EXPECT_EQ(slider.value(), 1.5f);
}

TEST_F(UiControlsTest, InputFieldsCountTheLimitInUtf16Units) {
    struct Case {
        int limit;
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        {5, "abcdefg", "abcde"},
        {3, "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\xEA\xB0\x80", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4"},  // Korean
        {3,
         "a\xF0\x9F\x98\x80"
         "b",
         "a\xF0\x9F\x98\x80"},          // an emoji counts two
        {2, "a\xF0\x9F\x98\x80", "a"},  // and is never split
        {0, "no limit at all, however long", "no limit at all, however long"},
        {10, "tab\there\nnew", "tabherenew"},  // control characters are not typed
        {10, "ok\xFF\xC3", "ok"},              // nor broken bytes
    };
    InputField& field = *canvas.AddComponent<InputField>();
    for (const Case& c : cases) {
        field.SetText("");
        field.characterLimit = c.limit;
        field.OnSelect();
        field.OnTextInput(c.typed);
        EXPECT_EQ(field.text(), c.expected) << "limit " << c.limit << ", typed \"" << c.typed << "\"";
        field.OnDeselect();
    }

    // Text set from code is cut at the limit too, and erasing takes a whole character.
    field.characterLimit = 4;
    field.SetText("\xC3\xA9t\xC3\xA9s!");
    EXPECT_EQ(field.text(), "\xC3\xA9t\xC3\xA9s");
    field.OnSelect();
    field.OnBackspace();
    field.OnBackspace();
    EXPECT_EQ(field.text(), "\xC3\xA9t");
}

TEST_F(UiControlsTest, InputFieldsEditBetweenPressAndSubmitOrPressElsewhere) {
    Object& fieldObject = MakeImage("nickname", canvas, Vector2(0, 0), Vector2(500, 100));
    Object& label = MakeRect("label", fieldObject, Vector2(0, 0), Vector2(500, 100));
    InputField& field = *fieldObject.AddComponent<InputField>([&](InputField& f) {
        f.characterLimit = 10;
        f.textComponent = label.AddComponent<Text>();
    });
    MakeImage("elsewhere", canvas, Vector2(600, 0), Vector2(400, 100));
    Trace heard;
    field.onValueChanged.Subscribe([&](const std::string& t) { heard.push_back("changed:" + t); });
    field.onEndEdit.Subscribe([&](const std::string& t) { heard.push_back("end:" + t); });
    field.onSubmit.Subscribe([&](const std::string& t) { heard.push_back("submit:" + t); });

    events.TextInput("lost");  // nothing is focused yet
    Tap(Vector2(50, 50));
    EXPECT_TRUE(field.isFocused());
    EXPECT_TRUE(events.textInputWanted());
    events.TextInput("Kim");
    events.Submit();
    events.TextInput("!");  // after the submit: not editing any more
    Step();
    EXPECT_EQ(heard, (Trace{"changed:Kim", "end:Kim", "submit:Kim"}));
    EXPECT_EQ(label.GetComponent<Text>()->text, "Kim");

    // Pressing it again edits again; pressing elsewhere ends the edit.
    heard.clear();
    Tap(Vector2(50, 50));
    events.Backspace();
    Step();
    Tap(Vector2(700, 50));
    EXPECT_FALSE(field.isFocused());
    EXPECT_FALSE(events.textInputWanted());
    EXPECT_EQ(heard, (Trace{"changed:Ki", "end:Ki"}));
}

// A page's text box holds its own copy of the text; its changes reach the field as erasures
// and typing, a character at a time, so the field's limit and filters still apply.
TEST(InputFieldEditTest, EditsBetweenTwoTextsEraseAndTypeWholeCharacters) {
    struct Case {
        const char* from;
        const char* to;
        size_t erase;
        const char* type;
    };
    const Case cases[] = {
        {"Kim", "Kimi", 0, "i"},
        {"Kimi", "Kim", 1, ""},
        {"Kim", "Kate", 2, "ate"},
        {"", "Zo\xC3\xAB", 0, "Zo\xC3\xAB"},
        {"Zo\xC3\xAB", "", 3, ""},
        // \xC3\xAB and \xC3\xA9 share their first byte: the whole character goes.
        {"Zo\xC3\xAB", "Zo\xC3\xA9", 1, "\xC3\xA9"},
        {"a\xF0\x9F\x98\x80", "a", 1, ""},  // an emoji is one erasure
        {"same", "same", 0, ""},
    };
    for (const Case& c : cases) {
        const InputField::Edit edit = InputField::EditBetween(c.from, c.to);
        EXPECT_EQ(edit.erase, c.erase) << c.from << " -> " << c.to;
        EXPECT_EQ(edit.type, c.type) << c.from << " -> " << c.to;
    }
}

TEST_F(UiControlsTest, ComposedTextShowsUntilTypedAndIsNeverPartOfTheText) {
    Object& fieldObject = MakeImage("nickname", canvas, Vector2(0, 0), Vector2(500, 100));
    Object& label = MakeRect("label", fieldObject, Vector2(0, 0), Vector2(500, 100));
    InputField& field = *fieldObject.AddComponent<InputField>([&](InputField& f) {
        f.characterLimit = 4;
        f.textComponent = label.AddComponent<Text>();
    });
    Trace heard;
    field.onValueChanged.Subscribe([&](const std::string& t) { heard.push_back("changed:" + t); });
    Tap(Vector2(50, 50));
    const std::string ni = "\xE3\x81\xAB", nihon = "\xE6\x97\xA5\xE6\x9C\xAC";
    events.TextInput("a");
    events.Composition(ni);
    Step();
    EXPECT_EQ(field.text(), "a");
    EXPECT_EQ(label.GetComponent<Text>()->text, "a" + ni + std::string(InputField::CARET));
    // The method types its choice: the composition goes and the characters count.
    events.Composition("");
    events.TextInput(nihon);
    Step();
    EXPECT_EQ(field.text(), "a" + nihon);
    EXPECT_EQ(label.GetComponent<Text>()->text, "a" + nihon + std::string(InputField::CARET));
    // Over the limit the typed text is dropped, and so is what was shown of it.
    events.Composition("xyz\x07");
    Step();
    EXPECT_EQ(label.GetComponent<Text>()->text, "a" + nihon + "xyz" + std::string(InputField::CARET));
    events.TextInput("xyz");
    Step();
    EXPECT_EQ(field.text(), "a" + nihon + "x");
    // Ending the edit mid-composition drops it.
    events.Composition(ni);
    Step();
    field.DeactivateInputField();
    EXPECT_EQ(label.GetComponent<Text>()->text, "a" + nihon + "x");
    EXPECT_EQ(heard, (Trace{"changed:a", "changed:a" + nihon, "changed:a" + nihon + "x"}));
}

TEST_F(UiControlsTest, AnimatorTriggersLeadToTheirStates) {
    Object& badge = MakeImage("combo", canvas, Vector2(0, 0), Vector2(100, 100));
    Animator& anim = *badge.AddComponent<Animator>([](Animator& a) {
        a.AddTransition("Combo", "ComboPop");
        a.AddTransition("Back", "Idle", "ComboPop");
    });
    EXPECT_EQ(anim.currentState(), "Idle");

    anim.SetTrigger("Combo");
    anim.SetTrigger("Back");  // only from ComboPop: waits for the next frame
    EXPECT_EQ(anim.currentState(), "Idle") << "transitions are taken after the updates";
    Step();
    EXPECT_EQ(anim.currentState(), "ComboPop");
    EXPECT_FALSE(anim.GetTrigger("Combo"));
    EXPECT_TRUE(anim.GetTrigger("Back"));
    Step();
    EXPECT_EQ(anim.currentState(), "Idle");

    // A trigger no transition takes stays set until reset; hiding the badge clears everything.
    anim.SetTrigger("Unknown");
    Step();
    EXPECT_TRUE(anim.GetTrigger("Unknown"));
    anim.ResetTrigger("Unknown");
    EXPECT_FALSE(anim.GetTrigger("Unknown"));
    anim.SetTrigger("Combo");
    Step();
    anim.SetTrigger("Back");
    badge.SetActive(false);
    EXPECT_EQ(anim.currentState(), "Idle");
    EXPECT_FALSE(anim.GetTrigger("Back"));
    EXPECT_EQ(anim.TriggerCount("Combo"), 2);
}

}  // namespace
}  // namespace swerve::test
