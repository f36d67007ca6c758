/*
 * Draws random bytes from the kernel and hashes text with OpenSSL, passing the raw bytes of both
 * to HexDigits; a failing source or digest throws, so no partial result gets out.
 */
#include "platform/services/CloudCrypto.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace swerve::cloud {

std::string RandomHex(size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    size_t got = 0;
    while (got < bytes) {
        // May deliver fewer bytes than asked for; got keeps the position and the loop fetches the
        // rest.
        const ssize_t n = getrandom(buf.data() + got, bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("random source failed");
        }
        got += size_t(n);
    }
    return HexDigits(buf.data(), bytes);
}

std::string Sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return HexDigits(digest, size);
}

}  // namespace swerve::cloud
