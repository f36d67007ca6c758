// The scene's touch surface: a press on its collider seen through its camera starts a gesture
// whose drag is measured on the camera's near plane; a press elsewhere does nothing; the release
// ends it wherever it is; the drag read out is scaled by the sensitivity of the moment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/physics/Collider.h"
#include "platform/render/SceneView.h"
#include "racket/Pad.h"
#include "run/OptionManager.h"
#include "support/UiFixture.h"

namespace swerve::test {
namespace {

class PadTest : public UiFixture {
protected:
    PadTest() {
        Object& cam = engine->CreateObject("PadCamera");
        cam.localPosition = Vector3(0, 0, -10);
        camera = cam.AddComponent<Camera>();
        Object& surface = engine->CreateObject("Pad");
        surface.localScale = Vector3(2, 2, 0.2f);
        surface.AddComponent<BoxCollider>();
        pad = surface.AddComponent<Pad>([&](Pad& p) { p.padCam = camera; });
        pad->OnPadDown.Subscribe([this] { log.push_back("down"); });
        pad->OnPadDrag.Subscribe([this] { log.push_back("drag"); });
        pad->OnPadUp.Subscribe([this] { log.push_back("up"); });
        savedSensitivity = OptionManager::sensitivity();
        Step();  // the collider takes its place
    }
    ~PadTest() override { OptionManager::sensitivity() = savedSensitivity; }

    // The pointer's near-plane point less the camera's position, as the pad measures it.
    Vector2 NearOffset(Vector2 pixel) const {
        const CameraView v = MakeCameraView(*camera, screen.width(), screen.height());
        const Vector3 q = v.position + ScreenRayDirection(v, pixel) * camera->nearClip;
        return Vector2(q.x - v.position.x, q.y - v.position.y);
    }
    static bool Near(Vector2 a, Vector2 b) { return (a - b).Magnitude() < 1e-5f; }

    Screen screen{1080, 1920};
    Camera* camera = nullptr;
    Pad* pad = nullptr;
    std::vector<std::string> log;
    float savedSensitivity = 0;
};

TEST_F(PadTest, APressOnItsColliderStartsADragMeasuredOnTheNearPlaneThatItsReleaseEnds) {
    const Vector2 press(540, 960), moved(640, 900);  // the pad fills the picture's middle
    EXPECT_TRUE(Near(pad->GetPadVec(), Vector2(0, 0)));
    events.PointerDown(press);
    Step();
    EXPECT_EQ(log, (std::vector<std::string>{"down", "drag"}));
    EXPECT_TRUE(Near(pad->GetFirstMouseVec(), NearOffset(press)));
    EXPECT_TRUE(Near(pad->GetPadVec(), Vector2(0, 0)));

    events.PointerMove(moved);
    Step();
    Step();  // not moved this frame: a drag all the same
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(log.back(), "drag");
    OptionManager::sensitivity() = 0.5f;
    const Vector2 drag = NearOffset(moved) - NearOffset(press);
    EXPECT_GT(drag.x, 0.0f);
    EXPECT_TRUE(Near(pad->GetPadVec(), drag * 0.5f));
    OptionManager::sensitivity() = 1.0f;
    EXPECT_TRUE(Near(pad->GetPadVec(), drag)) << "scaled when read, not when dragged";

    events.PointerMove(Vector2(20, 20));  // off the pad: the gesture goes on
    events.PointerUp(Vector2(20, 20));
    Step();
    EXPECT_EQ(log.back(), "up");
    EXPECT_TRUE(Near(pad->GetPadVec(), Vector2(0, 0)));
}

TEST_F(PadTest, APressBesideItDoesNothing) {
    events.PointerDown(Vector2(60, 100));
    Step();
    events.PointerMove(Vector2(540, 960));
    Step();
    events.PointerUp(Vector2(540, 960));
    Step();
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace swerve::test
