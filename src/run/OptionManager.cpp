/*
 * Holds the options in one state object per engine and moves them between it, the preference store
 * and the sensitivity slider. InitCompValue loads the stored values into that state, the switch
 * and slider handlers change the state alone, and SaveOptionData writes it back. The slider's
 * range comes from a row of the tuning table that is checked before it is returned. That range has
 * to be in sensorSlider before InitCompValue runs, because the stored sensitivity is clamped to it
 * there.
 */
#include "run/OptionManager.h"

#include <charconv>
#include <cmath>
#include <string>

#include "platform/core/DataError.h"
#include "platform/prefs/PrefStore.h"

namespace swerve {

namespace {

// A fresh installation has sound and vibration on.
struct OptionValues {
    float sensitivity = OptionManager::SENSITIVITY_BEFORE_OPTIONS;
    int sfxIdx = 1;
    int vibrateIdx = 1;
    int followPointerIdx = -1;
    bool pointerIsMouse = false;
};

OptionValues& Values() { return Engine::Current().State<OptionValues>(); }

float Number(const CSVReader::Row& row, const char* column, std::string_view table, std::size_t line) {
    auto it = row.find(column);
    if (it == row.end()) throw DataError(std::string(table), line, column, "missing");
    const std::string& text = it->second;
    float value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it can't use and accepts "inf" and "nan", so success
    // alone is not enough: "0.6" passes, while "0.6x" fails on stop and "inf" on isfinite.
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value)) {
        throw DataError(std::string(table), line, column, "not a number \"" + text + "\"");
    }
    return value;
}

}  // namespace

float& OptionManager::sensitivity() { return Values().sensitivity; }
int& OptionManager::sfxIdx() { return Values().sfxIdx; }
int& OptionManager::vibrateIdx() { return Values().vibrateIdx; }
int& OptionManager::followPointerIdx() { return Values().followPointerIdx; }
bool& OptionManager::pointerIsMouse() { return Values().pointerIsMouse; }

float OptionManager::SliderSettings::Clamp(float v) const {
    // Written as a negation because NaN fails every comparison: a plain v < minValue would let it
    // fall through and be returned.
    if (!(v >= minValue)) return minValue;
    return v > maxValue ? maxValue : v;
}

OptionManager::SliderSettings OptionManager::ReadSensitivitySlider() {
    return SensitivitySliderFrom(CSVReader::ReadByHeader(TUNING_TABLE), TUNING_TABLE);
}

OptionManager::SliderSettings OptionManager::SensitivitySliderFrom(const std::vector<CSVReader::Row>& rows,
                                                                   std::string_view table) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto option = rows[i].find("option");
        // The first row with the right name decides; a later duplicate is never looked at.
        if (option == rows[i].end() || option->second != TUNING_SENSITIVITY) continue;
        const std::size_t line = i + 2;  // the header is line 1
        SliderSettings slider;
        slider.minValue = Number(rows[i], "min", table, line);
        slider.maxValue = Number(rows[i], "max", table, line);
        slider.value = Number(rows[i], "default", table, line);
        // An empty range would pin the slider; a default outside it would be moved by the slider.
        if (!(slider.minValue < slider.maxValue)) {
            throw DataError(std::string(table), line, "max", "must be greater than min");
        }
        if (slider.value < slider.minValue || slider.value > slider.maxValue) {
            throw DataError(std::string(table), line, "default", "must lie within min..max");
        }
        return slider;
    }
    // No row matched, so there is no line to point at and the error carries 0.
    throw DataError(std::string(table), 0, "option", std::string("no row \"") + TUNING_SENSITIVITY + "\"");
}

void OptionManager::InitCompValue() {
    PrefStore& prefs = engine().prefs();
    sfxIdx() = prefs.GetInt(SAVESTR_OPTION_SFXON, 1);
    vibrateIdx() = prefs.GetInt(SAVESTR_OPTION_VIBRATEON, 1);
    // With no stored key the kind of pointer decides, so pointerIsMouse must be set before this
    // runs. The result is 0 or 1, which replaces the -1 that stood for "not read yet".
    followPointerIdx() = prefs.GetInt(SAVESTR_OPTION_FOLLOWPOINTER, pointerIsMouse() ? 1 : 0) == 1 ? 1 : 0;
    // Setting the slider keeps the stored value inside its range, and the slider's change handler
    // then hands that value on: a stored value outside the range comes back clamped.
    sensitivity() = prefs.GetFloat(SAVESTR_OPTION_SENSITIVITY, sensorSlider.value);
    OnSensorSliderChanged(sensitivity());
}

void OptionManager::OnSensorSliderChanged(float value) {
    // Clamped first, then copied, so the slider and the run-wide value agree: in a range of 0 to
    // 1, a value of 1.4 leaves 1 in both.
    sensorSlider.value = sensorSlider.Clamp(value);
    sensitivity() = sensorSlider.value;
}

void OptionManager::SaveOptionData() {
    PrefStore& prefs = engine().prefs();
    prefs.SetInt(SAVESTR_OPTION_SFXON, sfxIdx());
    prefs.SetInt(SAVESTR_OPTION_VIBRATEON, vibrateIdx());
    // Goes through IsFollowPointer so that an unread -1 is stored as the 0 or 1 it currently
    // stands for.
    prefs.SetInt(SAVESTR_OPTION_FOLLOWPOINTER, IsFollowPointer() ? 1 : 0);
    prefs.SetFloat(SAVESTR_OPTION_SENSITIVITY, sensitivity());
}

int OptionManager::SwitchInt(int& idx) {
    idx = idx != 1 ? 1 : 0;
    return idx;
}

}  // namespace swerve
