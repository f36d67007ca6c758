// A networked match of two devices over the in-memory room hub: the start in every order, the
// rounds served alike on both, the ball's two copies kept together, and the faults a peer can
// cause, each refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "net/BallLink.h"
#include "net/MatchDevices.h"
#include "net/MatchLink.h"
#include "net/RemoteValues.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/SceneView.h"

namespace swerve::test {
namespace {

// Each device's view of the start, in both devices' frames: own racket at its end, the other's
// at the other end, the roles, the ball served.
void ExpectStarted(MatchPair& pair) {
    for (MatchDevice* d : {&pair.host, &pair.guest}) {
        Engine::Scope scope(*d->engine);
        const bool isHost = d == &pair.host;
        SCOPED_TRACE(isHost ? "host" : "guest");
        GameCtrl* g = d->engine->FindObjectOfType<GameCtrl>();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Role(), isHost ? MatchRole::Host : MatchRole::Guest);
        ASSERT_TRUE(g->MyRacket() && g->EnemyRacket());
        EXPECT_TRUE(g->MyRacket()->isMine);
        EXPECT_FALSE(g->EnemyRacket()->isMine);
        EXPECT_EQ(d->engine->FindObjectsOfType<RacketCtrl>().size(), 2u);
        // The host stands at the near end of the stage (z < 0), the guest at the far one.
        EXPECT_EQ(g->MyRacket()->object().position().z < 0, isHost);
        EXPECT_EQ(g->EnemyRacket()->object().position().z > 0, isHost);
        EXPECT_NE(g->NowBall(), nullptr);
    }
}

TEST(MatchNetworkedTest, TheStartCompletesInEveryOrderOfArrival) {
    const struct {
        const char* name;
        double guestLater;  // seconds the guest's screen loads after the host's (negative: before)
        double delay, loss;
    } cases[] = {
        {"both at once", 0, 0, 0},
        {"the host first", 1.5, 0, 0},
        {"the guest first", -1.5, 0, 0},
        {"everything late: 400 ms each way", 0, 0.4, 0},
        {"the guest first, slow link", -0.7, 0.25, 0},
        // A lost reliable packet arrives a retransmission later: the seed or the racket comes late.
        {"lossy: seed and racket late", 0.3, 0.05, 0.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        net::HubSettings settings;
        settings.delay = c.delay;
        settings.loss = c.loss;
        settings.seed = 11;
        MatchPair pair(settings);
        ASSERT_TRUE(pair.Meet());
        MatchDevice& first = c.guestLater >= 0 ? pair.host : pair.guest;
        MatchDevice& second = c.guestLater >= 0 ? pair.guest : pair.host;
        pair.LoadMatch(first);
        pair.RunFor(std::abs(c.guestLater));
        pair.LoadMatch(second);
        ASSERT_TRUE(pair.BothServing());
        ExpectStarted(pair);
        // Same seed, same draws: both launch the first ball alike.
        ASSERT_TRUE(pair.RunUntil(
            [&] {
                return !pair.hostSeen.rounds.empty() && pair.hostSeen.rounds[0].launched &&
                       !pair.guestSeen.rounds.empty() && pair.guestSeen.rounds[0].launched;
            },
            5));
        const Vector3 a = pair.hostSeen.rounds[0].launch, b = pair.guestSeen.rounds[0].launch;
        EXPECT_TRUE(Vector3::ExactlyEquals(a, b))
            << a.x << " " << a.y << " " << a.z << " vs " << b.x << " " << b.y << " " << b.z;
    }
}

// Idle players let every ball through, so each match is the most rounds three lives give; five
// matches on different links make twenty rounds or more.
TEST(MatchNetworkedTest, EveryRoundIsServedAlikeOnBothDevicesWithOneBallAndMirroredLives) {
    int rounds = 0;
    const double delays[] = {0, 0.05, 0.1, 0.15, 0.3};
    for (double delay : delays) {
        SCOPED_TRACE(testing::Message() << "one-way delay " << delay);
        net::HubSettings settings;
        settings.delay = delay;
        MatchPair pair(settings, "idle", "idle", uint32_t(delay * 1000) + 3);
        ASSERT_TRUE(pair.Meet());
        pair.LoadMatch(pair.host);
        pair.LoadMatch(pair.guest);
        ASSERT_TRUE(pair.RunUntil(
            [&] {
                Engine::Scope s(*pair.host.engine);
                GameCtrl* g = pair.host.engine->FindObjectOfType<GameCtrl>();
                return !g || g->IsEndGame();
            },
            120));
        pair.RunFor(1.0);
        const auto& h = pair.hostSeen;
        const auto& g = pair.guestSeen;
        ASSERT_GE(h.rounds.size(), 3u);
        ASSERT_EQ(h.rounds.size(), g.rounds.size());
        for (size_t i = 0; i < h.rounds.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "round " << i + 1);
            EXPECT_EQ(h.rounds[i].ballView, g.rounds[i].ballView);
            EXPECT_TRUE(h.rounds[i].launched && g.rounds[i].launched);
            EXPECT_TRUE(Vector3::ExactlyEquals(h.rounds[i].launch, g.rounds[i].launch))
                << h.rounds[i].launch.z << " vs " << g.rounds[i].launch.z;
        }
        EXPECT_EQ(h.lives, g.lives) << "the lives mirror each other after every point";
        EXPECT_EQ(h.maxBallsAtOnce, 1);
        EXPECT_EQ(g.maxBallsAtOnce, 1);
        // One life less per round, never two for one ball.
        EXPECT_EQ(h.lives.size(), h.rounds.size() + 1);
        rounds += int(h.rounds.size());
    }
    EXPECT_GE(rounds, 20);
}

// Two players who return every ball: the host's copy and the guest's stay together through the
// rally, measured whenever both devices know the same hits (for a delay after each hit the other
// device cannot know of it yet). One-way delay between the devices; each link has half of it.
TEST(MatchNetworkedTest, TheTwoCopiesOfTheBallStayTogetherThroughARally) {
    for (double oneWay : {0.0, 0.1, 0.3}) {
        SCOPED_TRACE(testing::Message() << "one-way delay " << oneWay);
        net::HubSettings settings;
        settings.delay = oneWay / 2;
        MatchPair pair(settings, "tracker", "tracker", 5);
        ASSERT_TRUE(pair.Meet());
        pair.LoadMatch(pair.host);
        pair.LoadMatch(pair.guest);
        std::vector<float> gaps;
        pair.RunUntil(
            [&] {
                if (auto g = pair.BallGap()) gaps.push_back(*g);
                return gaps.size() >= 3000;  // 50 s of rally
            },
            300);
        ASSERT_GE(gaps.size(), 3000u) << "no long rally";
        std::sort(gaps.begin(), gaps.end());
        const float median = gaps[gaps.size() / 2], p90 = gaps[gaps.size() * 9 / 10];
        RecordProperty("median", std::to_string(median));
        RecordProperty("worst", std::to_string(gaps.back()));
        EXPECT_LE(median, 0.5f);
        EXPECT_LE(p90, 0.5f) << "median " << median << ", worst " << gaps.back();
    }
}

// The guest looks from the other end: what it sees of its own end of the stage (its racket, the
// ring where it meets the ball, the far end it faces, the opponent) stands on its picture where
// the host sees the same of its own, the wall motes come towards it too, and only its own racket
// wears the player's rim.
TEST(MatchNetworkedTest, TheGuestSeesTheStageFromItsEndAsTheHostDoesFromItsOwn) {
    MatchPair pair;
    ASSERT_TRUE(pair.Meet());
    pair.LoadMatch(pair.host);
    pair.LoadMatch(pair.guest);
    ASSERT_TRUE(pair.BothServing());
    struct Picture {
        Vector2 mine, theirs, hitRing, farEnd;
        float farEndDepth = 0, theirsDepth = 0, motesTowardsViewer = 0;
        Color myRim, theirRim;
    };
    const auto look = [](MatchDevice& d) {
        Engine::Scope scope(*d.engine);
        Picture pic;
        const Camera* cam = Camera::main();
        GameCtrl* g = d.engine->FindObjectOfType<GameCtrl>();
        const Object* hitRing = d.engine->FindObject("HitPlane");
        const Object* farEnd = d.engine->FindObject("FarEnd");
        const Object* motes = d.engine->FindObject("WallCFX");
        EXPECT_TRUE(cam && g && g->MyRacket() && g->EnemyRacket() && hitRing && farEnd && motes);
        if (!cam || !g || !g->MyRacket() || !g->EnemyRacket() || !hitRing || !farEnd || !motes) return pic;
        const CameraView v = MakeCameraView(*cam, 1080, 1920);
        const auto project = [&](Vector3 world) {
            const Vector3 ndc = v.viewProjection.MultiplyPoint(world);
            return Vector2((ndc.x + 1) * 540.0f, (ndc.y + 1) * 960.0f);
        };
        const auto depth = [&](Vector3 world) { return Vector3::Dot(world - v.position, v.forward); };
        pic.mine = project(g->MyRacket()->object().position());
        pic.theirs = project(g->EnemyRacket()->object().position());
        pic.hitRing = project(hitRing->position());
        pic.farEnd = project(farEnd->position());
        pic.farEndDepth = depth(farEnd->position());
        pic.theirsDepth = depth(g->EnemyRacket()->object().position());
        pic.motesTowardsViewer = -Vector3::Dot(motes->GetComponent<ParticleSystem>()->velocity, v.forward);
        const auto rim = [](RacketCtrl* r) {
            return r->object().GetComponent<MeshRenderer>()->material.GetColor(BallCtrl::FRESNEL_COLOR);
        };
        pic.myRim = rim(g->MyRacket());
        pic.theirRim = rim(g->EnemyRacket());
        return pic;
    };
    const Picture host = look(pair.host), guest = look(pair.guest);
    const auto near = [](Vector2 a, Vector2 b) { return (a - b).Magnitude() < 2.0f; };
    const struct {
        const char* what;
        Vector2 host, guest;
    } places[] = {
        {"own racket", host.mine, guest.mine},
        {"opponent's racket", host.theirs, guest.theirs},
        {"own hit ring", host.hitRing, guest.hitRing},
        {"far end", host.farEnd, guest.farEnd},
    };
    for (const auto& p : places) {
        EXPECT_TRUE(near(p.host, p.guest)) << p.what << ": host sees it at " << p.host.x << ", " << p.host.y
                                           << ", guest at " << p.guest.x << ", " << p.guest.y;
    }
    for (const Picture* pic : {&host, &guest}) {
        SCOPED_TRACE(pic == &host ? "host" : "guest");
        EXPECT_GT(pic->farEndDepth, pic->theirsDepth) << "the far end closes the stage behind the opponent";
        EXPECT_GT(pic->motesTowardsViewer, 0.0f);
        EXPECT_FALSE(pic->myRim.r == pic->theirRim.r && pic->myRim.g == pic->theirRim.g &&
                     pic->myRim.b == pic->theirRim.b);
    }
}

// The copy that did not make a hit takes the striker's ball when the hit's message comes: where
// the ball was and when must be one instant, or the taken ball starts ahead of or behind the
// striker's along the stage by as far as the ball travels in the mismatch (a step's phase, up to
// two steps), and the host's copy, which follows nobody, keeps that until the next hit. Along the
// stage the carried path is exact through wall bounces, so once the difference between the two
// devices' estimates of the server's clock is taken out, nothing should be left.
TEST(MatchNetworkedTest, TheCopyThatTakesAHitIsAsFarAlongAsTheStrikersBall) {
    // Not at 0 ms: there a taker whose clock runs behind would carry the hit back in time, and
    // stops it at the hit instead.
    for (double oneWay : {0.05, 0.1, 0.3}) {
        SCOPED_TRACE(testing::Message() << "one-way delay " << oneWay);
        net::HubSettings settings;
        settings.delay = oneWay / 2;
        MatchPair pair(settings, "tracker", "tracker", 5);
        ASSERT_TRUE(pair.Meet());
        pair.LoadMatch(pair.host);
        pair.LoadMatch(pair.guest);
        struct Copy {
            int32_t view = 0;
            int hits = 0;
            bool struck = false;  // its own racket made the last hit, just now
            Vector3 p, v;
            double clock = 0;  // its estimate of the server's clock
        };
        const auto read = [](MatchDevice& d) {
            Copy c;
            Engine::Scope scope(*d.engine);
            BallCtrl* b = d.Ball();
            if (!b || d.engine->timeScale() == 0.0f || b->PointDecided()) return c;
            c.view = b->object().GetComponent<net::NetView>()->ViewId();
            c.hits = b->HitCount();
            c.struck = b->IsRacketHit() && b->HitRacket() && b->HitRacket()->isMine;
            c.p = b->object().position();
            c.v = b->Velocity();
            c.clock = d.client().Time();
            return c;
        };
        // Milliseconds the taken copy is ahead of the striker's along the stage, at the frame it
        // took the hit: [0] the host took the guest's, [1] the guest the host's.
        std::vector<double> lead[2];
        Copy hostBefore, guestBefore;
        pair.RunUntil(
            [&] {
                const Copy h = read(pair.host), g = read(pair.guest);
                if (h.view != 0 && h.view == g.view && h.view == hostBefore.view && g.view == guestBefore.view &&
                    h.hits == g.hits) {
                    const bool hostTook = h.hits > hostBefore.hits && !h.struck;
                    const bool guestTook = g.hits > guestBefore.hits && !g.struck;
                    // A taker whose clock runs ahead takes the message as older than it is.
                    if (hostTook) lead[0].push_back(((h.p.z - g.p.z) / g.v.z - (h.clock - g.clock)) * 1000.0);
                    if (guestTook) lead[1].push_back(((g.p.z - h.p.z) / h.v.z - (g.clock - h.clock)) * 1000.0);
                }
                hostBefore = h;
                guestBefore = g;
                return lead[0].size() >= 15 && lead[1].size() >= 15;
            },
            300);
        for (auto& l : lead) {
            ASSERT_GE(l.size(), 15u) << "no long rally";
            std::sort(l.begin(), l.end());
        }
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i == 0 ? "the host took the guest's hit" : "the guest took the host's hit");
            EXPECT_LE(std::max(-lead[i].front(), lead[i].back()), 2.0)
                << "from " << lead[i].front() << " to " << lead[i].back() << " ms";
        }
    }
}

