// The feel of a match as the real match screen gives it: the hit's pitch climbing through a
// rally, a point's sparks in the winner's colour, the lost point's pulse, the match point's call,
// the hearts' outlines, the camera's shake that never outlasts the drawing of a frame, and the
// lobby's music under the sound option.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "FingerBot.h"
#include "ball/BallCtrl.h"
#include "fx/CameraShake.h"
#include "fx/LobbyMusic.h"
#include "fx/PointBurst.h"
#include "fx/SFXManager.h"
#include "match/GameCtrl.h"
#include "platform/device/RecordingDevice.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "run/OptionManager.h"
#include "support/LobbyFixture.h"

namespace swerve::test {
namespace {

class FeelTest : public LobbyFixture {
protected:
    FeelTest() {
        engine->Provide<IDevice>(&device);
        OptionManager::sfxIdx() = 1;
        OptionManager::vibrateIdx() = 1;
    }
    std::vector<std::string> ClipsSince(size_t from) const {
        std::vector<std::string> names;
        for (size_t i = from; i < audio.plays.size(); ++i) names.push_back(audio.plays[i].clip.name());
        return names;
    }
    Object& Burst(const char* name) const {
        for (MeshRenderer* r : engine->FindObjectsOfType<MeshRenderer>(true)) {
            if (r->object().name() == name) return r->object();
        }
        throw std::runtime_error(std::string("no ") + name);
    }
    static int StepOf(const std::string& clip) {
        if (clip == "hit_racket") return 0;
        if (clip.rfind("hit_racket_", 0) == 0) return std::stoi(clip.substr(11));
        return -1;
    }
    RecordingDevice device;
};

TEST_F(FeelTest, TheHitRingsHigherAsTheBallSpeedsUpAndTheComboGrows) {
    const struct {
        float speed;
        int combo;
        int step;
    } cases[] = {
        {9, 0, 0},   {10.9f, 0, 0}, {11, 0, 1},
        {13, 2, 3},  {25, 0, 7},    {9, 40, 7},
        {40, 40, 7}, {9, -3, 0},    {std::numeric_limits<float>::quiet_NaN(), 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SFXManager::RacketHitPitchStep(c.speed, c.combo), c.step) << c.speed << " " << c.combo;
    }

    // Over the rallies of a match, each rally's hits climb: the last hit of a rally of five or
    // more rings higher than its first.
    engine->random().InitState(7);
    auto bot = FingerBot::Make("curver");
    GameCtrl& game = OpenMatch();
    std::vector<std::vector<int>> rallies(1);
    size_t seen = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
            bot->Frame(*engine);
            for (; seen < audio.plays.size(); ++seen) {
                const std::string& name = audio.plays[seen].clip.name();
                if (name == "ready") rallies.emplace_back();
                if (StepOf(name) >= 0) rallies.back().push_back(StepOf(name));
            }
            return game.IsEndGame();
        },
        600));
    int long_ = 0;
    for (const std::vector<int>& steps : rallies) {
        if (steps.size() < 5) continue;
        ++long_;
        EXPECT_GT(steps.back(), steps.front());
    }
    EXPECT_GT(long_, 0) << "no rally of five hits to hear";
}

TEST_F(FeelTest, APointBurstsInItsWinnersColourALostPointPulsesAndTheMatchPointIsCalled) {
    engine->random().InitState(3);
    GameCtrl& game = OpenMatch();
    // The player never moves: the computer takes every point.
    ASSERT_TRUE(RunUntil([&] { return engine->timeScale() == 0; }, 60));
    Object& lost = Burst("PointLostBurst");
    EXPECT_TRUE(lost.activeSelf());
    EXPECT_FALSE(Burst("PointWonBurst").activeSelf());
    EXPECT_LT((lost.position() - game.NowBall()->object().position()).Magnitude(), 0.5f)
        << "where the point was decided";
    int pulses = 0;
    for (const auto& v : device.vibrations) pulses += v.milliseconds == SFXManager::POINT_LOST_VIBRATE_MS;
    EXPECT_EQ(pulses, 1) << "the serve's hit vibrates as every hit does; the lost point once more";
    // The heart goes; its outline stays.
    EXPECT_FALSE(Must("Life2", Named("MyLife")).activeSelf());
    for (const char* outline : {"LifeOutline0", "LifeOutline1", "LifeOutline2"}) {
        EXPECT_TRUE(Must(outline, Named("MyLifeOutline")).activeInHierarchy()) << outline;
    }
    RunFor(PointBurst::SECONDS + 0.1);
    EXPECT_FALSE(lost.activeSelf()) << "a second of real time, through the point's pause";

    // Rounds that can end the match are called; the first two are not.
    const size_t from = audio.plays.size();
    ASSERT_TRUE(RunUntil([&] { return game.IsEndGame(); }, 120));
    const std::vector<std::string> clips = ClipsSince(from);
    int readies = 0, calls = 0;
    for (const std::string& c : clips) {
        readies += c == "ready";
        calls += c == "match_point";
    }
    EXPECT_EQ(readies, 2) << "the second and third rounds";
    EXPECT_EQ(calls, 1) << "only the third, at the player's last heart";
}

TEST_F(FeelTest, TheCameraShakesHarderWithTheCurveAndOnlyWhileAFrameIsDrawn) {
    OpenMatch();
    Camera* camera = Camera::main();
    ASSERT_NE(camera, nullptr);
    CameraShake* shake = camera->object().GetComponent<CameraShake>();
    ASSERT_NE(shake, nullptr);
    const Vector3 base = camera->object().localPosition;
    float peak[4] = {};
    for (int grade = 0; grade < 4; ++grade) {
        RunFor(CameraShake::SECONDS + 0.05);
        shake->Shake(grade);
        for (int frame = 0; frame < 10; ++frame) {
            Step();
            peak[grade] = std::max(peak[grade], shake->Offset().Magnitude());
            EXPECT_LE(shake->Offset().Magnitude(), shake->Envelope() * 1.4143f);
            // Between frames, where input and the game's updates run, the camera stands still.
            EXPECT_EQ(camera->object().localPosition, base);
        }
        if (grade > 0) {
            EXPECT_GT(peak[grade], peak[grade - 1]) << grade;
        }
    }
    RunFor(CameraShake::SECONDS);
    EXPECT_FALSE(shake->IsShaking());
    EXPECT_EQ(shake->Offset().Magnitude(), 0.0f);
    // A plain hit during a super curve's shake does not cut it short.
    shake->Shake(3);
    Step();
    const float strong = shake->Envelope();
    shake->Shake(0);
    Step();
    EXPECT_GT(shake->Envelope(), CameraShake::STRENGTHS[0]);
    EXPECT_LT(shake->Envelope(), strong);
}

TEST_F(FeelTest, TheLobbysMusicPlaysUnderTheSoundOptionAndStopsWithTheLobby) {
    OpenLobby();
    ASSERT_EQ(audio.loops.size(), 1u);
    EXPECT_EQ(audio.loops[0].clip.name(), "lobby_music");
    OptionManager::sfxIdx() = 0;
    Step();
    EXPECT_TRUE(audio.loops.empty()) << "switched off with the sound";
    OptionManager::sfxIdx() = 1;
    Step();
    EXPECT_EQ(audio.loops.size(), 1u);
    EXPECT_EQ(audio.loopStarts, 2);
    OpenMatch();
    EXPECT_TRUE(audio.loops.empty()) << "the match has no music";
}

}  // namespace
}  // namespace swerve::test
