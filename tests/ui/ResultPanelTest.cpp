// The results panel's values: the rating's change and its colour, the next level by name with a
// boost's range, and the bar through the rating's level (the share reaches 1 where the next level
// begins).
#include <gtest/gtest.h>

#include "ui/ResultPanel.h"

namespace swerve::test {
namespace {

// Indexed by the zero-based level, while the panel prints the level plus one: level 2 reads
// "Normal 3/8".
const ResultPanel::LevelNames kNames = {"Very Easy", "Easy", "Normal",    "Hard",
                                        "Very Hard", "Hell", "Nightmare", "Impossible"};

// The floor and top are the inclusive rating bounds of the level that the new rating lies in; a
// top of -1 means there is none above. That level need not be the next match's: in the boost case
// 320 lies in 251 to 500, while the match draws from levels 4 and 5.
MatchSummary Summary(int before, int after, int level, int high, bool boost, int floor, int top) {
    MatchSummary s;
    s.pending = true;
    s.ratingBefore = before;
    s.ratingAfter = after;
    s.nextLevel = level;
    s.nextLevelHigh = high;
    s.boostPending = boost;
    s.levelFloor = floor;
    s.levelTop = top;
    return s;
}

TEST(ResultPanelValues, RatingLevelAndTheBarToTheNextLevel) {
    const struct {
        const char* what;
        MatchSummary summary;
        std::string rating;
        // An unchanged rating shows (+0) and does not count as fallen.
        bool fell;
        // Two names appear when the low and high levels differ, not whenever a boost is pending:
        // at the top both are 7 and one name is shown.
        std::string level;
        // The share is (after - floor) / (top + 1 - floor): 175 within 101 to 250 gives 74 / 150.
        // The added 1 leaves rating 3000 at 799 / 800, just short of full.
        float share;
        // Counts the points up to top + 1, so 251 - 175 gives +76; empty at the highest level.
        std::string toNext;
    } cases[] = {
        {"a win within Normal", Summary(150, 175, 2, 2, false, 101, 250), "150 \u2192 175  (+25)", false, "Normal 3/8",
         74.0f / 150.0f, "+76 \u2192 Hard"},
        {"a defeat falls, and is told apart", Summary(120, 110, 2, 2, false, 101, 250), "120 \u2192 110  (-10)", true,
         "Normal 3/8", 9.0f / 150.0f, "+141 \u2192 Hard"},
        {"a defeat by no points is no fall", Summary(1, 1, 0, 0, false, 0, 40), "1 \u2192 1  (+0)", false,
         "Very Easy 1/8", 1.0f / 41.0f, "+40 \u2192 Easy"},
        {"a boost owed names both levels the next match may draw", Summary(290, 320, 4, 5, true, 251, 500),
         "290 \u2192 320  (+30)", false, "Very Hard \u2013 Hell  5\u20136/8", 69.0f / 250.0f, "+181 \u2192 Very Hard"},
        {"a boost at the top stays there", Summary(2900, 3100, 7, 7, true, 3001, -1), "2900 \u2192 3100  (+200)", false,
         "Impossible 8/8", 1.0f, ""},
        {"the last step before the top", Summary(2990, 3000, 6, 6, false, 2201, 3000), "2990 \u2192 3000  (+10)", false,
         "Nightmare 7/8", 799.0f / 800.0f, "+1 \u2192 Impossible"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ResultPanel::Values v = ResultPanel::Format(c.summary, kNames);
        EXPECT_EQ(v.rating, c.rating);
        EXPECT_EQ(v.ratingFell, c.fell);
        EXPECT_EQ(v.level, c.level);
        EXPECT_NEAR(v.levelShare, c.share, 1e-5f);
        EXPECT_EQ(v.toNextLevel, c.toNext);
    }
}

}  // namespace
}  // namespace swerve::test
