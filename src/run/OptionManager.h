// OptionManager: the player's options (sound effects on or off, vibration on or off, touch
// sensitivity). One sits on the lobby's options panel; the rest of the game reads the options
// through the values below, which belong to the engine's run (its run-wide state) and keep their
// values across screen changes.
//
// A control takes effect at once (the run-wide value changes) and persists only when the panel
// calls SaveOptionData: the switches and the slider never write the preference store themselves.
// Each time an OptionManager is created (every lobby load) it reads the stored values again, so
// an unsaved change lasts until the next lobby.
//
// The slider's range and fresh-install value are tuning, shipped in resources/Data/tuning_options
// (ReadSensitivitySlider); the lobby's builder sets them on the component before it is created.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/resources/CSVReader.h"
#include "platform/ui/Sprite.h"

namespace swerve {

class OptionManager : public ComponentT<OptionManager> {
public:
    static constexpr const char* SAVESTR_OPTION_SFXON = "isSFXOn";
    static constexpr const char* SAVESTR_OPTION_VIBRATEON = "isVibrateOn";
    static constexpr const char* SAVESTR_OPTION_SENSITIVITY = "Sensitivity";
    // 1: the player's racket goes where the pointer points; 0: it moves by the drag. Absent: on
    // where the pointer is a mouse, off on a touch screen.
    static constexpr const char* SAVESTR_OPTION_FOLLOWPOINTER = "FollowPointer";

    // Table and row of the slider's tuning: columns option, min, max, default, comment.
    static constexpr const char* TUNING_TABLE = "tuning_options";
    static constexpr const char* TUNING_SENSITIVITY = "Sensitivity";
    // What `sensitivity` holds before any options are read (runs that start in the match); keep it
    // equal to the table's default.
    static constexpr float SENSITIVITY_BEFORE_OPTIONS = 0.6f;

    // The sensitivity slider: its range and the value it holds. Like a slider widget, it keeps its
    // value inside its range.
    struct SliderSettings {
        float minValue = 0.0f;
        float maxValue = 1.0f;
        float value = 0.0f;
        float Clamp(float v) const;  // NaN becomes minValue
    };

    // ---- editor values ----
    SliderSettings sensorSlider;
    std::array<Sprite, 2> sfxSprites;            // 0: sound off, 1: sound on
    std::array<Sprite, 2> vibrateSprites;        // 0: vibration off, 1: vibration on
    std::array<Sprite, 2> followPointerSprites;  // 0: the racket moves by the drag, 1: it follows the pointer

    // ---- the current engine's values, read by the sounds, the rackets and the touch surfaces ----
    static float& sensitivity();  // touch sensitivity factor: world units of racket travel per knob radius of drag
    static int& sfxIdx();         // 1 on, anything else off
    static int& vibrateIdx();     // 1 on, anything else off
    static bool IsSfxOn() { return sfxIdx() == 1; }
    static bool IsVibrateOn() { return vibrateIdx() == 1; }
    static int& followPointerIdx();  // 1 on, 0 off, -1 (before options are read) as pointerIsMouse
    // Whether this run's pointer is a mouse: the window layer says so at start-up (false headless).
    static bool& pointerIsMouse();
    static bool IsFollowPointer() { return followPointerIdx() == 1 || (followPointerIdx() == -1 && pointerIsMouse()); }

    // The slider's tuning from the shipped table. DataError when the table is missing, has no
    // Sensitivity row, holds a value that is not a number, or min < default <= max fails.
    static SliderSettings ReadSensitivitySlider();
    // The same from rows already read; table names the table in errors.
    static SliderSettings SensitivitySliderFrom(const std::vector<CSVReader::Row>& rows, std::string_view table);

    // Reads the stored options (each key's default: sound on, vibration on, the slider's value),
    // sets the run-wide values and puts the slider at the stored sensitivity.
    void InitCompValue();

    // ---- what the panel's controls call ----
    // Flip a switch; the button then shows SfxSprite() / VibrateSprite().
    void OnClickSfx() { SwitchInt(sfxIdx()); }
    void OnClickVibrate() { SwitchInt(vibrateIdx()); }
    void OnClickFollowPointer() { SwitchInt(followPointerIdx()); }
    // The slider moved to value (kept inside its range).
    void OnSensorSliderChanged(float value);
    // Writes the four options to the preference store.
    void SaveOptionData();

    const Sprite& SfxSprite() const { return sfxSprites[IsSfxOn() ? 1 : 0]; }
    const Sprite& VibrateSprite() const { return vibrateSprites[IsVibrateOn() ? 1 : 0]; }
    const Sprite& FollowPointerSprite() const { return followPointerSprites[IsFollowPointer() ? 1 : 0]; }

    // Sets idx to 1 unless it was 1, then to 0; returns the new value.
    static int SwitchInt(int& idx);

    void Awake() override { InitCompValue(); }
};

}  // namespace swerve
