// The start of a networked match as one device sees it, with the calls in every order they can
// come in and with the repeats and forgeries a faulty or hostile peer can send.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "match/MatchHandshake.h"

namespace swerve::test {
namespace {

// One incoming event: a load from an actor, a seed (from the host or not), the racket, the profile.
struct Event {
    char kind;  // 'L' load, 'S' seed from the host, 'G' seed from the guest, 'R' racket, 'P' profile
    int32_t value = 0;
};

void Apply(MatchHandshake& h, const Event& e, int& startsRacket) {
    switch (e.kind) {
        case 'L': startsRacket += h.OnLoadComplete(e.value) ? 1 : 0; break;
        case 'S': h.OnSeed(true, e.value); break;
        case 'G': h.OnSeed(false, e.value); break;
        case 'R': h.SetEnemyRacket(true); break;
        case 'P': h.SetEnemyProfile(true); break;
    }
}

TEST(MatchHandshakeTest, EveryOrderOfTheCallsCompletesOnceWithTheHostsSeed) {
    std::vector<Event> events = {{'L', 1}, {'L', 2}, {'S', 42}, {'R'}, {'P'}};
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.kind < b.kind; });
    int orders = 0;
    do {
        MatchHandshake h;
        int racketsMade = 0;
        bool completeEarly = false;
        for (size_t i = 0; i < events.size(); ++i) {
            Apply(h, events[i], racketsMade);
            if (i + 1 < events.size() && h.Complete()) completeEarly = true;
        }
        std::string order;
        for (const Event& e : events) order += e.kind;
        EXPECT_FALSE(completeEarly) << order;
        EXPECT_TRUE(h.Complete()) << order << ": missing " << h.Missing();
        EXPECT_EQ(racketsMade, 1) << order;
        EXPECT_EQ(h.Seed(), 42) << order;
        ++orders;
    } while (std::next_permutation(events.begin(), events.end(),
                                   [](const Event& a, const Event& b) { return a.kind < b.kind; }));
    EXPECT_EQ(orders, 60);  // 5! / 2!: the two loads are alike
}

TEST(MatchHandshakeTest, RepeatsAndCallsFromTheWrongDeviceChangeNothing) {
    const struct {
        const char* name;
        std::vector<Event> events;
        bool complete;
        int racketsMade;
        int32_t seed;
        const char* missing;
    } cases[] = {
        {"a device's own load twice is still one device",
         {{'L', 1}, {'L', 1}, {'S', 5}, {'R'}, {'P'}},
         false,
         0,
         5,
         "loads 1/2"},
        {"a third load after the start makes no second racket",
         {{'L', 1}, {'L', 2}, {'L', 2}, {'L', 3}, {'S', 5}, {'R'}, {'P'}},
         true,
         1,
         5,
         ""},
        {"the guest's seed is refused", {{'L', 1}, {'L', 2}, {'G', 7}, {'R'}, {'P'}}, false, 1, 0, "seed"},
        {"the guest's seed does not replace the host's",
         {{'L', 1}, {'L', 2}, {'S', 5}, {'G', 7}, {'R'}, {'P'}},
         true,
         1,
         5,
         ""},
        {"a second seed of the host is dropped",
         {{'L', 1}, {'L', 2}, {'S', 5}, {'S', 9}, {'R'}, {'P'}},
         true,
         1,
         5,
         ""},
        {"a seed out of range is no seed",
         {{'L', 1}, {'L', 2}, {'S', 100}, {'S', -1}, {'R'}, {'P'}},
         false,
         1,
         0,
         "seed"},
        {"nothing from the other device", {{'L', 1}}, false, 0, 0, "loads 1/2, seed, racket, profile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MatchHandshake h;
        int racketsMade = 0;
        for (const Event& e : c.events) Apply(h, e, racketsMade);
        EXPECT_EQ(h.Complete(), c.complete);
        EXPECT_EQ(racketsMade, c.racketsMade);
        EXPECT_EQ(h.Seed(), c.seed);
        EXPECT_EQ(h.Missing(), c.missing);
    }
}

}  // namespace
}  // namespace swerve::test
