// CloudHttpFront: swerve-cloud's HTTP face over CloudService, an event-driven server (Boost.Beast
// over Asio): a connection costs a socket and a few kilobytes, and holds one of the threads only
// while its request is being worked on, so idle and slow clients cannot starve the rest. Routes (JSON in and out;
// errors are {"error":{"code","message"}}):
//
//   POST   /v1/auth/device                 {"deviceKey"} -> {"code","expiresIn"}
//   POST   /v1/auth/token                  {"code"} -> {"uid","token","refreshToken","expiresIn"}
//   POST   /v1/auth/refresh                {"refreshToken"} -> the same
//   POST   /v1/auth/signout                (bearer)
//   POST   /v1/auth/transfer               (bearer) -> {"transferCode","expiresIn"}
//   POST   /v1/auth/transfer/claim         {"transferCode","deviceKey"} -> {"uid","token","refreshToken","expiresIn"}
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
// The /v1 routes are the one table of Route() (core/CloudRoutes.h), which the
// game's local backend runs too; this file adds only what a browser needs beside them.
//
// What a client gets past a limit (the connection is closed after every answer whose body was
// not read, so nothing hidden in such a body is ever taken for a request):
//   headers over maxHeaderBytes or maxHeaderCount   431, closed
//   a body over maxBodyBytes, in any framing (Content-Length, chunked) or once inflated (gzip,
//   deflate), refused as it arrives                 413, closed
//   an unknown Content-Encoding                     415, closed
//   JSON nested deeper than maxJsonDepth            400 "too_deep"
//   more requests than the address's token bucket   429 with Retry-After, closed
//   no request within idleSeconds, headers not whole headerSeconds after their first byte, a body
//   not whole within bodySeconds, an answer not taken within writeSeconds: closed
//   more connections than maxConnections, or than maxConnectionsPerAddress from one address:
//   the new one is closed at once
// Behind a balancer every connection comes from the balancer: connections from a trusted proxy
// count only toward the total, and their requests are rate-limited by the client address that the
// proxy appended last to X-Forwarded-For (earlier entries are the client's own say and ignored).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/core/CloudService.h"

namespace swerve::cloud {

struct HttpFrontSettings {
    size_t maxBodyBytes = size_t{64} * 1024;
    size_t maxHeaderBytes = size_t{8} * 1024;  // the request line and every header together
    size_t maxHeaderCount = 64;
    int maxJsonDepth = 32;
    double ratePerSecond = 20;  // per client address; 0 switches the limit off
    double rateBurst = 60;
    int threads = 16;  // threads that move bytes and run the service's rules (which wait on the database)
    int maxConnections = 10'000;
    int maxConnectionsPerAddress = 64;  // 0: no limit per address
    double idleSeconds = 30;
    double headerSeconds = 10;
    double bodySeconds = 10;
    double writeSeconds = 10;
    bool production = false;  // a test-mode game refuses to write to a production service
    // Origins (scheme://host[:port]) whose pages may call the service from a browser. The answer
    // names the caller's origin, never "*", and never allows credentials: the bearer token is the
    // page's own to send.
    std::vector<std::string> allowOrigins;
    // Addresses of balancers whose X-Forwarded-For is believed.
    std::vector<std::string> trustedProxies;
    // The leaderboard page's flag pictures by two-letter code (--flags), served under /flags/.
    std::map<std::string, std::string> flagFiles;
};

class CloudHttpFront {
public:
    CloudHttpFront(CloudService& service, HttpFrontSettings settings);
    ~CloudHttpFront();
    CloudHttpFront(const CloudHttpFront&) = delete;
    CloudHttpFront& operator=(const CloudHttpFront&) = delete;

    // Binds and listens; the port bound (port 0 picks a free one), or -1 with *why.
    int Listen(const std::string& address, int port, std::string* why);
    // Serves until Stop(); requests being worked on finish (up to 5 s) before it returns.
    void Run();
    // From any thread, also before Run().
    void Stop();

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace swerve::cloud
