// The game's scenes: builders that create each screen's objects and set their editor values.
#pragma once

namespace swerve {

class Engine;

// Registers "01. LobbyScene", "02. LoadScene" and "03. GameScene".
void RegisterScenes(Engine& engine);

// The managers that live for the whole run. Every scene creates them; a copy that finds a live
// instance destroys itself, so whichever scene starts first provides them.
void CreatePersistentObjects(Engine& engine);

}  // namespace swerve
