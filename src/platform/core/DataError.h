// DataError: a fault in one of the tables that ship with the game (resources/Data). The tables are
// part of the build, so a bad one is a bug of the release, not of the player's device: the
// operation that read the table stops and the error names the place to fix, for example
//   table "ai_difficulty", row 4, column "speed": not a number "fast"
// Catch it where a whole operation can be abandoned (a component's start), never per value.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

namespace swerve {

class DataError : public std::runtime_error {
public:
    // row: 1-based line number in the table's file (the header is row 1); 0 when the error is
    // about the table as a whole (missing, unreadable). column: empty when no single column is at
    // fault.
    DataError(std::string table, std::size_t row, std::string column, std::string reason)
        : std::runtime_error(Describe(table, row, column, reason)),
          table_(std::move(table)),
          column_(std::move(column)),
          reason_(std::move(reason)),
          row_(row) {}

    const std::string& table() const noexcept { return table_; }
    std::size_t row() const noexcept { return row_; }
    const std::string& column() const noexcept { return column_; }
    // The fault alone, without the place ("not a number \"fast\"").
    const std::string& reason() const noexcept { return reason_; }

private:
    static std::string Describe(const std::string& table, std::size_t row, const std::string& column,
                                const std::string& reason) {
        std::string text = "table \"" + table + "\"";
        if (row > 0) text += ", row " + std::to_string(row);
        if (!column.empty()) text += ", column \"" + column + "\"";
        text += ": ";
        text += reason;
        return text;
    }

    std::string table_;
    std::string column_;
    std::string reason_;
    std::size_t row_;
};

}  // namespace swerve
