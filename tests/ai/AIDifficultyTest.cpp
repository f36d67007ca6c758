// The computer's strength: the level from the rating and a pending boost, the improvements and
// their factors, the difficulty table's rows, and every fault of that table.
#include "ai/AIDifficulty.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ai/RacketAI.h"
#include "platform/core/Log.h"
#include "platform/prefs/PrefStore.h"
#include "platform/resources/Resources.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

namespace swerve::test {
namespace {

namespace fs = std::filesystem;

// The twelve used columns as the racket reads them back, with the improvement and factor that
// scale each.
struct Column {
    const char* name;
    // A pointer to the getter lets one loop check all the columns on the racket itself.
    float (RacketAI::*get)() const;
    // A single bit, tested against aiTypeFlags().
    int improvement;
    float factor;
};
// The order matters: an entry's index goes into its table value through Value, and Header writes
// the columns in this order. Several tests count on min_speed being at index 0, where Hard's value
// is 400.
const std::array<Column, 12> kColumns = {{
    {"min_speed", &RacketAI::MinAISpeed, AIDifficulty::IMPROVE_TYPE_SPEED, 1.3f},
    {"max_speed", &RacketAI::MaxAISpeed, AIDifficulty::IMPROVE_TYPE_SPEED, 1.3f},
    {"far_boost_speed", &RacketAI::FarBoostSpeed, AIDifficulty::IMPROVE_TYPE_SPEED, 1.3f},
    {"far_boost_time", &RacketAI::FarBoostTime, AIDifficulty::IMPROVE_TYPE_PRECISION, 1.3f},
    {"far_boost_delay", &RacketAI::FarBoostDelay, AIDifficulty::IMPROVE_TYPE_PRECISION, 0.5f},
    {"far_boost_detect_distance", &RacketAI::FarBoostDetectDistance, AIDifficulty::IMPROVE_TYPE_PRECISION, 0.7f},
    {"try_curve_percentage", &RacketAI::TryCurvePercentage, AIDifficulty::IMPROVE_TYPE_CURVE, 1.5f},
    {"min_curvespeed", &RacketAI::MinCurveSpeed, AIDifficulty::IMPROVE_TYPE_CURVE, 1.3f},
    {"max_curvespeed", &RacketAI::MaxCurveSpeed, AIDifficulty::IMPROVE_TYPE_CURVE, 1.3f},
    {"slow_time", &RacketAI::SlowTime, AIDifficulty::IMPROVE_TYPE_PRECISION, 0.5f},
    {"min_stupid_vec_value", &RacketAI::MinStupidVecValue, AIDifficulty::IMPROVE_TYPE_PRECISION, 0.5f},
    {"max_stupid_vec_value", &RacketAI::MaxStupidVecValue, AIDifficulty::IMPROVE_TYPE_PRECISION, 0.5f},
}};

// Level i, column j holds (i + 1) * 100 + j: a value tells its row and column apart.
float Value(int level, size_t column) { return float((level + 1) * 100 + int(column)); }

// Columns named in skip are left out; Table passes the same list on, so header and rows stay
// aligned.
std::string Header(const std::vector<std::string>& skip = {}) {
    std::string text = "version,difficulty";
    for (const Column& c : kColumns) {
        if (std::find(skip.begin(), skip.end(), c.name) == skip.end()) text += std::string(",") + c.name;
    }
    return text;
}

// Row i belongs to the level whose enum value is i. The row of Hard (3) reads
// "3,L3,400,401,...,411", after the header and the rows of the three weaker levels.
std::string Table(int rows = 8, const std::vector<std::string>& skip = {}) {
    std::string text = Header(skip) + "\n";
    for (int level = 0; level < rows; ++level) {
        text += "3,L" + std::to_string(level);
        for (size_t j = 0; j < kColumns.size(); ++j) {
            // j still counts a skipped column, so the others keep their values: without slow_time
            // (index 9), min_stupid_vec_value is still 410 in Hard's row.
            if (std::find(skip.begin(), skip.end(), kColumns[j].name) != skip.end()) continue;
            // Printed as an integer, "400" and not "400.000000", because the fault tests search
            // the text for ",400,".
            text += "," + std::to_string(int(Value(level, j)));
        }
        text += "\n";
    }
    return text;
}

class AIDifficultyTest : public EngineFixture {
protected:
    AIDifficultyTest() {
        // Only lines of level Error are collected, so a warning doesn't count as a table fault.
        previousSink = Log::SetSink([this](LogLevel level, std::string_view text) {
            if (level == LogLevel::Error) errors.emplace_back(text);
        });
        root = temp_.path();
        fs::create_directories(root / "Data");
    }
    ~AIDifficultyTest() override {
        // The sink captures this fixture, so it has to be taken out before the members it writes
        // to are gone.
        Log::SetSink(previousSink);
        // The engine belongs to the base class and would outlive resources, to which it was given
        // a raw pointer, so it is ended here first.
        engine.reset();
    }

