// ProgressPanel: the overlay the lobby shows while matchmaking waits. Two timed sequences animate
// it while it is shown: a spinner that turns with a speed swelling and ebbing about once a second
// (game time), and a row of dots after the waiting text that grows and shrinks once a second
// (real time, so it goes on whatever the time scale).
//
// Showing the panel restarts both from their initial state; hiding it stops them.
#pragma once

#include <string>

#include "platform/core/Engine.h"

namespace swerve {

class RectTransform;
class Text;

class ProgressPanel : public ComponentT<ProgressPanel> {
public:
    // ---- editor values ----
    Ref<Text> commaTxt;       // the dots
    float speed = 6.0f;       // peak turn of the spinner, degrees per frame
    Ref<RectTransform> imgRt;  // the spinner image

    std::string sb;  // the dots are built here

    void OnEnable() override;
    void RemapReferences(const CloneMap& map) override {
        commaTxt.Remap(map);
        imgRt.Remap(map);
    }

private:
    Sequence Rotate();
    Sequence WaitTxt();

    SequenceHandle rotateSequence;
    SequenceHandle waitTxtSequence;
};

}  // namespace swerve
