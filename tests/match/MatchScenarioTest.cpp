// Whole matches on the virtual clock against a still opponent, through the real match scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/Text.h"
#include "scenes/GameScene.h"
#include "support/MatchFixture.h"
#include "ui/GameUICtrl.h"

namespace swerve::test {
namespace {

class MatchScenarioTest : public MatchFixture {
protected:
    // One entry per round: when its ball appeared, who served, when it was fired.
    struct Round {
        double created = 0;
        int direction = 0;
        double fired = -1;
        double pointAt = -1;
        double resumedAt = -1;  // time scale back at 1
    };

    // Runs the open match to its end (the loading screen), recording rounds and points.
    std::vector<Round> PlayToTheEnd(double timeout = 300.0) {
        std::vector<Round> rounds;
        ObjectHandle lastBall;
        int lives = -1;
        const double end = clock.Now() + timeout;
        while (clock.Now() < end) {
            Step();
            GameCtrl* g = Game();
            if (!g) break;
            if (!rounds.empty() && rounds.back().pointAt >= 0 && rounds.back().resumedAt < 0 &&
                engine->timeScale() == 1.0f) {
                rounds.back().resumedAt = clock.Now();
            }
            BallCtrl* b = g->NowBall();
            if (b && !(b->handle() == lastBall)) {
                lastBall = b->handle();
                rounds.push_back({clock.Now(), b->Direction()});
            }
            if (b && !rounds.empty() && rounds.back().fired < 0 && b->Velocity().SqrMagnitude() > 0)
                rounds.back().fired = clock.Now();
            const int nowLives = g->MyLife() + g->EnemyLife();
            if (lives >= 0 && nowLives != lives && !rounds.empty()) rounds.back().pointAt = clock.Now();
            lives = nowLives;
        }
        return rounds;
    }

