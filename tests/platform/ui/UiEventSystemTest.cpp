// The event system: which element a point hits, who receives down, up, click and drag, when in
// the frame they arrive, and how it follows several fingers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/Slider.h"
#include "support/HeapCounter.h"
#include "support/UiFixture.h"

namespace swerve::test {
namespace {

using Trace = std::vector<std::string>;

// Hears every pointer event, as a touch area does.
class PointerLog : public ComponentT<PointerLog>,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerClickHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
public:
    Trace* trace = nullptr;
    std::vector<Vector2> positions;

    void OnPointerDown(const PointerEventData& d) override { Log("down", d); }
    void OnPointerUp(const PointerEventData& d) override { Log("up", d); }
    void OnPointerClick(const PointerEventData& d) override { Log("click", d); }
    void OnBeginDrag(const PointerEventData& d) override { Log("begin", d); }
    void OnDrag(const PointerEventData& d) override { Log("drag", d); }
    void OnEndDrag(const PointerEventData& d) override { Log("end", d); }

    void Log(const char* what, const PointerEventData& d) {
        trace->push_back(object().name() + "." + what + (d.pointerId ? "#" + std::to_string(d.pointerId) : ""));
        positions.push_back(d.position);
    }
};

// Takes drags only, like a scrolling list.
class DragLog : public ComponentT<DragLog>, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
public:
    Trace* trace = nullptr;
    void OnBeginDrag(const PointerEventData&) override { trace->push_back(object().name() + ".begin"); }
    void OnDrag(const PointerEventData&) override { trace->push_back(object().name() + ".drag"); }
    void OnEndDrag(const PointerEventData&) override { trace->push_back(object().name() + ".end"); }
};

// Takes clicks only: it never hears the press.
class ClickLog : public ComponentT<ClickLog>, public IPointerClickHandler {
public:
    Trace* trace = nullptr;
    void OnPointerClick(const PointerEventData&) override { trace->push_back(object().name() + ".click"); }
};

// Accepts hits only inside the circle inscribed in its rectangle (a round joystick area).
class CircleFilter : public ComponentT<CircleFilter>, public IHitFilter {
public:
    bool IsRaycastLocationValid(Vector2 p) override {
        const Rect r = object().GetComponent<RectTransform>()->ScreenRect();
        return Vector2::Distance(p, r.center()) <= r.width * 0.5f;
    }
};

// A touch area that only adds up what it hears, so the listener itself allocates nothing.
class TouchSum : public ComponentT<TouchSum>,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IDragHandler {
public:
    float sum = 0;
    void OnPointerDown(const PointerEventData& d) override { sum += d.position.x; }
    void OnPointerUp(const PointerEventData& d) override { sum += d.position.y; }
    void OnDrag(const PointerEventData& d) override { sum += d.delta.x; }
};

class FrameLog : public ComponentT<FrameLog> {
public:
    Trace* trace = nullptr;
    void FixedUpdate() override { trace->push_back("fixed"); }
    void Update() override { trace->push_back("update"); }
};

class UiEventSystemTest : public UiFixture {
protected:
    PointerLog& Listen(Object& o) {
        return *o.AddComponent<PointerLog>([&](PointerLog& l) { l.trace = &trace; });
    }
    Object& Area(const char* name, Object& parent, Vector2 position, Vector2 size) {
        Object& o = MakeImage(name, parent, position, size);
        Listen(o);
        return o;
    }
    Trace trace;
};

