// ScreenshotNotice: the line that tells the player where the picture F12 took was written, or
// that it could not be. It is run-wide (made on first use, kept across screen changes) and drawn
// over every screen, the ad layers included, near the foot of the picture where no screen keeps a
// button; it takes no hits. It fades on real time, so it shows through a paused match.
//
// Its texts come from the text table in the stored language ("{0}" is the file); a table without
// them is logged and the English texts stay.
#pragma once

#include <string>

#include "platform/core/Engine.h"

namespace swerve {

class Text;

class ScreenshotNotice : public ComponentT<ScreenshotNotice> {
public:
    static constexpr double SECONDS = 4.0;    // real time; the last second fades
    static constexpr int SORTING_ORDER = 30;  // over the interstitial (10) and the banner (20)

    // The engine's notice, made on first use.
    static ScreenshotNotice& Of(Engine& engine);

    // Shows "saved to FILE" or "could not be saved to FILE", restarting the time it stays.
    void Show(bool saved, const std::string& file);

    // The line as shown, for tests; null before the first Show.
    const Text* label() const;

    void Awake() override;
    void OnDestroy() override;

private:
    Sequence Fade();

    ObjectHandle canvas_;
    ObjectHandle strip_;
    SequenceHandle fade_;
};

}  // namespace swerve
