/*
 * Keeps a table's rows as text with their line numbers and turns a value into a number only when
 * it is asked for. Read and Parse both end in FromRows, which refuses a key without a value or a
 * key given twice.
 */
#include "scenes/Tuning.h"

#include <charconv>
#include <cmath>

#include "platform/resources/CSVReader.h"
#include "platform/core/DataError.h"

namespace swerve {

Tuning Tuning::FromRows(std::string_view table, const std::vector<CSVReader::Row>& rows) {
    Tuning t;
    t.table_ = std::string(table);
    size_t line = 2;  // the header is line 1
    for (const auto& row : rows) {
        auto key = row.find("key");
        auto value = row.find("value");
        // A row with no key is skipped without a fault, but it still advances the line count so
        // that later errors name the right row.
        if (key != row.end() && !key->second.empty()) {
            if (value == row.end()) throw DataError(t.table_, line, "value", "no value for \"" + key->second + "\"");
            if (t.values_.count(key->second)) throw DataError(t.table_, line, "key", "\"" + key->second + "\" appears twice");
            t.values_[key->second] = {value->second, line};
        }
        ++line;
    }
    return t;
}

Tuning Tuning::Parse(std::string_view table, std::string_view text) {
    return FromRows(table, CSVReader::ParseByHeader(table, text));
}

Tuning Tuning::Read(std::string_view table) { return FromRows(table, CSVReader::ReadByHeader(table)); }

float Tuning::Float(std::string_view key) const {
    auto it = values_.find(key);
    // There is no row to point at, so the fault carries row 0.
    if (it == values_.end()) throw DataError(table_, 0, "key", "no row for \"" + std::string(key) + "\"");
    const std::string& text = it->second.value;
    float v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // The whole text must be one finite number: "1.5f" stops at the f, so ptr falls short of end
    // and the value is refused.
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) {
        throw DataError(table_, it->second.row, "value", "\"" + std::string(key) + "\" is not a number: \"" + text + "\"");
    }
    return v;
}

int Tuning::Int(std::string_view key) const {
    const float v = Float(key);
    // 2.0 passes and 2.5 does not; Float has already found the key, so the second lookup cannot
    // miss.
    if (v != std::floor(v)) {
        throw DataError(table_, values_.find(key)->second.row, "value", "\"" + std::string(key) + "\" must be a whole number");
    }
    return int(v);
}

}  // namespace swerve
