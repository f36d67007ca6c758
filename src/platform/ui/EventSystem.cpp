// EventSystem implementation. Sections: delivery helpers / creation / raw input / the input
// phase / pointers / raycasts / selection.
#include "platform/ui/EventSystem.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"

namespace swerve {

// ---- delivery helpers ----------------------------------------------------------------------

namespace {

// The engine's event system that took input last.
struct CurrentEventSystem {
    // Null until an event system is enabled, and null again once the current one is disabled. Held
    // per engine through State, so two engines do not share it.
    EventSystem* events = nullptr;
};

// Calls f on every active, enabled handler of I on the object; true if there was one. By index:
// a handler may add components to the object.
template <typename I, typename F>
bool Execute(Object* object, F&& f) {
    // A null object is normal here: nothing under the pointer, nothing selected, or no drag
    // target. It counts as not handled.
    if (!object) return false;
    bool found = false;
    for (size_t i = 0; i < object->components().size(); ++i) {
        Component* c = object->components()[i].get();
        if (auto* handler = FastCast<I>(c); handler && c->isActiveAndEnabled()) {
            f(*handler);
            found = true;
        }
    }
    return found;
}

// The first object from `object` upwards with an active, enabled handler of I.
template <typename I>
Object* HandlerOf(Object* object) {
    // Applies the same active-and-enabled test as Execute, so the object named here is one that
    // Execute would deliver to. No handler is called during the search.
    for (Object* o = object; o; o = o->parent()) {
        for (const auto& c : o->components()) {
            if (FastCast<I>(c.get()) && c->isActiveAndEnabled()) return o;
        }
    }
    return nullptr;
}

// Bubbles: delivers to the first object upwards that handles I; returns it.
template <typename I, typename F>
Object* ExecuteHierarchy(Object* object, F&& f) {
    // Stops at the first object where Execute found a handler, so parents further up hear nothing.
    // f is passed on without forwarding because it may be called many times.
    for (Object* o = object; o; o = o->parent()) {
        if (Execute<I>(o, f)) return o;
    }
    return nullptr;
}

ObjectHandle HandleOf(const Object* object) { return object ? object->handle() : ObjectHandle{}; }

// Whether canvas groups above `object` (not on it) block raycasts.
bool BlockedAbove(const Object& object) {
    // Needed because a nested canvas with overrideSorting is walked from its own object, so Walk
    // never passes the groups above it. True means hits are refused. The nearest group is read
    // first.
    for (const Object* o = object.parent(); o; o = o->parent()) {
        for (const auto& c : o->components()) {
            auto* group = FastCast<const CanvasGroup>(c.get());
            if (!group || !group->enabled()) continue;
            // Tested before ignoreParentGroups, so a group's own setting counts even when it shuts
            // out its parents. Example: a group with both flags on, below one with blocksRaycasts
            // off, gives false and the branch can be hit.
            if (!group->blocksRaycasts) return true;
            if (group->ignoreParentGroups) return false;
        }
    }
    return false;
}

}  // namespace

// ---- creation --------------------------------------------------------------------------------

EventSystem::EventSystem() {
    // Room for a burst of input and a deep stack of elements, so a rally never grows them.
    queue_.reserve(64);
    processing_.reserve(64);
    text_.reserve(64);
    processingText_.reserve(64);
    sortedCanvases_.reserve(16);
    hits_.reserve(32);
}

// Starts from the default constructor, so the copy has its own reserved buffers, is not registered
// and has nothing selected.
EventSystem::EventSystem(const EventSystem& other) : EventSystem() {
    pixelDragThreshold = other.pixelDragThreshold;
    SetEnabled(other.enabled());
}

EventSystem* EventSystem::current() {
    return Engine::HasCurrent() ? Engine::Current().State<CurrentEventSystem>().events : nullptr;
}

EventSystem& EventSystem::FindOrCreate(Engine& engine) {
    if (EventSystem* current = engine.State<CurrentEventSystem>().events) return *current;
    if (EventSystem* found = engine.FindObjectOfType<EventSystem>()) return *found;
    return *engine.CreateObject("EventSystem").AddComponent<EventSystem>();
}

void EventSystem::OnEnable() {
    engine().State<CurrentEventSystem>().events = this;
    // Disabling leaves the system registered, so enabling it again must not add it a second time.
    if (!registered_) {
        engine().AddSystem(*this);
        registered_ = true;
    }
}

void EventSystem::OnDisable() {
    // Input that arrives while disabled is dropped, and a gesture cut off here does not resume.
    ResetInput();
    EventSystem*& current = engine().State<CurrentEventSystem>().events;
    // Cleared only if this one is still current. With A enabled and then B, disabling A leaves B
    // current; disabling B leaves none, and A does not take over again.
    if (current == this) current = nullptr;
}

void EventSystem::OnDestroy() {
    // Not in OnDisable: disabling may happen inside the engine's walk over its systems.
    if (registered_) engine().RemoveSystem(*this);
    registered_ = false;
}

void EventSystem::ResetInput() {
    queue_.clear();
    text_.clear();
    // Pressed pointers are forgotten without an up or an end of drag being delivered. The
    // selection is kept.
    for (Pointer& p : pointers_) p = Pointer{};
}

// ---- raw input -------------------------------------------------------------------------------

void EventSystem::Queue(Kind kind, Vector2 position, int pointerId, PointerButton button) {
    // Dropped here rather than at dispatch, so input sent while switched off does not show up
    // after switching on.
    if (!isActiveAndEnabled()) return;
    queue_.push_back({kind, position, pointerId, button, 0, 0});
}

void EventSystem::PointerDown(Vector2 screenPosition, int pointerId, PointerButton button) {
    Queue(Kind::Down, screenPosition, pointerId, button);
}

void EventSystem::PointerMove(Vector2 screenPosition, int pointerId) {
    Queue(Kind::Move, screenPosition, pointerId, PointerButton::Left);
}

void EventSystem::PointerUp(Vector2 screenPosition, int pointerId) {
    Queue(Kind::Up, screenPosition, pointerId, PointerButton::Left);
}

void EventSystem::PointerHover(Vector2 screenPosition, int pointerId) {
    Queue(Kind::Hover, screenPosition, pointerId, PointerButton::Left);
}

void EventSystem::TextInput(std::string_view utf8) {
    if (!isActiveAndEnabled() || utf8.empty()) return;
    // The event stores an offset into text_ rather than a view, since later appends may move the
    // buffer. The offset must be taken before the append: "ab" then "c" gives begin 0, length 2
    // and begin 2, length 1.
    queue_.push_back({Kind::Text, Vector2(), 0, PointerButton::Left, uint32_t(text_.size()), uint32_t(utf8.size())});
    text_.append(utf8);
}

void EventSystem::Composition(std::string_view utf8) {
    // Unlike TextInput, empty text is queued too, because "" tells the field that the composition
    // ended.
    if (!isActiveAndEnabled()) return;
    queue_.push_back(
        {Kind::Composition, Vector2(), 0, PointerButton::Left, uint32_t(text_.size()), uint32_t(utf8.size())});
    text_.append(utf8);
}

void EventSystem::Backspace() { Queue(Kind::Backspace, Vector2(), 0, PointerButton::Left); }

void EventSystem::Submit() { Queue(Kind::Submit, Vector2(), 0, PointerButton::Left); }

void EventSystem::Back() { Queue(Kind::Back, Vector2(), 0, PointerButton::Left); }

// ---- the input phase -------------------------------------------------------------------------

void EventSystem::ProcessInput() {
    // Cleared before the early return, so a Back lasts one frame even when the next frame has no
    // input.
    backPressed_ = false;
    if (queue_.empty() || !isActiveAndEnabled()) return;
    // Input queued by a handler waits for the next frame; swapping keeps both buffers' capacity.
    processing_.swap(queue_);
    // Must be swapped together with the queue, since the events' offsets point into this text.
    // Handlers that queue text append to the other buffer, so the views handed out below stay
    // valid.
    processingText_.swap(text_);
    queue_.clear();
    text_.clear();
    for (const Queued& event : processing_) {
        // OnDisable empties queue_ but not processing_, so the rest of this batch has to be
        // dropped here.
        if (!isActiveAndEnabled()) break;  // a handler switched the event system off
        Dispatch(event, std::string_view(processingText_).substr(event.textBegin, event.textLength));
    }
    processing_.clear();
    processingText_.clear();
}

void EventSystem::Dispatch(const Queued& event, std::string_view text) {
    switch (event.kind) {
        case Kind::Down: Press(event.position, event.pointerId, event.button); break;
        case Kind::Move:
            // A move or an up without a pressed pointer of that id is ignored, for example after
            // ResetInput or when the press was refused.
            if (Pointer* p = FindPointer(event.pointerId)) Move(*p, event.position);
            break;
        case Kind::Up:
            if (Pointer* p = FindPointer(event.pointerId)) Release(*p, event.position);
            break;
        case Kind::Hover: {
            if (FindPointer(event.pointerId)) break;
            PointerEventData d;
            d.eventSystem = this;
            d.pointerId = event.pointerId;
            d.position = event.position;
            RaycastResult hit;
            // The return value is not needed: on a miss, hit is reset to an empty result.
            Raycast(event.position, hit);
            d.pointerCurrentRaycast = hit;
            ExecuteHierarchy<IPointerHoverHandler>(engine().Get(hit.object),
                                                   [&](IPointerHoverHandler& h) { h.OnPointerHover(d); });
            break;
        }
        case Kind::Text:
            Execute<ITextInputHandler>(currentSelectedObject(), [&](ITextInputHandler& h) { h.OnTextInput(text); });
            break;
        case Kind::Backspace:
            Execute<ITextInputHandler>(currentSelectedObject(), [](ITextInputHandler& h) { h.OnBackspace(); });
            break;
        case Kind::Submit:
            Execute<ITextInputHandler>(currentSelectedObject(), [](ITextInputHandler& h) { h.OnSubmit(); });
            break;
        // Only sets a flag; screens read it through backPressed() later in the frame.
        case Kind::Back: backPressed_ = true; break;
        case Kind::Composition:
            Execute<ITextInputHandler>(currentSelectedObject(), [&](ITextInputHandler& h) { h.OnComposition(text); });
            break;
    }
}

// ---- pointers --------------------------------------------------------------------------------

EventSystem::Pointer* EventSystem::FindPointer(int pointerId) {
    for (Pointer& p : pointers_) {
        // The pressed test matters because a free slot still holds a default pointerId that could
        // match the one asked for.
        if (p.pressed && p.data.pointerId == pointerId) return &p;
    }
    return nullptr;
}

const EventSystem::Pointer* EventSystem::FindPointer(int pointerId) const {
    for (const Pointer& p : pointers_) {
        if (p.pressed && p.data.pointerId == pointerId) return &p;
    }
    return nullptr;
}

const PointerEventData* EventSystem::pointerData(int pointerId) const {
    const Pointer* p = FindPointer(pointerId);
    return p ? &p->data : nullptr;
}

void EventSystem::Press(Vector2 position, int pointerId, PointerButton button) {
    // A down for a pointer that is still down means its up was lost: finish that gesture first.
    if (Pointer* stale = FindPointer(pointerId)) Release(*stale, position);
    Pointer* slot = nullptr;
    for (Pointer& p : pointers_) {
        if (p.pressed) {
            // With multi-touch off, one pressed slot is enough to refuse the new pointer, even if
            // a free slot was already found. The stale gesture is finished above, so a repeated
            // down of the same id is not refused because of itself.
            if (!engine().device.multiTouchEnabled) return;
        } else if (!slot) {
            slot = &p;
        }
    }
    if (!slot) {
        Log::Line(LogLevel::Warning, "EventSystem: more than ", MAX_POINTERS, " pointers down; pointer ", pointerId,
                  " ignored");
        return;
    }

    slot->pressed = true;
    PointerEventData& d = slot->data;
    // Starts each gesture from default data, so no drag or click state carries over.
    d = PointerEventData{};
    d.eventSystem = this;
    d.pointerId = pointerId;
    d.button = button;
    d.position = d.pressPosition = position;
    d.eligibleForClick = true;

    RaycastResult hit;
    Raycast(position, hit);
    d.pointerPressRaycast = d.pointerCurrentRaycast = hit;
    Object* target = engine().Get(hit.object);

    // Pressing anything that would not keep the selection ends it (an input field's edit).
    if (HandlerOf<ISelectHandler>(target) != currentSelectedObject()) SetSelectedObject(nullptr);

    Object* press = ExecuteHierarchy<IPointerDownHandler>(target, [&](IPointerDownHandler& h) { h.OnPointerDown(d); });
    // An object that only handles clicks has no down handler, so it is looked up separately.
    // Without this a plain clickable object would have no pointerPress and could not be clicked.
    if (!press) press = HandlerOf<IPointerClickHandler>(target);
    d.pointerPress = HandleOf(press);
    // The element that was hit, which may be a child of the object that took the press.
    d.rawPointerPress = hit.object;

    Object* drag = HandlerOf<IDragHandler>(target);
    d.pointerDrag = HandleOf(drag);
    // The handler gets the data as non-const and may change it, for example clear useDragThreshold
    // so that Move starts the drag on the first movement.
    Execute<IInitializePotentialDragHandler>(
        drag, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(d); });
}

