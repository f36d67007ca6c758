/*
 * Checks the player's options (sound, vibration, sensitivity and pointer following) on their way
 * between the tuning table, the running values and the preference store. The fixture reads the
 * slider's range from the table, hands it to each panel it opens and keeps the store alive while
 * engines come and go. A case can therefore press switches, save, start a new run and open another
 * lobby to see what came back. Sound, vibration and sensitivity are static values that outlive
 * both panel and engine, so cases either set them by hand or rely on a newly opened lobby reading
 * the store. The tuning tests at the end work without a panel.
 */
#include "run/OptionManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/DataError.h"
#include "platform/prefs/PrefStore.h"
#include "platform/resources/CSVReader.h"
#include "platform/resources/Resources.h"
#include "support/EngineFixture.h"

namespace swerve {
namespace {

// A lobby's options panel over a preference store that outlives the engine, so a case can end
// the run and start another on the same stored options. The slider carries the shipped tuning.
class OptionManagerTest : public test::EngineFixture {
protected:
    OptionManagerTest() : resources(SWERVE_SOURCE_DIR "/resources") {
        engine->SetResources(&resources);
        // ReadSensitivitySlider takes no argument and reads through the engine's resources, so
        // they have to be set first.
        slider = OptionManager::ReadSensitivitySlider();
        engine->SetPrefs(&prefs);
    }
    // The fixture's own members are destroyed before those of its base. Without this reset the
    // engine would outlive the store and the resources it was given pointers to.
    ~OptionManagerTest() override { engine.reset(); }

    // Opens a panel the way a lobby would, with the slider and pictures filled in by the setup
    // callback. Each picture pair is ordered off, then on, to match the stored 0 and 1.
    OptionManager* OpenLobby() {
        return engine->CreateObject("OptionManager").AddComponent<OptionManager>([&](OptionManager& o) {
            o.sensorSlider = slider;
            o.sfxSprites = {Sprite("sfx_off", "UI/sfx_off.png"), Sprite("sfx_on", "UI/sfx_on.png")};
            o.vibrateSprites = {Sprite("vib_off", "UI/vib_off.png"), Sprite("vib_on", "UI/vib_on.png")};
        });
    }
    // Ends one run and starts the next on the same store. The explicit reset matters: assigning
    // alone would build the new engine while the old one still existed.
    void NewRun() {
        engine.reset();
        engine = std::make_unique<Engine>(&clock);
        engine->SetPrefs(&prefs);
        engine->SetResources(&resources);
    }

    Resources resources;
    PrefStore prefs = PrefStore::InMemory();
    OptionManager::SliderSettings slider;
};

TEST_F(OptionManagerTest, AFreshInstallationHasSoundAndVibrationOnAndTheSliderAtItsShippedValue) {
    OptionManager::sfxIdx() = 0;  // whatever an earlier run of this process left
    OptionManager::vibrateIdx() = 0;
    // Both indices were just set to 0, so the on states below can only come from opening the
    // lobby.
    OptionManager* options = OpenLobby();
    EXPECT_TRUE(OptionManager::IsSfxOn());
    EXPECT_TRUE(OptionManager::IsVibrateOn());
    EXPECT_EQ(options->SfxSprite().name(), "sfx_on");
    EXPECT_EQ(options->VibrateSprite().name(), "vib_on");
    EXPECT_EQ(OptionManager::sensitivity(), slider.value);
    EXPECT_EQ(options->sensorSlider.value, slider.value);
    // Reading wrote nothing.
    for (const char* key : {"isSFXOn", "isVibrateOn", "Sensitivity"}) EXPECT_FALSE(prefs.HasKey(key)) << key;
}

// The racket-follows-the-pointer option starts on where the pointer is a mouse and off on a touch
// screen; once switched and saved, the stored choice wins on either.
TEST_F(OptionManagerTest, FollowingThePointerDefaultsByThePointerAndKeepsTheSavedChoice) {
    for (const bool mouse : {true, false}) {
        SCOPED_TRACE(mouse ? "mouse" : "touch");
        // Without this the second pass would find the choice saved by the first one and never
        // reach the default.
        prefs.DeleteKey(OptionManager::SAVESTR_OPTION_FOLLOWPOINTER);
        NewRun();
        EXPECT_EQ(OptionManager::IsFollowPointer(), false) << "headless, before anything says otherwise";
        OptionManager::pointerIsMouse() = mouse;
        EXPECT_EQ(OptionManager::IsFollowPointer(), mouse) << "a match opened before any lobby";
        OptionManager* options = OpenLobby();
        EXPECT_EQ(OptionManager::IsFollowPointer(), mouse);
        EXPECT_FALSE(prefs.HasKey(OptionManager::SAVESTR_OPTION_FOLLOWPOINTER)) << "reading wrote nothing";
        options->OnClickFollowPointer();
        EXPECT_EQ(OptionManager::IsFollowPointer(), !mouse) << "at once";
        options->SaveOptionData();
        NewRun();
        // The pointer kind is the same as before the save, so the default would give `mouse`
        // again. Only the stored choice can give the opposite.
        OptionManager::pointerIsMouse() = mouse;
        OpenLobby();
        EXPECT_EQ(OptionManager::IsFollowPointer(), !mouse) << "the saved choice, next run";
    }
}

TEST_F(OptionManagerTest, ASwitchTakesEffectAtOnceAndTwoPressesReturnToTheStart) {
    OptionManager* options = OpenLobby();
    // Pointers to members let one loop put both switches through the same two presses. The store
    // is empty, so both start on and the first press has to turn them off.
    const struct {
        const char* name;
        void (OptionManager::*press)();
        bool (*isOn)();
        const Sprite& (OptionManager::*sprite)() const;
        const char* offSprite;
        const char* onSprite;
    } switches[] = {
        {"sound", &OptionManager::OnClickSfx, &OptionManager::IsSfxOn, &OptionManager::SfxSprite, "sfx_off", "sfx_on"},
        {"vibration", &OptionManager::OnClickVibrate, &OptionManager::IsVibrateOn, &OptionManager::VibrateSprite,
         "vib_off", "vib_on"},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.name);
        (options->*s.press)();
        EXPECT_FALSE(s.isOn());
        EXPECT_EQ((options->*s.sprite)().name(), s.offSprite);
        (options->*s.press)();
        EXPECT_TRUE(s.isOn());
        EXPECT_EQ((options->*s.sprite)().name(), s.onSprite);
    }
    // Switching one leaves the other alone.
    options->OnClickSfx();
    EXPECT_FALSE(OptionManager::IsSfxOn());
    EXPECT_TRUE(OptionManager::IsVibrateOn());
    EXPECT_FALSE(prefs.HasKey("isSFXOn"));  // the switches never save

