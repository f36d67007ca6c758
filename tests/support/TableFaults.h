// TableFaults: one case for each kind of fault a shipped table can have, and a copy of the
// shipped resources with one case's fault in it. The check at start and the game itself must
// both stop on every case, naming the table, the row and the column.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/TempDir.h"

namespace swerve::test {

// A case's row when the fault is a line added at the end of the table.
constexpr std::size_t kLastRow = static_cast<std::size_t>(-1);

struct TableFault {
    const char* name;
    const char* table;                             // the file resources/Data/<table>.csv
    std::function<std::string(std::string)> edit;  // the table's text with the fault in it
    std::size_t row;                               // 0: no single row is at fault; or kLastRow
    const char* column;                            // "" when no single column is
    const char* reason;                            // part of the error's text
};

// The text with the line that starts with `start` replaced (or removed when `by` is null).
inline std::function<std::string(std::string)> ReplaceLine(const std::string& start, const char* by) {
    return [start, by = by ? std::optional<std::string>(by) : std::nullopt](const std::string& text) {
        std::istringstream in(text);
        std::string out, line;
        while (std::getline(in, line)) {
            if (line.starts_with(start)) {
                if (!by) continue;
                line = *by;
            }
            out += line + "\n";
        }
        return out;
    };
}
inline std::function<std::string(std::string)> ReplaceLineNumber(std::size_t number, const std::string& by) {
    return [number, by](const std::string& text) {
        std::istringstream in(text);
        std::string out, line;
        for (std::size_t n = 1; std::getline(in, line); ++n) out += (n == number ? by : line) + "\n";
        return out;
    };
}
inline std::function<std::string(std::string)> Append(const std::string& line) {
    return [line](const std::string& text) { return text + line + "\n"; };
}

inline const std::vector<TableFault>& TableFaults() {
    static const std::vector<TableFault> cases = {
        {"a tuning row missing", "tuning_match", ReplaceLine("ball.curvePower,", nullptr), 0, "key",
         "no row for \"ball.curvePower\""},
        {"a tuning value empty", "tuning_match", ReplaceLine("ball.curvePower,", "ball.curvePower,,per unit"), 9,
         "value", "is not a number"},
        {"a tuning value not a number", "tuning_match", ReplaceLine("ball.curvePower,", "ball.curvePower,fast,x"), 9,
         "value", "is not a number: \"fast\""},
        {"a tuning value not finite", "tuning_match", ReplaceLine("ball.curvePower,", "ball.curvePower,inf,x"), 9,
         "value", "is not a number"},
        {"a whole number with a fraction", "tuning_match",
         ReplaceLine("racket.chkBeforeVecLength,", "racket.chkBeforeVecLength,2.5,frames"), 25, "value",
         "must be a whole number"},
        {"a whole number out of range", "tuning_lobby", ReplaceLine("matchMgr.waitSec,", "matchMgr.waitSec,3e9,s"), 2,
         "value", "too large a number"},
        {"a tuning row without its value field", "tuning_lobby", ReplaceLine("flagGrid.columns,", "flagGrid.columns"),
         4, "value", "no value for \"flagGrid.columns\""},
        {"a comma inside a value", "tuning_match",
         ReplaceLine("ball.curvePower,", "ball.curvePower,45,per unit, squared"), 9, "", "a comma inside a value?"},
        {"a key twice", "tuning_lobby", Append("flagGrid.columns,8,again"), kLastRow, "key",
         "appears twice (first in row 4)"},
        {"a misspelt key", "tuning_match", Append("ball.curvPower,45,typo"), kLastRow, "key",
         "unknown key \"ball.curvPower\""},
        {"the value column missing", "tuning_lobby", ReplaceLine("key,", "key,amount,unit"), 1, "value",
         "column missing"},
        {"an unknown column", "tuning_match", ReplaceLine("key,", "key,value,unit,note"), 1, "note", "unknown column"},
        {"a slider bound out of order", "tuning_options", ReplaceLine("Sensitivity,", "Sensitivity,1.0,0.2,0.6,c"), 2,
         "max", "must be greater than min"},
        {"a level value not a number", "ai_difficulty",
         ReplaceLine("2,Normal,", "2,Normal,1.3,fast,1.2,0.3,1.1,1.3,12,6.5,8.9,0.7,0.385,0.77"), 4, "max_speed",
         "not a number \"fast\""},
        {"a level row missing", "ai_difficulty", ReplaceLine("2,Normal,", nullptr), 0, "", "one row per level"},
        {"a level row short of a used column", "ai_difficulty", ReplaceLine("2,Normal,", "2,Normal,1.3,1.8"), 4,
         "far_boost_speed", "missing"},
        {"a text key without a row", "text_client", ReplaceLine("CONFIRM,", nullptr), 0, "alias",
         "no row with the alias \"CONFIRM\""},
        {"a language column missing", "text_client", ReplaceLine("alias,", "alias,eng,kor"), 1, "jpn",
         "language column missing"},
        {"a text row short of fields", "text_client", ReplaceLine("CONFIRM,", "CONFIRM,OK"), 32, "kor", "no value"},
        {"an empty nickname", "dummy_name_kr", ReplaceLineNumber(2, ""), 2, "user_name", "empty nickname"},
        {"a table missing", "dummy_name_tw", nullptr, 0, "", "not found"},
    };
    return cases;
}

// The shipped resources with one case's fault: Data copied and edited (or the table removed when
// the case has no edit), the other folders linked.
class FaultyResources {
public:
    explicit FaultyResources(const TableFault& fault, const std::filesystem::path& shipped) {
        namespace fs = std::filesystem;
        fs::create_directories(root());
        for (const auto& entry : fs::directory_iterator(shipped)) {
            if (entry.path().filename() == "Data") {
                fs::copy(entry.path(), root() / "Data", fs::copy_options::recursive);
            } else {
                fs::create_directory_symlink(entry.path(), root() / entry.path().filename());
            }
        }
        if (!fault.table) return;  // the shipped tables as they are
        const fs::path file = root() / "Data" / (std::string(fault.table) + ".csv");
        if (!fault.edit) {
            fs::remove(file);
            return;
        }
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        in.close();
        const std::string faulty = fault.edit(text.str());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << faulty;
        for (char c : faulty) lines_ += c == '\n' ? 1 : 0;
    }

    std::filesystem::path root() const { return temp_ / "resources"; }
    // The line count of the faulty table (the row of a fault added at its end).
    std::size_t lines() const { return lines_; }
    const TempDir& temp() const { return temp_; }

private:
    TempDir temp_{"faulty-table"};
    std::size_t lines_ = 0;
};

}  // namespace swerve::test
