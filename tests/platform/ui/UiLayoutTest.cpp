// Canvas scaling and RectTransform layout: where anchored elements land on screens of several
// sizes and aspects (fitted and blended canvases), nesting with pivots and scale, and the
// conversions the joystick and racket rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "match/CameraResolution.h"
#include "platform/render/Camera.h"
#include "platform/render/SceneView.h"
#include "support/UiFixture.h"

namespace swerve::test {
namespace {

void ExpectRect(const Rect& actual, const Rect& expected, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.x, expected.x, 1e-3);
    EXPECT_NEAR(actual.y, expected.y, 1e-3);
    EXPECT_NEAR(actual.width, expected.width, 1e-3);
    EXPECT_NEAR(actual.height, expected.height, 1e-3);
}

::testing::AssertionResult Near(Vector2 actual, Vector2 expected, float tolerance = 1e-4f) {
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") is not (" << expected.x << ", "
                                         << expected.y << ")";
}

class UiLayoutTest : public UiFixture {};

TEST_F(UiLayoutTest, BlendedScaleFactorMixesWidthAndHeightRatios) {
    struct Case {
        int width, height;
        float match, scale;
    };
    const Case cases[] = {
        {1080, 1920, 0.0f, 1.0f},  {540, 960, 0.0f, 0.5f},
        {540, 960, 1.0f, 0.5f},    {1440, 1920, 0.0f, 1440.0f / 1080.0f},
        {1440, 1920, 1.0f, 1.0f},  {1440, 1920, 0.5f, std::sqrt(1440.0f / 1080.0f)},  // halfway on the log scale
        {1080, 2400, 1.0f, 1.25f},
    };
    Object& canvasObject = MakeCanvas();
    Canvas& canvas = *canvasObject.GetComponent<Canvas>();
    canvas.scaleMode = Canvas::ScaleMode::MatchWidthOrHeight;
    for (const Case& c : cases) {
        screen.SetResolution(c.width, c.height);
        canvas.matchWidthOrHeight = c.match;
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " match " + std::to_string(c.match));
        EXPECT_NEAR(canvas.scaleFactor(), c.scale, 1e-5);
        EXPECT_NEAR(canvas.size().x, float(c.width) / c.scale, 1e-2);
        EXPECT_NEAR(canvas.size().y, float(c.height) / c.scale, 1e-2);
    }
}

TEST_F(UiLayoutTest, OnABlendedCanvasAnchoredElementsFollowTheScreensEdges) {
    struct Element {
        const char* name;
        Vector2 anchorMin, anchorMax, pivot, position, size;
    };
    const Element elements[] = {
        {"centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}},
        {"lowerLeft", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}},
        {"upperRight", {1, 1}, {1, 1}, {1, 1}, {-10, -20}, {100, 50}},
        {"lowerHalf", {0, 0}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {-40, -20}},  // stretched, inset
    };
    struct Case {
        int width, height;
        float match;
        Rect expected[4];  // in the order of `elements`
    };
    const Case cases[] = {
        {1080, 1920, 0.0f, {{440, 910, 200, 100}, {10, 20, 100, 50}, {970, 1850, 100, 50}, {20, 10, 1040, 940}}},
        // Half the pixels, the same layout at half size.
        {540, 960, 0.0f, {{220, 455, 100, 50}, {5, 10, 50, 25}, {485, 925, 50, 25}, {10, 5, 520, 470}}},
        // Taller phone following the width: same scale, more canvas above.
        {1080, 2400, 0.0f, {{440, 1150, 200, 100}, {10, 20, 100, 50}, {970, 2330, 100, 50}, {20, 10, 1040, 1180}}},
        // Same phone following the height: scale 1.25, the canvas is 864 units wide.
        {1080,
         2400,
         1.0f,
         {{415, 1137.5f, 250, 125}, {12.5f, 25, 125, 62.5f}, {942.5f, 2312.5f, 125, 62.5f}, {25, 12.5f, 1030, 1175}}},
    };

    Object& canvasObject = MakeCanvas();
    canvasObject.GetComponent<Canvas>()->scaleMode = Canvas::ScaleMode::MatchWidthOrHeight;
    RectTransform* rects[4];
    for (int i = 0; i < 4; ++i) {
        const Element& e = elements[i];
        rects[i] = engine->CreateObject(e.name, &canvasObject).AddComponent<RectTransform>([&](RectTransform& rt) {
            rt.anchorMin = e.anchorMin;
            rt.anchorMax = e.anchorMax;
            rt.pivot = e.pivot;
            rt.anchoredPosition = e.position;
            rt.sizeDelta = e.size;
        });
    }
    for (const Case& c : cases) {
        screen.SetResolution(c.width, c.height);
        canvasObject.GetComponent<Canvas>()->matchWidthOrHeight = c.match;
        const float scale = canvasObject.GetComponent<Canvas>()->scaleFactor();
        for (int i = 0; i < 4; ++i) {
            const std::string what = std::string(elements[i].name) + " at " + std::to_string(c.width) + "x" +
                                     std::to_string(c.height) + " match " + std::to_string(c.match);
            ExpectRect(rects[i]->ScreenRect(), c.expected[i], what + " (screen)");
            const Rect& e = c.expected[i];
            ExpectRect(rects[i]->CanvasRect(), Rect(e.x / scale, e.y / scale, e.width / scale, e.height / scale),
                       what + " (canvas)");
        }
    }
}

