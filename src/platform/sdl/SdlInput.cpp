#include "platform/sdl/SdlInput.h"

#include <SDL2/SDL.h>

#include "platform/ui/EventSystem.h"

namespace swerve {

// ---- positions -------------------------------------------------------------------------------

namespace {

// Sizes below one pixel would divide by zero; a minimised window reports 0 × 0.
float AtLeastOne(int size) { return size > 0 ? float(size) : 1.0f; }

}  // namespace

// With an 800 × 600 window over a 1600 × 1200 drawable, the point (200, 150) becomes the fractions
// (0.25, 0.25) and then the pixel (400, 900).
Vector2 SdlPointerSpace::FromWindow(float x, float y) const {
    // Through fractions of the window: on a high-DPI screen one window unit is several pixels.
    return FromNormalized(x / AtLeastOne(windowWidth), y / AtLeastOne(windowHeight));
}

Vector2 SdlPointerSpace::FromNormalized(float x, float y) const {
    const float width = AtLeastOne(drawableWidth);
    const float height = AtLeastOne(drawableHeight);
    // Subtracting from the height turns y down into y up: the fraction 0 is the top edge and gives
    // the full height, 1 gives 0.
    return Vector2(x * width, height - y * height);
}

// ---- events ----------------------------------------------------------------------------------

int SdlInput::fingersDown() const {
    int count = 0;
    for (const Finger& f : fingers_) count += f.down ? 1 : 0;
    return count;
}

// The slot's index is the pointer id, written only on a match. Both ids must agree, since a finger
// id is only meaningful within its touch device. The down test comes first because a cleared slot
// holds zeros, which could equal real ids.
SdlInput::Finger* SdlInput::FindFinger(int64_t touchId, int64_t fingerId, int& pointerId) {
    for (int i = 0; i < MAX_FINGERS; ++i) {
        Finger& f = fingers_[size_t(i)];
        if (f.down && f.touchId == touchId && f.fingerId == fingerId) {
            pointerId = i;
            return &f;
        }
    }
    return nullptr;
}

bool SdlInput::DeliverSdlEvent(const SDL_Event& event, EventSystem* events, const SdlPointerSpace& space) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const SDL_MouseButtonEvent& b = event.button;
            // Touches also arrive as fingers; taking both would press twice.
            if (b.which == SDL_TOUCH_MOUSEID || b.button != SDL_BUTTON_LEFT) return true;
            const Vector2 p = space.FromWindow(float(b.x), float(b.y));
            if (event.type == SDL_MOUSEBUTTONDOWN) {
                mouseDown_ = true;
                mouseLast_ = p;
                if (events) events->PointerDown(p, MOUSE_POINTER_ID);
            } else if (mouseDown_) {
                mouseDown_ = false;
                if (events) events->PointerUp(p, MOUSE_POINTER_ID);
            }
            return true;
        }
        case SDL_MOUSEMOTION: {
            const SDL_MouseMotionEvent& m = event.motion;
            if (m.which == SDL_TOUCH_MOUSEID) return true;
            mouseLast_ = space.FromWindow(float(m.x), float(m.y));
            if (events) {
                if (mouseDown_) {
                    events->PointerMove(mouseLast_, MOUSE_POINTER_ID);
                } else {
                    events->PointerHover(mouseLast_, MOUSE_POINTER_ID);
                }
            }
            return true;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const SDL_TouchFingerEvent& t = event.tfinger;
            // The mouse also arrives as mouse events; see above.
            if (t.touchId == SDL_MOUSE_TOUCHID) return true;
            const Vector2 p = space.FromNormalized(t.x, t.y);
            int pointerId = 0;
            Finger* finger = FindFinger(t.touchId, t.fingerId, pointerId);
            if (event.type == SDL_FINGERDOWN) {
                // A second down for a finger that is down means its up was lost: that gesture
                // ends and this one starts under the same id (the event system does the same).
                if (!finger) {
                    for (int i = 0; i < MAX_FINGERS && !finger; ++i) {
                        if (!fingers_[size_t(i)].down) {
                            finger = &fingers_[size_t(i)];
                            pointerId = i;
                        }
                    }
                }
                if (!finger) return true;  // more fingers than the UI follows
                *finger = Finger{true, t.touchId, t.fingerId, p};
                if (events) events->PointerDown(p, pointerId);
            } else if (!finger) {
                // Motion or up of a finger whose down was dropped.
            } else if (event.type == SDL_FINGERMOTION) {
                finger->last = p;
                if (events) events->PointerMove(p, pointerId);
            } else {
                *finger = Finger{};
                if (events) events->PointerUp(p, pointerId);
            }
            return true;
        }
        case SDL_TEXTINPUT:
            if (events && events->textInputWanted()) events->TextInput(event.text.text);
            return true;
        case SDL_TEXTEDITING:
            // The input method's text while it is composed; "" once it is typed or dropped.
            if (events && events->textInputWanted()) events->Composition(event.edit.text);
            return true;
        case SDL_KEYDOWN: {
            const SDL_Keycode key = event.key.keysym.sym;
            if (key == SDLK_BACKSPACE) {
                // Held down it repeats, erasing one character per repeat as text editors do.
                if (events && events->textInputWanted()) events->Backspace();
                return true;
            }
            if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
                if (events && events->textInputWanted() && !event.key.repeat) events->Submit();
                return true;
            }
            if (key == SDLK_ESCAPE || key == SDLK_AC_BACK) {
                if (events && !event.key.repeat) events->Back();
                return true;
            }
            return false;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseAll(events);
            return false;
        case SDL_APP_WILLENTERBACKGROUND: ReleaseAll(events); return false;
        default: return false;
    }
}

void SdlInput::ReleaseAll(EventSystem* events) {
    if (mouseDown_) {
        mouseDown_ = false;
        if (events) events->PointerUp(mouseLast_, MOUSE_POINTER_ID);
    }
    for (int i = 0; i < MAX_FINGERS; ++i) {
        Finger& f = fingers_[size_t(i)];
        if (!f.down) continue;
        // Copied out before the slot is cleared; the slot is already free by the time PointerUp is
        // called.
        const Vector2 last = f.last;
        f = Finger{};
        if (events) events->PointerUp(last, i);
    }
}

void SdlInput::UpdateTextInput(const EventSystem* events) {
    const bool wanted = events && events->textInputWanted();
    // Called every frame, so SDL is touched only on a change. A null event system counts as not
    // wanting text, which stops an input still running.
    if (wanted == bool(SDL_IsTextInputActive())) return;
    if (wanted) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

}  // namespace swerve
