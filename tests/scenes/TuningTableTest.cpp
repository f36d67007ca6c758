// The cells of the tuning tables: a cell that is no number, or no whole number where one is asked
// for, or too large for one, is a DataError naming its row; a record's fields find their rows.
#include "scenes/TuningTable.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/core/DataError.h"
#include "ui/FlagGridLayout.h"

namespace swerve {
namespace {

TEST(TuningTable, NumberCellsAreReadOrRefusedNamingTheirRow) {
    const struct {
        const char* cell;
        std::optional<float> asFloat;  // nullopt: refused
        std::optional<int> asInt;
        const char* reason;  // part of the refusal of Int
    } cases[] = {
        {"12", 12.0f, 12, ""},
        {"-3.5", -3.5f, std::nullopt, "whole number"},
        {"4444444444", 4444444444.0f, std::nullopt, "too large"},
        {"-2147483648", -2147483648.0f, -2147483647 - 1, ""},
        {"2147483647", 2147483648.0f, std::nullopt, "too large"},
        {"1e39", std::nullopt, std::nullopt, "not a number"},
        {"nan", std::nullopt, std::nullopt, "not a number"},
        {"12abc", std::nullopt, std::nullopt, "not a number"},
        {"", std::nullopt, std::nullopt, "not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        const TuningTable t =
            TuningTable::Parse("tuning_test", std::string("key,value\nother,1\ncell,") + c.cell + "\n");
        if (c.asFloat) {
            EXPECT_EQ(t.Float("cell"), *c.asFloat);
        } else {
            EXPECT_THROW((void)t.Float("cell"), DataError);
        }
        if (c.asInt) {
            EXPECT_EQ(t.Int("cell"), *c.asInt);
            continue;
        }
        try {
            (void)t.Int("cell");
            ADD_FAILURE() << "taken as " << t.Int("cell");
        } catch (const DataError& error) {
            EXPECT_EQ(error.row(), 3u);
            EXPECT_EQ(error.column(), "value");
            EXPECT_NE(error.reason().find(c.reason), std::string::npos) << error.what();
        }
    }
}

// A field reached through a member of a member takes its own row: the flag grid's cell size and
// spacing are two rows each, one per axis.
TEST(TuningTable, FieldsInsideMembersTakeTheirOwnRows) {
    const TuningTable t = TuningTable::Parse("tuning_test",
                                             "key,value\n"
                                             "grid.columns,7\n"
                                             "grid.cellWidth,101\n"
                                             "grid.cellHeight,67\n"
                                             "grid.spacingX,11\n"
                                             "grid.spacingY,13\n");
    const auto grid = t.Get<FlagGridLayout::Tuning>("grid.");
    t.CheckEveryRowUsed();
    EXPECT_EQ(grid.columns, 7);
    EXPECT_TRUE(Vector2::ExactlyEquals(grid.cellSize, Vector2(101, 67)));
    EXPECT_TRUE(Vector2::ExactlyEquals(grid.spacing, Vector2(11, 13)));
}

}  // namespace
}  // namespace swerve
