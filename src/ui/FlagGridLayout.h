// FlagGridLayout: lays out the flag buttons under its object in rows of `columns`, left to right
// and top to bottom, centred in its rectangle. The flag list only grows, so when the rows would
// run out of the rectangle every cell shrinks alike (keeping its shape) until they fit; nothing
// scrolls or overflows.
//
// It arranges when shown and whenever the number of children changes.
#pragma once

#include <cstddef>

#include "platform/core/Engine.h"
#include "platform/math/Vector2.h"

namespace swerve {

// The grid's editor values from the lobby tuning table (rows "flagGrid." + name), canvas units.
struct FlagGridTuning {
    int columns = 9;
    Vector2 cellSize = Vector2(96.0f, 64.0f);
    Vector2 spacing = Vector2(10.0f, 12.0f);

    template <typename Visit>
    static void Fields(Visit&& visit) {
        visit("columns", &FlagGridTuning::columns);
        visit("cellWidth", &FlagGridTuning::cellSize, &Vector2::x);
        visit("cellHeight", &FlagGridTuning::cellSize, &Vector2::y);
        visit("spacingX", &FlagGridTuning::spacing, &Vector2::x);
        visit("spacingY", &FlagGridTuning::spacing, &Vector2::y);
    }
    friend bool operator==(const FlagGridTuning&, const FlagGridTuning&) = default;
};

class FlagGridLayout : public ComponentT<FlagGridLayout>, public FlagGridTuning {
public:
    using Tuning = FlagGridTuning;
    const Tuning& tuning() const { return *this; }
    void SetTuning(const Tuning& t) { static_cast<Tuning&>(*this) = t; }

    // Places every child that has a RectTransform.
    void Arrange();
    // The cell size Arrange uses for `count` children in a rectangle of `area`.
    Vector2 FittedCellSize(size_t count, Vector2 area) const;

    void OnEnable() override { Arrange(); }
    void LateUpdate() override;

private:
    size_t arrangedCount_ = size_t(-1);
};

}  // namespace swerve
