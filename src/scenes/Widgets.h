// Widgets: the pieces both screens are built of (UI objects, labels, pictures, buttons, the
// floating joystick) and the names of the colours and anchors they share, so the lobby and the
// match screen make a label or a stick the one way.
//
// Units: canvas units of the 1080 x 1920 reference picture. Every piece is anchored at one point
// of its parent (anchorMin = anchorMax) unless it stretches over it; its position is its centre's
// offset from that point, x right, y up.
#pragma once

#include <string>

#include "fx/LobbySFX.h"
#include "platform/core/Engine.h"
#include "platform/math/Color.h"
#include "platform/math/Vector2.h"
#include "platform/ui/Sprite.h"
#include "platform/ui/Text.h"
#include "racket/Joystick.h"

namespace swerve {

class Button;
class Image;
class TouchUI;

namespace widgets {

// ---- anchors -----------------------------------------------------------------------------------

inline constexpr Vector2 CENTER(0.5f, 0.5f);
inline constexpr Vector2 TOP(0.5f, 1.0f);
inline constexpr Vector2 BOTTOM(0.5f, 0.0f);

// ---- colours -----------------------------------------------------------------------------------

inline constexpr Color BACKGROUND(0.06f, 0.08f, 0.17f, 1.0f);
// Solid: a window over the lobby must not let the texts beneath show through its own.
inline constexpr Color PANEL(0.12f, 0.15f, 0.27f, 1.0f);
inline constexpr Color DIM(0.0f, 0.0f, 0.0f, 0.62f);  // the layer under a popup
inline constexpr Color PRIMARY(0.18f, 0.55f, 0.95f, 1.0f);
inline constexpr Color SECONDARY(0.27f, 0.32f, 0.5f, 1.0f);
inline constexpr Color CONFIRM(0.22f, 0.66f, 0.4f, 1.0f);
inline constexpr Color CANCEL(0.56f, 0.3f, 0.36f, 1.0f);
inline constexpr Color ROW(0.18f, 0.22f, 0.37f, 1.0f);
inline constexpr Color TITLE_TEXT(0.45f, 0.85f, 1.0f, 1.0f);
inline constexpr Color HINT_TEXT(0.78f, 0.82f, 0.92f, 1.0f);
inline constexpr Color NOTICE_TEXT(1.0f, 0.85f, 0.35f, 1.0f);
inline constexpr Color WIN_TEXT(1.0f, 0.85f, 0.1f, 1.0f);
// The two sides of a match: the player's racket and hearts, and the opponent's.
inline constexpr Color MY_SIDE(0.45f, 0.8f, 1.0f, 1.0f);
inline constexpr Color ENEMY_SIDE(1.0f, 0.4f, 0.4f, 1.0f);
// The player's racket: a see-through violet body and a solid rim in a colour used nowhere else,
// in the match and on the options' sensitivity test alike.
inline constexpr Color MY_RACKET_BODY(0.21176471f, 0.07450981f, 0.3882353f, 0.6862745f);
inline constexpr Color MY_RACKET_RIM(1.0f, 0.62f, 0.08f, 1.0f);
// The stick shows only while a finger is down; both parts let touches through to the area below.
inline constexpr Color JOYSTICK_BASE(1.0f, 1.0f, 1.0f, 0.25f);
inline constexpr Color JOYSTICK_KNOB(1.0f, 1.0f, 1.0f, 0.6f);

// ---- sizes -------------------------------------------------------------------------------------

inline constexpr Vector2 JOYSTICK_BASE_SIZE(260, 260);
inline constexpr Vector2 JOYSTICK_KNOB_SIZE(120, 120);

}  // namespace widgets

// A picture of resources/UI: "UI/<name>.png", drawn at width x height canvas units.
Sprite UiSprite(const char* name, int width, int height);

class WidgetKit {
public:
    explicit WidgetKit(Engine& engine) : e(engine) {}

    // An empty piece: a RectTransform anchored at `anchor` of parent.
    Object& UiObject(const char* name, Object& parent, Vector2 anchor, Vector2 position, Vector2 size);
    // An empty piece that covers its parent.
    Object& Stretched(const char* name, Object& parent);
    // A canvas at the top of the hierarchy; higher sorting orders draw over lower ones.
    Object& RootCanvas(const char* name, int sortingOrder);

    // Text that lets touches through.
    Text& Label(const char* name, Object& parent, Vector2 anchor, Vector2 position, Vector2 size, int fontSize,
                TextAnchor alignment = TextAnchor::MiddleCenter, std::string text = {});
    // A label that fills its parent (a button's caption).
    Text& Caption(Object& parent, int fontSize, TextAnchor alignment = TextAnchor::MiddleCenter);
    // A picture that lets touches through.
    Image& Picture(const char* name, Object& parent, Vector2 anchor, Vector2 position, Vector2 size, Color color,
                   Sprite sprite = {});

    // A button on a plain background; when sfx is set, every press plays the button sound before
    // the button's own action.
    Button& MakeButton(const char* name, Object& parent, Vector2 anchor, Vector2 position, Vector2 size, Color color,
                       Sprite sprite = {});
    // A button that shows a symbol; symbols read alike in every language, so they stay out of the
    // text table.
    Button& IconButton(const char* name, Object& parent, Vector2 anchor, Vector2 position, Vector2 size, Color color,
                       const char* symbol, int fontSize);

    // The floating stick over `touch`: base and knob hidden until a finger is down, the base at
    // `position` from the lower-left corner of parent until the first touch moves it.
    Joystick& FloatingJoystick(const char* name, Object& parent, Vector2 position, TouchUI& touch,
                               const Joystick::Tuning& tuning);

    Engine& e;
    Ref<LobbySFX> sfx;
};

}  // namespace swerve
