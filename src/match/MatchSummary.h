// MatchSummary: what the lobby's results panel shows of the match just finished against the
// computer. The match controller fills it as it records the result; the lobby shows it once and
// clears `pending`. It belongs to the run (the engine's run-wide state), so it outlives the match
// screen.
#pragma once

#include <cstdint>

#include "ai/AIDifficulty.h"

namespace swerve {

struct MatchSummary {
    bool pending = false;
    bool isWin = false;
    int score = 0;
    int maxCombo = 0;
    int64_t elapsedMilliseconds = 0;
    int ratingBefore = 0;
    int ratingAfter = 0;
    Difficulty nextLevel = Difficulty::VeryEasy;  // what the next match's rating alone chooses
};

}  // namespace swerve
