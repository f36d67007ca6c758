// libFuzzer target: request bodies as the service receives them (the save record, an event
// batch, a score post, the sign-in steps) against the real rules on an in-memory database. The
// first byte picks the operation; the rest is the body. Any answer is fine but a crash, and a
// refusal must be the JSON error form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "cloud/core/CloudService.h"
#include "platform/core/Log.h"

using namespace swerve::cloud;
using nlohmann::json;

namespace {
struct World {
    World() {
        swerve::Log::SetSink([](swerve::LogLevel, std::string_view) {});
        service = std::make_unique<CloudService>(CloudStore::OpenSqlite(":memory:"));
        const Reply code = service->SignInDevice({{"deviceKey", std::string(64, 'f')}});
        const Reply tokens = service->ExchangeCode({{"code", code.body["code"]}});
        uid = tokens.body["uid"];
        token = tokens.body["token"];
    }
    std::unique_ptr<CloudService> service;
    std::string uid, token;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size == 0) return 0;
    const json body = json::parse(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), nullptr, false);
    CloudService& s = *world.service;
    Reply r;
    switch (data[0] % 6) {
        case 0: r = s.Replace(world.token, "users/" + world.uid + "/save", body, std::nullopt); break;
        case 1: r = s.PostEvents(world.token, body); break;
        case 2: r = s.PostScore(world.token, data[0] & 8 ? BOARD_WINS : BOARD_BEST_SCORE, body); break;
        case 3: r = s.SignInDevice(body); break;
        case 4: r = s.ExchangeCode(body); break;
        default: r = s.Refresh(body); break;
    }
    if (r.status == 0) std::abort();
    if (!r.ok() &&
        !(r.body.contains("error") && r.body["error"].contains("code") && r.body["error"].contains("message")))
        std::abort();
    return 0;
}
