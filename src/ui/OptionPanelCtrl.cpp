/*
 * Connects the options widgets to the OptionManager and keeps the display in step with it. Awake
 * subscribes the handlers and then draws once through ShowOptions. A click or slider move goes to
 * the manager first, and the panel then reads the result back, so it keeps no option state of its
 * own.
 */
#include "ui/OptionPanelCtrl.h"

#include <cstdio>

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "run/OptionManager.h"

namespace swerve {

void OptionPanelCtrl::Awake() {
    OptionManager* options = optionManager.Get();
    // Without a manager the widgets get no handlers and keep the look they have in the scene.
    if (!options) return;
    // The widgets belong to this panel and go with it, so the handlers need no unsubscribing.
    if (Button* button = sfxButton.Get()) {
        button->onClick.Subscribe([this] {
            if (OptionManager* om = optionManager.Get()) om->OnClickSfx();
            ShowOptions();
        });
    }
    if (Button* button = vibrateButton.Get()) {
        button->onClick.Subscribe([this] {
            if (OptionManager* om = optionManager.Get()) om->OnClickVibrate();
            ShowOptions();
        });
    }
    if (Button* button = followButton.Get()) {
        button->onClick.Subscribe([this] {
            if (OptionManager* om = optionManager.Get()) om->OnClickFollowPointer();
            ShowOptions();
        });
    }
    if (Slider* slider = sensorSlider.Get()) {
        // The range comes from the manager's own slider settings and is set before ShowOptions
        // places the knob within it.
        slider->minValue = options->sensorSlider.minValue;
        slider->maxValue = options->sensorSlider.maxValue;
        slider->onValueChanged.Subscribe([this](float value) {
            if (OptionManager* om = optionManager.Get()) om->OnSensorSliderChanged(value);
            // The knob already stands where the player dragged it, so just the number is
            // refreshed.
            ShowSensitivity();
        });
    }
    ShowOptions();
}

void OptionPanelCtrl::ShowOptions() {
    OptionManager* options = optionManager.Get();
    if (!options) return;
    if (Button* button = sfxButton.Get()) {
        if (Image* image = button->image()) image->sprite = options->SfxSprite();
    }
    if (Button* button = vibrateButton.Get()) {
        if (Image* image = button->image()) image->sprite = options->VibrateSprite();
    }
    if (Button* button = followButton.Get()) {
        if (Image* image = button->image()) image->sprite = options->FollowPointerSprite();
    }
    // A plain set would raise onValueChanged and send the stored value back to the manager as if
    // the player had moved the slider.
    if (Slider* slider = sensorSlider.Get()) slider->SetValueWithoutNotify(OptionManager::sensitivity());
    ShowSensitivity();
}

void OptionPanelCtrl::ShowSensitivity() {
    Text* label = sensorValue.Get();
    if (!label) return;
    char text[16];
    // Two decimals, so 0.5 shows as "0.50"; snprintf cuts a longer text to the buffer.
    std::snprintf(text, sizeof text, "%.2f", double(OptionManager::sensitivity()));
    label->text = text;
}

void OptionPanelCtrl::RemapReferences(const CloneMap& map) {
    optionManager.Remap(map);
    sfxButton.Remap(map);
    vibrateButton.Remap(map);
    followButton.Remap(map);
    sensorSlider.Remap(map);
    sensorValue.Remap(map);
}

}  // namespace swerve
