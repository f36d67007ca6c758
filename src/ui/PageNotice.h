// PageNotice: what the page tells the player about the page itself, over every screen: that the
// game is open in another tab (held until the page is closed or taken over, and nothing beneath it
// can be tapped), or that the browser cleared the game's storage (a line that fades on real time,
// so it shows through a paused match). Run-wide, like ScreenshotNotice; its texts come from the
// text table in the stored language, and a table without them is logged and English stays.
#pragma once

#include <string>

#include "platform/core/Engine.h"

namespace swerve {

class Text;

class PageNotice : public ComponentT<PageNotice> {
public:
    static constexpr double LINE_SECONDS = 6.0;  // real time; the last second fades
    static constexpr int SORTING_ORDER = 40;     // over the screenshot notice (30) and the ads

    static PageNotice& Of(Engine& engine);

    // The game is open in another tab: a solid cover over the whole window with the text.
    void ShowOpenElsewhere();
    // The browser cleared the storage (and the game saved again): a line for LINE_SECONDS.
    void ShowStorageLost();

    bool covering() const;
    // The text shown (the cover's or the line's), for tests; "" when nothing shows.
    std::string shown() const;

    void Awake() override;
    void OnDestroy() override;

private:
    std::string TextOf(const char* key, const char* english);
    Sequence Fade();

    ObjectHandle coverCanvas_;
    ObjectHandle lineCanvas_;
    ObjectHandle line_;
    SequenceHandle fade_;
};

}  // namespace swerve
