// What a frame draws and in which order, worked out without a graphics API: mesh order and
// transparency, what is left out, trails and hit bursts over time, and the UI's draw list.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/render/SceneView.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "support/EngineFixture.h"

namespace swerve::test {
namespace {

// Each test sets up objects in a fresh engine, calls Build and reads the lists the view worked
// out: meshes, effect vertices and UI items. Bursts and trails depend on earlier builds, so one
// SceneView lives through the whole test, and Step moves the clock between builds. Two builds
// without a Step in between describe the same frame. The camera set up here looks along +z from z
// = -10, which gives the distances the ordering tests rely on.
class SceneViewTest : public EngineFixture {
protected:
    static constexpr int W = 1080, H = 1920;

    // These names are what the tests later put into material.shader. The view finds a look by name
    // in the engine, so a name missing here, such as "standard", falls back to Lit.
    SceneViewTest() {
        for (const auto& [name, look] : {std::pair{"glass", SurfaceLook::RingedGlass},
                                         {"edges", SurfaceLook::GlowingEdges},
                                         {"gloss", SurfaceLook::RimLit},
                                         {"ribbon", SurfaceLook::Ribbon},
                                         {"spark", SurfaceLook::Spark},
                                         {"ripple", SurfaceLook::Ripple}}) {
            DeclareLook(*engine, name, look);
        }
        Object& cam = engine->CreateObject("Main Camera");
        cam.localPosition = Vector3(0, 0, -10);
        camera = cam.AddComponent<Camera>();
    }
    // Returns the renderer, so a test can go on to disable it or reach its object to hide or move
    // it.
    MeshRenderer& Mesh(const char* name, Vector3 at, const char* shader, bool transparent) {
        Object& o = engine->CreateObject(name);
        o.localPosition = at;
        auto* mr = o.AddComponent<MeshRenderer>();
        mr->material.shader = shader;
        mr->material.transparent = transparent;
        return *mr;
    }
    void Build() { view.Build(*engine, W, H); }
    // The renderer sees every frame; so does the view here.
    void RunBuilding(double seconds) {
        // The small slack absorbs rounding in the summed step times. Without it, a clock that
        // stops a hair short of the target would cost one extra frame.
        const double end = clock.Now() + seconds - 1e-9;
        while (clock.Now() < end) {
            Step();
            Build();
        }
    }
    std::vector<std::string> DrawnNames() const {
        std::vector<std::string> names;
        for (const MeshDraw& d : view.meshes()) names.push_back(d.renderer->object().name());
        return names;
    }
    // A quad is two triangles, so six vertices.
    size_t EffectQuads() const { return view.effects().size() / 6; }

    Screen screen{W, H};
    Camera* camera = nullptr;
    SceneView view;
};

TEST_F(SceneViewTest, OpaqueMeshesComeFirstAndTransparentOnesFromTheFarthestToTheNearest) {
    // From the camera at z = -10 the distances are: near glass 5, middle glass 10, guide 11, ball
    // 13, far glass 18. The ball is farther than three of the see-through meshes and must still
    // come first, because it is opaque.
    Mesh("near glass", Vector3(0, 0, -5), "glass", true);
    Mesh("ball", Vector3(0, 0, 3), "gloss", false);
    Mesh("far glass", Vector3(0, 0, 8), "edges", true);
    Mesh("middle glass", Vector3(0, 0, 0), "glass", true);
    Mesh("guide", Vector3(0, 0, 1), "ribbon", false);  // a glow blends even when not marked
    Build();
    ASSERT_EQ(view.passes().size(), 1u);
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"ball", "far glass", "guide", "middle glass", "near glass"}));
    // Index 2 is the guide: its material says opaque, but its ribbon look makes the draw
    // transparent.
    EXPECT_TRUE(view.meshes()[2].transparent);
    // The sort follows the camera: from the other end the order turns round.
    camera->object().localPosition = Vector3(0, 0, 20);
    // The camera was moved but not turned, so the meshes are now behind it, at distances 25, 20,
    // 19 and 12 for near glass, middle glass, guide and far glass. Sorting by signed depth along
    // the view direction would keep the old order; the expected one needs true distance. It also
    // shows that meshes behind the camera stay in the list.
    Build();
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"ball", "near glass", "middle glass", "guide", "far glass"}));
}

