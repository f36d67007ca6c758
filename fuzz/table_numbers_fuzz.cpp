// libFuzzer target: the number cells of a key/value table (the game's tuning tables) take any
// text. A cell that is no number, or no whole number where one is asked for, or one that does not
// fit, is a DataError naming its place; nothing else may happen.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/DataError.h"
#include "scenes/TuningTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string cells(reinterpret_cast<const char*>(data), size);
    // Each line of the input is one value cell, under keys k0, k1, ...
    std::string table = "key,value\n";
    size_t count = 0;
    for (size_t start = 0; start <= cells.size() && count < 32; ++count) {
        size_t end = cells.find('\n', start);
        if (end == std::string::npos) end = cells.size();
        table += "k" + std::to_string(count) + "," + cells.substr(start, end - start) + "\n";
        start = end + 1;
    }
    try {
        const swerve::TuningTable tuning = swerve::TuningTable::Parse("fuzz", table);
        for (size_t i = 0; i < count; ++i) {
            const std::string key = "k" + std::to_string(i);
            try {
                if (!std::isfinite(tuning.Float(key))) std::abort();
            } catch (const swerve::DataError&) {
            }
            try {
                (void)tuning.Int(key);
            } catch (const swerve::DataError&) {
            }
        }
    } catch (const swerve::DataError&) {
    }
    return 0;
}