    std::vector<std::string> ClipNames() const {
        std::vector<std::string> names;
        for (const auto& p : audio.plays) names.push_back(p.clip.name());
        return names;
    }
};

TEST_F(MatchScenarioTest, LivesComeFromTheDisplaysIcons) {
    // A scene with one of the opponent's icons switched off before anything is created.
    engine->RegisterScene("TwoEnemyLives", [](Engine& e) {
        BuildGameScene(e);
        e.FindObject("EnemyLife")->FindChild("Life2")->SetActive(false);
    });
    engine->LoadScene("TwoEnemyLives");
    Step();
    Step();
    ASSERT_NE(Game(), nullptr);
    EXPECT_EQ(Game()->MyLife(), 3);
    EXPECT_EQ(Game()->EnemyLife(), 2);
}

TEST_F(MatchScenarioTest, EveryPointFreezesTwoSecondsThenRacketsResetAndTheServeFollows) {
    engine->random().InitState(11);
    GameCtrl& game = OpenMatch();
    (void)game;
    const std::vector<Round> rounds = PlayToTheEnd();
    ASSERT_GE(rounds.size(), 3u);
    ASSERT_LE(rounds.size(), 5u) << "three lives a side: at most five points";
    for (size_t i = 0; i < rounds.size(); ++i) {
        const Round& r = rounds[i];
        // The ball is placed at the end of the round's first frame and fired 1.5 s of real time later.
        EXPECT_NEAR(r.fired - r.created, 1.5, 2 * kFrame + 1e-9) << "round " << i;
        ASSERT_GE(r.pointAt, 0) << "round " << i;
        if (i + 1 < rounds.size()) {
            EXPECT_NEAR(r.resumedAt - r.pointAt, 2.0, kFrame + 1e-9) << "round " << i;
            EXPECT_NEAR(rounds[i + 1].created, r.resumedAt, 1e-9) << "the next round starts as the game resumes";
        }
    }
}

TEST_F(MatchScenarioTest, RacketsStandAtTheirStartWhenARoundBegins) {
    engine->random().InitState(5);
    OpenMatch();
    Finger& f = finger;
    // Move the player's racket away during the first rally.
    ASSERT_TRUE(RunUntil([&] { return Ball() && Ball()->Velocity().SqrMagnitude() > 0; }, 10));
    f.Down(Vector2(540, 600));
    for (int i = 0; i < 20; ++i) {
        f.MoveBy(Vector2(15, 10));
        Step();
    }
    f.Up();
    RacketCtrl* mine = Game()->MyRacket();
    EXPECT_GT(mine->object().position().x, 0.3f);
    const ObjectHandle first = Ball()->handle();
    ASSERT_TRUE(RunUntil([&] { return Ball() && !(Ball()->handle() == first); }, 20));
    for (RacketCtrl* r : {Game()->MyRacket(), Game()->EnemyRacket()}) {
        EXPECT_EQ(r->object().position(), Vector3(0, 0, r->FirstZ()));
        EXPECT_EQ(r->MoveTargetPos(), Vector3(0, 0, r->FirstZ()));
    }
    EXPECT_FALSE(Game()->MyRacket()->ControlFlag()) << "no input until the serve";
}

TEST_F(MatchScenarioTest, ServingSideIsDrawnAboutHalfAndHalf) {
    engine->random().InitState(2024);
    int player = 0, computer = 0;
    for (int match = 0; match < 30; ++match) {
        OpenMatch();
        for (const Round& r : PlayToTheEnd()) (r.direction == -1 ? player : computer)++;
    }
    const int total = player + computer;
    ASSERT_GE(total, 90);
    // Binomial, p = 0.5: 35..65 % holds with overwhelming probability for ~100 rounds.
    EXPECT_GT(player, total * 35 / 100);
    EXPECT_GT(computer, total * 35 / 100);
}

TEST_F(MatchScenarioTest, LastPointPlaysWinOrDefeatInsteadOfOutAndTheScreenChangesAfter1_8s) {
    engine->random().InitState(3);
    OpenMatch();
    const std::vector<Round> rounds = PlayToTheEnd();
    ASSERT_FALSE(rounds.empty());
    const double last = rounds.back().pointAt;
    const std::vector<std::string> clips = ClipNames();
    const bool won = GameManager::gameState() == GameState::GameWin;
    EXPECT_EQ(clips.back(), won ? "win" : "defeat");
    const auto outs =
        std::count_if(clips.begin(), clips.end(), [](const std::string& c) { return c.rfind("out_", 0) == 0; });
    EXPECT_EQ(size_t(outs), rounds.size() - 1) << "every point but the last plays the out sound";
    EXPECT_EQ(engine->activeSceneName(), GameManager::SCENE_LOAD);
    EXPECT_NEAR(clock.Now() - last, 1.8, 2 * kFrame);
    EXPECT_EQ(engine->timeScale(), 1.0f);
}

// Every point that does not end the match shows the tally, won : lost, in the colour of the side
// that took it, and plays that side's sound after the out sound.
TEST_F(MatchScenarioTest, APointThatGoesOnShowsTheTallyInTheTakersColourAndPlaysTheTakersSound) {
    engine->random().InitState(3);
    OpenMatch();
    GameUICtrl* ui = engine->FindObjectOfType<GameUICtrl>();
    ASSERT_NE(ui, nullptr);
    int myLife = Game()->MyLife(), enemyLife = Game()->EnemyLife();
    int checked = 0;
    const double end = clock.Now() + 300;
    while (clock.Now() < end && Game() && !Game()->IsEndGame()) {
        Step();
        GameCtrl* g = Game();
        if (!g || g->IsEndGame()) break;
        if (g->MyLife() == myLife && g->EnemyLife() == enemyLife) continue;
        const bool mine = g->EnemyLife() < enemyLife;
        myLife = g->MyLife();
        enemyLife = g->EnemyLife();
        SCOPED_TRACE(checked);
        Text& banner = *ui->pointBanner.Get();
        EXPECT_TRUE(banner.object().activeInHierarchy());
        EXPECT_EQ(banner.text, std::to_string(3 - enemyLife) + " : " + std::to_string(3 - myLife));
        const Color want = mine ? ui->wonColor : ui->lostColor;
        EXPECT_TRUE(banner.color.r == want.r && banner.color.g == want.g && banner.color.b == want.b);
        const std::vector<std::string> clips = ClipNames();
        ASSERT_GE(clips.size(), 2u);
        EXPECT_EQ(clips.back(), mine ? "point_won" : "point_lost");
        EXPECT_EQ(clips[clips.size() - 2].rfind("out_", 0), 0u);
        ++checked;
        // Gone before the pause ends and the next round begins.
        RunFor(1.9);
        EXPECT_FALSE(banner.object().activeInHierarchy());
    }
    EXPECT_GE(checked, 2);
}

TEST_F(MatchScenarioTest, EndGameDuringThePointPauseEndsAsAWin) {
    engine->random().InitState(9);
    GameCtrl& game = OpenMatch();
    ASSERT_TRUE(RunUntil([&] { return engine->timeScale() == 0.0f; }, 30));
    RunFor(0.5);
    const ObjectHandle ball = game.NowBall()->handle();
    game.EndGame(true);
    EXPECT_FALSE(engine->Get(ball)->activeSelf());
    // The pause does not resume: no new round, the time scale waits for the end sequence.
    RunFor(1.7);
    EXPECT_EQ(engine->timeScale(), 0.0f);
    EXPECT_FALSE(Game()->NowBall()->object().activeSelf());
    const auto* ui = engine->FindObjectOfType<GameUICtrl>();
    EXPECT_TRUE(engine->Get(ui->winObj)->activeSelf());
    ASSERT_TRUE(RunUntil([&] { return engine->activeSceneName() == GameManager::SCENE_LOAD; }, 1.0));
    EXPECT_EQ(engine->timeScale(), 1.0f);
    EXPECT_EQ(GameManager::gameState(), GameState::GameWin);
    ASSERT_TRUE(RunUntil([&] { return engine->activeSceneName() == GameManager::SCENE_LOBBY; }, 3.0));
}

TEST_F(MatchScenarioTest, TheSlowDownHandlerIsSubscribedOncePerMatch) {
    engine->random().InitState(13);
    GameCtrl& game = OpenMatch();
    RacketCtrl* mine = game.MyRacket();
    const size_t before = mine->OnHitBall.Count();
    ObjectHandle last;
    int rounds = 0;
    // Through every round of the match: one handler from the first round on, never more.
    ASSERT_TRUE(RunUntil(
        [&] {
            GameCtrl* g = Game();
            if (!g || g->IsEndGame()) return true;
            if (BallCtrl* b = g->NowBall(); b && !(b->handle() == last)) {
                last = b->handle();
                ++rounds;
                EXPECT_EQ(mine->OnHitBall.Count(), before + 1) << "round " << rounds;
            }
            return false;
        },
        300));
    EXPECT_GE(rounds, 3);
}

}  // namespace
}  // namespace swerve::test
