/*
 * Moves RGBA pictures between memory and PNG files, treating anything read as untrusted until its
 * header and data have been checked. Reading a file caps its size, loads the bytes and hands them
 * to the in-memory decoder, so both ways in pass the same checks. Those run from cheap to costly:
 * signature, header, claimed size, then a trial inflate into a bounded buffer, and only then the
 * real decode. Failed reads come back as nullopt, failed writes as false.
 */
#include "platform/render/PixelImage.h"

#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include <stb_image.h>
#include <stb_image_write.h>

#include "platform/core/Log.h"

namespace swerve {

bool PixelImage::WritePng(const std::filesystem::path& path) const {
    if (empty()) {
        Log::Line(LogLevel::Error, "PixelImage: nothing to write to ", path.string());
        return false;
    }
    // The error code is not looked at: if the directory could not be made, the write below fails
    // and reports it.
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (stbi_write_png(path.string().c_str(), width, height, 4, rgba.data(), width * 4) == 0) {
        Log::Line(LogLevel::Error, "PixelImage: could not write ", path.string());
        return false;
    }
    return true;
}

std::optional<PixelImage> PixelImage::ReadPng(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Line(LogLevel::Warning, "PixelImage: cannot open ", path.string());
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // tellg gives -1 when the length can't be found, so the sign is tested before the size is used
    // to allocate.
    if (size < 0 || int64_t(size) > MAX_FILE_BYTES) {
        Log::Line(LogLevel::Warning, "PixelImage: ", path.string(), " is larger than ", MAX_FILE_BYTES >> 20, " MB");
        return std::nullopt;
    }
    std::string bytes(size_t(size), '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    // A short read leaves zero bytes at the end; cutting to gcount keeps them out of the decoder.
    bytes.resize(size_t(in.gcount()));
    return DecodePng(bytes, path.string());
}

namespace {

// The decoder grows its output for as long as the compressed stream goes on, so a 1 MB file with
// a 1 x 1 header can inflate to a gigabyte. Inflating once into a buffer as large as the header
// allows (every row with its filter byte, at the deepest pixel format, with room for the
// interlaced passes) bounds what any file can cost before the real decode.
bool ImageDataFitsHeader(std::string_view bytes, uint32_t w, uint32_t h) {
    const auto u8 = [&](size_t i) { return uint32_t(static_cast<unsigned char>(bytes[i])); };
    const auto be32 = [&](size_t i) { return (u8(i) << 24) | (u8(i + 1) << 16) | (u8(i + 2) << 8) | u8(i + 3); };
    std::string data;
    // Each chunk is length, type, data and checksum, so 12 bytes surround the data. The loop
    // condition keeps the subtraction below from wrapping, and a length running past the end is
    // refused.
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const size_t length = be32(at);
        if (length > bytes.size() - at - 12) return false;
        const std::string_view type = bytes.substr(at + 4, 4);
        // A PNG may split one compressed stream over several IDAT chunks, so they are joined
        // before inflating.
        if (type == "IDAT") data.append(bytes.substr(at + 8, length));
        if (type == "IEND") break;
        at += 12 + length;
    }
    if (data.empty() || data.size() > size_t(std::numeric_limits<int>::max())) return false;
    const int64_t rowBytes = int64_t{w} * 8 + 1;
    // For a 1 x 1 header a row is 9 bytes, so the limit is 9 + 7 * (1 + 9) + 64 = 143.
    const int64_t limit = int64_t{h} * rowBytes + 7 * (int64_t{h} + rowBytes) + 64;
    // The spare byte lets a stream one byte over the limit be told from one that just fits; a
    // longer one fails for lack of room.
    std::string out(size_t(limit) + 1, '\0');
    const int inflated = stbi_zlib_decode_buffer(out.data(), int(out.size()), data.data(), int(data.size()));
    return inflated >= 0 && inflated <= limit;
}

}  // namespace

std::optional<PixelImage> PixelImage::DecodePng(std::string_view bytes, std::string_view name) {
    // The signature, then the IHDR chunk: length 13, type, width and height big-endian.
    static constexpr unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto u8 = [&](size_t i) { return uint32_t(static_cast<unsigned char>(bytes[i])); };
    const auto be32 = [&](size_t i) { return (u8(i) << 24) | (u8(i + 1) << 16) | (u8(i + 2) << 8) | u8(i + 3); };
    if (bytes.size() < 8 || std::memcmp(bytes.data(), SIGNATURE, 8) != 0) {
        Log::Line(LogLevel::Warning, "PixelImage: ", name, " is not a PNG file");
        return std::nullopt;
    }
    // 33 bytes are the signature (8) and the whole IHDR chunk (4 + 4 + 13 + 4), so the fixed
    // offsets below stay in range.
    if (bytes.size() < 33 || be32(8) != 13 || bytes.substr(12, 4) != "IHDR") {
        Log::Line(LogLevel::Warning, "PixelImage: ", name, " is a damaged PNG file (no image header)");
        return std::nullopt;
    }
    const uint32_t w = be32(16), h = be32(20);
    // The product is taken in 64 bits. 8192 x 2048 passes, while 8192 x 8192 keeps to the side
    // limit but breaks the pixel limit.
    if (w == 0 || h == 0 || w > uint32_t(MAX_SIDE) || h > uint32_t(MAX_SIDE) || int64_t{w} * int64_t{h} > MAX_PIXELS) {
        Log::Line(LogLevel::Warning, "PixelImage: ", name, " claims ", w, " x ", h, " pixels; the game takes at most ",
                  MAX_SIDE, " a side and ", MAX_PIXELS, " in all");
        return std::nullopt;
    }
    if (bytes.size() > size_t(std::numeric_limits<int>::max())) return std::nullopt;
    if (!ImageDataFitsHeader(bytes, w, h)) {
        Log::Line(LogLevel::Warning, "PixelImage: ", name,
                  " is a damaged PNG file (its image data is not what its header says)");
        return std::nullopt;
    }
    int width = 0, height = 0, channels = 0;
    // The final 4 asks for RGBA whatever the file holds; channels only receives the file's own
    // count.
    stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &width,
                                          &height, &channels, 4);
    if (!data) {
        Log::Line(LogLevel::Warning, "PixelImage: could not read ", name, ": ", stbi_failure_reason());
        return std::nullopt;
    }
    PixelImage image;
    image.width = width;
    image.height = height;
    // The decoder's buffer is copied so the image owns its pixels, then the buffer goes back
    // through stb's own free.
    image.rgba.assign(data, data + size_t(width) * size_t(height) * 4);
    stbi_image_free(data);
    return image;
}

}  // namespace swerve
