// The lobby screen "01. LobbyScene": the profile (nickname, flag, statistics), the start panel
// with the quick match, options with the sensitivity test and the language choice, the review
// prompt, sharing, the notice line and the matchmaking progress panel.
#pragma once

namespace swerve {

class Engine;

void BuildLobbyScene(Engine& engine);

}  // namespace swerve