void EventSystem::Move(Pointer& pointer, Vector2 position) {
    PointerEventData& d = pointer.data;
    // Measured from the last event, not from the press. Moves below the threshold also update
    // position, so the first drag event carries only the last step.
    d.delta = position - d.position;
    d.position = position;
    if (d.delta.x == 0.0f && d.delta.y == 0.0f) return;
    Object* drag = engine().Get(d.pointerDrag);
    if (!drag) return;
    if (!d.dragging) {
        const float threshold = float(pixelDragThreshold);
        // Compares squares to avoid a root. With a threshold of 10, a move of (6, 7) gives 85,
        // below 100, and waits; (6, 8) gives 100 and starts the drag.
        if (d.useDragThreshold && (position - d.pressPosition).SqrMagnitude() < threshold * threshold) return;
        Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(d); });
        d.dragging = true;
    }
    if (d.pointerPress != d.pointerDrag) {
        // Another object took the drag (a list scrolled by a finger that pressed a button in it):
        // the press ends here, without a click.
        Execute<IPointerUpHandler>(engine().Get(d.pointerPress), [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
        d.eligibleForClick = false;
        // Cleared so that later moves and the release do not send a second up to that object. When
        // the same object takes press and drag, this block is skipped and a click remains
        // possible.
        d.pointerPress = {};
        d.rawPointerPress = {};
    }
    Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(d); });
}

