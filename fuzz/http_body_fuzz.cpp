// libFuzzer target: a request body as swerve-cloud's HTTP layer takes it in. The first byte picks
// the Content-Encoding; the rest is the body as it came. Decoding must stay within its limit, and
// whatever passes the depth check must parse (or be refused) without a crash.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CloudHttpBody.h"

using namespace swerve::cloud;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* ENCODINGS[] = {"", "identity", "gzip", "deflate", "x-gzip", "br"};
    const char* encoding = ENCODINGS[data[0] % 6];
    constexpr size_t LIMIT = 4096;
    const DecodedBody body =
        DecodeBody(encoding, std::string(reinterpret_cast<const char*>(data) + 1, size - 1), LIMIT);
    if (body.text.size() > LIMIT) std::abort();
    if (body.outcome != DecodedBody::Outcome::Ok && !body.text.empty()) std::abort();
    if (body.outcome == DecodedBody::Outcome::Ok && JsonDepthWithin(body.text, 8)) {
        const nlohmann::json value = nlohmann::json::parse(body.text, nullptr, false);
        const nlohmann::json copy = value;  // the copy that recursed too deep before the check
        (void)copy;
    }
    return 0;
}
