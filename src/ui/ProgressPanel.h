// ProgressPanel: the overlay the lobby shows while matchmaking waits. Two timed sequences animate
// it while it is shown: a spinner that turns with a speed swelling and ebbing about once a second
// (game time), and a row of dots after the waiting text that grows and shrinks once a second
// (real time, so it goes on whatever the time scale).
//
// Showing the panel restarts both from their initial state; hiding it stops them.
#pragma once

#include <string>

#include "platform/core/Engine.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace swerve {

// The panel's editor value from the lobby tuning table (row "progress.speed").
struct ProgressPanelTuning {
    float speed = 6.0f;  // peak turn of the spinner, degrees per frame

    template <typename Visit>
    static void Fields(Visit&& visit) {
        visit("speed", &ProgressPanelTuning::speed);
    }
    friend bool operator==(const ProgressPanelTuning&, const ProgressPanelTuning&) = default;
};

class ProgressPanel : public ComponentT<ProgressPanel>, public ProgressPanelTuning {
public:
    using Tuning = ProgressPanelTuning;
    const Tuning& tuning() const { return *this; }
    void SetTuning(const Tuning& t) { static_cast<Tuning&>(*this) = t; }

    // ---- editor values ----
    Ref<Text> commaTxt;        // the dots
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