void EventSystem::Release(Pointer& pointer, Vector2 position) {
    PointerEventData& d = pointer.data;
    d.delta = position - d.position;
    d.position = position;

    RaycastResult hit;
    Raycast(position, hit);
    d.pointerCurrentRaycast = hit;
    Object* over = engine().Get(hit.object);

    Object* press = engine().Get(d.pointerPress);
    Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
    // Searches upwards from the release point, so letting go over a child of the pressed object
    // still clicks.
    if (press && d.eligibleForClick && HandlerOf<IPointerClickHandler>(over) == press) {
        Execute<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(d); });
    }
    // The order is up, click, then end of drag. A press that never passed the threshold gets no
    // end.
    if (d.dragging) {
        Execute<IEndDragHandler>(engine().Get(d.pointerDrag), [&](IEndDragHandler& h) { h.OnEndDrag(d); });
    }
    // Freed last: d refers into this slot, and IsPointerDown stays true while the handlers above
    // run.
    pointer = Pointer{};
}

// ---- raycasts --------------------------------------------------------------------------------

bool EventSystem::Raycast(Vector2 screenPoint, RaycastResult& result) {
    RaycastAll(screenPoint, hits_);
    result = hits_.empty() ? RaycastResult{} : hits_.front();
    return !hits_.empty();
}

