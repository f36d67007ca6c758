/*
 * Turns the player's saved rating and boost count into a level and improvement flags, and the
 * level's table row into twelve numbers for the RacketAI. Awake reads the table and starts
 * SetAIDifficulty, which settles level and flags, parses the row into aiValues and ends in
 * SetAIDifficultyValue, where the flags scale the numbers. Level and flags live in the engine's
 * state, the rows and numbers in the component. Table faults travel as DataError up to Awake,
 * which logs them; CheckTable applies stricter rules to the table as a whole.
 */
#include "ai/AIDifficulty.h"

#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <optional>

#include "ai/RacketAI.h"
#include "platform/core/DataError.h"
#include "platform/core/Log.h"
#include "platform/prefs/PrefStore.h"
#include "run/GameManager.h"

namespace swerve {

namespace {

// The choice of the latest match, kept for the next one.
struct DifficultyRun {
    Difficulty difficulty = Difficulty::VeryEasy;
    int aiTypeFlags = 0;
    // Empty in normal play; a value here overrides the level that the rating gave.
    std::optional<Difficulty> forced;
};

DifficultyRun& Run() { return Engine::Current().State<DifficultyRun>(); }

// Holds only while Impossible is the last level and the values run from 0 without gaps; the names,
// the tops and the table rows are indexed by level.
constexpr int kLevelCount = int(Difficulty::Impossible) + 1;
constexpr std::array<std::string_view, kLevelCount> kLevelNames = {"VeryEasy", "Easy", "Normal",    "Hard",
                                                                   "VeryHard", "Hell", "NightMare", "Impossible"};

// Upper rating bound (inclusive) of each level but the last; above 3000 is Impossible.
constexpr std::array<int, kLevelCount - 1> kLevelTops = {40, 100, 250, 500, 1000, 2200, 3000};

// Which improvement scales which column, and by how much. The order is the order of SetAIValue's
// parameters.
struct UsedColumn {
    const char* name;
    int improvement;
    // Applied by multiplication, so below 1 it lowers the value: a far_boost_delay of 2.0 becomes
    // 1.0 under the precision improvement.
    float factor;
};
// SetAIDifficultyValue passes the results on by position, and every one is a float, so a swapped
// pair of rows would compile and quietly reach the wrong setters.
constexpr std::array<UsedColumn, 12> kColumns = {{
    {"min_speed", AIDifficulty::IMPROVE_TYPE_SPEED, 1.3f},
    {"max_speed", AIDifficulty::IMPROVE_TYPE_SPEED, 1.3f},
    {"far_boost_speed", AIDifficulty::IMPROVE_TYPE_SPEED, 1.3f},
    {"far_boost_time", AIDifficulty::IMPROVE_TYPE_PRECISION, 1.3f},
    {"far_boost_delay", AIDifficulty::IMPROVE_TYPE_PRECISION, 0.5f},
    {"far_boost_detect_distance", AIDifficulty::IMPROVE_TYPE_PRECISION, 0.7f},
    {"try_curve_percentage", AIDifficulty::IMPROVE_TYPE_CURVE, 1.5f},
    {"min_curvespeed", AIDifficulty::IMPROVE_TYPE_CURVE, 1.3f},
    {"max_curvespeed", AIDifficulty::IMPROVE_TYPE_CURVE, 1.3f},
    {"slow_time", AIDifficulty::IMPROVE_TYPE_PRECISION, 0.5f},
    {"min_stupid_vec_value", AIDifficulty::IMPROVE_TYPE_PRECISION, 0.5f},
    {"max_stupid_vec_value", AIDifficulty::IMPROVE_TYPE_PRECISION, 0.5f},
}};

bool IsBookkeeping(std::string_view column) { return column == "version" || column == "difficulty"; }

// The table's line of a level's row: the header is line 1.
std::size_t RowOfLevel(Difficulty level) { return std::size_t(level) + 2; }

// A decimal number with a point, independent of the machine's locale. Blanks around it are
// forgiven (spreadsheets leave them); anything else, and infinities or NaN, is not a number.
std::optional<float> ParseNumber(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // from_chars does not accept a leading plus, so one is taken off by hand.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    float value = 0.0f;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // The stop position catches leftovers: "1,5" is read as 1 up to the comma and is refused.
    // from_chars does accept "inf" and "nan", hence the last test.
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

// The tops ascend, so the first one not below the rating decides: 100 gives Easy, 101 gives
// Normal, 3001 gives Impossible. A rating of 0 or less would come out as VeryEasy; SetAIDifficulty
// keeps such values away.
Difficulty AIDifficulty::LevelForRating(int mmr) {
    for (int level = 0; level < kLevelCount - 1; ++level) {
        if (mmr <= kLevelTops[std::size_t(level)]) return Difficulty(level);
    }
    return Difficulty::Impossible;
}

// Values outside the scale give -1 too, the same as the top level.
int AIDifficulty::RatingTop(Difficulty level) {
    const int index = int(level);
    if (index < 0 || index >= kLevelCount - 1) return -1;
    return kLevelTops[std::size_t(index)];
}

Difficulty& AIDifficulty::difficulty() { return Run().difficulty; }
int& AIDifficulty::aiTypeFlags() { return Run().aiTypeFlags; }
std::optional<Difficulty>& AIDifficulty::forcedDifficulty() { return Run().forced; }

std::optional<Difficulty> AIDifficulty::DifficultyFromName(std::string_view name) {
    for (int i = 0; i < kLevelCount; ++i) {
        if (kLevelNames[std::size_t(i)] == name) return Difficulty(i);
    }
    return std::nullopt;
}

std::string_view AIDifficulty::DifficultyName(Difficulty level) {
    const int index = int(level);
    if (index < 0 || index >= kLevelCount) return {};
    return kLevelNames[std::size_t(index)];
}

// For each level's row, missing columns are looked for first, then every column except the
// bookkeeping ones must be a number, even those the game does not use. Rows beyond the eighth are
// allowed and not looked at.
void AIDifficulty::CheckTable(const std::vector<CSVReader::Row>& rows) {
    if (rows.size() < std::size_t(kLevelCount)) {
        throw DataError(TABLE, 0, "",
                        "has " + std::to_string(rows.size()) + " data rows; one row per level, " +
                            std::to_string(kLevelCount) + " in all");
    }
    for (int level = 0; level < kLevelCount; ++level) {
        const CSVReader::Row& row = rows[std::size_t(level)];
        const std::size_t line = RowOfLevel(Difficulty(level));
        for (const UsedColumn& column : kColumns) {
            if (!row.contains(column.name)) {
                throw DataError(TABLE, line, column.name, "missing: every level's row needs a value in this column");
            }
        }
        for (const auto& [column, text] : row) {
            if (!IsBookkeeping(column) && !ParseNumber(text)) {
                throw DataError(TABLE, line, column, "not a number \"" + text + "\"");
            }
        }
    }
}

std::vector<CSVReader::Row> AIDifficulty::ReadTable() {
    std::vector<CSVReader::Row> rows = CSVReader::ReadByHeader(TABLE);
    CheckTable(rows);
    return rows;
}

void AIDifficulty::RemapReferences(const CloneMap& map) { racketAI.Remap(map); }

void AIDifficulty::Awake() {
    try {
        // Reads without CheckTable, so a bad value in another level's row does not spoil this
        // match.
        difficultyList = CSVReader::ReadByHeader(TABLE);
        SetAIDifficulty();
    } catch (const DataError& error) {
        Log::Error(std::string("AIDifficulty: ") + error.what() +
                   "; the computer plays with zero values until the table is fixed");
    }
}

void AIDifficulty::SetAIDifficulty() {
    assert(aiValues.empty() && "SetAIDifficulty runs once per component");
    const PrefStore& prefs = engine().prefs();
    // A player without a saved rating counts as 100, which is Easy.
    const int mmr = prefs.GetInt(GameManager::SAVESTR_MULTI_MMR, 100);
    const int boostCnt = prefs.GetInt(GameManager::SAVESTR_MULTI_DIFFICULTY_BOOST_CNT, 0);

    // A rating of 0 or less cannot come from the result recording (its floor is 10); such a value
    // leaves the previous match's level rather than guessing one.
    if (mmr >= 1) difficulty() = LevelForRating(mmr);

    if (forcedDifficulty()) {
        difficulty() = *forcedDifficulty();
        SetTypeFlag();
    } else if (boostCnt <= 0) {
        SetTypeFlag();
    } else {
        // The upper bound is exclusive, so this adds 1 or 2. From Hell (5) the most is 7, still on
        // the scale, and the flags stay as they were; from NightMare (6) adding 2 gives 8, which
        // becomes Impossible with two improvements.
        const int raised = int(difficulty()) + engine().random().Range(1, 3);
        if (raised > int(Difficulty::Impossible)) {
            // Past the top of the scale the boost comes as a second improvement instead.
            difficulty() = Difficulty::Impossible;
            SetMultipleTypeFlag();
        } else {
            difficulty() = Difficulty(raised);
        }
    }

    // Done before the row is examined, so the racket knows its level even when the table turns out
    // to be faulty.
    if (RacketAI* ai = racketAI.Get()) ai->SetDifficulty(difficulty());

    const std::size_t level = std::size_t(difficulty());
    // Only the chosen row has to exist: Hard (3) needs four rows, where CheckTable insists on
    // eight.
    if (difficultyList.size() < level + 1) {
        throw DataError(TABLE, 0, "",
                        "has " + std::to_string(difficultyList.size()) + " data rows, but level " +
                            std::string(DifficultyName(difficulty())) + " needs row " + std::to_string(level + 1) +
                            " (one row per level, " + std::to_string(kLevelCount) + " in all)");
    }
    for (const auto& [column, text] : difficultyList[level]) {
        if (IsBookkeeping(column)) continue;
        const std::optional<float> value = ParseNumber(text);
        if (!value) {
            throw DataError(TABLE, RowOfLevel(difficulty()), column, "not a number \"" + text + "\"");
        }
        aiValues.insert_or_assign(column, *value);
    }
    SetAIDifficultyValue();
}

void AIDifficulty::SetTypeFlag() {
    // Draws 0, 1 or 2, the default standing for 2. The assignment replaces earlier flags rather
    // than adding to them.
    switch (engine().random().Range(0, 3)) {
        case 0: aiTypeFlags() = IMPROVE_TYPE_SPEED; break;
        case 1: aiTypeFlags() = IMPROVE_TYPE_PRECISION; break;
        default: aiTypeFlags() = IMPROVE_TYPE_CURVE; break;
    }
}

void AIDifficulty::SetMultipleTypeFlag() {
    // Picks one of the three possible pairs. The types are separate bits, so the sum holds both:
    // speed and precision give 1 + 4 = 5.
    switch (engine().random().Range(0, 3)) {
        case 0: aiTypeFlags() = IMPROVE_TYPE_SPEED + IMPROVE_TYPE_PRECISION; break;
        case 1: aiTypeFlags() = IMPROVE_TYPE_SPEED + IMPROVE_TYPE_CURVE; break;
        default: aiTypeFlags() = IMPROVE_TYPE_CURVE + IMPROVE_TYPE_PRECISION; break;
    }
}

// Needs aiValues filled from the chosen row, and leaves them unscaled. With flags 5, a min_speed
// of 10 becomes 13 and a far_boost_delay of 2 becomes 1, while min_curvespeed stays, its bit 2 not
// being set.
void AIDifficulty::SetAIDifficultyValue() {
    std::array<float, kColumns.size()> v{};
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        const UsedColumn& column = kColumns[i];
        const auto found = aiValues.find(column.name);
        if (found == aiValues.end()) {
            // Thrown before the racket has received any number, so it gets the twelve together or
            // none.
            throw DataError(TABLE, RowOfLevel(difficulty()), column.name,
                            "missing: every level's row needs a value in this column");
        }
        const bool improved = (aiTypeFlags() & column.improvement) == column.improvement;
        v[i] = improved ? found->second * column.factor : found->second;
    }
    SetAIValue(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
}

void AIDifficulty::SetAIValue(float minSpeed, float maxSpeed, float farBoostSpeed, float farBoostTime,
                              float farBoostDelay, float farBoostDetectDistance, float tryCurvePercentage,
                              float minCurveSpeed, float maxCurveSpeed, float slowTime, float minStupidVecValue,
                              float maxStupidVecValue) {
    RacketAI* ai = racketAI.Get();
    assert(ai && "the template's AIDifficulty must point at its RacketAI");
    // Where asserts are compiled out, a missing racket ends here and the numbers go nowhere.
    if (!ai) return;
    ai->SetMinAISpeed(minSpeed);
    ai->SetMaxAISpeed(maxSpeed);
    ai->SetFarBoostSpeed(farBoostSpeed);
    ai->SetFarBoostTime(farBoostTime);
    ai->SetFarBoostDelay(farBoostDelay);
    ai->SetFarBoostDetectDistance(farBoostDetectDistance);
    ai->SetTryCurvePercentage(tryCurvePercentage);
    ai->SetMinCurveSpeed(minCurveSpeed);
    ai->SetMaxCurveSpeed(maxCurveSpeed);
    ai->SetSlowTime(slowTime);
    ai->SetMinStupidVecValue(minStupidVecValue);
    ai->SetMaxStupidVecValue(maxStupidVecValue);
}

}  // namespace swerve
