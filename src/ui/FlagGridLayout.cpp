/*
 * Fits the flag buttons into their rectangle by giving them all one cell size. Arrange counts the
 * children that have a RectTransform, asks FittedCellSize for the size, then places them from the
 * top row down. LateUpdate arranges again once the child count differs from the last one arranged.
 */
#include "ui/FlagGridLayout.h"

#include <algorithm>

#include "platform/ui/RectTransform.h"

namespace swerve {

Vector2 FlagGridLayout::FittedCellSize(size_t count, Vector2 area) const {
    const int cols = std::max(1, columns);
    // Rounds up: 40 flags in 9 columns take (40 + 8) / 9 = 5 rows.
    const size_t rows = (count + size_t(cols) - 1) / size_t(cols);
    float k = 1.0f;
    // Only cells shrink, never the gaps: 9 columns of 96 with gaps of 10 in a width of 512 give
    // (512 - 80) / 864 = 0.5.
    if (cellSize.x > 0.0f) k = std::min(k, (area.x - spacing.x * float(cols - 1)) / (float(cols) * cellSize.x));
    if (rows > 0 && cellSize.y > 0.0f) {
        k = std::min(k, (area.y - spacing.y * float(rows - 1)) / (float(rows) * cellSize.y));
    }
    return cellSize * std::max(k, 0.0f);
}

void FlagGridLayout::Arrange() {
    RectTransform* own = object().GetComponent<RectTransform>();
    if (!own) return;
    size_t count = 0;
    for (ObjectHandle h : object().children()) {
        if (Object* child = engine().Get(h); child && child->GetComponent<RectTransform>()) ++count;
    }
    // Counts children without a RectTransform too, because LateUpdate compares against this same
    // total.
    arrangedCount_ = object().children().size();
    const int cols = std::max(1, columns);
    const Vector2 cell = FittedCellSize(count, own->size());
    // A lone short row is centred by its own width; a short last row starts at the left edge of
    // the full ones.
    const size_t usedCols = std::min(count, size_t(cols));
    const float rowWidth = float(usedCols) * cell.x + float(usedCols > 0 ? usedCols - 1 : 0) * spacing.x;
    size_t i = 0;
    for (ObjectHandle h : object().children()) {
        Object* child = engine().Get(h);
        RectTransform* rt = child ? child->GetComponent<RectTransform>() : nullptr;
        if (!rt) continue;
        const size_t row = i / size_t(cols), col = i % size_t(cols);
        rt->anchorMin = rt->anchorMax = Vector2(0.5f, 1.0f);
        rt->pivot = Vector2(0.5f, 0.5f);
        rt->sizeDelta = cell;
        rt->anchoredPosition = Vector2(-rowWidth * 0.5f + cell.x * 0.5f + float(col) * (cell.x + spacing.x),
                                       -(cell.y * 0.5f + float(row) * (cell.y + spacing.y)));
        ++i;
    }
}

void FlagGridLayout::LateUpdate() {
    if (object().children().size() != arrangedCount_) Arrange();
}

}  // namespace swerve
