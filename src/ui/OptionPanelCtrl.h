// OptionPanelCtrl: wires the lobby's options panel widgets to the OptionManager. The sound and
// vibration buttons flip their option and show its picture, the slider hands every move to the
// sensitivity, and the widgets are put in step with the stored options when the panel is created.
// The options themselves (and when they are saved) stay with the OptionManager.
//
// It must be created after the OptionManager, whose creation reads the stored options.
#pragma once

#include "platform/core/Engine.h"

namespace swerve {

class Button;
class OptionManager;
class Slider;
class Text;

class OptionPanelCtrl : public ComponentT<OptionPanelCtrl> {
public:
    // ---- editor values ----
    Ref<OptionManager> optionManager;
    Ref<Button> sfxButton;
    Ref<Button> vibrateButton;
    Ref<Button> followButton;
    Ref<Slider> sensorSlider;
    Ref<Text> sensorValue;  // the sensitivity as a number, beside the slider

    // The buttons' pictures and the slider from the current options.
    void ShowOptions();
    void ShowSensitivity();

    void Awake() override;
    void RemapReferences(const CloneMap& map) override;
};

}  // namespace swerve
