#include "platform/render/PixelImage.h"

#include <cstring>

#include <stb_image.h>
#include <stb_image_write.h>

#include "platform/core/Log.h"

namespace swerve {

bool PixelImage::WritePng(const std::filesystem::path& path) const {
    if (empty()) {
        Log::Line(LogLevel::Error, "PixelImage: nothing to write to ", path.string());
        return false;
    }
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (stbi_write_png(path.string().c_str(), width, height, 4, rgba.data(), width * 4) == 0) {
        Log::Line(LogLevel::Error, "PixelImage: could not write ", path.string());
        return false;
    }
    return true;
}

std::optional<PixelImage> PixelImage::ReadPng(const std::filesystem::path& path) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* data = stbi_load(path.string().c_str(), &w, &h, &channels, 4);
    if (!data) {
        Log::Line(LogLevel::Warning, "PixelImage: could not read ", path.string(), ": ", stbi_failure_reason());
        return std::nullopt;
    }
    PixelImage image;
    image.width = w;
    image.height = h;
    image.rgba.resize(size_t(w) * size_t(h) * 4);
    std::memcpy(image.rgba.data(), data, image.rgba.size());
    stbi_image_free(data);
    return image;
}

}  // namespace swerve
