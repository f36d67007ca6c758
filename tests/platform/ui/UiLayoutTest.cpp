// Canvas scaling and RectTransform layout: where anchored elements land on screens of several
// sizes, nesting with pivots and scale, and the conversions the joystick and racket rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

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

class UiLayoutTest : public UiFixture {};

TEST_F(UiLayoutTest, ScaleFactorBlendsWidthAndHeightRatios) {
    struct Case {
        int width, height;
        float match, scale;
    };
    const Case cases[] = {
        {1080, 1920, 0.0f, 1.0f},
        {540, 960, 0.0f, 0.5f},
        {540, 960, 1.0f, 0.5f},
        {1440, 1920, 0.0f, 1440.0f / 1080.0f},
        {1440, 1920, 1.0f, 1.0f},
        {1440, 1920, 0.5f, std::sqrt(1440.0f / 1080.0f)},  // halfway on the log scale
        {1080, 2400, 1.0f, 1.25f},
    };
    Object& canvasObject = MakeCanvas();
    Canvas& canvas = *canvasObject.GetComponent<Canvas>();
    for (const Case& c : cases) {
        screen.SetResolution(c.width, c.height);
        canvas.matchWidthOrHeight = c.match;
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " match " + std::to_string(c.match));
        EXPECT_NEAR(canvas.scaleFactor(), c.scale, 1e-5);
        EXPECT_NEAR(canvas.size().x, float(c.width) / c.scale, 1e-2);
        EXPECT_NEAR(canvas.size().y, float(c.height) / c.scale, 1e-2);
    }
}

TEST_F(UiLayoutTest, AnchoredElementsLandOnTheScreenAtEverySize) {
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
        {1080, 2400, 1.0f,
         {{415, 1137.5f, 250, 125}, {12.5f, 25, 125, 62.5f}, {942.5f, 2312.5f, 125, 62.5f}, {25, 12.5f, 1030, 1175}}},
    };

    Object& canvasObject = MakeCanvas();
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
