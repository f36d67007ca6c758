// libFuzzer target: the game's reading of a reply to GET users/<uid>/save, whatever the network
// brings. The first byte picks the HTTP status (200, 404 or another), the rest is the reply's
// body. Only a sound record comes out as one; a failed or absent read never carries a record; a
// 200 without a usable revision is a failed read, so it can never lead to a write.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/services/SaveRecord.h"

using swerve::cloud::SaveRead;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int status = data[0] % 3 == 0 ? 200 : data[0] % 3 == 1 ? 404 : 400 + data[0] % 200;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const nlohmann::json body = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    const SaveRead read = SaveRead::FromReply(status, body);
    switch (read.kind) {
        case SaveRead::Kind::Record:
            if (status != 200 || !read.record.InRange() || read.revision < 1) std::abort();
            break;
        case SaveRead::Kind::Bad:
            if (status != 200 || read.revision < 1) std::abort();
            break;
        case SaveRead::Kind::Absent:
            if (status != 404) std::abort();
            break;
        case SaveRead::Kind::Failed:
            if (read.why.empty()) std::abort();
            break;
    }
    return 0;
}