// The faults a peer (or a bug) can cause, each against the running match.
TEST(MatchNetworkedTest, WhatOnlyTheHostDecidesIsRefusedFromTheGuest) {
    MatchPair pair;
    ASSERT_TRUE(pair.Meet());
    pair.LoadMatch(pair.host);
    pair.LoadMatch(pair.guest);
    ASSERT_TRUE(pair.BothServing());
    pair.RunFor(2.5);  // the ping has run once
    const int32_t hostActor = [&] {
        Engine::Scope s(*pair.host.engine);
        return pair.host.client().LocalActor();
    }();
    const int32_t guestActor = [&] {
        Engine::Scope s(*pair.guest.engine);
        return pair.guest.client().LocalActor();
    }();
    for (MatchDevice* d : {&pair.host, &pair.guest}) {
        Engine::Scope scope(*d->engine);
        SCOPED_TRACE(d == &pair.host ? "host" : "guest");
        GameCtrl* g = d->engine->FindObjectOfType<GameCtrl>();
        BallCtrl* b = g->NowBall();
        ASSERT_TRUE(b);
        const int64_t delay = b->TimeDelay();
        const auto state = d->engine->random().GetState();
        const int balls = g->BallsMade();
        // A delay from the guest, a seed from the guest, a second seed from the host, a ball's
        // creation or serve from the guest: all dropped.
        BallLink* link = b->object().GetComponent<BallLink>();
        ASSERT_TRUE(link);
        link->RPCSetPing(250, guestActor);
        EXPECT_EQ(b->TimeDelay(), delay);
        MatchLink* match = g->object().GetComponent<MatchLink>();
        ASSERT_TRUE(match);
        match->RPCSetRandSeed(42, guestActor);
        match->RPCSetRandSeed(42, hostActor);
        EXPECT_TRUE(d->engine->random().GetState() == state);
        match->RPCCreateBall(1, guestActor);
        match->RPCFindBall(1, guestActor);
        EXPECT_EQ(g->BallsMade(), balls);
        EXPECT_EQ(d->engine->FindObjectsOfType<BallCtrl>().size(), 1u);
        // The host's own delay, however large, is cut to what the prediction can afford.
        link->RPCSetPing(int64_t(1) << 40, hostActor);
        EXPECT_EQ(b->TimeDelay(), RemoteValues::MAX_DELAY_MS);
    }
    // Through the room the guest cannot even send them: its client refuses what the table forbids.
    {
        Engine::Scope scope(*pair.guest.engine);
        GameCtrl* g = pair.guest.engine->FindObjectOfType<GameCtrl>();
        net::NetView* view = g->object().GetComponent<MatchLink>()->View();
        EXPECT_FALSE(view->RPC("RPCCreateBall", net::CallTarget::Host, int32_t(1)));
        EXPECT_FALSE(view->RPC("RPCSetRandSeed", net::CallTarget::All, int32_t(1)));
        EXPECT_FALSE(
            g->NowBall()->object().GetComponent<net::NetView>()->RPC("RPCSetPing", net::CallTarget::All, int64_t(9)));
    }
}

