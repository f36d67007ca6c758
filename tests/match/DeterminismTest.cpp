// A scripted match from a fixed seed ends in the same state, bit for bit, in every build.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "FingerBot.h"
#include "support/MatchFixture.h"

namespace swerve::test {
namespace {

// Plays one bot match frame by frame, keeps a snapshot of the last frame on which the match still
// existed, and compares a hash of it with a stored constant. Floats enter the text as bit patterns
// and the random draw count is part of it, so a change in rounding or in random use shows up as a
// different hash.
class DeterminismTest : public MatchFixture {};

uint64_t Fnv1a(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Prints the raw bits, since decimal text could round away a last-bit difference; 1.0f gives
// 3f800000.
std::string Hex(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", bits);
    return buf;
}

TEST_F(DeterminismTest, TrackerMatchFromAFixedSeedEndsInTheStoredState) {
    engine->random().InitState(20261222);
    GameCtrl& game = OpenMatch();
    (void)game;
    auto bot = FingerBot::Make("tracker");
    std::string state;
    int rallies = 0;
    float lastSpeed = 0;
    Vector3 lastBall, lastRacket;
    // Seeding has to come before the match opens. A match still running at 600 on the virtual
    // clock leaves the loop and fails the assertion below.
    while (Game() && clock.Now() < 600) {
        bot->Frame(*engine);
        Step();
        // Step may have ended the match, so it is looked up again.
        if (GameCtrl* g = Game()) {
            if (BallCtrl* b = g->NowBall()) {
                lastBall = b->object().position();
                lastSpeed = b->forwardSpeed;
            }
            lastRacket = g->MyRacket()->object().position();
            state = std::to_string(g->Score()) + "/" + std::to_string(g->MaxComboCnt()) + "/" +
                    std::to_string(g->MyLife()) + "/" + std::to_string(g->EnemyLife());
            ++rallies;
        }
    }
    ASSERT_EQ(Game(), nullptr) << "the match ended";
    state += " frames " + std::to_string(engine->frameCount()) + " steps " + std::to_string(engine->fixedStepCount()) +
             " ball " + Hex(lastBall.x) + Hex(lastBall.y) + Hex(lastBall.z) + " speed " + Hex(lastSpeed) + " racket " +
             Hex(lastRacket.x) + Hex(lastRacket.y) + " draws " + std::to_string(engine->random().DrawCount());
    const uint64_t hash = Fnv1a(state);
    // Update only for an intended change of the game's rules or tuning; say why in the commit.
    EXPECT_EQ(hash, 0x99553c671b76f3a3ull) << "state: " << state << "\nhash: 0x" << std::hex << hash;
}

}  // namespace
}  // namespace swerve::test
