// Canvas: the root of a UI layer drawn over the game (screen space). It scales its content so that
// a layout made for the reference resolution (1080 x 1920, portrait) fills any screen: the scale
// factor blends the width ratio and the height ratio on a log scale by matchWidthOrHeight
// (0 follows the width, 1 the height), so a 540 x 960 screen gets 0.5 either way.
//
// Canvas units are pixels of the reference resolution; one canvas unit is scaleFactor() screen
// pixels. A canvas under another canvas is part of it (same scale) and may draw and take hits in
// its own order with overrideSorting. Higher sortingOrder is on top.
//
// A RectTransform on the canvas's own object is driven by the canvas (its fields are not read).
#pragma once

#include <vector>

#include "platform/core/Engine.h"
#include "platform/math/Vector2.h"

namespace swerve {

struct RectFrame;

class Canvas : public ComponentT<Canvas> {
public:
    Vector2 referenceResolution = Vector2(1080.0f, 1920.0f);
    float matchWidthOrHeight = 0.0f;
    int sortingOrder = 0;
    bool overrideSorting = false;  // nested canvases only; a root canvas always sorts by its own order

    // Screen pixels per canvas unit (of the root canvas, for a nested one).
    float scaleFactor() const;
    // The canvas's size in canvas units: the screen size divided by the scale factor.
    Vector2 size() const;
    Vector2 ScreenToCanvasPoint(Vector2 screenPoint) const { return screenPoint / scaleFactor(); }

    bool isRootCanvas() const;
    Canvas& rootCanvas();
    // The order this canvas draws and takes hits in.
    int effectiveSortingOrder() const;
    // A root canvas covers the whole screen around its centre.
    RectFrame RootFrame() const;

    // Every canvas that is enabled on an active object, in the order they were enabled. The
    // renderer and the event system walk these instead of the whole scene.
    static const std::vector<Canvas*>& EnabledCanvases();

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace swerve
