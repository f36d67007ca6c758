// EventSystem: turns raw pointer and keyboard input into UI events. The platform input layer (or a
// test) queues input on the main thread at any time; the engine hands it out in the input phase
// of the next frame, after the fixed steps and before the updates, in the order it arrived. Input
// queued by a handler while events are being handed out waits for the frame after.
//
// Sections: creation / raw input / queries / selection / engine hooks.
//
// Hits: the topmost raycast target under the point wins. Canvases with a higher sorting order are
// on top (equal orders: the one enabled later); inside a canvas, children are on top of their
// parent and later siblings on top of earlier ones. Only graphics that are active, enabled and
// raycastTarget count, outside canvas groups that block raycasts, and only where every hit filter
// on them and above them accepts the point. See EventHandlers.h for who receives which event.
//
// With the engine's device.multiTouchEnabled off, only the first pointer down is followed: others
// are ignored until it is released. Delivering events does not allocate once the buffers have
// grown to the largest burst of input seen.
//
// It lives on an object of the scene (FindOrCreate makes one) and registers itself with the
// engine while it exists; current() is the one enabled last.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/math/Vector2.h"
#include "platform/ui/PointerEventData.h"

namespace swerve {

class Canvas;
struct RectFrame;

class EventSystem : public ComponentT<EventSystem>, public EngineSystem {
public:
    static constexpr int MAX_POINTERS = 10;

    // Pixels a pointer must travel from its press before drags start.
    int pixelDragThreshold = 10;

    // ---- creation ----
    EventSystem();
    // A copy has the settings only: no input, pointers or selection.
    EventSystem(const EventSystem& other);

    static EventSystem* current();
    // The scene's event system: the current one, else one found in the scene, else a new object
    // named "EventSystem" that carries one.
    static EventSystem& FindOrCreate(Engine& engine);

    // ---- raw input (screen pixels, origin bottom-left); delivered in the next input phase ----
    void PointerDown(Vector2 screenPosition, int pointerId = 0, PointerButton button = PointerButton::Left);
    void PointerMove(Vector2 screenPosition, int pointerId = 0);
    void PointerUp(Vector2 screenPosition, int pointerId = 0);
    // A move of a pointer that is not pressed (the mouse with no button held). Ignored while that
    // pointer is pressed: its moves are drags then.
    void PointerHover(Vector2 screenPosition, int pointerId = 0);
    // Keyboard text for the selected object (UTF-8), the erase key and Enter.
    void TextInput(std::string_view utf8);
    void Backspace();
    void Submit();
    // The input method's text being composed (see ITextInputHandler::OnComposition).
    void Composition(std::string_view utf8);
    // The back key (Escape on a keyboard, Back on a phone): screens ask backPressed() in their
    // updates, since it belongs to no object under the pointer.
    void Back();

    // ---- queries ----
    // The topmost element at a screen point; false when there is none.
    bool Raycast(Vector2 screenPoint, RaycastResult& result);
    // Every element at a screen point, topmost first.
    void RaycastAll(Vector2 screenPoint, std::vector<RaycastResult>& results);
    bool IsPointerDown(int pointerId) const { return FindPointer(pointerId) != nullptr; }
    // The pressed pointer's data, or null.
    const PointerEventData* pointerData(int pointerId) const;

    // ---- selection ----
    Object* currentSelectedObject() const;
    // Deselects the previous object and selects this one (null: none).
    void SetSelectedObject(Object* object);
    // True while an input field is being edited: the platform shows the on-screen keyboard.
    bool textInputWanted() const;
    // True during the frame whose input phase handed out a Back.
    bool backPressed() const { return backPressed_; }

    // ---- engine hooks ----
    void ProcessInput() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    enum class Kind { Down, Move, Up, Hover, Text, Backspace, Submit, Back, Composition };
    struct Queued {
        Kind kind;
        Vector2 position;
        int pointerId;
        PointerButton button;
        uint32_t textBegin;
        uint32_t textLength;
    };
    struct Pointer {
        bool pressed = false;
        PointerEventData data;
    };

    void Queue(Kind kind, Vector2 position, int pointerId, PointerButton button);
    void Dispatch(const Queued& event, std::string_view text);
    void Press(Vector2 position, int pointerId, PointerButton button);
    void Move(Pointer& pointer, Vector2 position);
    void Release(Pointer& pointer, Vector2 position);
    Pointer* FindPointer(int pointerId);
    const Pointer* FindPointer(int pointerId) const;
    void ResetInput();
    void SortCanvases();
    void Walk(Object& object, const RectFrame& parentFrame, bool blocked, bool isRoot, Vector2 point, Canvas& canvas,
              int order, std::vector<RaycastResult>& out);

    std::vector<Queued> queue_;
    std::vector<Queued> processing_;
    std::string text_;
    std::string processingText_;
    std::array<Pointer, MAX_POINTERS> pointers_;
    std::vector<Canvas*> sortedCanvases_;
    std::vector<RaycastResult> hits_;
    ObjectHandle selected_;
    bool selecting_ = false;
    bool registered_ = false;
    bool backPressed_ = false;
};

}  // namespace swerve
