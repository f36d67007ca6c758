// The host's delay estimate through lossy links: a ping that waited for a retransmission must not
// move it, a real change of the route must.
#include <gtest/gtest.h>

#include <vector>

#include "match/DelayFilter.h"

namespace swerve::test {
namespace {

TEST(DelayFilterTest, RetransmittedPingsDoNotMoveTheEstimateAndARealChangeDoes) {
    const struct {
        const char* name;
        std::vector<int64_t> samples;
        std::vector<int64_t> estimates;  // after each sample
    } cases[] = {
        {"the first ping is taken as it is", {160}, {160}},
        {"two pings: the lower, not a wait for a third", {170, 150}, {170, 150}},
        // 80 ms each way with a lost packet on the way: the late one is a round trip (and more) late.
        {"one retransmission in a steady link", {160, 165, 360, 158, 162}, {160, 160, 165, 160, 162}},
        {"two retransmissions in a row: outvoted once the window fills",
         {160, 420, 380, 162, 158, 161},
         {160, 160, 380, 162, 162, 162}},
        {"the route gets slower for good", {100, 100, 100, 300, 300, 300, 300}, {100, 100, 100, 100, 100, 300, 300}},
        {"the route gets faster", {300, 300, 300, 300, 300, 60, 60, 60}, {300, 300, 300, 300, 300, 300, 300, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DelayFilter filter;
        std::vector<int64_t> got;
        for (int64_t s : c.samples) got.push_back(filter.Add(s));
        EXPECT_EQ(got, c.estimates);
    }
}

}  // namespace
}  // namespace swerve::test
