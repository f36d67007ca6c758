// The result recording of a match against the computer: rating, streak, boost, records, the upload
// and the analytics event.
#include "match/MatchRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Random.h"
#include "platform/prefs/PrefStore.h"
#include "support/FailingVfs.h"
#include "support/TempDir.h"

namespace swerve {
namespace {

using test::FailingVfs;
using test::TempDir;

// The stored counters before a match; nullopt leaves the key unwritten.
struct Stored {
    std::optional<int> win, defeat, mmr, streak, boost;
};

// One call to the event sender, kept so that a test can check its name and parameters afterwards.
struct Sent {
    std::string name;
    std::vector<EventParameter> parameters;
};

// Runs the recording against an in-memory store, a seeded generator and two senders that only take
// notes. The record works on the fixture's own prefs and random, so a test may assign a fresh
// store or reseed between matches without building a new record.
class MatchRecordTest : public ::testing::Test {
protected:
    MatchRecordTest()
        : record(
              prefs, random, "2.7", [this] { calls.push_back("upload"); },
              [this](const std::string& name, const std::vector<EventParameter>& parameters) {
                  // Both senders write to the same list, which is what lets a test check their
                  // order as well as their number.
                  calls.push_back("event");
                  sent.push_back({name, parameters});
              }) {}

    // Skips empty fields instead of writing 0, so a row can tell a missing counter from a zero
    // one.
    void Store(const Stored& s) {
        if (s.win) prefs.SetInt("WinCnt", *s.win);
        if (s.defeat) prefs.SetInt("DefeatCnt", *s.defeat);
        if (s.mmr) prefs.SetInt("MMR", *s.mmr);
        if (s.streak) prefs.SetInt("WinStreak", *s.streak);
        if (s.boost) prefs.SetInt("AIBoostCnt", *s.boost);
    }

    // Plays a match against the computer: isAIBattle keeps its default, which the networked test
    // has to switch off. Hell is fixed here because the event check expects that name as the
    // difficulty.
    std::optional<MatchRecord::Result> Play(bool isWin, int64_t ms = 30000, int combo = 0, int score = 0) {
        MatchRecord::Match match;
        match.isWin = isWin;
        match.elapsedMilliseconds = ms;
        match.maxComboCnt = combo;
        match.score = score;
        match.difficulty = Difficulty::Hell;
        return record.SaveGameData(match);
    }

    // prefs and random are declared before record because members are built in declaration order
    // and the record's constructor receives both.
    PrefStore prefs = PrefStore::InMemory();
    Random random{7};
    std::vector<std::string> calls;
    std::vector<Sent> sent;
    MatchRecord record;
};

// Builds the expected list in the order of sending; the comparison below goes by position, so
// reordering these entries fails the test.
std::vector<EventParameter> Parameters(int64_t win, int64_t defeat, int64_t mmr, int64_t streak, int64_t boost,
                                       std::string difficulty) {
    return {{"win_cnt", win},           {"defeat_cnt", defeat},     {"mmr", mmr},
            {"winning_streak", streak}, {"difficult_boost", boost}, {"difficult", std::move(difficulty)}};
}

// Comparing the sizes first keeps the index within b.
bool SameParameters(const std::vector<EventParameter>& a, const std::vector<EventParameter>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].value != b[i].value) return false;
    }
    return true;
}