// The layout of the reference picture, in canvas units: what every fitted screen must show whole.
struct Placed {
    const char* name;
    Vector2 anchorMin, anchorMax, pivot, position, size;
    Rect onReference;  // where it lies on the 1080 x 1920 reference
};
const Placed kPlaced[] = {
    {"centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {440, 910, 200, 100}},
    {"lowerLeft", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {10, 20, 100, 50}},
    {"upperRight", {1, 1}, {1, 1}, {1, 1}, {-10, -20}, {100, 50}, {970, 1850, 100, 50}},
    {"lowerHalf", {0, 0}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {-40, -20}, {20, 10, 1040, 940}},  // stretched, inset
};

TEST_F(UiLayoutTest, AFittedCanvasKeepsTheWholeReferencePictureCentredAtAnySizeAndAspect) {
    struct Case {
        const char* name;
        int width, height;
        float scale;     // by the side that fits
        Vector2 origin;  // screen pixel of the picture's lower-left corner
    };
    // One canvas through all of them in this order, as a window being resized and switched to
    // full screen and back: nothing is re-laid out in between, every answer follows the new size.
    const Case cases[] = {
        {"reference", 1080, 1920, 1.0f, {0, 0}},
        {"half size", 540, 960, 0.5f, {0, 0}},
        {"1280 x 1024 full screen", 1280, 1024, 1024.0f / 1920.0f, {352, 0}},
        {"landscape window", 1920, 1080, 0.5625f, {656.25f, 0}},
        {"taller phone", 1080, 2400, 1.0f, {0, 240}},
        {"narrow phone", 720, 1600, 720.0f / 1080.0f, {0, 160}},
        {"square", 1000, 1000, 1000.0f / 1920.0f, {218.75f, 0}},
        {"back to the reference", 1080, 1920, 1.0f, {0, 0}},
    };
    Object& canvasObject = MakeCanvas();
    const Canvas& canvas = *canvasObject.GetComponent<Canvas>();
    RectTransform* rects[std::size(kPlaced)];
    for (size_t i = 0; i < std::size(kPlaced); ++i) {
        const Placed& e = kPlaced[i];
        rects[i] = engine->CreateObject(e.name, &canvasObject).AddComponent<RectTransform>([&](RectTransform& rt) {
            rt.anchorMin = e.anchorMin;
            rt.anchorMax = e.anchorMax;
            rt.pivot = e.pivot;
            rt.anchoredPosition = e.position;
            rt.sizeDelta = e.size;
        });
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen.SetResolution(c.width, c.height);
        EXPECT_NEAR(canvas.scaleFactor(), c.scale, 1e-5);
        EXPECT_TRUE(Near(canvas.size(), Vector2(1080, 1920)));
        EXPECT_TRUE(Near(canvas.ScreenOrigin(), c.origin, 1e-3f));
        EXPECT_TRUE(Near(canvas.ScreenToCanvasPoint(c.origin + Vector2(540, 960) * c.scale), Vector2(540, 960), 1e-3f));
        for (size_t i = 0; i < std::size(kPlaced); ++i) {
            const Rect& ref = kPlaced[i].onReference;
            ExpectRect(rects[i]->CanvasRect(), ref, std::string(kPlaced[i].name) + " (canvas)");
            const Rect onScreen(c.origin.x + ref.x * c.scale, c.origin.y + ref.y * c.scale, ref.width * c.scale,
                                ref.height * c.scale);
            ExpectRect(rects[i]->ScreenRect(), onScreen, std::string(kPlaced[i].name) + " (screen)");
            // Whole: nothing of the picture is cut off by the window's edges.
            const Rect r = rects[i]->ScreenRect();
            EXPECT_TRUE(r.xMin() >= -1e-3f && r.yMin() >= -1e-3f && r.xMax() <= float(c.width) + 1e-3f &&
                        r.yMax() <= float(c.height) + 1e-3f)
                << kPlaced[i].name;
        }
    }
}

TEST_F(UiLayoutTest, OnAFittedCanvasATapHitsWhatIsDrawnUnderItAndTheBarsHitNothing) {
    // Two buttons side by side near the upper corners and a wide bar at the bottom, drawn through
    // the same view the renderer draws from.
    Object& canvas = MakeCanvas();
    const struct {
        const char* name;
        Vector2 anchor, position, size;
    } buttons[] = {
        {"left", {0, 1}, {20, -20}, {300, 120}},
        {"right", {1, 1}, {-20, -20}, {300, 120}},
        {"bottom", {0.5f, 0}, {0, 30}, {1000, 80}},
    };
    for (const auto& b : buttons) {
        Object& o = MakeImage(b.name, canvas, b.position, b.size);
        auto* rt = o.GetComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = rt->pivot = b.anchor;
    }
    for (const Vector2 size : {Vector2(540, 960), Vector2(1280, 1024), Vector2(1920, 1080), Vector2(1080, 2400)}) {
        SCOPED_TRACE(::testing::Message() << size.x << " x " << size.y);
        screen.SetResolution(int(size.x), int(size.y));
        SceneView view;
        view.Build(*engine, int(size.x), int(size.y));
        ASSERT_EQ(view.ui().size(), std::size(buttons));
        for (const UiItem& item : view.ui()) {
            const std::string name = item.image->object().name();
            const Rect& r = item.rect;
            for (const Vector2 p : {r.center(), r.min() + Vector2(1, 1), r.max() - Vector2(1, 1)}) {
                EXPECT_EQ(HitName(p), name) << "at " << p.x << ", " << p.y;
            }
            EXPECT_EQ(HitName(Vector2(r.xMin() - 2, r.center().y)), "") << "left of " << name;
            EXPECT_EQ(HitName(Vector2(r.center().x, r.yMax() + 2)), "") << "above " << name;
        }
    }
    // The buttons keep their places on the picture: in a landscape window the two upper ones stay
    // within the picture's middle, not pushed to the window's corners.
    screen.SetResolution(1920, 1080);
    EXPECT_EQ(HitName(Vector2(100, 1000)), "") << "the left bar";
    EXPECT_EQ(HitName(Vector2(1820, 1000)), "") << "the right bar";
}

// A banner's canvas keeps a band at the top of its picture. While it shows, the screen's canvas
// fits below the strip from the screen's top edge to the band's lower edge, centred there, and so
// does the 3D view; a tap lands on what is drawn under it at every size, through resizes, and as
// the banner comes and goes.
TEST_F(UiLayoutTest, WhileABannerShowsTheOtherCanvasAndTheViewFitBelowItAndTapsLandWhereItemsAreDrawn) {
    struct Case {
        const char* name;
        int width, height;
        bool banner;
        float strip;     // screen pixels kept at the top
        float scale;     // of the screen's canvas
        Vector2 origin;  // screen pixel of its picture's lower-left corner
    };
    // One engine through all of them in this order, as a window being resized with the banner
    // arriving, going and coming back.
    const Case cases[] = {
        {"540 x 960", 540, 960, true, 75, 885.0f / 1920, {21.09375f, 0}},
        {"1080 x 1920", 1080, 1920, true, 150, 1770.0f / 1920, {42.1875f, 0}},
        {"1280 x 1024 full screen", 1280, 1024, true, 80, 944.0f / 1920, {374.5f, 0}},
        {"1600 x 900 window", 1600, 900, true, 70, 830.0f / 1920, {566.5625f, 0}},
        {"a tall phone: the band lies in the picture's top bar", 1080, 2400, true, 390, 1.0f, {0, 45}},
        {"540 x 960, the banner gone", 540, 960, false, 0, 0.5f, {0, 0}},
        {"1600 x 900, the banner gone", 1600, 900, false, 0, 900.0f / 1920, {546.875f, 0}},
        {"540 x 960, the banner back", 540, 960, true, 75, 885.0f / 1920, {21.09375f, 0}},
    };
    Object& bannerCanvas = MakeCanvas("BannerCanvas", 20);
    bannerCanvas.GetComponent<Canvas>()->reserveTop = 150;
    Object& band = MakeImage("banner", bannerCanvas, Vector2(0, 0), Vector2(0, 150));
    RectTransform& bandRt = *band.GetComponent<RectTransform>();
    bandRt.anchorMin = Vector2(0, 1);
    bandRt.anchorMax = Vector2(1, 1);
    bandRt.pivot = Vector2(0.5f, 1);

    Object& canvasObject = MakeCanvas("Screen");
    const Canvas& canvas = *canvasObject.GetComponent<Canvas>();
    const struct {
        const char* name;
        Vector2 anchor, position, size;
    } buttons[] = {
        {"top left", {0, 1}, {20, -20}, {300, 120}},
        {"top right", {1, 1}, {-20, -20}, {300, 120}},
        {"middle", {0.5f, 0.5f}, {0, 0}, {400, 400}},
        {"bottom", {0.5f, 0}, {0, 30}, {1000, 80}},
    };
    for (const auto& b : buttons) {
        RectTransform* rt = MakeImage(b.name, canvasObject, b.position, b.size).GetComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = rt->pivot = b.anchor;
    }
    Object& view = engine->CreateObject("Main Camera");
    Camera& camera = *view.AddComponent<Camera>();
    view.AddComponent<CameraResolution>();
    engine->SetDrawing(true);  // the view below is built as a renderer would, each case

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen.SetResolution(c.width, c.height);
        bannerCanvas.SetActive(c.banner);
        Step();  // the late update refits the view
        EXPECT_EQ(Canvas::ReservedTop(*engine), c.strip);
        EXPECT_NEAR(canvas.scaleFactor(), c.scale, 1e-5);
        EXPECT_TRUE(Near(canvas.ScreenOrigin(), c.origin, 1e-3f));
        const float below = float(c.height) - c.strip;

        // The 3D view covers the screen's picture to the pixel.
        const PixelRect v = ViewportPixels(camera.rect, c.width, c.height);
        const Rect picture(c.origin.x, c.origin.y, 1080 * c.scale, 1920 * c.scale);
        EXPECT_LE(std::abs(float(v.x) - picture.x), 1.0f);
        EXPECT_LE(std::abs(float(v.y) - picture.y), 1.0f);
        EXPECT_LE(std::abs(float(v.x + v.width) - picture.xMax()), 1.0f);
        EXPECT_LE(std::abs(float(v.y + v.height) - picture.yMax()), 1.0f);
        EXPECT_LE(float(v.y + v.height), below + 0.5f) << "the view reaches under the banner";

        SceneView scene;
        scene.Build(*engine, c.width, c.height);
        int drawn = 0;
        for (const UiItem& item : scene.ui()) {
            const std::string name = item.image->object().name();
            const Rect& r = item.rect;
            ++drawn;
            if (name == "banner") {
                EXPECT_NEAR(r.yMin(), below, 0.5f) << "the band ends where the strip does";
                EXPECT_EQ(HitName(r.center()), "banner");
                continue;
            }
            EXPECT_LE(r.yMax(), below + 1e-3f) << name << " under the banner's strip";
            for (const Vector2 p : {r.center(), r.min() + Vector2(1, 1), r.max() - Vector2(1, 1)}) {
                EXPECT_EQ(HitName(p), name) << "at " << p.x << ", " << p.y;
            }
        }
        EXPECT_EQ(drawn, int(std::size(buttons)) + (c.banner ? 1 : 0));
    }
}

