// CloudCall: what passes between the game and the online service, whichever answers it (a
// swerve-cloud over HTTP, or the service core in this process): a request, its reply, and the
// names of the boards and ad units both sides use.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace swerve::cloud {

// NOLINTNEXTLINE(bugprone-exception-escape): the check reads a throw into json's noexcept move
struct CloudRequest {
    std::string method;   // GET, PUT, POST, DELETE
    std::string path;     // after "/v1/": "auth/device", "data/users/<uid>/save", ...
    nlohmann::json body;  // null: no body
    std::string token;    // bearer token, empty for none
    std::optional<int64_t> ifMatch;
    std::vector<std::pair<std::string, std::string>> query;
};

// An HTTP status and a JSON body, {"error":{"code":...,"message":...}} when refused.
struct Reply {
    int status = 200;
    nlohmann::json body = nlohmann::json::object();
    bool ok() const { return status >= 200 && status < 300; }
};

inline Reply ErrorReply(int status, const std::string& code, const std::string& message) {
    return Reply{status, nlohmann::json{{"error", {{"code", code}, {"message", message}}}}};
}

// A reply that never reached the service (no route to it, refused connection, time-out, a reply
// that is not JSON) has this status; the caller treats it as "try again later".
inline constexpr int STATUS_UNREACHABLE = 0;

inline constexpr const char* BOARD_BEST_SCORE = "best_score";
inline constexpr const char* BOARD_WINS = "wins";
inline constexpr const char* BOARD_BEST_COMBO = "best_combo";
inline constexpr const char* UNIT_BANNER = "banner-main";
inline constexpr const char* UNIT_INTERSTITIAL = "interstitial-main";
// After a networked defeat: a creative that fits a player who just lost to a person.
inline constexpr const char* UNIT_INTERSTITIAL_ONLINE = "interstitial-online";
inline constexpr const char* UNIT_TEST_BANNER = "test-banner";
inline constexpr const char* UNIT_TEST_INTERSTITIAL = "test-interstitial";

}  // namespace swerve::cloud
