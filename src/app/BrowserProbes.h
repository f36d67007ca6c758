// What the browser build's page can ask the running game, for its tests and figures (see
// web/test): the player's racket, stored values, where a button is, the lobby's notice, what a
// field shows, the match's pause and ball. The calls are C functions kept in the wasm file and
// reached through Module.ccall.
#pragma once

#ifdef __EMSCRIPTEN__

namespace swerve {

class Engine;

// The engine the calls look into; null stops them answering.
void SetBrowserProbeEngine(Engine* engine);

}  // namespace swerve

#endif
