// Canvas: the root of a UI layer drawn over the game (screen space). It scales its content so that
// a layout made for the reference resolution (1080 x 1920, portrait) shows on any screen:
//   - FitReference (the default): the canvas is the reference rectangle itself, scaled by the side
//     that fits (the smaller of the width and height ratios) and centred, so the whole layout stays
//     visible and undistorted at any size and aspect, with bars on the other side, as the 3D view
//     has them. A 1280 x 1024 window gets a 576 x 1024 picture in its middle.
//   - MatchWidthOrHeight: the canvas covers the whole screen; the scale blends the width ratio
//     and the height ratio on a log scale by matchWidthOrHeight (0 follows the width, 1 the
//     height), so the canvas grows on the side that does not fit.
// Both give 0.5 on a 540 x 960 screen. The scale and rectangle are read from the current Screen
// whenever they are asked for, so a resize is followed on the next layout, hit test or frame.
//
// Canvas units are pixels of the reference resolution; one canvas unit is scaleFactor() screen
// pixels. A canvas under another canvas is part of it (same scale) and may draw and take hits in
// its own order with overrideSorting. Higher sortingOrder is on top.
//
// A RectTransform on the canvas's own object is driven by the canvas (its fields are not read).
//
// A root canvas may keep a band at the top of its picture for itself (reserveTop, an ad banner):
// while it is enabled, every other root canvas fits (by either rule above) into the screen below
// the strip that runs from the screen's top edge down to that band's lower edge, and is centred
// there. The game's 3D view asks for the same strip (ReservedTop), so a tap lands where it is
// drawn with the band showing or not, at any size and after any resize.
#pragma once

#include <vector>

#include "platform/core/Engine.h"
#include "platform/math/Vector2.h"

namespace swerve {

struct RectFrame;

class Canvas : public ComponentT<Canvas> {
public:
    enum class ScaleMode { FitReference, MatchWidthOrHeight };

    Vector2 referenceResolution = Vector2(1080.0f, 1920.0f);
    ScaleMode scaleMode = ScaleMode::FitReference;
    float matchWidthOrHeight = 0.0f;  // MatchWidthOrHeight only
    int sortingOrder = 0;
    bool overrideSorting = false;  // nested canvases only; a root canvas always sorts by its own order
    float reserveTop = 0.0f;       // canvas units at the top of this root canvas kept for it; 0: none

    // Screen pixels per canvas unit (of the root canvas, for a nested one).
    float scaleFactor() const;
    // The canvas's size in canvas units: the reference resolution when fitted, else the screen
    // size divided by the scale factor.
    Vector2 size() const;
    // A screen point (pixels from the bottom-left) in canvas units from the canvas's lower-left
    // corner; points in the bars fall outside 0..size().
    Vector2 ScreenToCanvasPoint(Vector2 screenPoint) const;
    // The screen point of the canvas's lower-left corner.
    Vector2 ScreenOrigin() const;

    bool isRootCanvas() const;
    Canvas& rootCanvas();
    // The order this canvas draws and takes hits in.
    int effectiveSortingOrder() const;
    // A root canvas sits around the screen's centre: the reference rectangle when fitted, the
    // whole screen otherwise.
    RectFrame RootFrame() const;

    // The strip at the top of the screen, in whole pixels, that the enabled root canvases with a
    // reserveTop keep for themselves (the deepest of them); 0 with none.
    static float ReservedTop(Engine& engine);

    // Every canvas that is enabled on an active object, in the order they were enabled. The
    // renderer and the event system walk these instead of the whole scene.
    static const std::vector<Canvas*>& EnabledCanvases();

    void OnEnable() override;
    void OnDisable() override;

private:
    Vector2 Area() const;
};

}  // namespace swerve
