/*
 * Turns HTTP requests into CloudService calls and the service's replies into JSON responses. The
 * constructor sets the server's limits and installs its handlers. A request first passes the
 * per-address token bucket, then its route picks out the token, path and body, and the service
 * decides the outcome. A body that is not JSON, or a malformed If-Match or limit, is answered here
 * with a 400 and does not reach the service. Handlers run on several worker threads at once, so
 * the buckets sit behind a mutex.
 */
#include "CloudHttpFront.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace swerve::cloud {

using nlohmann::json;

namespace {

void Send(httplib::Response& res, const Reply& reply) {
    res.status = reply.status;
    res.set_content(reply.body.dump(), "application/json");
}

void SendError(httplib::Response& res, int status, const std::string& code, const std::string& message) {
    Send(res, ErrorReply(status, code, message));
}

// Gives the text after "Bearer ", so "Bearer abc" yields "abc". A missing header, another scheme,
// a lower-case "bearer" or a prefix with nothing behind it yields an empty string, which the
// routes pass on for the service to judge.
std::string Bearer(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    static const std::string PREFIX = "Bearer ";
    if (header.size() > PREFIX.size() && header.compare(0, PREFIX.size(), PREFIX) == 0) return header.substr(PREFIX.size());
    return {};
}

// nullopt with *bad set when the header is there but not a revision.
std::optional<int64_t> IfMatch(const httplib::Request& req, bool* bad) {
    *bad = false;
    if (!req.has_header("If-Match")) return std::nullopt;
    std::string v = req.get_header_value("If-Match");
    // One pair of quotes comes off, so a client can send back the quoted ETag of a GET unchanged.
    // The size test keeps a lone quote from counting as a pair; it then fails the digit test.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // Eighteen digits are the most taken: 999999999999999999 still fits in int64_t, so stoll below
    // cannot throw. Signs, "*" and weak tags such as W/"17" fail the digit test.
    if (v.empty() || v.size() > 18 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        *bad = true;
        return std::nullopt;
    }
    return std::stoll(v);
}

// When this returns false the 400 is already in res, so the caller must return without writing
// another reply. An empty body counts as bad JSON too.
bool ParseBody(const httplib::Request& req, httplib::Response& res, json* out) {
    *out = json::parse(req.body, nullptr, /*allow_exceptions=*/false);
    if (out->is_discarded()) {
        SendError(res, 400, "bad_json", "the body is not JSON");
        return false;
    }
    return true;
}

}  // namespace

CloudHttpFront::CloudHttpFront(CloudService& service, HttpFrontSettings settings) : service_(service), settings_(settings) {
    const int threads = std::max(1, settings_.threads);
    // The server calls this factory later, when it starts to listen, and owns the pool it gets;
    // hence the count is captured by value, not by reference to a local that is gone by then.
    server_.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    server_.set_payload_max_length(settings_.maxBodyBytes);
    server_.set_read_timeout(5, 0);
    server_.set_write_timeout(5, 0);
    server_.set_keep_alive_max_count(100);
    // A kept-alive connection occupies its worker while waiting for the next request, so a short
    // idle limit gives the worker back after two seconds.
    server_.set_keep_alive_timeout(2);
    server_.set_tcp_nodelay(true);
    // Runs before any route is matched, so a refused request costs no service call. Handled ends
    // it with the 429 set here; Unhandled lets routing go on.
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!Admit(req.remote_addr)) {
            res.set_header("Retry-After", "1");
            SendError(res, 429, "rate_limited", "too many requests from this address; slow down");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Whatever the library answers by itself (404 route, 413 body) still reads as our JSON error.
    server_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // This handler also runs for error replies that a route has filled in itself. Those have a
        // body, and their more exact code and message must stay.
        if (!res.body.empty()) return;
        const char* code = res.status == 404 ? "not_found" : res.status == 413 ? "too_large" : res.status == 400 ? "bad_request" : "http_error";
        SendError(res, res.status, code, "HTTP error " + std::to_string(res.status));
    });
    server_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        SendError(res, 500, "internal", "internal error");
    });
    Routes();
}

// Takes one token from the address's bucket, or refuses when less than one is left. With a rate of
// 20 and a burst of 60, a new address can make 60 requests at once, and after that gains one more
// every 50 ms.
bool CloudHttpFront::Admit(const std::string& address) {
    if (settings_.ratePerSecond <= 0) return true;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(bucketsMutex_);
    // Bounded memory under many addresses: forget those whose buckets have refilled.
    if (buckets_.size() > 10'000) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            // A bucket idle for burst / rate seconds (60 / 20 = 3) would be full again whatever it
            // held, so erasing it changes nothing for that address: its next request starts a full
            // one.
            const double idle = std::chrono::duration<double>(now - it->second.last).count();
            it = idle * settings_.ratePerSecond >= settings_.rateBurst ? buckets_.erase(it) : std::next(it);
        }
    }
    auto [it, fresh] = buckets_.try_emplace(address, Bucket{settings_.rateBurst, now});
    Bucket& b = it->second;
    if (!fresh) {
        // Refills for the time since the last request, capped at the burst. At 20 a second, 0.5
        // tokens become 0.7 after 10 ms: refused, but the 0.7 is kept, and 20 ms later 1.1 lets a
        // request through.
        b.tokens = std::min(settings_.rateBurst, b.tokens + std::chrono::duration<double>(now - b.last).count() * settings_.ratePerSecond);
        b.last = now;
    }
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

