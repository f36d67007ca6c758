// The camera's matrices in the game's left-handed world, and the viewport's pixels on the screens
// the 9:16 fitting has to handle.
#include <gtest/gtest.h>

#include <cmath>

#include "match/CameraResolution.h"
#include "platform/render/SceneView.h"
#include "support/EngineFixture.h"

namespace swerve::test {
namespace {

class CameraProjectionTest : public EngineFixture {
protected:
    Camera& MakeCamera(Vector3 position, Quaternion rotation) {
        Object& o = engine->CreateObject("Camera");
        o.localPosition = position;
        o.localRotation = rotation;
        return *o.AddComponent<Camera>();
    }
};

TEST_F(CameraProjectionTest, PointsLandWhereALeftHandedCameraLookingAlongZSeesThem) {
    Camera& cam = MakeCamera(Vector3(0, 0, -10), Quaternion::identity());
    const CameraView v = MakeCameraView(cam, 900, 1600);
    const struct {
        const char* name;
        Vector3 world;
        float ndcX, ndcY;  // signs that must hold (0: on the axis)
    } cases[] = {
        {"straight ahead", Vector3(0, 0, 0), 0, 0},
        {"right is right", Vector3(1, 0, 0), 1, 0},
        {"up is up", Vector3(0, 1, 0), 0, 1},
        {"lower left", Vector3(-1, -1, 5), -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector4 clip = v.viewProjection.Transform(c.world);
        ASSERT_GT(clip.w, 0) << "in front of the camera";
        const float x = clip.x / clip.w, y = clip.y / clip.w;
        if (c.ndcX == 0) EXPECT_NEAR(x, 0, 1e-5f);
        else EXPECT_GT(x * c.ndcX, 0);
        if (c.ndcY == 0) EXPECT_NEAR(y, 0, 1e-5f);
        else EXPECT_GT(y * c.ndcY, 0);
    }
    // Depth runs from -1 on the near plane to +1 on the far plane; behind the camera w < 0.
    EXPECT_NEAR(v.viewProjection.MultiplyPoint(Vector3(0, 0, -10 + cam.nearClip)).z, -1, 1e-4f);
    EXPECT_NEAR(v.viewProjection.MultiplyPoint(Vector3(0, 0, -10 + cam.farClip)).z, 1, 1e-3f);
    EXPECT_LT(v.viewProjection.Transform(Vector3(0, 0, -20)).w, 0);
}

TEST_F(CameraProjectionTest, TheVerticalFieldOfViewAndTheViewportAspectFrameThePicture) {
    Camera& cam = MakeCamera(Vector3(0, 0, 0), Quaternion::identity());
    cam.fieldOfView = 90;            // half-height = distance
    cam.rect = {0.25f, 0, 0.5f, 1};  // 400 x 1000 pixels of a 800 x 1000 screen
    const CameraView v = MakeCameraView(cam, 800, 1000);
    EXPECT_NEAR(v.viewProjection.MultiplyPoint(Vector3(0, 4, 4)).y, 1, 1e-5f) << "top edge";
    EXPECT_NEAR(v.viewProjection.MultiplyPoint(Vector3(1.6f, 0, 4)).x, 1, 1e-5f) << "right edge: 4 x 400 / 1000";
}

TEST_F(CameraProjectionTest, ATurnedCameraLooksWhereItsForwardPoints) {
    // A quarter turn about up looks along +x (left-handed: clockwise seen from above).
    Camera& cam = MakeCamera(Vector3(0, 0, 0), Quaternion::AngleAxis(90, Vector3::up()));
    const CameraView v = MakeCameraView(cam, 1080, 1920);
    EXPECT_TRUE(v.forward == Vector3::right());
    const Vector3 ahead = v.viewProjection.MultiplyPoint(Vector3(5, 0, 0));
    EXPECT_NEAR(ahead.x, 0, 1e-5f);
    EXPECT_NEAR(ahead.y, 0, 1e-5f);
    // What was forward (+z) is now on the camera's left.
    EXPECT_LT(v.viewProjection.MultiplyPoint(Vector3(5, 0, 1)).x, 0);
}

TEST_F(CameraProjectionTest, FittedViewportsLieWithinHalfAPixelOfTheExactBars) {
    const struct {
        int width, height;
        double x0, y0, x1, y1;  // the exact edges the fitting rule gives, in pixels
    } cases[] = {
        {1080, 1920, 0, 0, 1080, 1920},
        {1440, 3200, 0, 320, 1440, 2880},      // height 0.8 at y 0.1
        {1125, 1600, 112.5, 0, 1012.5, 1600},  // width 0.8 at x 0.1
        {540, 960, 0, 0, 540, 960},
        {1920, 1080, 656.25, 0, 1263.75, 1080},  // a landscape window keeps a portrait picture
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const ViewportRect r = CameraResolution::Fit(ViewportRect{}, float(c.width), float(c.height));
        const PixelRect p = ViewportPixels(r, c.width, c.height);
        EXPECT_LE(std::abs(p.x - c.x0), 0.5 + 1e-3);
        EXPECT_LE(std::abs(p.y - c.y0), 0.5 + 1e-3);
        EXPECT_LE(std::abs(p.x + p.width - c.x1), 0.5 + 1e-3);
        EXPECT_LE(std::abs(p.y + p.height - c.y1), 0.5 + 1e-3);
    }
}

}  // namespace
}  // namespace swerve::test