    // Without a text the file stays absent, which is the missing table case.
    void UseTable(const std::optional<std::string>& text) {
        fs::remove(root / "Data" / "ai_difficulty.csv");
        // Binary mode keeps the line ends as written on every platform. The temporary stream
        // closes at the end of the statement, so the file is complete before it is read.
        if (text) std::ofstream(root / "Data" / "ai_difficulty.csv", std::ios::binary) << *text;
        // The assignment frees the previous Resources, so the engine must get the new pointer
        // before it reads anything again.
        resources = std::make_unique<Resources>(root);
        engine->SetResources(resources.get());
    }
    void UseShippedTable() {
        resources = std::make_unique<Resources>(fs::path(SWERVE_SOURCE_DIR) / "resources");
        engine->SetResources(resources.get());
    }
    void SetRating(std::optional<int> mmr, int boost = 0) {
        if (mmr) {
            engine->prefs().SetInt("MMR", *mmr);
        } else {
            // An absent key is a case of its own, apart from a stored 0: it makes the code fall
            // back to its default rating.
            engine->prefs().DeleteKey("MMR");
        }
        // Written on every call, so a boost from an earlier case can't carry over.
        engine->prefs().SetInt("AIBoostCnt", boost);
    }

    // The computer's racket as the match makes it: a clone of a template whose AIDifficulty points
    // at the template's RacketAI.
    struct Made {
        RacketAI* ai;
        AIDifficulty* difficulty;
    };
    // Table, rating and random seed must be set before this call: when it returns, the level is
    // chosen, the draws are made and the racket has its values.
    Made Create() {
        Object& templ = engine->CreateTemplate("AIRacket");
        auto* ai = templ.AddComponent<RacketAI>();
        // The reference names the template's racket, yet the tests read the clone's, so they also
        // depend on cloning to redirect it.
        templ.AddComponent<AIDifficulty>([ai](AIDifficulty& d) { d.racketAI = ai; });
        Object& clone = engine->Instantiate(templ);
        return {clone.GetComponent<RacketAI>(), clone.GetComponent<AIDifficulty>()};
    }

