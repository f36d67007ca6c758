// BrowserPage: what the browser build's page (web/pre.js) and the game tell each other beyond the
// canvas. Calls from the page: its text box changed or was submitted, the page was hidden or shown,
// the browser cleared the game's storage, another tab holds the game. Calls to the page: put the
// text box under the field being edited (the phone's keyboard and input methods type into it),
// take it away, and set its text. The calls from the page are C functions kept in the wasm file
// and reached through Module.ccall.
//
// A hidden page runs no frames. A match against the computer pauses when the page is hidden (its
// pause panel shows on return). A networked match cannot stop for one player: its pause panel
// opens over the running match, and a page hidden for HIDDEN_FORFEIT_SECONDS gives the match up,
// which leaves the room, so the other player wins at once instead of facing a still racket.
#pragma once

#ifdef __EMSCRIPTEN__

namespace swerve {

class Engine;

class BrowserPage {
public:
    // Said to the page (Module.swerveHiddenForfeitSeconds) when the run starts.
    static constexpr double HIDDEN_FORFEIT_SECONDS = 8.0;

    // The engine the calls reach; null stops them.
    static void SetEngine(Engine* engine);
    // After each frame: the text box follows the field being edited.
    static void AfterFrame();
};

}  // namespace swerve

#endif
