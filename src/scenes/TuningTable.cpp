/*
 * Turns a table's text into a map from key to value text and row number, and converts a value only
 * when it is asked for. Parse finds faults of layout, Float and Int find faults of value, and both
 * lookups go through Find, which marks the row as used. CheckEveryRowUsed relies on those marks,
 * so it belongs after the last read.
 */
#include "scenes/TuningTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/core/DataError.h"
#include "platform/resources/CSVReader.h"

namespace swerve {
namespace {

constexpr std::string_view KEY = "key";
constexpr std::string_view VALUE = "value";
constexpr std::string_view UNIT = "unit";

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

TuningTable TuningTable::Parse(std::string_view table, std::string_view text) {
    TuningTable t;
    t.table_ = std::string(table);
    const std::vector<std::string> header = CSVReader::ParseHeader(text);
    // Only key and value must be present; unit may be left out, while any other name is refused
    // below.
    for (std::string_view needed : {KEY, VALUE}) {
        if (std::find(header.begin(), header.end(), needed) == header.end()) {
            throw DataError(t.table_, 1, std::string(needed), "column missing; a tuning table has key, value, unit");
        }
    }
    for (const std::string& name : header) {
        if (name != KEY && name != VALUE && name != UNIT) {
            throw DataError(t.table_, 1, name, "unknown column; a tuning table has key, value, unit");
        }
    }
    const std::vector<CSVReader::Row> rows = CSVReader::ParseByHeader(table, text);
    std::size_t line = 2;  // the header is line 1
    for (const auto& row : rows) {
        auto key = row.find(std::string(KEY));
        auto value = row.find(std::string(VALUE));
        // Blank means a lone, empty key cell. A row with an empty key beside a value has two
        // cells, so it goes on to the "no key" fault.
        const bool blank = row.size() == 1 && key != row.end() && key->second.empty();
        if (blank) {
            // An empty line: nothing to read.
        } else if (key == row.end() || key->second.empty()) {
            throw DataError(t.table_, line, std::string(KEY), "no key");
        } else if (value == row.end()) {
            // try_emplace leaves the earlier entry alone when the key exists, so `at` still holds
            // the first row for the message. An empty value is stored here and refused later by
            // Float.
            throw DataError(t.table_, line, std::string(VALUE), "no value for " + Quoted(key->second));
        } else if (auto [at, isNew] = t.values_.try_emplace(key->second, Entry{value->second, line}); !isNew) {
            throw DataError(
                t.table_, line, std::string(KEY),
                Quoted(key->second) + " appears twice (first in row " + std::to_string(at->second.row) + ")");
        }
        ++line;
    }
    return t;
}

TuningTable TuningTable::Read(std::string_view table) { return Parse(table, CSVReader::LoadText(table)); }

std::string TuningTable::Key(std::string_view prefix, std::string_view name) {
    std::string key(prefix);
    key += name;
    return key;
}

const TuningTable::Entry& TuningTable::Find(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) throw DataError(table_, 0, std::string(KEY), "no row for " + Quoted(key));
    // The mark is mutable because lookups are const.
    it->second.used = true;
    return it->second;
}

float TuningTable::Float(std::string_view key) const {
    const Entry& entry = Find(key);
    const std::string& text = entry.value;
    float v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // The whole text must be consumed: "1.5x" stops at the x and fails. "inf" and "nan" do parse,
    // so isfinite turns them away.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v)) {
        throw DataError(table_, entry.row, std::string(VALUE), Quoted(key) + " is not a number: " + Quoted(text));
    }
    return v;
}

int TuningTable::Int(std::string_view key) const {
    const float v = Float(key);
    // "3.0" passes as 3, while "2.5" is refused.
    if (v != std::floor(v)) {
        throw DataError(table_, Find(key).row, std::string(VALUE), Quoted(key) + " must be a whole number");
    }
    // 2^31 is the first float past the int range; converting it or more is undefined.
    if (v < -2147483648.0f || v >= 2147483648.0f) {
        throw DataError(table_, Find(key).row, std::string(VALUE), Quoted(key) + " is too large a number");
    }
    return int(v);
}

void TuningTable::CheckEveryRowUsed() const {
    const Entry* first = nullptr;
    std::string_view firstKey;
    for (const auto& [key, entry] : values_) {
        // The map is ordered by key, not by row, so the lowest row is searched for: with "a"
        // unused in row 9 and "b" in row 4, "b" is reported.
        if (!entry.used && (!first || entry.row < first->row)) {
            first = &entry;
            firstKey = key;
        }
    }
    if (first) {
        throw DataError(table_, first->row, std::string(KEY),
                        "unknown key " + Quoted(firstKey) + " (nothing reads it; misspelt?)");
    }
}

}  // namespace swerve