// Both devices report the same ball into their own zone (their copies differ): the first report
// in the room's order takes one life on both, the second changes nothing.
TEST(MatchNetworkedTest, TwoReportsOfOneBallCostOneLife) {
    MatchPair pair;
    ASSERT_TRUE(pair.Meet());
    pair.LoadMatch(pair.host);
    pair.LoadMatch(pair.guest);
    ASSERT_TRUE(pair.BothServing());
    for (MatchDevice* d : {&pair.host, &pair.guest}) {
        Engine::Scope scope(*d->engine);
        BallCtrl* b = d->engine->FindObjectOfType<GameCtrl>()->NowBall();
        b->object().GetComponent<net::NetView>()->RPC("RPCGetPointProcess", net::CallTarget::All,
                                                      b->object().position(), d == &pair.host);
    }
    pair.RunFor(0.5);
    Engine::Scope hs(*pair.host.engine);
    GameCtrl* h = pair.host.engine->FindObjectOfType<GameCtrl>();
    const int hostLost = 3 - h->MyLife(), guestLostOnHost = 3 - h->EnemyLife();
    EXPECT_EQ(hostLost + guestLostOnHost, 1);
    Engine::Scope gs(*pair.guest.engine);
    GameCtrl* g = pair.guest.engine->FindObjectOfType<GameCtrl>();
    EXPECT_EQ(3 - g->EnemyLife(), hostLost) << "the lives mirror each other";
    EXPECT_EQ(3 - g->MyLife(), guestLostOnHost);
}

