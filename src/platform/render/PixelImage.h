// PixelImage: an RGBA picture of 8 bits a channel in memory: a screenshot, or a decoded sprite.
// Rows run from the top of the picture down, as in a PNG file; At() counts y from the top, and
// AtScreen() from the bottom like screen points.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/math/Color.h"

namespace swerve {

struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes

    void Resize(int w, int h) {
        width = w;
        height = h;
        rgba.assign(size_t(w) * size_t(h) * 4, 0);
    }
    bool empty() const { return width <= 0 || height <= 0; }

    Color32 At(int x, int y) const {
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    Color32 AtScreen(int x, int yFromBottom) const { return At(x, height - 1 - yFromBottom); }

    // False (and logged) when the file can't be written.
    bool WritePng(const std::filesystem::path& path) const;
    // The largest picture ReadPng decodes, checked in the file's header before any decoding: a
    // header may claim any size, and decoding allocates width x height x 4 bytes first.
    static constexpr int MAX_SIDE = 8192;
    static constexpr int64_t MAX_PIXELS = int64_t{4096} * 4096;  // 64 MB decoded
    static constexpr int64_t MAX_FILE_BYTES = int64_t{64} << 20;

    // nullopt (and logged) when the file is missing, is not a PNG (whatever else it may be), is
    // damaged, or is larger than the caps.
    static std::optional<PixelImage> ReadPng(const std::filesystem::path& path);
    // The same for the bytes of a file; name is for the log.
    static std::optional<PixelImage> DecodePng(std::string_view bytes, std::string_view name);
};

}  // namespace swerve