TEST_F(UiLayoutTest, ChildrenFollowTheirParentsPivotAndScale) {
    Object& canvas = MakeCanvas();
    Object& panel = MakeRect("panel", canvas, Vector2(0, 0), Vector2(200, 100), Vector2(0.5f, 0.5f));
    Object& inner = engine->CreateObject("inner", &panel);
    auto* innerRt = inner.AddComponent<RectTransform>([](RectTransform& rt) {
        rt.Stretch();
        rt.sizeDelta = Vector2(-20, -20);
    });
    // A child pinned to the panel's upper-left corner, its own pivot at its upper-left.
    Object& badge = MakeRect("badge", panel, Vector2(5, -5), Vector2(30, 10), Vector2(0, 1));

    ExpectRect(innerRt->ScreenRect(), Rect(450, 920, 180, 80), "inner");
    ExpectRect(badge.GetComponent<RectTransform>()->ScreenRect(), Rect(445, 995, 30, 10), "badge");

    // Scaling the panel scales its whole branch about the panel's pivot (the screen centre).
    panel.localScale = Vector3(2, 2, 1);
    ExpectRect(panel.GetComponent<RectTransform>()->ScreenRect(), Rect(340, 860, 400, 200), "scaled panel");
    ExpectRect(innerRt->ScreenRect(), Rect(360, 880, 360, 160), "inner of scaled panel");
    ExpectRect(badge.GetComponent<RectTransform>()->ScreenRect(), Rect(350, 1030, 60, 20), "badge of scaled panel");

    // A plain object in between passes its parent's rectangle through.
    panel.localScale = Vector3(1, 1, 1);
    Object& group = engine->CreateObject("group", &panel);
    Object& deep = MakeRect("deep", group, Vector2(0, 0), Vector2(10, 10));
    ExpectRect(deep.GetComponent<RectTransform>()->ScreenRect(), Rect(440, 910, 10, 10), "through a plain object");
}

