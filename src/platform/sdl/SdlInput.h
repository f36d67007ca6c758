// SdlInput: hands SDL's mouse, touch and keyboard events to the UI's event system.
//
// Positions: SDL reports the mouse in window coordinates (points on a high-DPI window, y down) and
// fingers as fractions 0..1 of the window (y down). The UI wants drawable pixels with the origin at
// the bottom-left corner (y up). SdlPointerSpace carries the sizes that conversion
// needs, so it works, and is tested, without a window.
//
// Pointer ids: the mouse is MOUSE_POINTER_ID; each finger gets the lowest free id from 0 while it
// is down. Only the left mouse button counts; the mouse drags a pointer while that button is held
// and hovers (EventSystem::PointerHover) while it is not. Events SDL synthesises (mouse events from touches, touches
// from the mouse) are skipped, so one press never arrives twice.
//
// Keyboard: typed text, the input method's text being composed, the erase key and Enter reach the
// event system only while an input field is being edited (EventSystem::textInputWanted()).
//
// Losing the window's focus, or the app going to the background, lifts every pressed pointer: the
// releases may never come, and a stuck finger would hold the joystick.
#pragma once

#include <array>
#include <cstdint>

#include "platform/math/Vector2.h"

union SDL_Event;

namespace swerve {

class EventSystem;

struct SdlPointerSpace {
    // SDL_GetWindowSize: window coordinates, what mouse events are measured in.
    int windowWidth = 0;
    int windowHeight = 0;
    // SDL_GL_GetDrawableSize: pixels, the size the UI's Screen has; larger than the window on a
    // high-DPI screen. The UI covers the whole drawable (the game's cameras draw their own bars).
    int drawableWidth = 0;
    int drawableHeight = 0;

    // A window without high-DPI scaling: window and drawable are one size.
    static SdlPointerSpace Window(int width, int height) { return {width, height, width, height}; }

    // A point in window coordinates (y down) → drawable pixels (y up).
    Vector2 FromWindow(float x, float y) const;
    // A point in fractions of the window (y down), as fingers report it → drawable pixels (y up).
    Vector2 FromNormalized(float x, float y) const;
};

class SdlInput {
public:
    static constexpr int MOUSE_POINTER_ID = -1;
    static constexpr int MAX_FINGERS = 10;

    // Queues the event's input on `events` (delivered in the engine's next input phase). True when
    // the event was input this class handles, whether or not it led to a UI event; false for any
    // other event, which the caller handles. A null `events` drops the input but keeps the
    // pointers' state, so a release still matches its press.
    bool DeliverSdlEvent(const SDL_Event& event, EventSystem* events, const SdlPointerSpace& space);

    // Starts or stops SDL's text input (the on-screen keyboard on a phone, the IME on a desktop)
    // to follow EventSystem::textInputWanted(). Call once a frame; needs SDL's video subsystem.
    void UpdateTextInput(const EventSystem* events);

    // Releases every pressed pointer at its last position, as if lifted. DeliverSdlEvent calls it
    // on focus loss and on going to the background; a window that keeps those events may call it.
    void ReleaseAll(EventSystem* events);

    bool mouseDown() const { return mouseDown_; }
    int fingersDown() const;

private:
    struct Finger {
        bool down = false;
        int64_t touchId = 0;
        int64_t fingerId = 0;
        Vector2 last;
    };

    Finger* FindFinger(int64_t touchId, int64_t fingerId, int& pointerId);

    bool mouseDown_ = false;
    Vector2 mouseLast_;
    std::array<Finger, MAX_FINGERS> fingers_{};
};

}  // namespace swerve
