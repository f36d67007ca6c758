// The player's racket in the real match screen, steered by a finger through the event system,
// the touch area and the joystick, on screens of several sizes.
#include <gtest/gtest.h>

#include <memory>

#include "RacketFixture.h"
#include "platform/math/Mathf.h"
#include "platform/render/Camera.h"
#include "platform/render/SceneView.h"
#include "support/MatchFixture.h"

namespace swerve::test {
namespace {

class RacketMatchTouchTest : public MatchFixture {
protected:
    static constexpr float kMaxRange = 100.0f;  // the shipped joystick's knob radius

    RacketMatchTouchTest() : savedSensitivity_(OptionManager::sensitivity()) {}
    ~RacketMatchTouchTest() override { OptionManager::sensitivity() = savedSensitivity_; }

    // Runs until the player may steer and the ball flies away from them, so no hit can lock the
    // input in the next frame.
    RacketCtrl& ReadyToSteer() {
        RacketCtrl* mine = Game()->MyRacket();
        EXPECT_TRUE(RunUntil(
            [&] {
                const BallCtrl* b = Ball();
                return mine->ControlFlag() && b && b->Velocity().z > 0;
            },
            30));
        return *mine;
    }

    // A touch-down and one drag event, delivered in the same input phase; the finger stays down.
    void DownAndDrag(Vector2 at, Vector2 by) {
        finger.Down(at);
        finger.MoveBy(by);
        Step();
    }
    void Lift() {
        finger.Up();
        Step();
    }

private:
    float savedSensitivity_;
};

TEST_F(RacketMatchTouchTest, TheJoystickHearsEachTouchBeforeTheRacketDoes) {
    OpenMatch();
    OptionManager::sensitivity() = 0.6f;
    // Each gesture has exactly one drag event. Were the racket served first, it would read the
    // Position of the gesture before: (0, 0) for the first, (0.5, 0) for the second.
    RacketCtrl& mine = ReadyToSteer();
    DownAndDrag(Vector2(300, 500), Vector2(50, 0));
    Vector2 base = mine.BaseTransform();
    EXPECT_TRUE(Near(mine.MoveTargetPos(), Vector3(base.x + 0.3f, base.y, mine.FirstZ())));
    Lift();

    ReadyToSteer();
    DownAndDrag(Vector2(600, 400), Vector2(0, 70));
    base = mine.BaseTransform();
    EXPECT_TRUE(Near(mine.MoveTargetPos(), Vector3(base.x, base.y + 0.42f, mine.FirstZ())));
    Lift();
}

TEST_F(RacketMatchTouchTest, AFingerDragMovesTheTargetByTheReferenceDragTimesSensitivity) {
    // The drag in canvas units: screen pixels times the units per pixel of the fitted picture,
    // the same both ways. A wide screen has bars left and right, a tall one above and below; the
    // picture between them is what the drag is measured on.
    const struct {
        const char* name;
        int width, height;
        float sensitivity;
        Vector2 at, by;
        float unitsPerPixel;
    } cases[] = {
        {"reference screen", 1080, 1920, 0.6f, Vector2(300, 500), Vector2(60, -40), 1.0f},
        {"half size", 540, 960, 1.0f, Vector2(150, 250), Vector2(30, 45), 2.0f},
        {"wide", 1440, 1920, 0.6f, Vector2(400, 500), Vector2(80, 0), 1.0f},
        {"tall", 1080, 2400, 0.2f, Vector2(300, 600), Vector2(0, 150), 1.0f},
        {"landscape full screen", 1920, 1080, 0.5f, Vector2(900, 500), Vector2(45, -45), 1920.0f / 1080.0f},
        {"beyond the square", 1080, 1920, 1.0f, Vector2(300, 900), Vector2(400, -300), 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = std::make_unique<Screen>(c.width, c.height);
        OpenMatch();
        OptionManager::sensitivity() = c.sensitivity;
        RacketCtrl& mine = ReadyToSteer();
        DownAndDrag(c.at, c.by);
        const Vector2 base = mine.BaseTransform();
        const float x = base.x + c.by.x * c.unitsPerPixel / kMaxRange * c.sensitivity;
        const float y = base.y + c.by.y * c.unitsPerPixel / kMaxRange * c.sensitivity;
        const float square = mine.maxMoveValue;  // the shipped racket's half-square
        EXPECT_TRUE(Near(mine.MoveTargetPos(),
                         Vector3(Mathf::Clamp(x, -square, square), Mathf::Clamp(y, -square, square), mine.FirstZ()),
                         1e-4f));
        Lift();
    }
}

// With the racket-follows-the-pointer option the target is where the pointer points in the
// racket's plane, for a mouse moving with no button held and for a press and drag alike, on a
// portrait and a landscape screen; it stays inside the reach. Without the option a hover moves
// nothing and a drag moves by the drag.
TEST_F(RacketMatchTouchTest, WithTheFollowOptionTheRacketGoesWhereThePointerPoints) {
    const int saved = OptionManager::followPointerIdx();
    for (const Vector2 size : {Vector2(1080, 1920), Vector2(1920, 1080)}) {
        SCOPED_TRACE(::testing::Message() << size.x << " x " << size.y);
        auto screen = std::make_unique<Screen>(int(size.x), int(size.y));
        OpenMatch();
        OptionManager::followPointerIdx() = 1;
        RacketCtrl& mine = ReadyToSteer();
        const CameraView view = MakeCameraView(*Camera::main(), screen->width(), screen->height());
        const float z = mine.FirstZ(), square = mine.maxMoveValue;
        const struct {
            Vector3 aim;
            Vector2 expected;
        } points[] = {
            {Vector3(0.6f, -0.4f, z), Vector2(0.6f, -0.4f)},
            {Vector3(-0.9f, 0.8f, z), Vector2(-0.9f, 0.8f)},
            {Vector3(2.0f, -1.9f, z), Vector2(square, -square)},  // beyond the reach, still on the picture
        };
        for (const auto& p : points) {
            EventSystem::FindOrCreate(*engine).PointerHover(WorldToScreenPixel(view, p.aim), -1);
            Step();
            EXPECT_TRUE(Near(mine.MoveTargetPos(), Vector3(p.expected.x, p.expected.y, z), 1e-3f))
                << "hover at " << p.aim.x << ", " << p.aim.y;
        }
        finger.Down(WorldToScreenPixel(view, Vector3(0.2f, 0.3f, z)));
        Step();
        EXPECT_TRUE(Near(mine.MoveTargetPos(), Vector3(0.2f, 0.3f, z), 1e-3f)) << "a press";
        finger.MoveTo(WorldToScreenPixel(view, Vector3(-0.5f, -0.1f, z)));
        Step();
        EXPECT_TRUE(Near(mine.MoveTargetPos(), Vector3(-0.5f, -0.1f, z), 1e-3f)) << "a drag";
        Lift();

        OptionManager::followPointerIdx() = 0;
        const Vector3 before = mine.MoveTargetPos();
        EventSystem::FindOrCreate(*engine).PointerHover(WorldToScreenPixel(view, Vector3(0.7f, 0.7f, z)), -1);
        Step();
        EXPECT_TRUE(Near(mine.MoveTargetPos(), before)) << "off: a hover moves nothing";
    }
    OptionManager::followPointerIdx() = saved;
}

// Input given while the racket is locked before the serve (the hint invites a drag during READY)
// takes effect as the serve unlocks it, not at the pointer's next move: a finger held still
// through the serve would otherwise leave the racket in the middle, then jump it on the first
// twitch. A finger lifted before the serve leaves nothing behind.
TEST_F(RacketMatchTouchTest, InputHeldThroughTheServeTakesEffectAsTheRacketIsUnlocked) {
    const int saved = OptionManager::followPointerIdx();
    const struct {
        const char* name;
        bool follow;
        bool lift;
    } cases[] = {
        {"a finger dragged and held", false, false},
        {"a finger dragged and lifted", false, true},
        {"a mouse resting where it was moved", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = std::make_unique<Screen>(1080, 1920);
        OpenMatch();
        OptionManager::sensitivity() = 0.6f;
        OptionManager::followPointerIdx() = c.follow ? 1 : 0;
        RacketCtrl& mine = *Game()->MyRacket();
        Step();
        ASSERT_FALSE(mine.ControlFlag()) << "locked until the first serve";
        const float z = mine.FirstZ();
        const CameraView view = MakeCameraView(*Camera::main(), screen->width(), screen->height());
        if (c.follow) {
            EventSystem::FindOrCreate(*engine).PointerHover(WorldToScreenPixel(view, Vector3(0.5f, -0.3f, z)), -1);
            Step();
        } else {
            DownAndDrag(Vector2(300, 900), Vector2(50, 0));  // half the knob's reach: 0.3 to the right
            if (c.lift) Lift();
        }
        EXPECT_TRUE(Near(mine.MoveTargetPos(), Vector3(0, 0, z))) << "nothing moves while locked";
        ASSERT_TRUE(RunUntil([&] { return mine.ControlFlag(); }, 10));
        const Vector3 expected = c.follow ? Vector3(0.5f, -0.3f, z) : c.lift ? Vector3(0, 0, z) : Vector3(0.3f, 0, z);
        EXPECT_TRUE(Near(mine.MoveTargetPos(), expected, 1e-3f)) << "at the serve, with no new pointer event";
        if (!c.follow && !c.lift) Lift();
    }
    OptionManager::followPointerIdx() = saved;
}

}  // namespace
}  // namespace swerve::test
