// The rules by which this device's counters and the cloud record meet: a table of what each side
// played since the last sync, and what the counters become.
#include "run/SaveSync.h"

#include <gtest/gtest.h>

#include "platform/prefs/PrefStore.h"

namespace swerve {
namespace {

using cloud::SaveRecord;

TEST(SaveSync, MergesWhatEachSidePlayedSinceTheLastSyncAndNeverTakesAMatchAway) {
    struct Case {
        const char* name;
        SaveRecord local, cloud;
        std::optional<SaveRecord> base;  // none: synced last with another user
        SaveRecord merged;
    };
    const SaveRecord base{10, 5, 200, 1, 0};
    const Case cases[] = {
        {"nothing played anywhere", base, base, base, base},
        {"played here only", {12, 6, 230, 2, 0}, base, base, {12, 6, 230, 2, 0}},
        {"played on the other device only", base, {14, 5, 260, 0, 2}, base, {14, 5, 260, 0, 2}},
        {"played on both: the counts add up, the rating moves by both changes, this device's streak",
         {12, 6, 230, 2, 0},
         {14, 5, 260, 0, 2},
         base,
         {16, 6, 290, 2, 0}},
        {"two defeats here against a cloud that gained: the rating falls by this device's loss only",
         {10, 7, 170, 0, 0},
         {13, 5, 245, 3, 0},
         base,
         {13, 7, 215, 0, 0}},
        {"the rating never falls below 10", {10, 9, 12, 0, 0}, {10, 8, 40, 0, 0}, base, {10, 12, 10, 0, 0}},
        {"a cloud record lower than the one synced never takes a match from here",
         {12, 6, 230, 2, 0},
         {3, 1, 120, 0, 0},
         base,
         {12, 6, 150, 2, 0}},
        {"never synced: everything here counts on top of the cloud",
         {2, 1, 110, 2, 0},
         {40, 20, 600, 0, 1},
         SaveRecord{},
         {42, 21, 610, 2, 0}},
        {"synced last with another user: the larger of each counter, the streak of the side with more matches",
         {30, 10, 400, 4, 1},
         {20, 15, 500, 0, 0},
         std::nullopt,
         {30, 15, 500, 4, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SaveRecord merged = SaveSync::Merge(c.local, c.cloud, c.base);
        EXPECT_EQ(merged, c.merged) << merged.Json();
        EXPECT_GE(merged.winCnt, c.local.winCnt);
        EXPECT_GE(merged.defeatCnt, c.local.defeatCnt);
        EXPECT_TRUE(merged.InRange());
    }
}

// Which record counts as the base, as the store tells it.
TEST(SaveSync, TheBaseComesFromTheMarkOrFromTheLastUploadWhenItsAnswerWasLost) {
    PrefStore prefs = PrefStore::InMemory();
    const SaveRecord synced{10, 5, 200, 1, 0};
    const SaveRecord sent{11, 5, 220, 2, 0};
    const SaveRecord local{12, 5, 240, 3, 0};
    SaveSync::Store(prefs, local, {"u1", 7, synced});
    EXPECT_TRUE(SaveSync::Owed(prefs, "u1"));
    EXPECT_TRUE(SaveSync::Owed(prefs, "u2")) << "nothing is known of another user's cloud";
    // The cloud still at the revision synced: what was played here goes up as it is.
    EXPECT_EQ(SaveSync::Merge(prefs, "u1", synced, 7), local);
    // The cloud holds the upload whose answer never came: not counted twice.
    SaveSync::StoreSent(prefs, {"u1", sent});
    EXPECT_EQ(SaveSync::Merge(prefs, "u1", sent, 8), local);
    // Another device wrote after that upload: its matches are added to this device's since the
    // mark.
    EXPECT_EQ(SaveSync::Merge(prefs, "u1", SaveRecord{13, 6, 250, 0, 0}, 9), (SaveRecord{15, 6, 290, 3, 0}));
    SaveSync::StoreMark(prefs, {"u1", 9, local});
    EXPECT_FALSE(SaveSync::Owed(prefs, "u1"));
    // A hand-edited mark reads as no mark at all, and all is owed.
    prefs.SetString(SaveSync::SYNCED_KEY, "{not json");
    EXPECT_TRUE(SaveSync::Owed(prefs, "u1"));
}

}  // namespace
}  // namespace swerve