TEST_F(UiEventSystemTest, TheTopmostAcceptingTargetIsHit) {
    // Created before the others but sorted above them.
    Object& top = MakeCanvas("top", 5);
    MakeImage("popup", top, Vector2(800, 1500), Vector2(200, 200));

    Object& main = MakeCanvas("main", 0);
    MakeImage("back", main, Vector2(0, 0), Vector2(600, 600));
    Object& front = MakeImage("front", main, Vector2(300, 300), Vector2(600, 600));
    MakeImage("badge", front, Vector2(0, 0), Vector2(100, 100));
    MakeImage("hidden", main, Vector2(0, 0), Vector2(200, 200)).SetActive(false);
    MakeImage("off", main, Vector2(0, 0), Vector2(250, 250)).GetComponent<Image>()->SetEnabled(false);
    MakeImage("banner", main, Vector2(700, 1400), Vector2(380, 400));
    MakeImage("header", main, Vector2(0, 1800), Vector2(1080, 120));

    Object& glass = MakeRect("glass", main, Vector2(700, 0), Vector2(300, 300));
    glass.AddComponent<CanvasGroup>([](CanvasGroup& g) { g.blocksRaycasts = false; });
    MakeImage("pane", glass, Vector2(0, 0), Vector2(300, 300));
    Object& solid = MakeImage("solid", glass, Vector2(200, 0), Vector2(100, 100));
    solid.AddComponent<CanvasGroup>([](CanvasGroup& g) { g.ignoreParentGroups = true; });

    Object& round = MakeImage("round", main, Vector2(0, 1000), Vector2(400, 400));
    round.AddComponent<CircleFilter>();
    MakeImage("dot", round, Vector2(0, 0), Vector2(50, 50));  // in the corner the circle leaves out

    // Drawn last over everything, but the pointer passes through it.
    MakeImage("ghost", main, Vector2(0, 0), Vector2(1080, 1920)).GetComponent<Image>()->raycastTarget = false;

    // Same order as "main" but enabled later: on top of it.
    Object& later = MakeCanvas("later", 0);
    MakeImage("toast", later, Vector2(0, 1800), Vector2(1080, 120));

    struct Case {
        Vector2 point;
        const char* expected;
    };
    const Case cases[] = {
        {{100, 100}, "back"},     // under hidden, disabled and non-target elements
        {{450, 450}, "front"},    // later sibling over the earlier one
        {{350, 350}, "badge"},    // child over its parent
        {{800, 100}, ""},         // inside a group that lets the pointer through
        {{950, 50}, "solid"},     // a group that ignores the one above it
        {{200, 1200}, "round"},   // inside the circle
        {{10, 1010}, ""},         // in the rectangle, outside the circle
        {{20, 1020}, ""},         // a child of the filtered element is filtered too
        {{900, 1600}, "popup"},   // higher canvas order
        {{750, 1450}, "banner"},  // beside the popup
        {{540, 1850}, "toast"},   // equal order: enabled later wins
        {{50, 1700}, ""},         // on nothing at all
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HitName(c.point), c.expected) << "at (" << c.point.x << ", " << c.point.y << ")";
    }

    std::vector<RaycastResult> all;
    events.RaycastAll(Vector2(350, 350), all);
    std::vector<std::string> names;
    names.reserve(all.size());
    for (const RaycastResult& r : all) names.push_back(engine->Get(r.object)->name());
    EXPECT_EQ(names, (std::vector<std::string>{"badge", "front", "back"}));

    top.GetComponent<Canvas>()->SetEnabled(false);
    EXPECT_EQ(HitName(Vector2(900, 1600)), "banner");
}

TEST_F(UiEventSystemTest, EventsBubbleToTheNearestParentThatHandlesThem) {
    Object& canvas = MakeCanvas();
    Object& panel = Area("panel", canvas, Vector2(100, 100), Vector2(400, 400));
    MakeImage("icon", panel, Vector2(50, 50), Vector2(100, 100));  // handles nothing itself

    Tap(Vector2(200, 200));
    EXPECT_EQ(trace, (Trace{"panel.down", "panel.up", "panel.click"}));

    // A parent that takes only clicks still gets the click of a press nobody took.
    trace.clear();
    Object& card = MakeImage("card", canvas, Vector2(600, 100), Vector2(400, 400));
    card.AddComponent<ClickLog>([&](ClickLog& l) { l.trace = &trace; });
    MakeImage("picture", card, Vector2(50, 50), Vector2(100, 100));
    Tap(Vector2(700, 200));
    EXPECT_EQ(trace, (Trace{"card.click"}));
}

