// MatchRecord: writes down the result of a finished match against the computer. It updates the
// player's counters and records in the preference store (wins, defeats, best score, best combo,
// longest match), the rating ("MMR"), the winning streak and the boost counter that the computer's
// strength follows (AIDifficulty), then asks for the cloud upload and sends one analytics event,
// "ver" + verStr + "_ai_win" or "_ai_defeat", with the new values. A networked match records
// nothing.
//
// The rating rule: large changes in the first five matches (an early-match bonus of 5 - wins -
// defeats, this match included, never below 0), otherwise a tenth of the rating for a win and
// 8 % for a defeat, the change bounded to 10..50 points, the rating never below 10. Products with
// a fraction are 32-bit float products truncated towards zero, written out below, so that every
// build and device rounds a rating the same way.
//
// A run of wins can turn into a boost: from the third win in a row, with a chance of 2 x S x S %
// (S the streak before the win), the streak is cleared and the next few wins are played against a
// stronger computer; each such win uses one boost and clears the streak.
//
// Random draws (the shared generator): only on a win with no boost left and a new streak of 3 or
// more: r in 0..99, then, when the boost is granted, its size.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ai/AIDifficulty.h"
#include "platform/services/Analytics.h"

namespace swerve {

class PrefStore;
class Random;

class MatchRecord {
public:
    // What the match controller knows when the match ends.
    struct Match {
        bool isAIBattle = true;
        bool isWin = false;
        int64_t elapsedMilliseconds = 0;  // the match's stopwatch, stopped
        int maxComboCnt = 0;
        int score = 0;
        Difficulty difficulty = Difficulty::VeryEasy;  // the computer racket's level, for the event
    };

    // The values as stored and sent.
    struct Result {
        int winCnt = 0;
        int defeatCnt = 0;
        int mmr = 0;
        int winningStreak = 0;
        int boostCnt = 0;           // after this win, or as it was on a defeat
        float playTimeSeconds = 0;  // this match, in whole seconds rounded up
        std::string eventName;
        std::vector<EventParameter> parameters;
    };

    // The cloud upload of the counters (it skips itself when the player is not signed in) and the
    // analytics send (it skips itself in test mode). Either may be empty: then it is not called.
    using Upload = std::function<void()>;
    using SendEventLogs =
        std::function<void(const std::string& eventName, const std::vector<EventParameter>& parameters)>;

    MatchRecord(PrefStore& prefs, Random& random, std::string verStr, Upload upload, SendEventLogs sendEventLogs);

    // Records the match: stores, then uploads, then sends. Nothing at all for a networked match
    // (nullopt). Call once per match, after stopping the stopwatch.
    std::optional<Result> SaveGameData(const Match& match);

    // The elapsed time as the longest-match record keeps it: milliseconds x 0.001 as a 32-bit
    // float product, rounded up to whole seconds (so 60,000 ms gives 61: the product is a hair
    // above 60).
    static float PlayTimeSeconds(int64_t elapsedMilliseconds);

private:
    PrefStore& prefs_;
    Random& random_;
    std::string verStr_;
    Upload upload_;
    SendEventLogs sendEventLogs_;
};

}  // namespace swerve