TEST_F(SceneViewTest, LooksAreTheEnginesOwnDeclarationsAndAnUnknownNameDrawsLit) {
    Mesh("declared", Vector3(0, 0, 0), "gloss", false);
    Mesh("unknown", Vector3(0, 0, 1), "wall", false);
    Build();
    ASSERT_EQ(view.meshes().size(), 2u);
    EXPECT_EQ(view.meshes()[0].look, SurfaceLook::RimLit);
    EXPECT_EQ(view.meshes()[1].look, SurfaceLook::Lit);
    // Declared again, the name takes its new look; another engine knows none of this one's names.
    DeclareLook(*engine, "gloss", SurfaceLook::Ribbon);
    EXPECT_EQ(LookOf(*engine, "gloss"), SurfaceLook::Ribbon);
    VirtualClock otherClock;
    Engine other(&otherClock);
    EXPECT_EQ(LookOf(other, "gloss"), SurfaceLook::Lit);
}

TEST_F(SceneViewTest, TemplatesHiddenObjectsDisabledRenderersAndBurstsAreNoMeshes) {
    Mesh("shown", Vector3(0, 0, 0), "standard", false);
    Mesh("hidden", Vector3(0, 0, 0), "standard", false).object().SetActive(false);
    Mesh("disabled", Vector3(0, 0, 0), "standard", false).SetEnabled(false);
    // A burst look takes the renderer out of the mesh list and into the effects, so the quads
    // counted at the end come from this object.
    Mesh("spark", Vector3(0, 0, 0), "spark", false);
    Object& templ = engine->CreateTemplate("template");
    templ.AddComponent<MeshRenderer>();
    Object& parent = engine->CreateObject("parent");
    // The child itself stays active; switching off its parent must be enough to leave it out.
    Object& child = engine->CreateObject("child of hidden", &parent);
    child.AddComponent<MeshRenderer>();
    parent.SetActive(false);
    Build();
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"shown"}));
    EXPECT_GT(EffectQuads(), 0u) << "the spark is drawn as a burst";
}

TEST_F(SceneViewTest, ABurstPlaysOnceFromWhenItsEffectIsShownAndStartsAgainWhenReusedOrMoved) {
    MeshRenderer& fx = Mesh("HitWallCFX", Vector3(1, 0, 0), "ripple", false);
    Build();
    // The quad count at the very start of the burst. Later checks compare with it to tell a
    // restart from a burst picked up halfway.
    const size_t playing = EffectQuads();
    ASSERT_GT(playing, 0u);
    // A redraw within the same frame shows the same particles.
    const std::vector<EffectVertex> first = view.effects();
    // No Step has run, so the burst's age is unchanged. The particles must come out the same
    // again, not be rolled anew on each build.
    Build();
    ASSERT_EQ(view.effects().size(), first.size());
    EXPECT_EQ(view.effects()[5].x, first[5].x);

    RunBuilding(BurstTiming::RIPPLE_SECONDS + 0.05);
    EXPECT_EQ(EffectQuads(), 0u) << "finished while the effect is still shown";

    fx.object().SetActive(false);  // back in the pool
    Step();
    // This build gives the view a frame in which the effect is hidden, before it is shown again.
    Build();
    fx.object().SetActive(true);  // handed out again
    Step();
    Build();
    EXPECT_EQ(EffectQuads(), playing);

    RunBuilding(BurstTiming::RIPPLE_SECONDS + 0.05);
    ASSERT_EQ(EffectQuads(), 0u);
    fx.object().localPosition = Vector3(-1, 0, 2);  // moved to a new hit while still on show
    Step();
    Build();
    EXPECT_EQ(EffectQuads(), playing);
}

TEST_F(SceneViewTest, BurstsPlayOnRealTimeThroughAFrozenGame) {
    Mesh("HitRacketCFX", Vector3(0, 0, 0), "spark", false);
    // Game time now stands still while the clock that RunBuilding watches keeps advancing. A burst
    // aged by game time would never finish.
    engine->SetTimeScale(0);
    Build();
    ASSERT_GT(EffectQuads(), 0u);
    RunBuilding(BurstTiming::SPARK_SECONDS + 0.05);
    EXPECT_EQ(EffectQuads(), 0u);
}