// Hovers of a pointer with no button held: to the topmost element's nearest handler, with the
// point; none while that pointer is pressed (its moves are drags then), and nothing else fires.
class HoverLog : public ComponentT<HoverLog>, public IPointerHoverHandler {
public:
    Trace* trace = nullptr;
    std::vector<Vector2> positions;
    void OnPointerHover(const PointerEventData& d) override {
        trace->push_back(object().name() + ".hover");
        positions.push_back(d.position);
    }
};

TEST_F(UiEventSystemTest, HoversReachTheTopmostHandlerOnlyWhileThePointerIsUp) {
    Object& canvas = MakeCanvas();
    Object& area = Area("area", canvas, Vector2(100, 100), Vector2(600, 600));
    auto* hover = area.AddComponent<HoverLog>([&](HoverLog& l) { l.trace = &trace; });
    MakeImage("cover", canvas, Vector2(500, 500), Vector2(300, 300));  // on top, handles nothing

    events.PointerHover(Vector2(200, 250));
    events.PointerHover(Vector2(750, 750));  // over the cover only
    Step();
    EXPECT_EQ(trace, (Trace{"area.hover"}));
    ASSERT_EQ(hover->positions.size(), 1u);
    EXPECT_EQ(hover->positions[0], Vector2(200, 250));

    trace.clear();
    events.PointerDown(Vector2(200, 200));
    events.PointerHover(Vector2(230, 200));
    events.PointerUp(Vector2(200, 200));
    events.PointerHover(Vector2(260, 200));
    Step();
    EXPECT_EQ(trace, (Trace{"area.down", "area.up", "area.click", "area.hover"}));
}

TEST_F(UiEventSystemTest, ClickNeedsTheReleaseOverThePressedObject) {
    Object& canvas = MakeCanvas();
    Object& a = Area("a", canvas, Vector2(0, 0), Vector2(300, 300));
    MakeImage("aChild", a, Vector2(200, 200), Vector2(50, 50));
    Area("b", canvas, Vector2(500, 0), Vector2(300, 300));

    struct Case {
        const char* name;
        std::vector<Vector2> path;  // down, moves..., up
        Trace expected;
    };
    const Case cases[] = {
        {"released over another element", {{100, 100}, {600, 100}}, {"a.down", "a.up"}},
        {"released over a child of the pressed object", {{100, 100}, {210, 210}}, {"a.down", "a.up", "a.click"}},
        {"dragged away and back",
         {{100, 100}, {600, 100}, {120, 100}, {120, 100}},
         {"a.down", "a.begin", "a.drag", "a.drag", "a.up", "a.click", "a.end"}},
    };
    for (const Case& c : cases) {
        trace.clear();
        events.PointerDown(c.path.front());
        for (size_t i = 1; i + 1 < c.path.size(); ++i) events.PointerMove(c.path[i]);
        events.PointerUp(c.path.back());
        Step();  // all of it in one frame, delivered in order
        EXPECT_EQ(trace, c.expected) << c.name;
    }
}

TEST_F(UiEventSystemTest, DragsGoToThePressedObjectWhereverThePointerIs) {
    Object& canvas = MakeCanvas();
    PointerLog& pad = Listen(MakeImage("pad", canvas, Vector2(0, 0), Vector2(1080, 960)));
    Area("other", canvas, Vector2(0, 960), Vector2(1080, 960));

    Down(Vector2(500, 500));
    Move(Vector2(505, 503));  // within the drag threshold
    EXPECT_EQ(trace, (Trace{"pad.down"}));

    Move(Vector2(520, 500));
    Move(Vector2(540, 1500));  // far outside the pad, over another element
    Up(Vector2(560, 1600));
    EXPECT_EQ(trace, (Trace{"pad.down", "pad.begin", "pad.drag", "pad.drag", "pad.up", "pad.end"}));
    EXPECT_EQ(pad.positions[3], Vector2(540, 1500));
    EXPECT_EQ(pad.positions[4], Vector2(560, 1600));

    // With no threshold the first move already drags.
    trace.clear();
    events.pixelDragThreshold = 0;
    Down(Vector2(100, 100));
    Move(Vector2(101, 100));
    EXPECT_EQ(trace, (Trace{"pad.down", "pad.begin", "pad.drag"}));
    Up(Vector2(101, 100));
}