void CloudHttpFront::Routes() {
    using Req = const httplib::Request&;
    using Res = httplib::Response&;

    server_.Get("/v1/info", [this](Req, Res res) {
        Send(res, Reply{200, json{{"service", "swerve-cloud"}, {"production", settings_.production},
                                  {"database", service_.store().Dialect() == SqlDialect::Sqlite ? "sqlite" : "postgresql"}}});
    });

    // Registers one sign-in route: body in, reply out, no bearer token. The inner lambda copies op
    // because it outlives this helper, which ends with Routes().
    auto auth = [this](const char* route, Reply (CloudService::*op)(const json&)) {
        server_.Post(route, [this, op](Req req, Res res) {
            json body;
            if (ParseBody(req, res, &body)) Send(res, (service_.*op)(body));
        });
    };
    auth("/v1/auth/device", &CloudService::SignInDevice);
    auth("/v1/auth/token", &CloudService::ExchangeCode);
    auth("/v1/auth/refresh", &CloudService::Refresh);
    server_.Post("/v1/auth/signout", [this](Req req, Res res) { Send(res, service_.SignOut(Bearer(req))); });

    server_.Get(R"(/v1/data/(.+))", [this](Req req, Res res) {
        const Reply r = service_.Read(Bearer(req), req.matches[1]);
        // Only a successful reply has a revision to read. It goes out in quotes, the form IfMatch
        // accepts back.
        if (r.ok()) res.set_header("ETag", "\"" + std::to_string(r.body["revision"].get<int64_t>()) + "\"");
        Send(res, r);
    });
    server_.Put(R"(/v1/data/(.+))", [this](Req req, Res res) {
        bool bad = false;
        const auto ifRevision = IfMatch(req, &bad);
        // IfMatch returns nullopt for a bad header as well as for a missing one. Without this test
        // a garbled condition would go through as if the client had set none.
        if (bad) return SendError(res, 400, "bad_revision", "If-Match must be a revision number");
        json body;
        if (ParseBody(req, res, &body)) Send(res, service_.Replace(Bearer(req), req.matches[1], body, ifRevision));
    });
    server_.Delete(R"(/v1/data/(.+))", [this](Req req, Res res) {
        bool bad = false;
        const auto ifRevision = IfMatch(req, &bad);
        if (bad) return SendError(res, 400, "bad_revision", "If-Match must be a revision number");
        Send(res, service_.Remove(Bearer(req), req.matches[1], ifRevision));
    });

    server_.Post("/v1/events", [this](Req req, Res res) {
        json body;
        if (ParseBody(req, res, &body)) Send(res, service_.PostEvents(Bearer(req), body));
    });

    server_.Post(R"(/v1/leaderboards/([A-Za-z0-9_-]{1,64})/scores)", [this](Req req, Res res) {
        json body;
        if (ParseBody(req, res, &body)) Send(res, service_.PostScore(Bearer(req), req.matches[1], body));
    });
    server_.Get(R"(/v1/leaderboards/([A-Za-z0-9_-]{1,64}))", [this](Req req, Res res) {
        int limit = 10;
        if (req.has_param("limit")) {
            const std::string v = req.get_param_value("limit");
            // Four digits at most keep stoi from overflowing. Values from 0 to 9999 pass; any
            // narrower range is up to Top.
            if (v.empty() || v.size() > 4 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return SendError(res, 400, "bad_limit", "limit must be a number");
            limit = std::stoi(v);
        }
        Send(res, service_.Top(req.matches[1], limit));
    });
    server_.Get("/leaderboards", [this](Req, Res res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(service_.LeaderboardPage(), "text/html; charset=utf-8");
    });
    server_.Get("/", [](Req, Res res) { res.set_redirect("/leaderboards"); });
    server_.Get(R"(/flags/([A-Z]{2})\.png)", [this](Req req, Res res) {
        const auto it = settings_.flagFiles.find(req.matches[1]);
        // The request only selects a key of flagFiles; the path itself comes from the settings. An
        // unknown code and a file that can't be opened end in the same 404.
        std::ifstream in(it == settings_.flagFiles.end() ? std::string() : it->second, std::ios::binary);
        if (!in) return SendError(res, 404, "not_found", "no flag " + std::string(req.matches[1]));
        std::stringstream bytes;
        bytes << in.rdbuf();
        res.set_header("Cache-Control", "max-age=86400");
        res.set_content(bytes.str(), "image/png");
    });

    server_.Get(R"(/v1/ads/([A-Za-z0-9_-]{1,64}))", [this](Req req, Res res) {
        std::vector<std::string> testDevices;
        std::stringstream list(req.get_param_value("testDevices"));
        // Takes up to eight devices and ignores the rest of the list. Empty entries are skipped,
        // so "A,,B" gives A and B.
        for (std::string d; std::getline(list, d, ',') && testDevices.size() < 8;)
            if (!d.empty()) testDevices.push_back(d);
        Send(res, service_.Ad(req.matches[1], req.get_param_value("device"), testDevices));
    });
}

}  // namespace swerve::cloud
