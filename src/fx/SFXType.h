// SFXType: the kinds of sound effect the sound player knows.
#pragma once

#include <cstdint>

namespace swerve {

enum class SFXType : int32_t {
    ready = 0,      // start of every round
    win = 1,        // game won
    defeat = 2,     // game lost
    hitWall = 3,    // ball on a wall, from the ball
    hitRacket = 4,  // ball on a racket or the single wall, from the ball
    outBall = 5,    // a point that does not end the game
    button = 6,     // lobby buttons
};

}  // namespace swerve