TEST_F(UiLayoutTest, PositionsConvertBetweenScreenAndParentUnits) {
    screen.SetResolution(540, 960);
    Object& canvas = MakeCanvas();
    Object& area = MakeRect("area", canvas, Vector2(100, 200), Vector2(400, 300));  // lower-left pinned
    Object& knob = MakeRect("knob", area, Vector2(0, 0), Vector2(50, 50), Vector2(0.5f, 0.5f));
    RectTransform& rt = *knob.GetComponent<RectTransform>();

    // The world position of a screen-space element is its pivot's screen pixel.
    EXPECT_EQ(rt.position(), Vector3(150, 175, 0));
    // Local positions are relative to the parent's pivot (its lower-left corner), in canvas units.
    EXPECT_EQ(rt.localPosition(), Vector3(200, 150, 0));

    rt.SetLocalPosition(Vector3(10, 20, 0));
    EXPECT_EQ(rt.localPosition(), Vector3(10, 20, 0));
    EXPECT_EQ(rt.anchoredPosition, Vector2(-190, -130));
    EXPECT_EQ(rt.position(), Vector3(55, 110, 0));

    rt.SetPosition(Vector3(150, 175, 0));
    EXPECT_EQ(rt.anchoredPosition, Vector2(0, 0));
    EXPECT_EQ(rt.ScreenToLocalPoint(Vector2(160, 170)), Vector2(20, -10));

    // Hit tests are half-open: the lower and left edges belong to the rectangle, the others not.
    const Rect r = rt.ScreenRect();
    EXPECT_TRUE(rt.ContainsScreenPoint(r.min()));
    EXPECT_FALSE(rt.ContainsScreenPoint(Vector2(r.xMax(), r.center().y)));
    EXPECT_FALSE(rt.ContainsScreenPoint(Vector2(r.center().x, r.yMax())));
}

