// What the match screen shows of depth: the player's racket stands apart from the far end by its
// rim and by where the camera puts it, and the ball leaves marks on the floor, the ceiling and
// both side walls that follow it.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "ball/BallShadow.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/PixelImage.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/SceneView.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Screen.h"
#include "support/MatchFixture.h"

namespace swerve::test {
namespace {

class StageLooksTest : public MatchFixture {
protected:
    // Runs until the first serve is held, rackets centred.
    void ToFirstServe() {
        OpenMatch();
        ASSERT_TRUE(RunUntil([&] { return Ball() != nullptr; }, 6.0));
        Step();
    }
    Vector2 Project(Vector3 world) const {
        const CameraView v = MakeCameraView(*Camera::main(), screen.width(), screen.height());
        const Vector3 ndc = v.viewProjection.MultiplyPoint(world);
        return {float(v.viewport.x) + (ndc.x + 1) * 0.5f * float(v.viewport.width),
                float(v.viewport.y) + (ndc.y + 1) * 0.5f * float(v.viewport.height)};
    }
    const MeshDraw* DrawOf(const SceneView& view, const char* name) const {
        for (const MeshDraw& d : view.meshes()) {
            if (d.renderer && d.renderer->object().name() == name) return &d;
        }
        return nullptr;
    }
    static bool SameRgb(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
    // The player's racket as the renderer gets it: the glowing-edges look on the racket that is mine.
    static const MeshDraw* MyRacket(const SceneView& view) {
        for (const MeshDraw& d : view.meshes()) {
            if (d.look == SurfaceLook::GlowingEdges && d.renderer->object().GetComponent<RacketCtrl>()->isMine)
                return &d;
        }
        return nullptr;
    }

    Screen screen{1080, 1920};
};

TEST_F(StageLooksTest, ThePlayersRacketHasARimOfItsOwnAndNeverSharesACentreWithTheFarEnd) {
    ToFirstServe();
    SceneView view;
    view.Build(*engine, screen.width(), screen.height());
    const MeshDraw* mine = MyRacket(view);
    ASSERT_NE(mine, nullptr);
    const Color rim = mine->fresnel;
    EXPECT_EQ(rim.a, 1.0f) << "an opaque rim";
    for (const MeshDraw& d : view.meshes()) {
        if (&d == mine) continue;
        SCOPED_TRACE(d.renderer->object().name());
        EXPECT_FALSE(SameRgb(d.color, rim));
        if (d.fresnel.a > 0) {
            EXPECT_FALSE(SameRgb(d.fresnel, rim));
        }
    }
    for (const UiItem& item : view.ui()) EXPECT_FALSE(SameRgb(item.color, rim)) << "on the display";

    const MeshDraw* farEnd = DrawOf(view, "FarEnd");
    ASSERT_NE(farEnd, nullptr);
    EXPECT_EQ(farEnd->look, SurfaceLook::Grid);
    for (const MeshDraw& d : view.meshes()) {
        if (&d != farEnd) {
            EXPECT_FALSE(SameRgb(d.color, farEnd->color)) << d.renderer->object().name();
        }
    }

    // Centred, the racket's middle and the far end's stand apart by a good part of the racket.
    const Vector3 racket = mine->position;
    const float racketHeight = Project(racket + Vector3(0, 0.55f, 0)).y - Project(racket - Vector3(0, 0.55f, 0)).y;
    const float apart = (Project(racket) - Project(farEnd->position)).Magnitude();
    EXPECT_GT(apart, 0.5f * racketHeight) << "apart " << apart << " px, racket " << racketHeight << " px";
    // And the racket's whole reach is on the picture, across and up and down.
    const float reach = 1.05f + 0.55f;
    for (const Vector3 corner : {Vector3(-reach, -reach, 0), Vector3(reach, reach, 0)}) {
        const Vector2 p = Project(Vector3(racket.x, racket.y, racket.z) + corner);
        EXPECT_GT(p.x, 0.0f);
        EXPECT_LT(p.x, float(screen.width()));
        EXPECT_GT(p.y, 0.0f);
        EXPECT_LT(p.y, float(screen.height()));
    }
}

// The options' sensitivity test shows the racket a player will meet in the match: the body and
// rim colours the renderer gets for the player's racket, its shape, and a rim that takes the same
// share of its side as the renderer's rim does of the racket's.
TEST_F(StageLooksTest, TheSensitivityTestsRacketIsDrawnAsTheMatchDrawsThePlayersRacket) {
    constexpr float kRendererRim = 0.055f;  // world units: the glowing-edges look's rim
    ToFirstServe();
    SceneView view;
    view.Build(*engine, screen.width(), screen.height());
    const MeshDraw* mine = MyRacket(view);
    ASSERT_NE(mine, nullptr);
    const Color body = mine->color, rim = mine->fresnel;
    const Vector3 size = mine->scale;

    Open(GameManager::SCENE_LOBBY);
    Step();
    const Image* bodyImage = nullptr;
    for (Image* image : engine->FindObjectsOfType<Image>(true)) {
        if (image->object().name() == "TestRacket") bodyImage = image;
    }
    ASSERT_NE(bodyImage, nullptr);
    const Object& test = bodyImage->object();
    ASSERT_EQ(test.children().size(), 1u);
    const Image* rimImage = engine->Get(test.children()[0])->GetComponent<Image>();
    ASSERT_NE(rimImage, nullptr);
    EXPECT_EQ(bodyImage->color, body);
    EXPECT_EQ(rimImage->color, rim);
    const Vector2 shown = test.GetComponent<RectTransform>()->sizeDelta;
    EXPECT_NEAR(shown.x / shown.y, size.x / size.y, 1e-3f) << "the racket's shape";

    const std::optional<PixelImage> picture = PixelImage::ReadPng(resources.Root() / rimImage->sprite.path());
    ASSERT_TRUE(picture) << rimImage->sprite.path();
    ASSERT_GT(picture->width, 0);
    // Across the middle row: where the racket starts, and where its rim gives way to the body.
    const int row = picture->height / 2;
    const auto alpha = [&](int x) { return picture->rgba[4 * (size_t(row) * size_t(picture->width) + size_t(x)) + 3]; };
    int from = 0;
    while (from < picture->width && alpha(from) < 128) ++from;
    int to = from;
    while (to < picture->width && alpha(to) >= 128) ++to;
    const float across = float(picture->width - 2 * from);
    // The renderer smooths the rim's inner edge over a pixel and a half, as the picture does.
    EXPECT_NEAR(float(to - from) / across, kRendererRim / size.x, 1.5f / across)
        << to - from << " of " << across << " pixels";
}

TEST_F(StageLooksTest, TheBallsMarksFollowItOnEverySurfaceAndGrowStrongerAsItComesNear) {
    // The marks are placed for frames that are drawn.
    HeadlessRenderer renderer;
    engine->System<RenderSystem>().SetRenderer(&renderer);
    struct Unplug {
        Engine& engine;
        ~Unplug() { engine.System<RenderSystem>().SetRenderer(nullptr); }
    } unplug{*engine};
    ToFirstServe();
    BallShadow* shadow = engine->FindObjectOfType<BallShadow>();
    ASSERT_NE(shadow, nullptr);
    const float w = shadow->halfWidth, h = shadow->halfHeight;
    const auto spot = [&](int i) { return engine->Get(shadow->spots[size_t(i)]); };
    const auto alpha = [&](int i) { return spot(i)->GetComponent<MeshRenderer>()->material.color().a; };

    engine->SetTimeScale(0);  // the ball stays where it is put
    const struct {
        Vector3 ball;
        int nearer, farther;  // surfaces
    } cases[] = {
        {Vector3(0.3f, -1.2f, 2.0f), BallShadow::Floor, BallShadow::Ceiling},
        {Vector3(-1.1f, 1.3f, -4.0f), BallShadow::Left, BallShadow::Right},
        {Vector3(1.2f, 0.9f, 5.5f), BallShadow::Ceiling, BallShadow::Floor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ball.x << ", " << c.ball.y << ", " << c.ball.z);
        Ball()->object().SetPosition(c.ball);
        Step();
        for (int i = 0; i < BallShadow::SURFACE_COUNT; ++i) {
            ASSERT_TRUE(spot(i)->activeInHierarchy());
            EXPECT_FLOAT_EQ(spot(i)->position().z, c.ball.z);
        }
        EXPECT_FLOAT_EQ(spot(BallShadow::Floor)->position().x, c.ball.x);
        EXPECT_NEAR(spot(BallShadow::Floor)->position().y, -h, 0.02f);
        EXPECT_NEAR(spot(BallShadow::Ceiling)->position().y, h, 0.02f);
        EXPECT_FLOAT_EQ(spot(BallShadow::Left)->position().y, c.ball.y);
        EXPECT_NEAR(spot(BallShadow::Left)->position().x, -w, 0.02f);
        EXPECT_NEAR(spot(BallShadow::Right)->position().x, w, 0.02f);
        EXPECT_GT(alpha(c.nearer) / shadow->strongestAlpha[size_t(c.nearer)],
                  alpha(c.farther) / shadow->strongestAlpha[size_t(c.farther)]);
        EXPECT_LT(spot(c.nearer)->localScale.x, spot(c.farther)->localScale.x) << "sharper near";
    }

    // Between rounds there is no ball and no mark.
    engine->Destroy(Ball()->object());
    Step();
    for (int i = 0; i < BallShadow::SURFACE_COUNT; ++i) EXPECT_FALSE(spot(i)->activeSelf());
}

}  // namespace
}  // namespace swerve::test
