// LobbyBack: the back key in the lobby (Escape on a keyboard, Back on a phone) closes what is on
// top, as its own button would: the interstitial, the review prompt, the results, then the
// topmost open popup, through its Cancel where it has one, else its OK (which keeps what the
// panel set, as the options' and the language choice's do), else by hiding it. With nothing open
// it does nothing.
#pragma once

#include <vector>

#include "platform/core/Engine.h"

namespace swerve {

class InterstitialAd;

class LobbyBack : public ComponentT<LobbyBack> {
public:
    // ---- editor values ----
    Ref<InterstitialAd> interAd;
    // A canvas that is itself one panel, shown while its object is active and its canvas enabled
    // (the review prompt).
    ObjectHandle reviewCanvas;
    // The canvases whose children are panels, the topmost first; a later child lies over an earlier.
    std::vector<ObjectHandle> layers;

    // What the back key does; false when nothing was open.
    bool Back();

    void Update() override;

private:
    void Close(Object& panel);
};

}  // namespace swerve