// Away from the limits and the early matches, a win adds 10 percent and a defeat takes 8 percent:
// 300 becomes 330 or 276. The change is held between 10 and 50, and the rating does not fall below
// 10.
TEST_F(MatchRecordTest, WorkedCasesOfRatingStreakAndBoost) {
    const struct {
        const char* name;
        Stored before;
        bool isWin;
        int win, defeat, mmr, streak, boost;
    } cases[] = {
        {"first match won", {}, true, 1, 0, 114, 1, 0},
        {"first match lost", {}, false, 0, 1, 90, 0, 0},
        {"rating 300 after 20 matches, won", {10, 10, 300, 0, 0}, true, 11, 10, 330, 1, 0},
        {"rating 300 after 20 matches, lost", {10, 10, 300, 0, 0}, false, 10, 11, 276, 0, 0},
        {"rating 1000 won: 100 capped at 50", {10, 10, 1000, 0, 0}, true, 11, 10, 1050, 1, 0},
        {"rating 1000 lost: 80 capped at 50", {10, 10, 1000, 0, 0}, false, 10, 11, 950, 0, 0},
        {"rating 20 lost: 1 raised to 10, floor 10", {10, 10, 20, 0, 0}, false, 10, 11, 10, 0, 0},
        {"rating 10 lost stays at the floor", {10, 11, 10, 0, 0}, false, 10, 12, 10, 0, 0},
        {"rating 30 won: 3 raised to 10", {10, 10, 30, 0, 0}, true, 11, 10, 40, 1, 0},
        {"third match won: bonus 2 + 40", {2, 0, 400, 2, 1}, true, 3, 0, 442, 0, 0},
        {"third match lost: 32 + trunc(2 x 0.5)", {2, 0, 400, 2, 0}, false, 2, 1, 367, 0, 0},
        {"win during a boost uses one and clears the streak", {30, 5, 500, 6, 2}, true, 31, 5, 550, 0, 1},
        {"streak of 1 grows without a draw", {30, 5, 500, 1, 0}, true, 31, 5, 550, 2, 0},
        {"defeat keeps the boost", {30, 5, 500, 4, 2}, false, 30, 6, 460, 0, 2},
        {"the lost streak clears", {30, 5, 500, 4, 0}, false, 30, 6, 460, 0, 0},
    };
    // Rows reach the record through the shared fixture, so the store and both logs are emptied
    // first; otherwise counters and calls of the previous row would leak in.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefs = PrefStore::InMemory();
        calls.clear();
        sent.clear();
        Store(c.before);
        // The generator is not reset between rows, so the check compares draw counts before and
        // after. No row may draw: each is a defeat, a win with a boost pending, or a win that
        // brings the streak to 2 at most.
        const uint64_t draws = random.DrawCount();

        const std::optional<MatchRecord::Result> result = Play(c.isWin);

        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(random.DrawCount(), draws) << "none of these may draw";
        // The default of -1 makes a key that was not written visible. After a first win DefeatCnt
        // is still missing and reads -1, while the event reports it as 0.
        EXPECT_EQ(prefs.GetInt("WinCnt", -1), c.isWin ? c.win : c.before.win.value_or(-1));
        EXPECT_EQ(prefs.GetInt("DefeatCnt", -1), c.isWin ? c.before.defeat.value_or(-1) : c.defeat);
        EXPECT_EQ(prefs.GetInt("MMR", -1), c.mmr);
        EXPECT_EQ(prefs.GetInt("WinStreak", -1), c.streak);
        // A defeat neither changes nor writes the boost counter.
        EXPECT_EQ(prefs.GetInt("AIBoostCnt", -1), c.isWin ? c.boost : c.before.boost.value_or(-1));
        EXPECT_EQ(result->mmr, c.mmr);
        // The result carries the boost count even where nothing is stored: a first defeat returns
        // 0 and leaves the key missing.
        EXPECT_EQ(result->boostCnt, c.boost);

        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].name, c.isWin ? "ver2.7_ai_win" : "ver2.7_ai_defeat");
        EXPECT_TRUE(SameParameters(sent[0].parameters, Parameters(c.win, c.defeat, c.mmr, c.streak, c.boost, "Hell")));
        // The whole list is compared, so a repeated call or an event ahead of the upload fails
        // too.
        EXPECT_EQ(calls, (std::vector<std::string>{"upload", "event"}));
    }
}

