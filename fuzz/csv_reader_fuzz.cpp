// libFuzzer target: the table reader takes any bytes. It may refuse them with a DataError, never
// crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/DataError.h"
#include "platform/resources/CSVReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        (void)swerve::CSVReader::ParseByHeader("fuzz", text);
    } catch (const swerve::DataError&) {
    }
    // The first line doubles as the requested column, so aliases and headers both get exercised.
    const std::string_view header = text.substr(0, text.find('\n'));
    try {
        (void)swerve::CSVReader::ParseByAlias("fuzz", text, header.substr(0, 16));
    } catch (const swerve::DataError&) {
    }
    return 0;
}
