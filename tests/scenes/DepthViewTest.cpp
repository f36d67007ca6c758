// Depth without doubt, measured over rallies played through the real match: wherever the
// player's racket meets the ball, the ball is drawn outside the far end's rectangle, so it never
// looks as if it sat on the computer's racket. Prints the figures it measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "FingerBot.h"
#include "ball/BallCtrl.h"
#include "match/GameCtrl.h"
#include "platform/render/Camera.h"
#include "platform/render/SceneView.h"
#include "racket/RacketCtrl.h"
#include "support/MatchFixture.h"

namespace swerve::test {
namespace {

class DepthViewTest : public MatchFixture {
protected:
    Vector3 Ndc(Vector3 world) const {
        const CameraView v = MakeCameraView(*Camera::main(), 1080, 1920);
        return v.viewProjection.MultiplyPoint(world);
    }
};

TEST_F(DepthViewTest, ABallAtThePlayersPlaneIsNeverDrawnInsideTheFarEndsRectangle) {
    int hits = 0, inside = 0, rallies = 0;
    float nearest = 10;  // the least distance, in picture heights, from a hit's ball to the far end's rectangle
    for (const char* kind : {"tracker", "curver"}) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(kind) + " seed " + std::to_string(seed));
            engine->random().InitState(seed);
            auto bot = FingerBot::Make(kind);
            GameCtrl& game = OpenMatch();
            RacketCtrl* mine = game.MyRacket();
            ASSERT_NE(mine, nullptr);
            // The far end's face towards the player, its frame included, as the picture shows it.
            const Object* farEnd = engine->FindObject("FarEnd");
            ASSERT_NE(farEnd, nullptr);
            const Vector3 f = farEnd->position(), fs = farEnd->lossyScale();
            const float face = f.z - fs.z / 2;
            float x0 = 2, x1 = -2, y0 = 2, y1 = -2;
            for (float sx : {-0.5f, 0.5f}) {
                for (float sy : {-0.5f, 0.5f}) {
                    const Vector3 p = Ndc(Vector3(sx * fs.x, sy * fs.y, face));
                    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
                }
            }
            bool hitThisPoint = false;
            mine->OnHitBall.Subscribe([&] {
                BallCtrl* ball = game.NowBall();
                if (!ball) return;
                const Vector3 p = Ndc(ball->object().position());
                ++hits;
                hitThisPoint = true;
                const bool in = p.x > x0 && p.x < x1 && p.y > y0 && p.y < y1;
                inside += in ? 1 : 0;
                // Outside by how much: the larger of the gaps on either axis, in picture heights.
                const float gap = std::max({x0 - p.x, p.x - x1, y0 - p.y, p.y - y1}) / 2;
                nearest = std::min(nearest, gap);
                EXPECT_FALSE(in) << "a hit at " << ball->object().position().x << ", " << ball->object().position().y;
            });
            // The whole match, as the player plays it.
            const bool ended = RunUntil(
                [&] {
                    bot->Frame(*engine);
                    if (engine->timeScale() == 0 && hitThisPoint) {
                        ++rallies;
                        hitThisPoint = false;
                    }
                    return game.IsEndGame();
                },
                600);
            EXPECT_TRUE(ended);
            // Back to the lobby, as the end of a match goes, before the next match.
            EXPECT_TRUE(RunUntil([&] { return engine->activeSceneName() == GameManager::SCENE_LOBBY; }, 30));
        }
    }
    std::printf(
        "depth: %d hits of the player's racket over %d rallies; %d drawn inside the far end's rectangle; "
        "nearest %.3f of the picture's height outside it\n",
        hits, rallies, inside, double(nearest));
    EXPECT_GT(hits, 30) << "too few hits to say anything";
    EXPECT_EQ(inside, 0);
    EXPECT_GT(nearest, 0.0f);
}

}  // namespace
}  // namespace swerve::test
