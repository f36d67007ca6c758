/*
 * Registers each match physics layer with the given engine, pairing its fixed number with a name.
 */
#include "match/GameLayers.h"

namespace swerve {

// A constant added to GameLayers needs its own line here, or this call leaves it undeclared.
void GameLayers::Declare(Engine& engine) {
    Layers::Declare(engine, Ball, "Ball");
    Layers::Declare(engine, Racket, "Racket");
    Layers::Declare(engine, Wall, "Wall");
    Layers::Declare(engine, SingleWall, "SingleWall");
    Layers::Declare(engine, Zone, "Zone");
}

}  // namespace swerve