TEST_F(UiEventSystemTest, ControlsKeepTheirPressFromAreasAroundThem) {
    Object& canvas = MakeCanvas();
    Object& area = Area("area", canvas, Vector2(0, 0), Vector2(1080, 1920));
    Object& buttonObject = MakeImage("button", area, Vector2(100, 100), Vector2(200, 100));
    Button& button = *buttonObject.AddComponent<Button>();
    int clicks = 0;
    button.onClick.Subscribe([&] { ++clicks; });

    Tap(Vector2(150, 150));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(trace.empty()) << "the area behind heard " << trace.front();

    // Dragging from the button hands the gesture to the area (it takes drags): no click.
    Down(Vector2(150, 150));
    EXPECT_TRUE(button.isPointerDown());
    Move(Vector2(150, 190));
    EXPECT_FALSE(button.isPointerDown());
    Up(Vector2(150, 150));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(trace, (Trace{"area.begin", "area.drag", "area.end"}));

    // A button that is not interactable, or inside a group that is not, ignores the tap.
    button.interactable = false;
    Tap(Vector2(150, 150));
    button.interactable = true;
    area.AddComponent<CanvasGroup>([](CanvasGroup& g) { g.interactable = false; });
    Tap(Vector2(150, 150));
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiEventSystemTest, ADragTakenByAParentCancelsTheClick) {
    Object& canvas = MakeCanvas();
    Object& list = MakeImage("list", canvas, Vector2(0, 0), Vector2(1080, 1920));
    list.AddComponent<DragLog>([&](DragLog& d) { d.trace = &trace; });
    Object& row = MakeImage("row", list, Vector2(0, 500), Vector2(1080, 100));
    int clicks = 0;
    row.AddComponent<Button>()->onClick.Subscribe([&] { ++clicks; });

    Down(Vector2(500, 550));
    Move(Vector2(500, 580));
    Up(Vector2(500, 550));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(trace, (Trace{"list.begin", "list.drag", "list.end"}));

    Tap(Vector2(500, 550));
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiEventSystemTest, EventsArriveBetweenTheFixedStepsAndTheUpdates) {
    Object& canvas = MakeCanvas();
    Object& pad = Area("pad", canvas, Vector2(0, 0), Vector2(1080, 1920));
    pad.AddComponent<FrameLog>([&](FrameLog& f) { f.trace = &trace; });
    Step(0.001);  // first frame: Start, no fixed step
    trace.clear();

    events.PointerDown(Vector2(10, 10));
    EXPECT_TRUE(trace.empty()) << "queued input waits for the frame";
    Step(0.04);  // two fixed steps
    EXPECT_EQ(trace, (Trace{"fixed", "fixed", "pad.down", "update"}));
}

TEST_F(UiEventSystemTest, MultiTouchOffFollowsOnlyTheFirstFinger) {
    Object& canvas = MakeCanvas();
    Area("left", canvas, Vector2(0, 0), Vector2(540, 1920));
    Area("right", canvas, Vector2(540, 0), Vector2(540, 1920));

    events.PointerDown(Vector2(100, 100), 1);
    events.PointerDown(Vector2(900, 100), 2);
    events.PointerUp(Vector2(900, 100), 2);
    events.PointerUp(Vector2(100, 100), 1);
    Step();
    EXPECT_EQ(trace,
              (Trace{"left.down#1", "right.down#2", "right.up#2", "right.click#2", "left.up#1", "left.click#1"}));

    trace.clear();
    engine->device.multiTouchEnabled = false;
    events.PointerDown(Vector2(100, 100), 1);
    events.PointerDown(Vector2(900, 100), 2);
    events.PointerMove(Vector2(950, 100), 2);
    events.PointerUp(Vector2(900, 100), 2);
    events.PointerUp(Vector2(100, 100), 1);
    events.PointerDown(Vector2(900, 100), 2);  // the first finger is up: this one is followed now
    Step();
    EXPECT_EQ(trace, (Trace{"left.down#1", "left.up#1", "left.click#1", "right.down#2"}));
    EXPECT_TRUE(events.IsPointerDown(2));
    EXPECT_FALSE(events.IsPointerDown(1));
}

