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
    // The computer's level (0 weakest) of the next match: the new rating chooses it, and a boost
    // still owed raises it by one or two, drawn as that match starts; then nextLevelHigh is the
    // higher of the two. Without a boost both are the rating's level.
    int nextLevel = 0;
    int nextLevelHigh = 0;
    bool boostPending = false;
    int levelCount = 8;
    // The ratings where the new rating's own level begins and ends (both included); levelTop is
    // -1 for the top level, which has no end.
    int levelFloor = 0;
    int levelTop = -1;
    // Records that this match broke.
    bool newBestScore = false;
    bool newBestCombo = false;
    bool newBestTime = false;
};

}  // namespace swerve
