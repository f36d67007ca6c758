// AIDifficulty: chooses, once per match against the computer, how strong the computer plays, and
// writes that strength into the computer racket's RacketAI.
//
// The choice: a level from the player's rating ("MMR"), raised by 1 or 2 while a boost is pending
// ("AIBoostCnt" > 0); one random improvement (speed, curve or precision), or two when a boost
// pushes the level past the top. The level's row of the table "ai_difficulty" gives twelve tuning
// values; each improvement scales its own values (see kColumns in the .cpp).
//
// The level and the improvement flags belong to the run (the engine's run-wide state) and outlive
// the component: where a rule leaves them alone (a rating of 0 or less, a boost that stays within
// the scale), the next match starts from the previous match's values. A fresh engine starts at
// VeryEasy with no improvement.
//
// Table "ai_difficulty" (resources/Data/ai_difficulty.csv): data row i holds level i, at least 8
// rows; "version" and "difficulty" are bookkeeping and may hold text; every other column must be
// a decimal number with a point. A fault in it (missing, too few rows, a used column missing, a
// value that is not a number, a column twice) is logged naming the table, row and column; the
// computer then plays with every value at zero. Fix the table, not the code.
#pragma once

#include <optional>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/resources/CSVReader.h"

namespace swerve {

class RacketAI;

// The computer's strength, weakest first. Stored as the row index of the difficulty table and sent
// by name with the match-result events, so neither values nor names may change.
enum class Difficulty : int32_t {
    VeryEasy = 0,
    Easy = 1,
    Normal = 2,
    Hard = 3,
    VeryHard = 4,
    Hell = 5,
    NightMare = 6,
    Impossible = 7,
};

class AIDifficulty : public ComponentT<AIDifficulty> {
public:
    static constexpr const char* TABLE = "ai_difficulty";
    static constexpr int IMPROVE_TYPE_SPEED = 1;
    static constexpr int IMPROVE_TYPE_CURVE = 2;
    static constexpr int IMPROVE_TYPE_PRECISION = 4;

    // ---- the current engine's, for its whole run (not saved) ----
    static Difficulty& difficulty();  // the level of the current or latest match
    static int& aiTypeFlags();        // its improvement bits (IMPROVE_TYPE_*)

    static bool IsImproveSpeed() { return (aiTypeFlags() & IMPROVE_TYPE_SPEED) == IMPROVE_TYPE_SPEED; }
    static bool IsImproveCurve() { return (aiTypeFlags() & IMPROVE_TYPE_CURVE) == IMPROVE_TYPE_CURVE; }
    static bool IsImprovePrecision() { return (aiTypeFlags() & IMPROVE_TYPE_PRECISION) == IMPROVE_TYPE_PRECISION; }

    // "VeryEasy" ... "Impossible"; "" for a value outside the scale.
    static std::string_view DifficultyName(Difficulty level);
    // The level a rating chooses before any boost (a rating of 1 or more).
    static Difficulty LevelForRating(int mmr);
    // The highest rating that still chooses `level`; -1 for the top level, which every higher
    // rating chooses.
    static int RatingTop(Difficulty level);
    static std::optional<Difficulty> DifficultyFromName(std::string_view name);
    // Set by the simulator to measure one level: the rating and boost are then not consulted
    // (no boost draw either) and the level's own improvement flags apply.
    static std::optional<Difficulty>& forcedDifficulty();

    // ---- template reference ----
    Ref<RacketAI> racketAI;

    // The table's rows as read at creation, and the chosen row's numbers by column name.
    const std::vector<CSVReader::Row>& DifficultyList() const { return difficultyList; }
    const std::map<std::string, float>& AIValues() const { return aiValues; }

    // The whole choice (level, flags, values); called once, at creation. Throws DataError.
    void SetAIDifficulty();
    // One random improvement.
    void SetTypeFlag();
    // Two random improvements.
    void SetMultipleTypeFlag();
    // Looks up the twelve used values, scales them by the flags and hands them to racketAI.
    // Throws DataError for a missing column.
    void SetAIDifficultyValue();

    // The whole table's check, every level's row at once (a match reads only one): DataError for
    // the first fault. Read reads the shipped table and checks it.
    static void CheckTable(const std::vector<CSVReader::Row>& rows);
    static std::vector<CSVReader::Row> ReadTable();

    void RemapReferences(const CloneMap& map) override;
    // Reads the table and applies the choice; a table fault is logged and stops here.
    void Awake() override;

private:
    void SetAIValue(float minSpeed, float maxSpeed, float farBoostSpeed, float farBoostTime, float farBoostDelay,
                    float farBoostDetectDistance, float tryCurvePercentage, float minCurveSpeed, float maxCurveSpeed,
                    float slowTime, float minStupidVecValue, float maxStupidVecValue);

    std::vector<CSVReader::Row> difficultyList;
    std::map<std::string, float> aiValues;
};

}  // namespace swerve
