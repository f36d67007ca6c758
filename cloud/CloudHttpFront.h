// CloudHttpFront: swerve-cloud's HTTP face over CloudService. Routes (JSON in and out; errors are
// {"error":{"code","message"}}):
//
//   POST   /v1/auth/device                 {"deviceKey"} -> {"code","expiresIn"}
//   POST   /v1/auth/token                  {"code"} -> {"uid","token","refreshToken","expiresIn"}
//   POST   /v1/auth/refresh                {"refreshToken"} -> the same
//   POST   /v1/auth/signout                (bearer)
//   GET    /v1/data/<path>                 (bearer) -> {"path","value","revision"}, ETag
//   PUT    /v1/data/<path>                 (bearer) body = the value; If-Match: <revision> (0 = absent)
//   DELETE /v1/data/<path>                 (bearer) If-Match optional
//   POST   /v1/events                      (bearer optional) an event batch
//   POST   /v1/leaderboards/<board>/scores (bearer) {"value","name","flag"}
//   GET    /v1/leaderboards/<board>?limit=N
//   GET    /v1/ads/<unit>?device=D&testDevices=A,B
//   GET    /v1/info                        {"service","production","database"}
//   GET    /leaderboards                   the page of all boards (HTML)
//   GET    /flags/<CC>.png                 a flag picture of the page (with --flags)
//
// Limits: request bodies of at most maxBodyBytes (413), a token bucket of requests per client
// address (429), read and write time-outs so a slow client holds a worker for seconds at most.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/services/CloudService.h"

namespace swerve::cloud {

struct HttpFrontSettings {
    size_t maxBodyBytes = 64 * 1024;
    double ratePerSecond = 20;  // per client address; 0 switches the limit off
    double rateBurst = 60;
    int threads = 32;
    bool production = false;  // a test-mode game refuses to write to a production service
    // The leaderboard page's flag pictures by two-letter code (--flags), served under /flags/.
    std::map<std::string, std::string> flagFiles;
};

class CloudHttpFront {
public:
    CloudHttpFront(CloudService& service, HttpFrontSettings settings);
    httplib::Server& server() { return server_; }

private:
    bool Admit(const std::string& address);
    void Routes();

    CloudService& service_;
    HttpFrontSettings settings_;
    httplib::Server server_;
    struct Bucket {
        double tokens = 0;
        std::chrono::steady_clock::time_point last;
    };
    std::mutex bucketsMutex_;
    std::map<std::string, Bucket> buckets_;
};

}  // namespace swerve::cloud