    TempDir temp_{"aidiff"};
    fs::path root;
    std::unique_ptr<Resources> resources;
    Log::Sink previousSink;
    std::vector<std::string> errors;
};

TEST_F(AIDifficultyTest, RatingPicksTheLevelAndItsRow) {
    UseTable(Table());
    // The ratings come in pairs on either side of a bound: 40 is still VeryEasy, 41 is already
    // Easy.
    const struct {
        std::optional<int> mmr;
        Difficulty level;
    } cases[] = {
        {std::nullopt, Difficulty::Easy},  // never stored: 100
        {1, Difficulty::VeryEasy},         {40, Difficulty::VeryEasy},    {41, Difficulty::Easy},
        {100, Difficulty::Easy},           {101, Difficulty::Normal},     {250, Difficulty::Normal},
        {251, Difficulty::Hard},           {500, Difficulty::Hard},       {501, Difficulty::VeryHard},
        {1000, Difficulty::VeryHard},      {1001, Difficulty::Hell},      {2200, Difficulty::Hell},
        {2201, Difficulty::NightMare},     {3000, Difficulty::NightMare}, {3001, Difficulty::Impossible},
        {INT_MAX, Difficulty::Impossible},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mmr ? std::to_string(*c.mmr) : "absent");
        SetRating(c.mmr);
        const Made made = Create();
        EXPECT_EQ(AIDifficulty::difficulty(), c.level);
        EXPECT_EQ(made.ai->GetDifficulty(), c.level);
        for (size_t j = 0; j < kColumns.size(); ++j) {
            // AIValues holds the table's raw numbers, so the one improvement drawn when no boost
            // is pending doesn't show here. For rating 251 the level is Hard (3), and min_speed
            // must be 400.
            EXPECT_EQ(made.difficulty->AIValues().at(kColumns[j].name), Value(int(c.level), j)) << kColumns[j].name;
        }
        EXPECT_EQ(made.difficulty->AIValues().size(), kColumns.size()) << "bookkeeping columns are not values";
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(AIDifficultyTest, RatingOfZeroOrLessKeepsThePreviousMatchsLevel) {
    UseTable(Table());
    for (const int mmr : {0, -5, INT_MIN}) {
        SCOPED_TRACE(mmr);
        // The level is shared state that outlives a racket. Setting it first shows that a rating
        // of zero or less leaves it alone instead of choosing a level.
        AIDifficulty::difficulty() = Difficulty::Hell;
        SetRating(mmr);
        EXPECT_EQ(Create().ai->GetDifficulty(), Difficulty::Hell);
        EXPECT_EQ(AIDifficulty::difficulty(), Difficulty::Hell);
    }
}

TEST_F(AIDifficultyTest, WithoutABoostExactlyOneImprovementIsDrawn) {
    UseTable(Table());
    SetRating(300);
    // Indexed by the drawn number, which is not the order of the bits: draw 1 gives precision (4)
    // and draw 2 gives curve (2).
    const int byDraw[] = {AIDifficulty::IMPROVE_TYPE_SPEED, AIDifficulty::IMPROVE_TYPE_PRECISION,
                          AIDifficulty::IMPROVE_TYPE_CURVE};
    std::array<int, 3> seen{};
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        AIDifficulty::aiTypeFlags() = 7;  // a previous match's flags are replaced
        engine->random().InitState(seed);
        // The twin is a copy taken after seeding, so it foretells the draw. Equal states after
        // Create prove that exactly this draw was made and no other.
        Random twin = engine->random();
        const int n = twin.Range(0, 3);
        Create();
        EXPECT_EQ(AIDifficulty::aiTypeFlags(), byDraw[n]);
        EXPECT_EQ(engine->random().GetState(), twin.GetState()) << "one draw";
        EXPECT_EQ(AIDifficulty::difficulty(), Difficulty::Hard);
        ++seen[size_t(n)];
    }
    // Each of the three outcomes must have come up, or the loop would have passed without testing
    // one of them.
    for (const int count : seen) EXPECT_GT(count, 0);
}

// A pending boost raises the level by a draw of 1 or 2. Within the scale the flags stay as the
// previous match left them; past the top the level is Impossible and two improvements are drawn.
TEST_F(AIDifficultyTest, PendingBoostRaisesTheLevelOrPastTheTopGivesTwoImprovements) {
    UseTable(Table());
    // The improvements are separate bits, so adding two of them equals combining them: 1 + 4 = 5,
    // 1 + 2 = 3 and 2 + 4 = 6.
    const int pairByDraw[] = {AIDifficulty::IMPROVE_TYPE_SPEED + AIDifficulty::IMPROVE_TYPE_PRECISION,
                              AIDifficulty::IMPROVE_TYPE_SPEED + AIDifficulty::IMPROVE_TYPE_CURVE,
                              AIDifficulty::IMPROVE_TYPE_CURVE + AIDifficulty::IMPROVE_TYPE_PRECISION};
    const struct {
        int mmr;
        Difficulty from;
    } cases[] = {{41, Difficulty::Easy},
                 {2000, Difficulty::Hell},
                 {3000, Difficulty::NightMare},
                 {9000, Difficulty::Impossible}};
    for (const auto& c : cases) {
        SCOPED_TRACE(AIDifficulty::DifficultyName(c.from));
        bool sawRaise[3] = {false, false, false};
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            SetRating(c.mmr, 2);
            // A known flag from a "previous match" makes it visible whether Create kept the flags
            // or replaced them.
            AIDifficulty::aiTypeFlags() = AIDifficulty::IMPROVE_TYPE_CURVE;
            engine->random().InitState(seed);
            Random twin = engine->random();
            // The upper bound of an integer Range is excluded, so the raise is 1 or 2.
            const int raise = twin.Range(1, 3);
            const int raised = int(c.from) + raise;
            // From NightMare (6), a raise of 1 gives 7, which is Impossible and still within the
            // scale; a raise of 2 gives 8, past the top. From Hell (5) neither raise goes past it.
            const bool pastTop = raised > int(Difficulty::Impossible);
            // The twin draws a second time only past the top, so the state comparison below also
            // checks that no pair is drawn within the scale.
            const int flags = pastTop ? pairByDraw[twin.Range(0, 3)] : AIDifficulty::IMPROVE_TYPE_CURVE;

            const Made made = Create();

            const Difficulty expected = pastTop ? Difficulty::Impossible : Difficulty(raised);
            EXPECT_EQ(AIDifficulty::difficulty(), expected);
            EXPECT_EQ(made.ai->GetDifficulty(), expected);
            EXPECT_EQ(AIDifficulty::aiTypeFlags(), flags);
            EXPECT_EQ(engine->random().GetState(), twin.GetState());
            // Past the top the raw min_speed is 800, times 1.3 when the pair includes speed.
            // Within the scale only the curve flag is set, which leaves this column raw.
            EXPECT_EQ(made.ai->MinAISpeed(), Value(int(expected), 0) * (pastTop && (flags & 1) ? 1.3f : 1.0f));
            EXPECT_EQ(engine->prefs().GetInt("AIBoostCnt"), 2) << "only the result recording counts it down";
            sawRaise[raise] = true;
        }
        // Both raises must have occurred among the 40 seeds, otherwise one branch might have gone
        // untested.
        EXPECT_TRUE(sawRaise[1] && sawRaise[2]);
    }
}

TEST_F(AIDifficultyTest, BoostWithinTheScaleAtTheStartOfARunLeavesNoImprovement) {
    UseTable(Table());
    SetRating(300, 1);  // Hard, raised to VeryHard or Hell
    const Made made = Create();
    // Nothing in this test sets the flags, so it relies on every test starting with them at 0.
    EXPECT_EQ(AIDifficulty::aiTypeFlags(), 0);
    EXPECT_FALSE(AIDifficulty::IsImproveSpeed() || AIDifficulty::IsImproveCurve() ||
                 AIDifficulty::IsImprovePrecision());
    // The draw isn't seeded here, so the level is read back; the check holds for either raise.
    const int level = int(AIDifficulty::difficulty());
    for (size_t j = 0; j < kColumns.size(); ++j) {
        EXPECT_EQ((made.ai->*kColumns[j].get)(), Value(level, j)) << kColumns[j].name;
    }
}

TEST_F(AIDifficultyTest, EachImprovementScalesOnlyItsOwnColumns) {
    UseTable(Table());
    SetRating(600);  // VeryHard
    const Made made = Create();
    // All eight combinations of the three bits, the single ones before the mixed ones.
    for (const int flags : {0, 1, 2, 4, 3, 5, 6, 7}) {
        SCOPED_TRACE(flags);
        // Create has drawn an improvement of its own; overwriting the flags replaces it.
        AIDifficulty::aiTypeFlags() = flags;
        EXPECT_EQ(AIDifficulty::IsImproveSpeed(), (flags & 1) != 0);
        EXPECT_EQ(AIDifficulty::IsImproveCurve(), (flags & 2) != 0);
        EXPECT_EQ(AIDifficulty::IsImprovePrecision(), (flags & 4) != 0);
        // Runs again on the same racket for each combination, so it must start from the raw table
        // values every time. For VeryHard, min_speed goes from 500 to 650 with the speed bit;
        // scaling the previous result again would give 845.
        made.difficulty->SetAIDifficultyValue();
        for (size_t j = 0; j < kColumns.size(); ++j) {
            const Column& c = kColumns[j];
            const float raw = Value(int(Difficulty::VeryHard), j);
            // Exact equality works because the expected value comes from the same single float
            // multiplication.
            EXPECT_EQ((made.ai->*c.get)(), (flags & c.improvement) ? raw * c.factor : raw) << c.name;
        }
    }
}

TEST_F(AIDifficultyTest, TableFaultsAreLoggedAndTheComputerKeepsZeros) {
    std::string shortRow = Table();
    // Cuts the table off from Hard's row on and puts a short row there. Its 1 and 2 fill min_speed
    // and max_speed, so far_boost_speed is the first column without a value.
    shortRow.replace(shortRow.find("3,L3"), std::string::npos, "3,L3,1,2\n");
    auto withValue = [](const char* value) {
        std::string text = Table();
        // ",400," is min_speed in Hard's row, the row that rating 300 selects. The 5 is the length
        // of that text, both commas included.
        return text.replace(text.find(",400,"), 5, std::string(",") + value + ",");
    };
    const struct {
        const char* name;
        std::optional<std::string> table;
        int mmr;
        // Rows are counted from 1 with the header as row 1, so Hard, level 3, is in row 5. A
        // repeated column is a fault of the header and is reported for row 1.
        size_t row;  // 0: about the whole table
        std::string column;
        std::string detail;
    } cases[] = {
        {"table missing", std::nullopt, 300, 0, "", "not found"},
        {"fewer rows than the level needs", Table(3), 300, 0, "", "has 3 data rows"},
        {"used column missing", Table(8, {"slow_time"}), 300, 5, "slow_time", "missing"},
        {"the level's row is short", shortRow, 300, 5, "far_boost_speed", "missing"},
        {"not a number", withValue("fast"), 300, 5, "min_speed", "not a number \"fast\""},
        {"empty value", withValue(""), 300, 5, "min_speed", "not a number"},
        {"two points", withValue("4.0.0"), 300, 5, "min_speed", "not a number"},
        {"decimal comma makes one field too many", withValue("4,5"), 300, 5, "", "fields"},
        {"not finite", withValue("nan"), 300, 5, "min_speed", "not a number"},
        {"column twice", "min_speed," + Table(), 300, 1, "min_speed", "twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lines from the case before would upset the count of exactly one error.
        errors.clear();
        UseTable(c.table);
        SetRating(c.mmr);
        Made made{};
        // A broken table must not stop the match: the fault goes to the log and the racket is
        // still made.
        ASSERT_NO_THROW(made = Create());
        ASSERT_EQ(errors.size(), 1u);
        const std::string& line = errors[0];
        // Builds the place the message must name, such as table "ai_difficulty", row 5, column
        // "slow_time"; the parts that a fault doesn't have are left out.
        std::string place = "table \"ai_difficulty\"";
        if (c.row > 0) place += ", row " + std::to_string(c.row);
        if (!c.column.empty()) place += ", column \"" + c.column + "\"";
        EXPECT_NE(line.find(place), std::string::npos) << line;
        EXPECT_NE(line.find(c.detail), std::string::npos) << line;
        // All twelve stay at zero, even the columns before the faulty one that could be read. The
        // values are taken over together or not at all.
        for (const Column& column : kColumns) EXPECT_EQ((made.ai->*column.get)(), 0.0f) << column.name;
    }
}

TEST_F(AIDifficultyTest, TableFaultsOutsideTheChosenRowDoNotStopIt) {
    const struct {
        const char* name;
        // All these tables have a good row for Hard, so each must load without an error and give
        // min_speed 400.
        std::string table;
    } cases[] = {
        {"only as many rows as the level needs", Table(4)},
        {"text in another level's row",
         [] {
             std::string text = Table();
             // ",100," is min_speed in VeryEasy's row, which rating 300 doesn't use.
             return text.replace(text.find(",100,"), 5, ",fast,");
         }()},
        {"bookkeeping columns hold text",
         [] {
             std::string text = Table();
             // Replaces version and difficulty of the chosen row itself: they are not read as
             // numbers, so any text passes.
             return text.replace(text.find("3,L3"), 4, "v1,Hard");
         }()},
        {"blanks around a number",
         [] {
             std::string text = Table();
             // The space before and the tab after the number must be ignored.
             return text.replace(text.find(",400,"), 5, ", 400\t,");
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        UseTable(c.table);
        SetRating(300);  // Hard, the fourth row
        const Made made = Create();
        // The message is evaluated only when the check fails, so front() is never called on an
        // empty list.
        EXPECT_TRUE(errors.empty()) << errors.front();
        EXPECT_EQ(made.difficulty->AIValues().at("min_speed"), 400.0f);
    }
}

// The table that ships: every level loads, and each is at least as strong as the one below.
TEST_F(AIDifficultyTest, ShippedTableHasEveryLevelInOrder) {
    UseShippedTable();
    // The highest rating of each level, and for the last one the first rating above 3000. The
    // index is the level's enum value.
    const int ratings[] = {40, 100, 250, 500, 1000, 2200, 3000, 3001};
    std::vector<std::map<std::string, float>> levels;
    for (int level = 0; level < 8; ++level) {
        SCOPED_TRACE(level);
        SetRating(ratings[level]);
        const Made made = Create();
        ASSERT_TRUE(errors.empty()) << errors.front();
        ASSERT_EQ(made.ai->GetDifficulty(), Difficulty(level));
        const auto& v = made.difficulty->AIValues();
        // The row's own name must match the level, which catches rows that were swapped in the
        // file.
        EXPECT_EQ(made.difficulty->DifficultyList().at(size_t(level)).at("difficulty"),
                  AIDifficulty::DifficultyName(Difficulty(level)));
        EXPECT_LE(v.at("min_speed"), v.at("max_speed"));
        EXPECT_LE(v.at("min_curvespeed"), v.at("max_curvespeed"));
        EXPECT_LE(v.at("min_stupid_vec_value"), v.at("max_stupid_vec_value"));
        // This is a factor on the chase speed, so a value below 1 would turn the boost into a
        // slow-down.
        EXPECT_GE(v.at("far_boost_speed"), 1.0f);
        EXPECT_GE(v.at("try_curve_percentage"), 0.0f);
        EXPECT_LE(v.at("try_curve_percentage"), 100.0f);
        for (const char* positive : {"min_speed", "far_boost_time", "far_boost_delay", "far_boost_detect_distance",
                                     "min_curvespeed", "slow_time"}) {
            EXPECT_GT(v.at(positive), 0.0f) << positive;
        }
        // Stores a copy, since v refers to the values of this round's component.
        levels.push_back(v);
    }
    // Starts at 1 because each level is compared with the one below it.
    for (size_t level = 1; level < levels.size(); ++level) {
        SCOPED_TRACE(level);
        const auto& weaker = levels[level - 1];
        const auto& stronger = levels[level];
        EXPECT_GT(stronger.at("max_speed"), weaker.at("max_speed"));
        EXPECT_GT(stronger.at("max_curvespeed"), weaker.at("max_curvespeed"));
        EXPECT_GT(stronger.at("try_curve_percentage"), weaker.at("try_curve_percentage"));
        // For slow_time and the aim offset, smaller is stronger, so the comparison turns round.
        EXPECT_LT(stronger.at("slow_time"), weaker.at("slow_time"));
        EXPECT_LT(stronger.at("max_stupid_vec_value"), weaker.at("max_stupid_vec_value"));
    }
}

}  // namespace
}  // namespace swerve::test