TEST_F(SceneViewTest, ATrailKeepsPointsForItsTimeAndFadesToNothingAtItsTail) {
    Object& ball = engine->CreateObject("Ball");
    auto* trail = ball.AddComponent<TrailRenderer>();
    trail->time = 0.2f;
    // Both colours have full alpha, so any fading measured below comes from the view and not from
    // the trail's settings.
    trail->startColor = trail->endColor = Color(1, 0, 0, 1);  // as the ball sets them
    // Thirty frames last longer than the trail's 0.2 s, so the earliest points must have expired
    // by the end.
    for (int i = 0; i < 30; ++i) {
        ball.localPosition = Vector3(float(i) * 0.1f, 0, 0);
        Step();
        Build();
    }
    // Points of the last 0.2 s at one a frame; none older.
    EXPECT_GE(view.TrailPointCount(*trail), 12);
    // At 60 steps a second 0.2 s spans 12 steps, and 12 gaps join 13 points; the bounds allow one
    // either way for rounding.
    EXPECT_LE(view.TrailPointCount(*trail), 14);
    const auto& v = view.effects();
    ASSERT_FALSE(v.empty());
    // Starting from the opposite extremes lets the scan find the strongest and weakest alpha
    // without assuming a vertex order.
    float newest = 0, oldest = 1;
    float minX = 1e9f;
    for (const EffectVertex& e : v) {
        newest = std::max(newest, e.a);
        oldest = std::min(oldest, e.a);
        minX = std::min(minX, e.x);
    }
    EXPECT_FLOAT_EQ(newest, 1.0f) << "full at the head";
    EXPECT_LT(oldest, 0.1f) << "faded at the tail, whatever the end colour";
    // The head is at x = 2.9 and the ball moves 0.1 a frame, so 12 frames reach back to about 1.7.
    // The limit of 1.4 leaves room for three more frames.
    EXPECT_GT(minX, 2.9f - 0.1f * 15) << "nothing older than the trail's time";

    // A redraw adds nothing; standing still lets the points run out.
    const int before = view.TrailPointCount(*trail);
    Build();
    EXPECT_EQ(view.TrailPointCount(*trail), before);
    RunBuilding(0.5);
    // The point at the ball's current place remains, but a ribbon needs two points to span.
    EXPECT_EQ(view.TrailPointCount(*trail), 1);
    EXPECT_TRUE(view.effects().empty()) << "a trail of one point draws nothing";
}

TEST_F(SceneViewTest, ANewBallStartsAFreshTrail) {
    Object* ball = &engine->CreateObject("Ball");
    ball->AddComponent<TrailRenderer>();
    for (int i = 0; i < 5; ++i) {
        ball->localPosition = Vector3(float(i), 0, 0);
        Step();
        Build();
    }
    engine->Destroy(*ball);
    Step();
    // Lets the view see a frame without the old trail before the new one exists. The new component
    // may be given the old one's address, so points kept by address must be gone by then.
    Build();
    ball = &engine->CreateObject("Ball");
    auto* fresh = ball->AddComponent<TrailRenderer>();
    // Set before the first build, so the origin where the object was created never becomes a
    // point; otherwise the count would be 2.
    ball->localPosition = Vector3(-3, 0, 0);
    Step();
    Build();
    EXPECT_EQ(view.TrailPointCount(*fresh), 1);
    EXPECT_TRUE(view.effects().empty()) << "no ribbon back to where the old ball was";
}

// Adds canvases and images to the scene fixture; the tests read the resulting draw list from
// view.ui().
class SceneViewUiTest : public SceneViewTest {
protected:
    Canvas& MakeCanvas(const char* name, int order) {
        Object& o = engine->CreateObject(name);
        auto* c = o.AddComponent<Canvas>();
        c->sortingOrder = order;
        o.AddComponent<RectTransform>();
        return *c;
    }
    // With the anchors left at their defaults, position is measured from the parent's centre and
    // size is in canvas units, which the canvas scale then turns into pixels.
    Image& MakeImage(const char* name, Object& parent, Vector2 position, Vector2 size, Color color = Color::white()) {
        Object& o = engine->CreateObject(name, &parent);
        auto* rt = o.AddComponent<RectTransform>();
        rt->anchoredPosition = position;
        rt->sizeDelta = size;
        auto* img = o.AddComponent<Image>();
        img->color = color;
        return *img;
    }
    std::vector<std::string> UiNames() const {
        std::vector<std::string> names;
        for (const UiItem& item : view.ui()) {
            // An item carries either an image or a text; when image is null, text must be set.
            names.push_back(item.image ? item.image->object().name() : item.text->object().name());
        }
        return names;
    }
};

TEST_F(SceneViewUiTest, CanvasesDrawLowestOrderFirstAndEachBranchParentsBeforeChildren) {
    Canvas& hud = MakeCanvas("hud", 1);
    Canvas& touch = MakeCanvas("touch", 0);
    Canvas& stick = MakeCanvas("stick", 2);
    Canvas& alsoOne = MakeCanvas("also one", 1);  // enabled after the hud: on top of it
    Image& panel = MakeImage("panel", hud.object(), {0, 0}, {400, 400});
    MakeImage("flag", panel.object(), {0, 0}, {50, 50});
    MakeImage("after panel", hud.object(), {0, 0}, {50, 50});
    MakeImage("area", touch.object(), {0, 0}, {50, 50});
    MakeImage("knob", stick.object(), {0, 0}, {50, 50});
    MakeImage("other", alsoOne.object(), {0, 0}, {50, 50});
    Build();
    // The two canvases of order 1 stay together although "stick" was created between them, so the
    // sorting order outranks creation order.
    EXPECT_EQ(UiNames(), (std::vector<std::string>{"area", "panel", "flag", "after panel", "other", "knob"}));
}