// The match ends once; leaving or losing the room tells apart who stayed.
TEST(MatchNetworkedTest, APlayerWhoGoesGivesTheOtherTheWinAndNothingIsRecorded) {
    const struct {
        const char* name;
        char how;  // 'l' the guest leaves, 'k' the guest's process is killed, 'c' every link goes silent
    } cases[] = {{"the guest leaves", 'l'}, {"the guest is killed mid-rally", 'k'}, {"the whole network goes", 'c'}};
    // What a recorded result writes: the match counts and the streak.
    const char* recorded[] = {GameManager::SAVESTR_MULTI_WIN, GameManager::SAVESTR_MULTI_DEFEAT,
                              GameManager::SAVESTR_MULTI_WINNING_STREAK};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MatchPair pair;
        ASSERT_TRUE(pair.Meet());
        pair.LoadMatch(pair.host);
        pair.LoadMatch(pair.guest);
        ASSERT_TRUE(pair.BothServing());
        pair.RunFor(2.0);
        if (c.how == 'c') {
            pair.hub.CutAll();
        } else if (c.how == 'k') {
            pair.guest.Kill();
        } else {
            Engine::Scope s(*pair.guest.engine);
            pair.guest.client().LeaveRoom();
        }
        ASSERT_TRUE(pair.RunUntil(
            [&] {
                Engine::Scope s(*pair.host.engine);
                GameCtrl* g = pair.host.engine->FindObjectOfType<GameCtrl>();
                return !g || g->IsEndGame();
            },
            10))
            << "the match ends within 10 s";
        {
            Engine::Scope s(*pair.host.engine);
            if (GameCtrl* g = pair.host.engine->FindObjectOfType<GameCtrl>()) {
                // A second end (a "disconnected" after a "player left") changes nothing.
                g->EndGame(false);
                g->ConnectionLost();
            }
        }
        pair.RunFor(4.0);
        Engine::Scope s(*pair.host.engine);
        EXPECT_NE(pair.host.engine->activeSceneName(), GameManager::SCENE_MULTI) << "back to the lobby";
        EXPECT_TRUE(GameManager::lastMatchNetworked()) << "the lobby knows the match it follows was online";
        const auto [shown, lost] = pair.host.LobbyNotice("NOTICE_CONNECTION_LOST");
        if (c.how == 'c') {
            EXPECT_EQ(shown, lost) << "the one whose connection dropped is told so";
            EXPECT_NE(GameManager::gameState(), GameState::GameWin);
        } else {
            EXPECT_EQ(GameManager::gameState(), GameState::GameWin) << "only the one who stayed wins";
            EXPECT_NE(shown, lost);
        }
        for (const char* key : recorded) EXPECT_FALSE(pair.host.prefs.HasKey(key)) << key << ": nothing recorded";
    }
}

