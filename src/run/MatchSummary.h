// MatchSummary: what the lobby's results panel shows of the match just finished against the
// computer. The match controller fills it as it records the result; the lobby shows it once and
// clears `pending`. It belongs to the run (the engine's run-wide state), so it outlives the match
// screen.
#pragma once

#include <cstdint>


namespace swerve {

struct MatchSummary {
    bool pending = false;
    bool isWin = false;
    int score = 0;
    int maxCombo = 0;
    float playTimeSeconds = 0;  // as the longest-match record counts it
    int ratingBefore = 0;
    int ratingAfter = 0;
    int nextLevel = 0;  // the computer's level (0 weakest) the new rating alone chooses
    int levelCount = 8;
};

}  // namespace swerve
