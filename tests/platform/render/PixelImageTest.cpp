// The picture loader takes PNG files only, and checks the size a header claims before decoding.
#include "platform/render/PixelImage.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Log.h"
#include "support/TempDir.h"

namespace swerve {
namespace {

namespace fs = std::filesystem;

std::string PngHeader(uint32_t width, uint32_t height) {
    std::string bytes = "\x89PNG\r\n\x1A\n";
    const auto be32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes += char((v >> shift) & 0xFF);
    };
    be32(13);
    bytes += "IHDR";
    be32(width);
    be32(height);
    bytes += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
    be32(0);                                          // CRC, never reached
    return bytes;
}

// A 1 x 1 picture whose image data inflates to `inflated` bytes of zeros, in stored deflate
// blocks: far more than one pixel's row, as a crafted file would carry.
std::string PngOfOnePixelWithData(size_t inflated) {
    std::string bytes = PngHeader(1, 1);
    const auto be32 = [](std::string& to, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) to += char((v >> shift) & 0xFF);
    };
    std::string z = "\x78\x01";
    for (size_t left = inflated; left > 0;) {
        const uint16_t n = uint16_t(std::min<size_t>(left, 65535));
        left -= n;
        z += char(left == 0 ? 1 : 0);
        z += char(n & 0xFF);
        z += char(n >> 8);
        z += char(~n & 0xFF);
        z += char((~n >> 8) & 0xFF);
        z.append(n, '\0');
    }
    be32(z, uint32_t((inflated % 65521) << 16 | 1));  // Adler-32 of zeros: a = 1, b = n
    be32(bytes, uint32_t(z.size()));
    bytes += "IDAT" + z;
    be32(bytes, 0);
    be32(bytes, 0);
    bytes += "IEND";
    be32(bytes, 0);
    return bytes;
}

void Write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

TEST(PixelImage, OnlyPngFilesWithinTheSizeCapAreDecoded) {
    const test::TempDir temp("pictures");
    PixelImage small;
    small.Resize(3, 2);
    small.rgba[0] = 200;
    ASSERT_TRUE(small.WritePng(temp / "small.png"));
    const std::vector<uint8_t> rgb(size_t{3} * 2 * 3, 90);
    ASSERT_NE(stbi_write_bmp((temp / "bmp.png").c_str(), 3, 2, 3, rgb.data()), 0);
    ASSERT_NE(stbi_write_tga((temp / "tga.png").c_str(), 3, 2, 3, rgb.data()), 0);
    std::ifstream in(temp / "small.png", std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A header claiming 12675 x 40410 pixels in a 17-byte file: 2 GB decoded before any check.
    Write(temp / "life.png", PngHeader(12675, 40410).substr(0, 17));
    Write(temp / "huge.png", PngHeader(12675, 40410));
    Write(temp / "wide.png", PngHeader(PixelImage::MAX_SIDE + 1, 1));
    Write(temp / "many.png", PngHeader(PixelImage::MAX_SIDE, PixelImage::MAX_SIDE));
    Write(temp / "zero.png", PngHeader(0, 5));
    Write(temp / "cut.png", good.substr(0, good.size() / 2));
    Write(temp / "empty.png", "");
    // One pixel's header and 4 MB of image data: the decoder would take all of it.
    Write(temp / "inflates.png", PngOfOnePixelWithData(size_t{4} << 20));
    Write(temp / "pixel.png", PngOfOnePixelWithData(5));

    const struct {
        const char* file;
        bool loads;
        const char* logged;  // part of the warning
    } cases[] = {
        {"small.png", true, ""},
        {"bmp.png", false, "not a PNG"},
        {"tga.png", false, "not a PNG"},
        {"life.png", false, "damaged"},
        {"huge.png", false, "12675 x 40410"},
        {"wide.png", false, "claims"},
        {"many.png", false, "claims"},
        {"zero.png", false, "claims"},
        {"cut.png", false, "damaged"},
        {"inflates.png", false, "image data"},
        {"pixel.png", true, ""},
        {"empty.png", false, "not a PNG"},
        {"missing.png", false, "cannot open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> warnings;
        Log::Sink previous = Log::SetSink([&](LogLevel level, std::string_view text) {
            if (level == LogLevel::Warning) warnings.emplace_back(text);
        });
        const std::optional<PixelImage> image = PixelImage::ReadPng(temp / c.file);
        Log::SetSink(std::move(previous));
        EXPECT_EQ(image.has_value(), c.loads);
        if (c.loads && std::string_view(c.file) == "pixel.png") {
            EXPECT_EQ(image->width, 1);
            EXPECT_TRUE(warnings.empty());
        } else if (c.loads) {
            EXPECT_EQ(image->width, 3);
            EXPECT_EQ(image->height, 2);
            EXPECT_EQ(image->At(0, 0).r, 200);
            EXPECT_TRUE(warnings.empty());
        } else {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find(c.logged), std::string::npos) << warnings[0];
            EXPECT_NE(warnings[0].find(c.file), std::string::npos) << warnings[0];
        }
    }
}

}  // namespace
}  // namespace swerve