    // Besides the plain flips, the stray values 5 and -1 both land on 1, so one press brings such
    // an index back to a valid one.
    const struct {
        int before;
        int after;
    } flips[] = {{1, 0}, {0, 1}, {5, 1}, {-1, 1}};
    for (const auto& f : flips) {
        int idx = f.before;
        // SwitchInt returns the new value and also writes it through its argument, so both are
        // compared.
        EXPECT_EQ(OptionManager::SwitchInt(idx), f.after) << f.before;
        EXPECT_EQ(idx, f.after) << f.before;
    }
}

TEST_F(OptionManagerTest, UnsavedChangesLastUntilTheNextLobbyAndSavedOnesForEveryLaterRun) {
    OptionManager* options = OpenLobby();
    options->OnSensorSliderChanged(0.9f);
    options->OnClickSfx();
    EXPECT_EQ(OptionManager::sensitivity(), 0.9f);
    engine->Destroy(options->object());  // leave the lobby for a match: the values stay
    Step();
    EXPECT_EQ(OptionManager::sensitivity(), 0.9f);
    EXPECT_FALSE(OptionManager::IsSfxOn());

    OpenLobby();  // back in the lobby: unsaved changes are gone
    // Nothing has been saved yet, so the lobby falls back to the shipped value and the 0.9 is
    // lost.
    EXPECT_EQ(OptionManager::sensitivity(), slider.value);
    EXPECT_TRUE(OptionManager::IsSfxOn());

    options = engine->FindObjectOfType<OptionManager>();
    options->OnSensorSliderChanged(0.3f);
    options->OnClickVibrate();
    options->SaveOptionData();
    // Saving writes the sound option too, although it was not touched since this lobby opened. The
    // fallback of -1 would show a missing key.
    EXPECT_EQ(prefs.GetInt("isSFXOn", -1), 1);
    EXPECT_EQ(prefs.GetInt("isVibrateOn", -1), 0);
    EXPECT_EQ(prefs.GetFloat("Sensitivity", -1.0f), 0.3f);

    NewRun();
    // Static values survive the change of engine. Both are moved away from the saved 0.3 and 0, so
    // that the lobby has to bring them back from the store.
    OptionManager::sensitivity() = 0;
    OptionManager::vibrateIdx() = 1;
    options = OpenLobby();
    EXPECT_EQ(OptionManager::sensitivity(), 0.3f);
    EXPECT_EQ(options->sensorSlider.value, 0.3f);
    EXPECT_TRUE(OptionManager::IsSfxOn());
    EXPECT_FALSE(OptionManager::IsVibrateOn());
    EXPECT_EQ(options->VibrateSprite().name(), "vib_off");
}

TEST_F(OptionManagerTest, StoredValuesAreReadBackAndTheSliderKeepsSensitivityInItsRange) {
    // The rows cover both ends of the range and one value beyond each: 5.0 comes back as maxValue,
    // -1.0 as minValue. The rows with 0.45 and 0.5 expect their value unchanged, so the shipped
    // range has to contain both; narrowing it past them means changing these rows.
    const struct {
        int sfx;
        float sensitivity;
        bool sfxOn;
        float expectedSensitivity;
    } cases[] = {
        {0, 0.45f, false, 0.45f},
        {1, slider.minValue, true, slider.minValue},
        {1, slider.maxValue, true, slider.maxValue},
        {1, 5.0f, true, slider.maxValue},
        {1, -1.0f, true, slider.minValue},
        {7, 0.5f, false, 0.5f},  // neither 0 nor 1: off, and the off picture
    };
    for (const auto& c : cases) {
        // Written straight into the store, past SaveOptionData, so that values the panel itself
        // would not produce can be tried.
        prefs.SetInt("isSFXOn", c.sfx);
        prefs.SetFloat("Sensitivity", c.sensitivity);
        NewRun();
        OptionManager* options = OpenLobby();
        EXPECT_EQ(OptionManager::IsSfxOn(), c.sfxOn) << c.sfx;
        EXPECT_EQ(options->SfxSprite().name(), c.sfxOn ? "sfx_on" : "sfx_off") << c.sfx;
        EXPECT_EQ(OptionManager::sensitivity(), c.expectedSensitivity) << c.sensitivity;
        EXPECT_EQ(options->sensorSlider.value, c.expectedSensitivity) << c.sensitivity;
    }
    // The slider itself stays in range too.
    OptionManager* options = engine->FindObjectOfType<OptionManager>();
    // Stored values are limited when the lobby opens; this covers the other way in, a move of the
    // slider.
    options->OnSensorSliderChanged(100.0f);
    EXPECT_EQ(OptionManager::sensitivity(), slider.maxValue);
}

TEST(OptionManagerTuning, TheShippedSliderIsAUsableRangeAroundTheStartingValue) {
    // Declared before the engine and so destroyed after it, since the engine holds a pointer to
    // it.
    Resources resources(SWERVE_SOURCE_DIR "/resources");
    Engine engine;
    engine.SetResources(&resources);
    const OptionManager::SliderSettings slider = OptionManager::ReadSensitivitySlider();
    EXPECT_GT(slider.minValue, 0.0f);  // zero would freeze the racket
    EXPECT_LT(slider.minValue, slider.value);
    EXPECT_LT(slider.value, slider.maxValue);
    // Ties the constant in the code to the default in the table: changing one without the other
    // fails here.
    EXPECT_EQ(slider.value, OptionManager::SENSITIVITY_BEFORE_OPTIONS);
}

TEST(OptionManagerTuning, ABadTableNamesTheRowAndColumnToFix) {
    const std::string header = "option,min,max,default,comment\n";
    // Rows are counted with the header as row 1. In "min not a number" the faulty line follows
    // another data line and is reported as 3, while row 0 stands for the whole table when no
    // Sensitivity row is found. An empty or reversed range is blamed on max, a default outside the
    // range on default, and a short row on the first column it lacks.
    const struct {
        const char* name;
        std::string text;
        size_t row;
        const char* column;
    } cases[] = {
        {"no Sensitivity row", header + "Volume,0,1,1,x\n", 0, "option"},
        {"min not a number", header + "Other,0,1,1,x\nSensitivity,low,1,0.6,x\n", 3, "min"},
        {"number with a tail", header + "Sensitivity,0.2,1.0x,0.6,x\n", 2, "max"},
        {"empty default", header + "Sensitivity,0.2,1.0,,x\n", 2, "default"},
        {"not finite", header + "Sensitivity,0.2,inf,0.6,x\n", 2, "max"},
        {"short row", header + "Sensitivity,0.2,1.0\n", 2, "default"},
        {"empty range", header + "Sensitivity,0.6,0.6,0.6,x\n", 2, "max"},
        {"reversed range", header + "Sensitivity,1.0,0.2,0.6,x\n", 2, "max"},
        {"default below", header + "Sensitivity,0.2,1.0,0.1,x\n", 2, "default"},
        {"default above", header + "Sensitivity,0.2,1.0,1.5,x\n", 2, "default"},
    };
    for (const auto& c : cases) {
        try {
            // Parsing and checking both sit inside the try, so it does not matter which of them
            // throws. The failure line is reached only if neither does.
            OptionManager::SensitivitySliderFrom(CSVReader::ParseByHeader("tuning_options", c.text), "tuning_options");
            ADD_FAILURE() << c.name << ": no DataError";
        } catch (const DataError& error) {
            EXPECT_EQ(error.table(), "tuning_options") << c.name;
            EXPECT_EQ(error.row(), c.row) << c.name;
            EXPECT_EQ(error.column(), c.column) << c.name;
        }
    }
    // Three different numbers, so swapped columns would show. All three are exact in binary, which
    // allows plain equality.
    const auto good = OptionManager::SensitivitySliderFrom(
        CSVReader::ParseByHeader("t", header + "Sensitivity,0.25,1.5,0.75,factor\n"), "t");
    EXPECT_EQ(good.minValue, 0.25f);
    EXPECT_EQ(good.maxValue, 1.5f);
    EXPECT_EQ(good.value, 0.75f);
}

}  // namespace
}  // namespace swerve