// The other player's profile can still be on its way when the match screen replaces the lobby
// (a resend on a lossy link): the match screen takes it, and the start completes.
TEST(MatchNetworkedTest, AProfileThatArrivesAfterTheLobbyHasGoneStillStartsTheMatch) {
    MatchPair pair;
    ASSERT_TRUE(pair.Meet());
    pair.LoadMatch(pair.host);
    {
        Engine::Scope scope(*pair.guest.engine);
        GameManager::gameState() = GameState::PlayMulti;
        pair.guest.client().LoadSceneHoldingMessages(GameManager::SCENE_MULTI);
        pair.guest.Frame();
        ASSERT_FALSE(pair.guest.Manager()->HasEnemyProfile());
    }
    pair.RunFor(2.0);
    {
        Engine::Scope scope(*pair.host.engine);
        Object* late = pair.host.engine->FindObject("LateProfile");
        ASSERT_NE(late, nullptr);
        ASSERT_TRUE(late->GetComponent<net::NetView>()->RPC("RPCSetProfile", net::CallTarget::Others,
                                                            std::string("Rival"), int32_t{3}));
    }
    ASSERT_TRUE(pair.BothServing()) << "the start completed on both";
    Engine::Scope scope(*pair.guest.engine);
    EXPECT_TRUE(pair.guest.Manager()->HasEnemyProfile());
}

