// PixelImage: an RGBA picture of 8 bits a channel in memory: a screenshot, or a decoded sprite.
// Rows run from the top of the picture down, as in a PNG file; At() counts y from the top, and
// AtScreen() from the bottom like screen points.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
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
    // nullopt (and logged) when the file is missing or is no picture.
    static std::optional<PixelImage> ReadPng(const std::filesystem::path& path);
};

}  // namespace swerve
