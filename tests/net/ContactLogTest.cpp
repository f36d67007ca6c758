// The log that two players' ball copies are compared by: a contact's instant and place must lie
// on the path its copy's steps describe, or the comparison sets one copy beside the other at the
// wrong moment (a step is 20 ms: 0.5 units at full speed).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ContactLog.h"
#include "net/MatchDevices.h"

namespace swerve::test {
namespace {

struct Line {
    bool contact = false, racket = false, mine = false;
    double t = 0;
    int ball = 0, hits = 0, hitsBefore = 0;
    double p[3] = {}, v[3] = {};
};

bool Number(const std::string& s, const char* key, double& out) {
    const std::string k = std::string("\"") + key + "\":";
    const size_t at = s.find(k);
    if (at == std::string::npos) return false;
    out = std::strtod(s.c_str() + at + k.size(), nullptr);
    return true;
}

bool Triple(const std::string& s, const char* key, double (&out)[3]) {
    const std::string k = std::string("\"") + key + "\":[";
    const size_t at = s.find(k);
    return at != std::string::npos &&
           std::sscanf(s.c_str() + at + k.size(), "%lf,%lf,%lf", &out[0], &out[1], &out[2]) == 3;
}

std::vector<Line> Read(std::FILE* f) {
    std::rewind(f);
    std::vector<Line> lines;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) {
        const std::string s = buf;
        Line l;
        double ball = 0, hits = 0, before = 0;
        if (!Number(s, "t", l.t) || !Number(s, "ball", ball) || !Number(s, "hits", hits)) continue;
        l.ball = int(ball);
        l.hits = int(hits);
        l.contact = s.find("\"contact\"") != std::string::npos;
        if (l.contact) {
            l.racket = s.find("\"contact\":\"racket\"") != std::string::npos;
            l.mine = s.find("\"mine\":true") != std::string::npos;
            EXPECT_TRUE(Number(s, "hitsBefore", before) && Triple(s, "p", l.p) && Triple(s, "vArrival", l.v)) << s;
            l.hitsBefore = int(before);
        } else {
            EXPECT_TRUE(Triple(s, "p", l.p) && Triple(s, "v", l.v)) << s;
        }
        lines.push_back(l);
    }
    return lines;
}

TEST(ContactLogTest, AContactLiesOnThePathOfItsCopysSteps) {
    // Trackers: a curver's swipe sweeps its racket into the ball within a step, and the push out of
    // the racket is no straight path to check against.
    MatchPair pair(net::HubSettings{}, "tracker", "tracker", 5);
    ASSERT_TRUE(pair.Meet());
    std::FILE* files[2] = {std::tmpfile(), std::tmpfile()};
    ASSERT_TRUE(files[0] && files[1]);
    {
        ContactLog hostLog(*pair.host.engine, files[0]);
        ContactLog guestLog(*pair.guest.engine, files[1]);
        pair.LoadMatch(pair.host);
        pair.LoadMatch(pair.guest);
        // Both engines run on the one virtual clock, which stands in for the machine's.
        for (double t = 0; t < 25; t += MatchPair::FRAME) {
            pair.Frame();
            hostLog.EndFrame(pair.clock.Now());
            guestLog.EndFrame(pair.clock.Now());
        }
    }
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side == 0 ? "host" : "guest");
        const std::vector<Line> lines = Read(files[side]);
        std::fclose(files[side]);
        int checked = 0, own = 0, walls = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& c = lines[i];
            if (!c.contact) continue;
            // A hit counts at the striker's own racket only; the other's decision comes by message.
            EXPECT_EQ(c.hitsBefore, c.mine ? c.hits - 1 : c.hits);
            own += c.mine;
            walls += !c.racket;
            // The first step line after it, with no other contact in between, carried back to the
            // contact's instant along its velocity, is where the ball touched: exactly along the
            // stage, where a millisecond is 0.01 to 0.025 units; sideways give or take a slide
            // along a wall it still touches.
            size_t j = i + 1;
            while (j < lines.size() && lines[j].contact) ++j;
            if (j == i + 1 && j < lines.size() && lines[j].ball == c.ball) {
                const Line& s = lines[j];
                const double back = s.t - c.t;
                ASSERT_GE(back, 0.0);
                ASSERT_LE(back, 0.02 + 1e-6);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(s.p[k] - s.v[k] * back, c.p[k], k == 2 ? 1e-3 : 1e-2) << "axis " << k << ", t " << c.t;
                EXPECT_EQ(s.hits, c.hits);
                ++checked;
            }
        }
        EXPECT_GE(checked, 20);
        EXPECT_GE(own, 5);
        EXPECT_GE(walls, 5);
    }
}

}  // namespace
}  // namespace swerve::test