TEST_F(SceneViewUiTest, GroupsFadeTheirBranchAndSwitchedOffImagesWaitAsUpcoming) {
    Canvas& hud = MakeCanvas("hud", 0);
    Object& group = engine->CreateObject("group", &hud.object());
    group.AddComponent<RectTransform>()->Stretch();
    group.AddComponent<CanvasGroup>()->alpha = 0.5f;
    Image& faded = MakeImage("faded", group, {0, 0}, {10, 10}, Color(1, 1, 1, 0.8f));
    Object& inner = engine->CreateObject("inner", &group);
    inner.AddComponent<RectTransform>()->Stretch();
    // Cuts this branch off from the 0.5 of the outer group.
    inner.AddComponent<CanvasGroup>()->ignoreParentGroups = true;
    MakeImage("own alpha", inner, {0, 0}, {10, 10});
    Image& knob = MakeImage("knob", hud.object(), {0, 0}, {10, 10});
    knob.sprite = Sprite("joystick_knob", "UI/joystick_knob.png", 120, 120);
    knob.SetEnabled(false);
    // Enabled but fully transparent, so it appears neither in the draw list nor among the upcoming
    // images.
    MakeImage("clear", hud.object(), {0, 0}, {10, 10}, Color(1, 1, 1, 0));
    Build();
    ASSERT_EQ(UiNames(), (std::vector<std::string>{"faded", "own alpha"}));
    // The image's own 0.8 times the group's 0.5.
    EXPECT_FLOAT_EQ(view.ui()[0].color.a, 0.4f);
    EXPECT_FLOAT_EQ(view.ui()[1].color.a, 1.0f);
    ASSERT_EQ(view.upcomingImages().size(), 1u);
    EXPECT_EQ(view.upcomingImages()[0], &knob);
    (void)faded;
}

TEST_F(SceneViewUiTest, ImagesLandOnTheirScreenRectangleScaledWithTheCanvasAndFilledOnesAreCut) {
    screen.SetResolution(540, 960);  // canvas scale 0.5
    Canvas& hud = MakeCanvas("hud", 0);
    Image& bar = MakeImage("bar", hud.object(), {0, 0}, {400, 100});
    bar.type = Image::Type::Filled;
    // The full bar is 400 x 0.5 = 200 pixels wide around x = 270, so it starts at 170. A quarter
    // keeps 50 pixels, and u ends at 0.25 so that the picture is cut rather than squeezed.
    bar.SetFillAmount(0.25f);
    Image& fromTop = MakeImage("from top", hud.object(), {0, 0}, {400, 100});
    fromTop.type = Image::Type::Filled;
    fromTop.fillMethod = Image::FillMethod::Vertical;
    // For a vertical fill, origin 1 is the top edge. The image spans y 455 to 505, and half of it
    // leaves 480 to 505.
    fromTop.fillOrigin = 1;
    fromTop.SetFillAmount(0.5f);
    Image& flag = MakeImage("flag", hud.object(), {0, 0}, {200, 200});
    flag.sprite = Sprite("KR", "/flags/KR.png", 60, 40);
    flag.preserveAspect = true;
    // Build() would pass 1080 x 1920; the size given here has to match the resolution set on the
    // screen.
    view.Build(*engine, 540, 960);
    ASSERT_EQ(view.ui().size(), 3u);
    const UiItem& b = view.ui()[0];
    EXPECT_FLOAT_EQ(b.rect.x, 270 - 100);
    EXPECT_FLOAT_EQ(b.rect.width, 50) << "a quarter of 200 screen pixels, from the left";
    EXPECT_FLOAT_EQ(b.u1, 0.25f);
    const UiItem& t = view.ui()[1];
    EXPECT_FLOAT_EQ(t.rect.yMax(), 480 + 25) << "kept at the top";
    EXPECT_FLOAT_EQ(t.rect.height, 25);
    // Screen y grows upwards while v grows downwards from the top of the picture, so the kept
    // upper half is v 0 to 0.5.
    EXPECT_FLOAT_EQ(t.v0, 0.0f);
    EXPECT_FLOAT_EQ(t.v1, 0.5f) << "the upper half of the picture";
    const UiItem& f = view.ui()[2];
    // The box is 100 x 100 pixels and the sprite is wider than it is tall, so width is the limit:
    // 100 wide and about 66.7 high.
    EXPECT_FLOAT_EQ(f.rect.width, 100);
    EXPECT_NEAR(f.rect.height, 100.0f * 40 / 60, 1e-3f) << "the sprite's 3:2 kept, centred";
    EXPECT_NEAR(f.rect.center().y, 480, 1e-3f);
}

}  // namespace
}  // namespace swerve::test
