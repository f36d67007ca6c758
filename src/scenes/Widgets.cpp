/*
 * Creates UI objects with their components already set, the richer pieces built on the simpler
 * ones: UiObject or Stretched places the object, Label, Caption and Picture add what is drawn, and
 * MakeButton and FloatingJoystick add behaviour on top. Callers get references for further
 * changes. Drawn pieces let touches through, and only MakeButton turns that back on, for its
 * background.
 */
#include "scenes/Widgets.h"

#include <utility>

#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "racket/TouchUI.h"

namespace swerve {

using namespace widgets;

Sprite UiSprite(const char* name, int width, int height) {
    return Sprite(name, std::string("UI/") + name + ".png", width, height);
}

Object& WidgetKit::UiObject(const char* name, Object& parent, Vector2 anchor, Vector2 position, Vector2 size) {
    Object& o = e.CreateObject(name, &parent);
    auto* rt = o.AddComponent<RectTransform>();
    // Equal anchors pin the piece to one point, so sizeDelta is its full size and not a margin
    // added to the parent's.
    rt->anchorMin = anchor;
    rt->anchorMax = anchor;
    rt->anchoredPosition = position;
    rt->sizeDelta = size;
    return o;
}

Object& WidgetKit::Stretched(const char* name, Object& parent) {
    Object& o = e.CreateObject(name, &parent);
    o.AddComponent<RectTransform>()->Stretch();
    return o;
}

Object& WidgetKit::RootCanvas(const char* name, int sortingOrder) {
    Object& o = e.CreateObject(name);
    o.AddComponent<Canvas>()->sortingOrder = sortingOrder;
    o.AddComponent<RectTransform>();
    return o;
}

Text& WidgetKit::Label(const char* name, Object& parent, Vector2 anchor, Vector2 position, Vector2 size, int fontSize,
                       TextAnchor alignment, std::string text) {
    Object& o = UiObject(name, parent, anchor, position, size);
    auto* label = o.AddComponent<Text>();
    label->text = std::move(text);
    label->fontSize = fontSize;
    label->alignment = alignment;
    label->raycastTarget = false;
    return *label;
}

Text& WidgetKit::Caption(Object& parent, int fontSize, TextAnchor alignment) {
    Object& o = Stretched("Caption", parent);
    auto* label = o.AddComponent<Text>();
    label->fontSize = fontSize;
    label->alignment = alignment;
    label->raycastTarget = false;
    return *label;
}

Image& WidgetKit::Picture(const char* name, Object& parent, Vector2 anchor, Vector2 position, Vector2 size, Color color,
                          Sprite sprite) {
    Object& o = UiObject(name, parent, anchor, position, size);
    auto* image = o.AddComponent<Image>();
    image->color = color;
    image->sprite = std::move(sprite);
    image->raycastTarget = false;
    return *image;
}

Button& WidgetKit::MakeButton(const char* name, Object& parent, Vector2 anchor, Vector2 position, Vector2 size,
                              Color color, Sprite sprite) {
    Image& image = Picture(name, parent, anchor, position, size, color, std::move(sprite));
    image.raycastTarget = true;  // the background takes the press
    auto* button = image.object().AddComponent<Button>();
    // The handler holds its own copy of the Ref, not the kit, so it does not depend on the kit
    // staying alive. It also means sfx must be set before the button is made, as a later change
    // does not reach it.
    Ref<LobbySFX> sound = sfx;
    button->onClick.Subscribe([sound] {
        // With no sound object to call, the press is simply silent.
        if (LobbySFX* s = sound.Get()) s->OnPlayBtnSFX();
    });
    return *button;
}

Button& WidgetKit::IconButton(const char* name, Object& parent, Vector2 anchor, Vector2 position, Vector2 size,
                              Color color, const char* symbol, int fontSize) {
    Button& button = MakeButton(name, parent, anchor, position, size, color);
    // The caption covers the button but lets touches through, so a press on the symbol still
    // reaches the background.
    Caption(button.object(), fontSize).text = symbol;
    return button;
}

Joystick& WidgetKit::FloatingJoystick(const char* name, Object& parent, Vector2 position, TouchUI& touch,
                                      const Joystick::Tuning& tuning) {
    Object& base = UiObject(name, parent, Vector2(0, 0), position, JOYSTICK_BASE_SIZE);
    auto* baseImage = base.AddComponent<Image>();
    baseImage->color = JOYSTICK_BASE;
    baseImage->raycastTarget = false;
    baseImage->sprite = UiSprite("joystick_base", int(JOYSTICK_BASE_SIZE.x), int(JOYSTICK_BASE_SIZE.y));
    // Only the image is switched off, not the object, so the Joystick added below stays active
    // while nothing is drawn.
    baseImage->SetEnabled(false);
    // As a child of the base, centred on it, the knob moves along when the base does.
    Image& knob = Picture("Knob", base, CENTER, Vector2(0, 0), JOYSTICK_KNOB_SIZE, JOYSTICK_KNOB,
                          UiSprite("joystick_knob", int(JOYSTICK_KNOB_SIZE.x), int(JOYSTICK_KNOB_SIZE.y)));
    knob.SetEnabled(false);
    auto* joystick = base.AddComponent<Joystick>();
    joystick->touchUi = &touch;
    joystick->stickRt = knob.object().GetComponent<RectTransform>();
    joystick->SetTuning(tuning);
    return *joystick;
}

}  // namespace swerve