// The time in seconds is rounded up to a whole number: 61001 ms is about 61.001 s and becomes 62.
// That replaces a stored 61 but leaves 62 and 100 as they are.
TEST_F(MatchRecordTest, LongestMatchIsTheFloatProductRoundedUpAndOnlyEverRaised) {
    const struct {
        int64_t ms;
        std::optional<float> stored;
        // -1 stands for a key that was not written, being the default passed to the read below.
        float expected;
    } cases[] = {
        {61001, std::nullopt, 62.0f},
        {61001, 61.0f, 62.0f},
        {61001, 62.0f, 62.0f},
        {61001, 100.0f, 100.0f},
        // 60000 x 0.001f is a hair above 60 in 32 bits.
        {60000, std::nullopt, 61.0f},
        {59999, std::nullopt, 60.0f},
        {1, std::nullopt, 1.0f},
        // Not above the default of 0: nothing is written.
        {0, std::nullopt, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        prefs = PrefStore::InMemory();
        if (c.stored) prefs.SetFloat("BestMultiPlayTime", *c.stored);
        const auto result = Play(true, c.ms);
        EXPECT_EQ(prefs.GetFloat("BestMultiPlayTime", -1.0f), c.expected);
        // The result holds this match's own time even when the record stands: with 100 stored,
        // 61001 ms still returns 62.
        EXPECT_EQ(result->playTimeSeconds, MatchRecord::PlayTimeSeconds(c.ms));
    }
    EXPECT_EQ(MatchRecord::PlayTimeSeconds(60000), 61.0f);
}

TEST_F(MatchRecordTest, BestComboAndScoreAreOnlyEverRaised) {
    prefs.SetInt("BestMultiCombo", 5);
    prefs.SetInt("BestMultiScore", 800);
    // Combo and score are judged separately, and a defeat counts too: combo 3 stays under 5 while
    // score 900 replaces 800. The win below does the reverse.
    Play(false, 1000, 3, 900);
    EXPECT_EQ(prefs.GetInt("BestMultiCombo", -1), 5);
    EXPECT_EQ(prefs.GetInt("BestMultiScore", -1), 900);
    Play(true, 1000, 7, 100);
    EXPECT_EQ(prefs.GetInt("BestMultiCombo", -1), 7);
    EXPECT_EQ(prefs.GetInt("BestMultiScore", -1), 900);
}

// The chance and size of a boost by the new streak, with no boost pending. A twin of the generator
// foretells r, so each seed must grant a boost exactly when r is below the chance; over enough
// seeds every allowed size shows up. The first row is the streak of 2 before the win: r below 8
// clears it and grants nothing.
TEST_F(MatchRecordTest, BoostChanceAndSizeFollowTheStreak) {
    // The chances in this table equal twice the square of the streak before the win, capped at
    // 100: 2 before gives 8, 5 before gives 50, and 8 before would give 128.
    const struct {
        int newStreak;
        int chancePercent;
        std::set<int> sizes;
    } cases[] = {
        {3, 8, {0}},  {4, 18, {1}},    {5, 32, {1}},     {6, 50, {1, 2}},
        {7, 72, {2}}, {8, 98, {2, 3}}, {9, 100, {2, 3}}, {12, 100, {3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newStreak);
        std::set<int> seen;
        for (uint32_t seed = 1; seed <= 400; ++seed) {
            prefs = PrefStore::InMemory();
            // Twenty wins and twenty defeats keep the early-match bonus out, and 10 percent of 600
            // is capped at 50, hence the 650 below. The missing boost key counts as no boost
            // pending.
            Store({20, 20, 600, c.newStreak - 1, std::nullopt});
            random.InitState(seed);
            // The copy has to be taken after seeding and before Play. Drawing from it leaves the
            // real generator where it was, so r is the number the record will draw first.
            Random twin = random;
            const int r = twin.Range(0, 100);
            const uint64_t draws = random.DrawCount();

            const auto result = Play(true);

            const bool expectBoost = r < c.chancePercent;
            // The first draw decides on the boost and the second picks its size, so a refused
            // boost costs one draw. The row for streak 3 also draws twice, although its only size
            // is 0.
            EXPECT_EQ(random.DrawCount() - draws, expectBoost ? 2u : 1u);
            if (expectBoost) {
                EXPECT_EQ(result->winningStreak, 0);
                EXPECT_EQ(prefs.GetInt("WinStreak", -1), 0);
                EXPECT_TRUE(c.sizes.count(result->boostCnt)) << result->boostCnt;
                seen.insert(result->boostCnt);
            } else {
                EXPECT_EQ(result->winningStreak, c.newStreak);
                EXPECT_EQ(result->boostCnt, 0);
            }
            // A win writes the counter even when the boost is refused: the key was missing before
            // and now holds 0.
            EXPECT_EQ(prefs.GetInt("AIBoostCnt", -1), result->boostCnt);
            EXPECT_EQ(result->mmr, 650);  // the boost never changes the rating
        }
        // Equality also demands that each listed size was seen, which the membership check above
        // cannot show.
        EXPECT_EQ(seen, c.sizes);
    }
}

// The time, combo and score would set records in a match against the computer, so missing keys
// show that the recording stopped before them.
TEST_F(MatchRecordTest, NetworkedMatchRecordsNothing) {
    for (const bool isWin : {true, false}) {
        MatchRecord::Match match;
        match.isAIBattle = false;
        match.isWin = isWin;
        match.elapsedMilliseconds = 90000;
        match.maxComboCnt = 9;
        match.score = 5000;
        // Written again on each pass; a streak of 2 with no boost pending would make a recorded
        // win draw, which the draw count at the end rules out.
        Store({3, 3, 300, 2, 0});
        const uint64_t draws = random.DrawCount();

        EXPECT_FALSE(record.SaveGameData(match).has_value());

        for (const char* key : {"BestMultiScore", "BestMultiPlayTime", "BestMultiCombo"}) {
            EXPECT_FALSE(prefs.HasKey(key)) << key;
        }
        EXPECT_EQ(prefs.GetInt("WinCnt"), 3);
        EXPECT_EQ(prefs.GetInt("DefeatCnt"), 3);
        EXPECT_EQ(prefs.GetInt("MMR"), 300);
        EXPECT_EQ(prefs.GetInt("WinStreak"), 2);
        EXPECT_EQ(prefs.GetInt("AIBoostCnt"), 0);
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(random.DrawCount(), draws);
    }
}

// Uses no fixture because the record has to be built with null senders.
TEST(MatchRecordSenders, EmptySendersAreSkipped) {
    PrefStore prefs = PrefStore::InMemory();
    Random random(1);
    MatchRecord record(prefs, random, "1.0", nullptr, nullptr);
    const auto result = record.SaveGameData(MatchRecord::Match{true, true, 1000, 0, 0, Difficulty::VeryEasy});
    ASSERT_TRUE(result.has_value());
    // The event name is still built and returned when there is no sender to take it.
    EXPECT_EQ(result->eventName, "ver1.0_ai_win");
    EXPECT_EQ(prefs.GetInt("MMR"), 114);
}

// Counters and the rating stop at the largest stored int instead of wrapping negative.
TEST_F(MatchRecordTest, CountersAndRatingStopAtTheLimit) {
    constexpr int MAX = std::numeric_limits<int>::max();
    // Every win here has a boost pending, so it uses one, clears the streak and draws nothing,
    // which keeps the expected numbers fixed. A rating of MAX - 5 gains 50 and stops at MAX. With
    // both counters at MAX their sum no longer fits an int, yet the rating still moves by the
    // plain 50.
    const struct {
        const char* name;
        Stored before;
        bool isWin;
        int win, defeat, mmr, streak;
    } cases[] = {
        {"wins at the limit, won", {MAX, 10, 500, 0, 1}, true, MAX, 10, 550, 0},
        {"defeats at the limit, lost", {10, MAX, 500, 0, 0}, false, 10, MAX, 460, 0},
        {"both at the limit", {MAX, MAX, 500, 0, 1}, true, MAX, MAX, 550, 0},
        {"rating near the limit, won", {10, 10, MAX - 5, 0, 1}, true, 11, 10, MAX, 0},
        {"rating at the limit, lost", {10, 10, MAX, 0, 0}, false, 10, 11, MAX - 50, 0},
        {"streak at the limit during a boost", {10, 10, 500, MAX, 2}, true, 11, 10, 550, 0},
        {"negative rating from a tool, lost", {10, 10, std::numeric_limits<int>::min(), 0, 0}, false, 10, 11, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefs = PrefStore::InMemory();
        Store(c.before);
        const auto result = Play(c.isWin);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(prefs.GetInt("WinCnt", -1), c.win);
        EXPECT_EQ(prefs.GetInt("DefeatCnt", -1), c.defeat);
        EXPECT_EQ(prefs.GetInt("MMR", -1), c.mmr);
        EXPECT_EQ(prefs.GetInt("WinStreak", -1), c.streak);
        EXPECT_EQ(result->winCnt, c.win);
        EXPECT_EQ(result->mmr, c.mmr);
    }
    // A streak at the limit with no boost pending draws a boost and must not overflow either.
    prefs = PrefStore::InMemory();
    // The outcome depends on the generator here, so only the sign is checked: a wrapped streak or
    // boost size would come out negative.
    Store({10, 10, 500, MAX, 0});
    const auto result = Play(true);
    EXPECT_GE(result->winningStreak, 0);
    EXPECT_GE(result->boostCnt, 0);
}

// A disk that stops taking writes at any point of recording a match leaves the file with the whole
// match or none of it (before, wins and the streak could advance while the rating did not).
TEST(MatchRecordOnDisk, OneMatchReachesTheFileWholeOrNotAtAll) {
    const TempDir temp("record");
    const std::filesystem::path& dir = temp.path();
    FailingVfs::Register();
    PrefStore::Settings settings;
    settings.vfs = FailingVfs::NAME;
    bool sawNone = false, sawWhole = false;
    // Each pass lets the disk take a little more before it fails, so the failure point moves
    // through the recording from its start to past its end.
    for (int allowance = 0; allowance < 16; ++allowance) {
        SCOPED_TRACE(allowance);
        std::filesystem::remove_all(dir);
        // A new directory keeps a match saved on an earlier pass from being taken for this one's.
        std::filesystem::create_directory(dir);
        {
            // The inner scope closes the store before the file is opened again for checking.
            PrefStore prefs = PrefStore::Open(dir, settings);
            prefs.SetInt("WinCnt", 20);
            prefs.SetInt("DefeatCnt", 20);
            prefs.SetInt("MMR", 600);
            // A streak of 1 becomes 2 without a draw, so the whole outcome is known in advance.
            prefs.SetInt("WinStreak", 1);
            prefs.SetInt("AIBoostCnt", 0);
            Random random(3);
            MatchRecord record(prefs, random, "1.0", nullptr, nullptr);
            // Armed only after the five starting values are written; arming it sooner could lose
            // them, and the file would then match neither state below.
            FailingVfs::FailAfter(allowance);
            record.SaveGameData(MatchRecord::Match{true, true, 61000, 4, 700, Difficulty::Hard});
        }
        // The failure setting outlives the store, so it is lifted before the file is read and
        // before the next pass writes its starting values.
        FailingVfs::Heal();
        PrefStore stored = PrefStore::Open(dir);
        // Untouched means the old counters and no score record; the key check catches a file where
        // only the records got through.
        const bool none = stored.GetInt("WinCnt") == 20 && stored.GetInt("WinStreak") == 1 &&
                          stored.GetInt("MMR") == 600 && !stored.HasKey("BestMultiScore");
        // The win adds 50, the cap on 10 percent of 600. The time is 62 because 61000 x 0.001f
        // lands just above 61 and is rounded up.
        const bool whole = stored.GetInt("WinCnt") == 21 && stored.GetInt("WinStreak") == 2 &&
                           stored.GetInt("MMR") == 650 && stored.GetInt("BestMultiScore") == 700 &&
                           stored.GetInt("BestMultiCombo") == 4 && stored.GetFloat("BestMultiPlayTime") == 62.0f;
        EXPECT_TRUE(none || whole) << "wins " << stored.GetInt("WinCnt") << ", streak " << stored.GetInt("WinStreak")
                                   << ", rating " << stored.GetInt("MMR");
        sawNone = sawNone || none;
        sawWhole = sawWhole || whole;
    }
    // Without this the loop would pass even if each allowance fell on the same side, and the
    // moment of the commit would go untested.
    EXPECT_TRUE(sawNone && sawWhole) << "the allowances must reach both sides of the commit";
}

}  // namespace
}  // namespace swerve