// However a match ends, each device's own word of it (EndedInWin, which swerve-sim's end and match
// lines print) names one winner, the same on both, and it is the one the points or the leave gave.
TEST(MatchNetworkedTest, EveryWayAMatchEndsNamesOneWinnerOnBothDevices) {
    const struct {
        const char* name;
        char how;  // 'p' played out on points, 'g' the guest forfeits, 'h' the host forfeits
    } cases[] = {{"on points", 'p'}, {"the guest gives up", 'g'}, {"the host gives up", 'h'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MatchPair pair(net::HubSettings{}, "idle", "tracker", 13);
        ASSERT_TRUE(pair.Meet());
        pair.LoadMatch(pair.host);
        pair.LoadMatch(pair.guest);
        ASSERT_TRUE(pair.BothServing());
        if (c.how != 'p') {
            pair.RunFor(2.0);
            MatchDevice& quitter = c.how == 'g' ? pair.guest : pair.host;
            Engine::Scope s(*quitter.engine);
            quitter.Game()->Forfeit();
        }
        const auto ended = [](MatchDevice& d) {
            Engine::Scope s(*d.engine);
            GameCtrl* g = d.engine->FindObjectOfType<GameCtrl>();
            return g && g->IsEndGame();
        };
        ASSERT_TRUE(pair.RunUntil([&] { return ended(pair.host) && ended(pair.guest); }, 120));
        bool won[2];
        int i = 0;
        for (MatchDevice* d : {&pair.host, &pair.guest}) {
            Engine::Scope s(*d->engine);
            GameCtrl* g = d->engine->FindObjectOfType<GameCtrl>();
            won[i++] = g->EndedInWin();
            if (c.how == 'p') {
                EXPECT_EQ(g->EndedInWin(), g->EnemyLife() == 0) << "the points decide";
            }
        }
        EXPECT_NE(won[0], won[1]) << "one winner";
        const bool hostShouldWin = c.how == 'g';  // an idle host loses on points
        EXPECT_EQ(won[0], hostShouldWin);
    }
}

// A device whose opponent never loads gives up after a while: back to the lobby with a notice and
// no result, out of the room.
TEST(MatchNetworkedTest, AStartThatNeverCompletesGoesBackToTheLobbyWithANotice) {
    MatchPair pair;
    ASSERT_TRUE(pair.Meet());
    pair.LoadMatch(pair.host);  // the guest never loads its match screen
    pair.RunFor(MatchHandshake::TIMEOUT_SECONDS + 3);
    Engine::Scope s(*pair.host.engine);
    EXPECT_NE(pair.host.engine->activeSceneName(), GameManager::SCENE_MULTI);
    EXPECT_FALSE(pair.host.client().InRoom());
    const auto [shown, expected] = pair.host.LobbyNotice("NOTICE_OPPONENT_NO_SHOW");
    EXPECT_EQ(shown, expected);
}

}  // namespace
}  // namespace swerve::test
