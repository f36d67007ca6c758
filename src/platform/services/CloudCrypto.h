// CloudCrypto: the random secrets of the account service and the one-way hash they are stored
// under. Device keys, codes and tokens are 32 random bytes as 64 lowercase hex digits; the store
// only ever sees their SHA-256, so a copy of the database signs nobody in.
#pragma once

#include <string>
#include <string_view>

namespace swerve::cloud {

// 2 x bytes hex digits from the kernel's random source. Throws std::runtime_error when the source
// fails (nothing sensible can be handed out then).
std::string RandomHex(size_t bytes = 32);

// Bytes as lowercase hex digits, two a byte; both builds' random and hash functions answer in them.
std::string HexDigits(const unsigned char* data, size_t size);

// SHA-256 of text, as 64 lowercase hex digits.
std::string Sha256Hex(std::string_view text);

}  // namespace swerve::cloud
