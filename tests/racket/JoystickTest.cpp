// The on-screen joystick: screen points in canvas units under the finger on fitted pictures of any
// size, resizes followed at once, the unbounded Position against the bounded knob, and what a
// touch keeps.
#include <gtest/gtest.h>

#include "RacketFixture.h"

namespace swerve::test {
namespace {

class JoystickTest : public RacketFixture {
protected:
    static bool Shown(const Joystick& j) {
        const Image* bg = j.object().GetComponent<Image>();
        const Image* knob = j.stickRt->object().GetComponent<Image>();
        EXPECT_EQ(bg->enabled(), knob->enabled()) << "base and knob show together";
        return bg->enabled();
    }
};

TEST_F(JoystickTest, TouchPointsLandUnderTheFingerInCanvasUnitsAtEverySizeAndAspect) {
    const struct {
        const char* name;
        int width, height;
        Vector2 unitsPerPixel;
        Vector2 origin;  // of the fitted picture
        Vector2 touch;
        Vector2 q;
    } cases[] = {
        {"reference screen", 1080, 1920, Vector2(1, 1), Vector2(0, 0), Vector2(300, 700), Vector2(300, 700)},
        // The same fraction of a half-size screen lands on the same point.
        {"half size", 540, 960, Vector2(2, 2), Vector2(0, 0), Vector2(150, 350), Vector2(300, 700)},
        {"720 x 1280", 720, 1280, Vector2(1.5f, 1.5f), Vector2(0, 0), Vector2(200, 400), Vector2(300, 600)},
        // Bars left and right: the picture is 1080 wide from x = 180.
        {"wide screen with bars", 1440, 1920, Vector2(1, 1), Vector2(180, 0), Vector2(480, 960), Vector2(300, 960)},
        // 1024 / 1920 pixels per unit, the picture 576 wide from x = 352.
        {"1280 x 1024 full screen", 1280, 1024, Vector2(1.875f, 1.875f), Vector2(352, 0), Vector2(640, 512),
         Vector2(540, 960)},
        // Bars above and below.
        {"taller phone", 1080, 2400, Vector2(1, 1), Vector2(0, 240), Vector2(300, 940), Vector2(300, 700)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen.SetResolution(c.width, c.height);
        Joystick& j = MakeJoystick();
        j.SetEvent();
        Step();
        Down(c.touch);
        EXPECT_TRUE(Near(j.ResolutCollectValue(), c.unitsPerPixel));
        EXPECT_TRUE(Near(j.PictureOrigin(), c.origin, 1e-3f));
        EXPECT_TRUE(Near(j.BasePos(), Vector3(c.q.x, c.q.y, 0), 1e-3f));
        EXPECT_TRUE(Near(j.object().GetComponent<RectTransform>()->anchoredPosition, c.q, 1e-3f));
        EXPECT_TRUE(Near(j.object().GetComponent<RectTransform>()->ScreenRect().center(), c.touch, 1e-3f))
            << "drawn under the finger";
        EXPECT_TRUE(Near(j.stickRt->anchoredPosition, Vector2(0, 0)));
        EXPECT_TRUE(Shown(j));

        // A drag of one radius on the screen, sideways and upwards, is the same fraction of the
        // picture either way: the drag measures alike in both directions.
        const float radiusPixels = 100.0f / c.unitsPerPixel.x;
        Drag(c.touch + Vector2(radiusPixels, radiusPixels));
        EXPECT_TRUE(Near(j.Position(), Vector2(1, 1), 1e-4f));
        engine->Destroy(j.object());
        Step();
    }
}

TEST_F(JoystickTest, AResizeIsFollowedFromTheNextTouchEventOnMidDragIncluded) {
    Joystick& j = MakeJoystick();
    j.SetEvent();
    Step();
    Down(Vector2(500, 900));
    Drag(Vector2(600, 900));
    ASSERT_TRUE(Near(j.Position(), Vector2(1, 0)));

    // Half the window, the same match: the drag goes on in the new size with no new touch-down.
    screen.SetResolution(540, 960);
    Drag(Vector2(300, 450));  // (600, 900) in canvas units
    EXPECT_TRUE(Near(j.ResolutCollectValue(), Vector2(2, 2)));
    EXPECT_TRUE(Near(j.Position(), Vector2(1, 0), 1e-4f));
    Up(Vector2(300, 450));

    // Full screen on a landscape monitor: the next touch lands under the finger in the picture.
    screen.SetResolution(1920, 1080);
    Down(Vector2(960, 540));
    EXPECT_TRUE(Near(j.BasePos(), Vector3(540, 960, 0), 1e-3f));
    EXPECT_TRUE(Near(j.object().GetComponent<RectTransform>()->ScreenRect().center(), Vector2(960, 540), 1e-3f));
    Drag(Vector2(960 + 56.25f, 540));  // 100 canvas units at 0.5625 pixels per unit
    EXPECT_TRUE(Near(j.Position(), Vector2(1, 0), 1e-4f));
}

TEST_F(JoystickTest, PositionIsTheDragInRadiiUnboundedWhileTheKnobStopsAtTheRadius) {
    const struct {
        float maxRange;
        Vector2 drag;
        Vector2 position;
        Vector2 knob;
    } cases[] = {
        {100, Vector2(300, 0), Vector2(3, 0), Vector2(100, 0)},
        {100, Vector2(30, -40), Vector2(0.3f, -0.4f), Vector2(30, -40)},
        {100, Vector2(100, 0), Vector2(1, 0), Vector2(100, 0)},
        {100, Vector2(-300, 400), Vector2(-3, 4), Vector2(-60, 80)},
        {80, Vector2(0, -160), Vector2(0, -2), Vector2(0, -80)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.drag.x << ", " << c.drag.y);
        Joystick& j = MakeJoystick(c.maxRange);
        j.SetEvent();
        Step();
        Down(Vector2(500, 900));
        Drag(Vector2(500, 900) + c.drag);
        EXPECT_TRUE(Near(j.Position(), c.position));
        EXPECT_TRUE(Near(j.stickRt->anchoredPosition, c.knob, 1e-4f));
        engine->Destroy(j.object());
        Step();
    }
}

TEST_F(JoystickTest, PositionSurvivesTouchUpAndTouchDownUntilTheNextDrag) {
    Joystick& j = MakeJoystick();
    j.SetEvent();
    Step();
    EXPECT_FALSE(Shown(j)) << "hidden as the template has it until the first touch";

    Down(Vector2(500, 900));
    Drag(Vector2(750, 900));
    ASSERT_TRUE(Near(j.Position(), Vector2(2.5f, 0)));
    Up(Vector2(750, 900));
    EXPECT_FALSE(Shown(j));
    EXPECT_TRUE(Near(j.Position(), Vector2(2.5f, 0)));

    Down(Vector2(200, 300));
    EXPECT_TRUE(Shown(j));
    EXPECT_TRUE(Near(j.Position(), Vector2(2.5f, 0))) << "a touch-down does not reset it";
    EXPECT_TRUE(Near(j.stickRt->anchoredPosition, Vector2(0, 0))) << "knob centred on the new base";
    Drag(Vector2(200, 350));
    EXPECT_TRUE(Near(j.Position(), Vector2(0, 0.5f))) << "measured from the new touch-down";

    j.Init();
    EXPECT_TRUE(Near(j.stickRt->anchoredPosition, Vector2(0, 0)));
    EXPECT_TRUE(Near(j.Position(), Vector2(0, 0.5f)));
}

TEST_F(JoystickTest, FirstFramePinsTheBaseToTheCanvasCornerWhereItStood) {
    // Centre-anchored 100 right and 200 down of the middle of a 1080 x 1920 canvas.
    Joystick& j = MakeJoystick(100, Vector2(0.5f, 0.5f), Vector2(100, -200));
    RectTransform* rt = j.object().GetComponent<RectTransform>();
    const Rect before = rt->ScreenRect();
    Step();
    EXPECT_TRUE(Near(rt->anchorMin, Vector2(0, 0)));
    EXPECT_TRUE(Near(rt->anchorMax, Vector2(0, 0)));
    EXPECT_TRUE(Near(rt->anchoredPosition, Vector2(640, 760)));
    EXPECT_TRUE(Near(j.BasePos(), Vector3(640, 760, 0)));
    EXPECT_TRUE(Near(rt->ScreenRect().min(), before.min()));
}

TEST_F(JoystickTest, EachBindingAddsHandlersAndDestructionRemovesThemAll) {
    Joystick& j = MakeJoystick();
    Step();
    const size_t before = touch->OnTouchDrag.Count();
    j.SetEvent();
    j.SetEvent();
    EXPECT_EQ(touch->OnTouchDown.Count(), before + 2);
    EXPECT_EQ(touch->OnTouchDrag.Count(), before + 2);
    engine->Destroy(j.object());
    Step();
    EXPECT_EQ(touch->OnTouchDown.Count(), 0u);
    EXPECT_EQ(touch->OnTouchUp.Count(), 0u);
    EXPECT_EQ(touch->OnTouchDrag.Count(), 0u);
    Down(Vector2(10, 10));  // nobody left to hear it
    Drag(Vector2(20, 10));
    Up(Vector2(20, 10));
}

}  // namespace
}  // namespace swerve::test
