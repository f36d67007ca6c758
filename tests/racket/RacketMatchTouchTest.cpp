// The player's racket in the real match screen, steered by a finger through the event system,
// the touch area and the joystick, on screens of several sizes.
#include <gtest/gtest.h>

#include <memory>

#include "RacketFixture.h"
#include "platform/math/Mathf.h"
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
                         Vector3(Mathf::Clamp(x, -square, square), Mathf::Clamp(y, -square, square), mine.FirstZ()), 1e-4f));
        Lift();
    }
}

}  // namespace
}  // namespace swerve::test