TEST_F(UiEventSystemTest, GesturesSurviveLostUpsAndDestroyedTargets) {
    Object& canvas = MakeCanvas();
    Object& a = Area("a", canvas, Vector2(0, 0), Vector2(300, 300));
    Area("b", canvas, Vector2(500, 0), Vector2(300, 300));

    // A second down of the same pointer finishes the first gesture where the new one starts.
    Down(Vector2(100, 100));
    Down(Vector2(600, 100));
    EXPECT_EQ(trace, (Trace{"a.down", "a.up", "b.down"}));
    Up(Vector2(600, 100));

    // The pressed object goes away mid-gesture: the rest of it is dropped quietly.
    trace.clear();
    Down(Vector2(100, 100));
    engine->Destroy(a);
    Step();
    Move(Vector2(200, 200));
    Up(Vector2(100, 100));
    EXPECT_EQ(trace, (Trace{"a.down"}));
    EXPECT_FALSE(events.IsPointerDown(0));
}

TEST_F(UiEventSystemTest, DeliveringEventsAllocatesNothingOnceWarm) {
    Object& canvas = MakeCanvas();
    for (int i = 0; i < 20; ++i) MakeImage("decor", canvas, Vector2(float(i) * 50, 1500), Vector2(40, 40));
    TouchSum& pad = *MakeImage("pad", canvas, Vector2(0, 0), Vector2(1080, 1000)).AddComponent<TouchSum>();
    Object& buttonObject = MakeImage("combo", canvas, Vector2(0, 1200), Vector2(300, 100));
    Animator& anim = *buttonObject.AddComponent<Animator>([](Animator& a) { a.AddTransition("Combo", "ComboPop"); });
    int clicks = 0;
    buttonObject.AddComponent<Button>()->onClick.Subscribe([&] {
        ++clicks;
        anim.SetTrigger("Combo");
    });
    Slider& slider = *MakeImage("slider", canvas, Vector2(400, 1200), Vector2(600, 50)).AddComponent<Slider>();

    // A rally's worth of input: dragging the pad with a second finger tapping the button and the slider.
    auto gesture = [&](int n) {
        const float x = float(n % 7) * 100 + 50;
        events.PointerDown(Vector2(x, 300));
        for (int k = 1; k <= 5; ++k) {
            events.PointerMove(Vector2(x + float(k) * 15, 300 + float(k) * 10));
            Step();
        }
        Tap(Vector2(100, 1250), 1);
        Tap(Vector2(400 + x * 0.5f, 1225), 2);
        events.PointerUp(Vector2(x + 80, 350));
        Step();
    };
    for (int n = 0; n < 5; ++n) gesture(n);
    const long long before = HeapAllocations();
    for (int n = 0; n < 50; ++n) gesture(n);
    EXPECT_EQ(HeapAllocations() - before, 0);
    EXPECT_EQ(clicks, 55);
    EXPECT_GT(pad.sum, 0);
    EXPECT_GT(slider.value(), 0);
}

TEST_F(UiEventSystemTest, OneEventSystemPerScene) {
    EXPECT_EQ(&EventSystem::FindOrCreate(*engine), &events);
    EXPECT_EQ(EventSystem::current(), &events);
    EXPECT_EQ(engine->FindObjectsOfType<EventSystem>().size(), 1u);

    // Input queued while it is switched off is dropped, not replayed later.
    Object& canvas = MakeCanvas();
    Area("pad", canvas, Vector2(0, 0), Vector2(1080, 1920));
    events.SetEnabled(false);
    events.PointerDown(Vector2(10, 10));
    Step();
    events.SetEnabled(true);
    Step();
    EXPECT_TRUE(trace.empty());
}

}  // namespace
}  // namespace swerve::test
