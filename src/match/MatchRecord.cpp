#include "match/MatchRecord.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <utility>

#include "platform/core/Random.h"
#include "platform/math/Mathf.h"
#include "platform/prefs/PrefStore.h"
#include "run/GameManager.h"
#include "run/PlayerCloud.h"

namespace swerve {

namespace {

// Truncation towards zero of a 32-bit float product, the one conversion the rules use.
int Trunc(float value) { return static_cast<int>(value); }

int TruncProduct(int value, float factor) { return Trunc(static_cast<float>(value) * factor); }

constexpr int MIN_CHANGE = 10;
constexpr int MAX_CHANGE = 50;
constexpr int MIN_MMR = 10;
constexpr int EARLY_MATCHES = 5;

// Counters and the rating stop at the limits of a stored int instead of wrapping around: a player
// (or a restored cloud save) at the limit keeps it.
int Saturate(int64_t value) {
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}
int SaturatingAdd(int value, int64_t delta) { return Saturate(int64_t{value} + delta); }

}  // namespace

MatchRecord::MatchRecord(PrefStore& prefs, Random& random, std::string verStr, Upload upload,
                         SendEventLogs sendEventLogs)
    : prefs_(prefs),
      random_(random),
      verStr_(std::move(verStr)),
      upload_(std::move(upload)),
      sendEventLogs_(std::move(sendEventLogs)) {}

float MatchRecord::PlayTimeSeconds(int64_t elapsedMilliseconds) {
    const float seconds = static_cast<float>(elapsedMilliseconds) * 0.001f;
    return std::ceil(seconds);
}

std::optional<MatchRecord::Result> MatchRecord::SaveGameData(const Match& match) {
    // Only matches against the computer count for the rating, the streak and the records.
    if (!match.isAIBattle) return std::nullopt;

    // One match's bookkeeping is one transaction: a kill or a failing disk in the middle must not
    // leave the wins counted and the rating not.
    PrefStore::Batch batch(prefs_);
    Result result;
    result.playTimeSeconds = PlayTimeSeconds(match.elapsedMilliseconds);
    if (prefs_.GetFloat(GameManager::SAVESTR_MULTI_PLAYTIME, 0.0f) < result.playTimeSeconds) {
        prefs_.SetFloat(GameManager::SAVESTR_MULTI_PLAYTIME, result.playTimeSeconds);
    }

    const int w0 = prefs_.GetInt(GameManager::SAVESTR_MULTI_WIN, 0);
    const int d0 = prefs_.GetInt(GameManager::SAVESTR_MULTI_DEFEAT, 0);
    const int mmr = prefs_.GetInt(GameManager::SAVESTR_MULTI_MMR, 100);
    const int streak = prefs_.GetInt(GameManager::SAVESTR_MULTI_WINNING_STREAK, 0);
    int boost = prefs_.GetInt(GameManager::SAVESTR_MULTI_DIFFICULTY_BOOST_CNT, 0);
    const int wins = match.isWin ? SaturatingAdd(w0, 1) : w0;
    const int defeats = match.isWin ? d0 : SaturatingAdd(d0, 1);
    // The matches still missing to five, this one included.
    const int earlyBonus = Saturate(std::max<int64_t>(EARLY_MATCHES - int64_t{wins} - defeats, 0));

    int newStreak = 0;
    int change = 0;
    if (match.isWin) {
        newStreak = SaturatingAdd(streak, 1);
        change = SaturatingAdd(earlyBonus, TruncProduct(mmr, 0.1f));
        if (newStreak >= 3 && boost == 0) {
            const int r = random_.Range(0, 100);
            // 64 bits: a streak restored from the cloud must not overflow the square.
            if (int64_t{2} * streak * streak > r) {
                // A granted boost of 0 (a streak of 3) still clears the streak.
                boost = random_.Range(TruncProduct(newStreak, 0.3f), TruncProduct(newStreak, 0.5f));
                newStreak = 0;
            }
        } else if (boost > 0) {
            newStreak = 0;
            --boost;
        }
        prefs_.SetInt(GameManager::SAVESTR_MULTI_DIFFICULTY_BOOST_CNT, boost);
        prefs_.SetInt(GameManager::SAVESTR_MULTI_WIN, wins);
    } else {
        prefs_.SetInt(GameManager::SAVESTR_MULTI_DEFEAT, defeats);
        change = SaturatingAdd(TruncProduct(mmr, 0.08f), TruncProduct(earlyBonus, 0.5f));
        // A defeat leaves the boost counter alone: the boosted wins are still owed.
    }
    prefs_.SetInt(GameManager::SAVESTR_MULTI_WINNING_STREAK, newStreak);

    change = Mathf::Clamp(change, MIN_CHANGE, MAX_CHANGE);
    int newMmr = SaturatingAdd(mmr, match.isWin ? change : -change);
    if (newMmr <= MIN_MMR) newMmr = MIN_MMR;
    prefs_.SetInt(GameManager::SAVESTR_MULTI_MMR, newMmr);

    if (prefs_.GetInt(GameManager::SAVESTR_MULTI_COMBO, 0) < match.maxComboCnt) {
        prefs_.SetInt(GameManager::SAVESTR_MULTI_COMBO, match.maxComboCnt);
    }
    if (prefs_.GetInt(GameManager::SAVESTR_MULTI_SCORE, 0) < match.score) {
        prefs_.SetInt(GameManager::SAVESTR_MULTI_SCORE, match.score);
    }

    batch.Commit();
    // For the tests that kill a run at the instant a crash hurts most: the counters are committed
    // and nothing else has heard of the match yet.
    if (const char* at = std::getenv("SWERVE_KILL_AT"); at && std::string_view(at) == "match-committed")
        std::raise(SIGKILL);

    result.winCnt = wins;
    result.defeatCnt = defeats;
    result.mmr = newMmr;
    result.winningStreak = newStreak;
    result.boostCnt = boost;
    result.eventName = "ver" + verStr_ + "_" + (match.isWin ? PlayerCloud::EVENT_AI_WIN : PlayerCloud::EVENT_AI_DEFEAT);
    result.parameters = {
        {"win_cnt", int64_t{wins}},
        {"defeat_cnt", int64_t{defeats}},
        {"mmr", int64_t{newMmr}},
        {"winning_streak", int64_t{newStreak}},
        {"difficult_boost", int64_t{boost}},
        {"difficult", std::string(AIDifficulty::DifficultyName(match.difficulty))},
    };

    if (upload_) upload_();
    if (sendEventLogs_) sendEventLogs_(result.eventName, result.parameters);
    return result;
}

}  // namespace swerve
