// libFuzzer target: the picture loader takes any bytes as a file. It refuses what is not a PNG
// within the size cap, never decodes past the cap, and what it returns is whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/core/Log.h"
#include "platform/render/PixelImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        swerve::Log::SetSink([](swerve::LogLevel, std::string_view) {});
        return true;
    }();
    (void)quiet;
    const auto image =
        swerve::PixelImage::DecodePng(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
    if (image) {
        if (image->width <= 0 || image->height <= 0 || image->width > swerve::PixelImage::MAX_SIDE ||
            image->height > swerve::PixelImage::MAX_SIDE ||
            int64_t{image->width} * image->height > swerve::PixelImage::MAX_PIXELS ||
            image->rgba.size() != size_t(image->width) * size_t(image->height) * 4) {
            std::abort();
        }
    }
    return 0;
}
