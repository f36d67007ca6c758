// libFuzzer target: the cloud record parser (the game reads it from the network) takes any bytes.
// A record it accepts is in range and survives a round trip through its own JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/services/SaveRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto record = swerve::cloud::SaveRecord::Parse(text, &why);
    if (!record) return 0;
    if (!record->InRange()) std::abort();
    const auto again = swerve::cloud::SaveRecord::Parse(record->Json());
    if (!again || !(*again == *record)) std::abort();
    return 0;
}
