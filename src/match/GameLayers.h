// GameLayers: the physics layers of the match, at fixed numbers so that tables, tests and saved
// data agree on them.
#pragma once

#include "platform/physics/Layers.h"

namespace swerve {

class Engine;

struct GameLayers {
    static constexpr int Ball = 8;
    static constexpr int Racket = 9;
    static constexpr int Wall = 10;
    static constexpr int SingleWall = 11;
    static constexpr int Zone = 12;

    // Names them in the engine, for logs and tools.
    static void Declare(Engine& engine);
};

}  // namespace swerve