TEST_F(UiLayoutTest, OffsetsMoveOneEdgeAndKeepTheOther) {
    Object& canvas = MakeCanvas();
    Object& bar = engine->CreateObject("bar", &canvas);
    auto* rt = bar.AddComponent<RectTransform>([](RectTransform& r) {
        r.anchorMin = Vector2(0.1f, 0.2f);
        r.anchorMax = Vector2(0.9f, 0.2f);
        r.pivot = Vector2(0.25f, 0.5f);
        r.sizeDelta = Vector2(0, 40);
    });
    const Rect before = rt->CanvasRect();
    rt->SetOffsetMin(rt->offsetMin() + Vector2(30, -10));
    const Rect after = rt->CanvasRect();
    EXPECT_NEAR(after.xMin(), before.xMin() + 30, 1e-3);
    EXPECT_NEAR(after.yMin(), before.yMin() - 10, 1e-3);
    EXPECT_NEAR(after.xMax(), before.xMax(), 1e-3);
    EXPECT_NEAR(after.yMax(), before.yMax(), 1e-3);

    rt->SetOffsetMax(rt->offsetMax() + Vector2(-5, 8));
    EXPECT_NEAR(rt->CanvasRect().xMin(), after.xMin(), 1e-3);
    EXPECT_NEAR(rt->CanvasRect().xMax(), after.xMax() - 5, 1e-3);
    EXPECT_NEAR(rt->CanvasRect().yMax(), after.yMax() + 8, 1e-3);
}

TEST_F(UiLayoutTest, NativeSizeTakesTheSpritesPixels) {
    Object& canvas = MakeCanvas();
    Object& notice = MakeImage("notice", canvas, Vector2(0, 0), Vector2(10, 10));
    Image& image = *notice.GetComponent<Image>();
    image.SetNativeSize();  // no sprite: unchanged
    EXPECT_EQ(notice.GetComponent<RectTransform>()->sizeDelta, Vector2(10, 10));
    image.sprite = Sprite("curve_1", "UI/curve_1.png", 420, 96);
    image.SetNativeSize();
    EXPECT_EQ(notice.GetComponent<RectTransform>()->size(), Vector2(420, 96));

    image.SetFillAmount(1.5f);
    EXPECT_EQ(image.fillAmount(), 1.0f);
    image.SetFillAmount(-0.5f);
    EXPECT_EQ(image.fillAmount(), 0.0f);
}

}  // namespace
}  // namespace swerve::test
