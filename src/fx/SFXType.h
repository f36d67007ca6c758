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
    // Feedback on top of the kinds above, each a single clip on the player's own source.
    pointWon = 7,   // with outBall: the player took the point
    pointLost = 8,  // with outBall: the opponent took it
    curve1 = 9,     // the player's curve shot, first grade; the next two rise with the grade
    curve2 = 10,
    curve3 = 11,
    matchPoint = 12,  // with ready: a round whose point can end the match
};

}  // namespace swerve