void EventSystem::SortCanvases() {
    // Insertion sort: a handful of canvases, and std::stable_sort may allocate.
    sortedCanvases_.clear();
    for (Canvas* c : Canvas::EnabledCanvases()) {
        // The list is not per engine, so canvases of other engines are skipped. A nested canvas
        // without overrideSorting is covered by the walk of its parent canvas.
        if (&c->engine() != &engine() || !(c->isRootCanvas() || c->overrideSorting)) continue;
        const int order = c->effectiveSortingOrder();
        auto at = sortedCanvases_.begin();
        while (at != sortedCanvases_.end() && (*at)->effectiveSortingOrder() > order) ++at;
        // The list runs from topmost down. Orders 0, 5, 5 enabled in that sequence give [5 second,
        // 5 first, 0], because the search stops at the first equal order.
        sortedCanvases_.insert(at, c);  // before equals: enabled later is on top
    }
}

void EventSystem::RaycastAll(Vector2 screenPoint, std::vector<RaycastResult>& results) {
    results.clear();
    SortCanvases();
    for (Canvas* canvas : sortedCanvases_) {
        const size_t begin = results.size();
        Object& root = canvas->object();
        const RectFrame frame = canvas->isRootCanvas() ? canvas->RootFrame() : RectFrame::Of(root);
        Walk(root, frame, BlockedAbove(root), true, screenPoint, *canvas, canvas->effectiveSortingOrder(), results);
        // Walked parents first, so the last found is on top.
        std::reverse(results.begin() + std::ptrdiff_t(begin), results.end());
    }
}

