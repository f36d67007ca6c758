#include "platform/services/CloudCrypto.h"

namespace swerve::cloud {

// Apart from CloudCrypto.cpp, which the browser build leaves out for its own random source and hash.
std::string HexDigits(const unsigned char* data, size_t size) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        out[2 * i] = DIGITS[data[i] >> 4];
        out[2 * i + 1] = DIGITS[data[i] & 15];
    }
    return out;
}

}  // namespace swerve::cloud
