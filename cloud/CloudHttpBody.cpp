/*
 * Turns a request body into plain text under a byte limit, and measures how deeply its brackets
 * nest. DecodeBody normalises the encoding name, then passes an identity body through or has
 * Inflate run zlib over it in 16 KiB chunks. A failure shows only in the outcome, with text left
 * empty. Nothing is kept between calls.
 */
#include "CloudHttpBody.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>

namespace swerve::cloud {

namespace {

// Drops spaces and tabs as well as case, so " GZip" becomes "gzip"; a comma stays, so "gzip, gzip"
// matches no known name.
std::string Lower(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t') out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// windowBits as zlib takes them: 15 + 32 reads a gzip or a zlib stream, -15 raw deflate.
DecodedBody Inflate(const std::string& raw, size_t limit, int windowBits) {
    DecodedBody out;
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK) {
        out.outcome = DecodedBody::Outcome::BadEncoding;
        return out;
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = uInt(raw.size());
    char chunk[16 * 1024];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        const size_t produced = sizeof chunk - z.avail_out;
        // Checked before appending, so text never passes the limit: with 20000, a first chunk of
        // 16384 fits and a further 5000 gives TooLarge.
        if (out.text.size() + produced > limit) {
            inflateEnd(&z);
            out.text.clear();
            out.outcome = DecodedBody::Outcome::TooLarge;
            return out;
        }
        out.text.append(chunk, produced);
        if (rc == Z_OK && produced == 0 && z.avail_in == 0) break;  // cut short: no more input
    }
    // Leftover input fails too, so two gzip members back to back are refused.
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (!whole) {
        out.text.clear();
        out.outcome = DecodedBody::Outcome::BadEncoding;
    }
    return out;
}

}  // namespace

DecodedBody DecodeBody(std::string_view encoding, std::string raw, size_t limit) {
    const std::string e = Lower(encoding);
    if (e.empty() || e == "identity") {
        DecodedBody out;
        if (raw.size() > limit) out.outcome = DecodedBody::Outcome::TooLarge;
        else out.text = std::move(raw);
        return out;
    }
    if (e == "gzip" || e == "x-gzip") return Inflate(raw, limit, 15 + 32);
    if (e == "deflate") {
        // "deflate" means a zlib stream, but some clients send raw deflate under that name.
        DecodedBody zlibStream = Inflate(raw, limit, 15);
        // Only BadEncoding earns the raw attempt; TooLarge means the zlib reading was working.
        if (zlibStream.outcome != DecodedBody::Outcome::BadEncoding) return zlibStream;
        return Inflate(raw, limit, -15);
    }
    DecodedBody out;
    out.outcome = DecodedBody::Outcome::UnknownEncoding;
    return out;
}

bool JsonDepthWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        // Brackets inside strings don't count, and an escaped quote doesn't end the string.
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            // Stops at 0 so stray closers earn no credit: "]][[[" still reaches 3.
            depth = std::max(0, depth - 1);
        }
    }
    return true;
}

}  // namespace swerve::cloud
