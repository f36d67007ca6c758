// Two devices in one process: each engine with its own clock, store, sound, analytics and run-wide
// state, frames interleaved. Nothing of one may reach the other.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "FingerBot.h"
#include "ai/AIDifficulty.h"
#include "ball/BallCtrl.h"
#include "match/GameCtrl.h"
#include "platform/audio/RecordingAudioBackend.h"
#include "platform/prefs/PrefStore.h"
#include "platform/resources/Resources.h"
#include "platform/services/Analytics.h"
#include "racket/RacketCtrl.h"
#include "run/GameManager.h"
#include "run/LoadMgr.h"
#include "run/OptionManager.h"
#include "scenes/Scenes.h"

namespace swerve::test {
namespace {

// Runs a fixed-seed match alone, then replays it frame by frame beside a second engine with other
// options, and requires the same end state. Device owns an engine together with the services it
// points to, and a bot that plays on it. Fingerprint condenses the state of a match into a string,
// so two runs can be compared with one equality. Option and difficulty accessors are static and
// act on the current engine, so an Engine::Scope is opened around each use of them.
struct Device {
    explicit Device(uint32_t seed) {
        engine = std::make_unique<Engine>(&clock);
        engine->SetPrefs(&prefs);
        engine->SetResources(&resources);
        engine->Provide<IAudioBackend>(&audio);
        engine->Provide<IAnalytics>(&analytics);
        // Seeding before the first frame makes a run repeatable: two devices with the same seed
        // can be compared draw for draw.
        engine->random().InitState(seed);
        RegisterScenes(*engine);
    }
    // The engine holds raw pointers to the clock, store, resources and backends, so it goes first,
    // while they are still alive.
    ~Device() { engine.reset(); }

    void Frame() {
        // The bot acts before the engine's frame, and the clock moves by a fixed 1/60 s, so a run
        // does not depend on real time.
        bot->Frame(*engine);
        clock.Advance(1.0 / 60.0);
        engine->Frame();
    }
    GameCtrl* Game() const { return engine->FindObjectOfType<GameCtrl>(); }

    // Where a match stands, bit for bit.
    std::string Fingerprint() const {
        Engine::Scope scope(*engine);
        // The draw count exposes an extra or missing random draw even when the ball has not yet
        // moved differently.
        std::string s = engine->activeSceneName() + " frames " + std::to_string(engine->frameCount()) + " draws " +
                        std::to_string(engine->random().DrawCount());
        if (GameCtrl* g = Game()) {
            s += " score " + std::to_string(g->Score()) + " lives " + std::to_string(g->MyLife()) + "/" +
                 std::to_string(g->EnemyLife());
            if (BallCtrl* ball = g->NowBall()) {
                const Vector3 p = ball->object().position();
                uint32_t bits[3];
                // Raw bits, because std::to_string keeps six decimals: 0.1f and the next float
                // above it would both print as 0.100000.
                std::memcpy(&bits[0], &p.x, 4);
                std::memcpy(&bits[1], &p.y, 4);
                std::memcpy(&bits[2], &p.z, 4);
                s += " ball " + std::to_string(bits[0]) + "," + std::to_string(bits[1]) + "," + std::to_string(bits[2]);
            }
        }
        return s;
    }

    VirtualClock clock;
    Resources resources{SWERVE_SOURCE_DIR "/resources"};
    PrefStore prefs = PrefStore::InMemory();
    RecordingAudioBackend audio;
    RecordingAnalytics analytics;
    std::unique_ptr<FingerBot> bot = FingerBot::Make("tracker");
    std::unique_ptr<Engine> engine;
};

// 2400 frames of 1/60 s, which is 40 seconds on the device's clock.
constexpr int kFrames = 60 * 40;

TEST(EnginesSideBySideTest, AMatchBesideAnotherEngineEndsExactlyAsItDoesAlone) {
    // The reference: the match alone in the process.
    std::string alone;
    {
        Device a(20261222);
        a.engine->LoadScene(GameManager::SCENE_MULTI);
        for (int i = 0; i < kFrames; ++i) a.Frame();
        alone = a.Fingerprint();
    }
    // With no ball the fingerprint would carry no position, and the later comparison would prove
    // much less.
    ASSERT_NE(alone.find(" ball "), std::string::npos) << "the match is still on: " << alone;

    // The same match beside a second device that plays its own match from another seed, with the
    // options switched and the computer forced to another level.
    Device a(20261222);
    Device b(99);
    b.prefs.SetInt(OptionManager::SAVESTR_OPTION_SFXON, 0);
    b.prefs.SetFloat(OptionManager::SAVESTR_OPTION_SENSITIVITY, 0.9f);
    {
        // Makes b current, so the forced level lands in b's state and not in a's.
        Engine::Scope scope(*b.engine);
        AIDifficulty::forcedDifficulty() = Difficulty::Impossible;
    }
    a.engine->LoadScene(GameManager::SCENE_MULTI);
    b.engine->LoadScene(GameManager::SCENE_LOBBY);
    bool bStarted = false;
    // Device a gets exactly as many frames as in the reference run, since the frame count is part
    // of the fingerprint.
    for (int i = 0; i < kFrames; ++i) {
        a.Frame();
        b.Frame();
        // Polled each frame until the lobby is active and its manager exists; bStarted then keeps
        // the match from being requested twice.
        if (!bStarted && b.engine->activeSceneName() == GameManager::SCENE_LOBBY) {
            Engine::Scope scope(*b.engine);
            if (GameManager* manager = b.engine->Service<GameManager>()) {
                manager->ChangeGameState(GameState::PlayMulti);
                bStarted = true;
            }
        }
    }
    EXPECT_EQ(a.Fingerprint(), alone);

    // Each engine's run-wide state is its own.
    {
        Engine::Scope scope(*a.engine);
        EXPECT_EQ(&a.engine->Service<GameManager>()->engine(), a.engine.get());
        EXPECT_TRUE(OptionManager::IsSfxOn());
        // An empty value here shows that the level forced on b did not reach a.
        EXPECT_EQ(AIDifficulty::forcedDifficulty(), std::nullopt);
        EXPECT_NE(AIDifficulty::difficulty(), Difficulty::Impossible);
    }
    {
        Engine::Scope scope(*b.engine);
        ASSERT_NE(b.Game(), nullptr) << "b went from its lobby through the loading screen to a match";
        EXPECT_EQ(&b.engine->Service<GameManager>()->engine(), b.engine.get());
        EXPECT_FALSE(OptionManager::IsSfxOn());
        EXPECT_EQ(OptionManager::sensitivity(), 0.9f);
        EXPECT_EQ(AIDifficulty::difficulty(), Difficulty::Impossible);
        EXPECT_EQ(LoadMgr::sceneName(), SceneName::MultiGame);
    }
    // Sound went to its own device only.
    EXPECT_FALSE(a.audio.plays.empty());
    EXPECT_TRUE(b.audio.plays.empty()) << "b's sound is off";

    // One device going away leaves the other running as before.
    const std::string before = b.Fingerprint();
    a.engine.reset();
    for (int i = 0; i < 60; ++i) b.Frame();
    // The frame count alone changes the string, so this shows that b still advances once a's
    // engine is gone.
    EXPECT_NE(b.Fingerprint(), before);
    // No scope is open here, so the current engine must be the one that remains.
    EXPECT_EQ(&Engine::Current(), b.engine.get());
}

}  // namespace
}  // namespace swerve::test
