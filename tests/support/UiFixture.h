// UiFixture: an engine with a screen of its own size and the scene's event system, plus builders
// for canvases and elements and one-frame pointer gestures.
#pragma once

#include <string>
#include <utility>

#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Screen.h"
#include "support/EngineFixture.h"

namespace swerve::test {

class UiFixture : public EngineFixture {
protected:
    UiFixture() : events(EventSystem::FindOrCreate(*engine)) {}

    Object& MakeCanvas(std::string name = "Canvas", int sortingOrder = 0, float match = 0.0f) {
        Object& o = engine->CreateObject(std::move(name));
        o.AddComponent<Canvas>([&](Canvas& c) {
            c.sortingOrder = sortingOrder;
            c.matchWidthOrHeight = match;
        });
        o.AddComponent<RectTransform>();
        return o;
    }

    // An element pinned to one point of its parent: `anchor` is both the anchor and the pivot,
    // so `position` is the offset of that corner (or centre) from the same point of the parent.
    Object& MakeRect(std::string name, Object& parent, Vector2 position, Vector2 size,
                     Vector2 anchor = Vector2(0.0f, 0.0f)) {
        Object& o = engine->CreateObject(std::move(name), &parent);
        o.AddComponent<RectTransform>([&](RectTransform& rt) {
            rt.anchorMin = rt.anchorMax = rt.pivot = anchor;
            rt.anchoredPosition = position;
            rt.sizeDelta = size;
        });
        return o;
    }

    Object& MakeImage(std::string name, Object& parent, Vector2 position, Vector2 size) {
        Object& o = MakeRect(std::move(name), parent, position, size);
        o.AddComponent<Image>();
        return o;
    }

    // Each gesture step is one frame, as the platform layer would deliver it.
    void Down(Vector2 p, int id = 0) {
        events.PointerDown(p, id);
        Step();
    }
    void Move(Vector2 p, int id = 0) {
        events.PointerMove(p, id);
        Step();
    }
    void Up(Vector2 p, int id = 0) {
        events.PointerUp(p, id);
        Step();
    }
    void Tap(Vector2 p, int id = 0) {
        Down(p, id);
        Up(p, id);
    }

    // The name of the topmost element at a screen point, "" when there is none.
    std::string HitName(Vector2 p) {
        RaycastResult hit;
        if (!events.Raycast(p, hit)) return "";
        return engine->Get(hit.object)->name();
    }

    Screen screen;
    EventSystem& events;
};

}  // namespace swerve::test
