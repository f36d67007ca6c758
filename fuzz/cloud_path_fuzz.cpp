// libFuzzer target: the data tree's path parser takes any bytes. What it accepts must print back
// as the same text, and never hold anything outside [A-Za-z0-9_-] and single slashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/services/CloudPath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto path = swerve::cloud::CloudPath::Parse(text);
    if (!path) return 0;
    if (path->Text() != text) std::abort();
    if (path->segments.empty() || path->segments.size() > swerve::cloud::CloudPath::MAX_SEGMENTS) std::abort();
    for (const auto& s : path->segments)
        if (!swerve::cloud::CloudPath::IsSegment(s)) std::abort();
    (void)path->OwnerUid();
    return 0;
}