// Visits an object before its children. blocked is passed by value, so a group affects its own
// branch and not its siblings.
void EventSystem::Walk(Object& object, const RectFrame& parentFrame, bool blocked, bool isRoot, Vector2 point,
                       Canvas& canvas, int order, std::vector<RaycastResult>& out) {
    const RectTransform* rt = nullptr;
    Graphic* graphic = nullptr;
    for (const auto& c : object.components()) {
        Component* component = c.get();
        if (auto* nested = FastCast<Canvas>(component); nested && !isRoot) {
            // A switched-off canvas hides its branch; one with its own order is walked on its own.
            if (!nested->enabled() || nested->overrideSorting) return;
        } else if (auto* r = FastCast<const RectTransform>(component)) {
            rt = r;
        } else if (auto* group = FastCast<const CanvasGroup>(component); group && group->enabled()) {
            // A group that ignores its parents replaces the inherited state; otherwise refusal
            // adds up. With blocked true and blocksRaycasts on, the result is false if
            // ignoreParentGroups is set and true if not.
            blocked = group->ignoreParentGroups ? !group->blocksRaycasts : blocked || !group->blocksRaycasts;
        } else if (auto* g = FastCast<Graphic>(component); g && !graphic && g->enabled() && g->raycastTarget) {
            graphic = g;
        }
    }
    // The canvas's own object keeps the frame it was given. An object without a RectTransform
    // passes its parent's frame on to its children.
    const RectFrame frame = isRoot || !rt ? parentFrame : parentFrame.Child(*rt, object.localScale);
    // The filters come last because they climb all parents and run game code. The children are
    // walked whatever this test says, so a child reaching outside its parent's rectangle can still
    // be hit.
    if (graphic && !blocked && frame.ScreenRect().Contains(point) && Graphic::PassesHitFilters(object, point)) {
        out.push_back({object.handle(), graphic, &canvas, order, point});
    }
    // By index: a hit filter is game code and might add objects.
    for (size_t i = 0; i < object.children().size(); ++i) {
        Object* child = engine().Get(object.children()[i]);
        // An inactive child hides its whole branch.
        if (child && child->activeSelf()) Walk(*child, frame, blocked, false, point, canvas, order, out);
    }
}

// ---- selection -------------------------------------------------------------------------------

Object* EventSystem::currentSelectedObject() const { return engine().Get(selected_); }

void EventSystem::SetSelectedObject(Object* object) {
    // OnDeselect and OnSelect may call back into this method; a nested change would be overwritten
    // or announced out of order.
    if (selecting_) {
        Log::Warning("EventSystem: selection changed while a selection change was being announced; ignored");
        return;
    }
    Object* previous = currentSelectedObject();
    if (previous == object) return;
    selecting_ = true;
    // Runs while selected_ still names the old object; OnSelect below already sees the new one.
    Execute<IDeselectHandler>(previous, [](IDeselectHandler& h) { h.OnDeselect(); });
    selected_ = HandleOf(object);
    Execute<ISelectHandler>(object, [](ISelectHandler& h) { h.OnSelect(); });
    selecting_ = false;
}

bool EventSystem::textInputWanted() const {
    Object* selected = currentSelectedObject();
    if (!selected) return false;
    for (const auto& c : selected->components()) {
        // Being selected is not enough: the object needs an input field that is focused.
        if (auto* field = FastCast<const InputField>(c.get()); field && field->isFocused()) return true;
    }
    return false;
}

}  // namespace swerve
