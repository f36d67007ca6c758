/*
 * Turns a parsed request into one call on CloudService by comparing method and path, and passes
 * the service's Reply back as it is. Paths arrive without a leading "/v1/". Tokens, ownership and
 * body contents are judged in the service; here only the shape of the path and the query values
 * are examined.
 */
#include "cloud/core/CloudRoutes.h"

#include <string>
#include <vector>

namespace swerve::cloud {

using nlohmann::json;

namespace {

std::string QueryValue(const CloudRequest& r, const std::string& name) {
    for (const auto& [k, v] : r.query)
        if (k == name) return v;
    return {};
}

// Keeps empty pieces: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece, so
// callers must filter or count. The loop runs one step past the end to push the last piece.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

Reply Route(CloudService& service, const CloudRequest& r) {
    const std::string& p = r.path;
    const json& body = r.body;
    if (r.method == "GET" && p == "info")
        return Reply{200,
                     json{{"service", "swerve-cloud"},
                          {"production", service.settings().production},
                          {"database", service.store().Dialect() == SqlDialect::Sqlite ? "sqlite" : "postgresql"}}};
    if (r.method == "POST") {
        if (p == "auth/device") return service.SignInDevice(body);
        if (p == "auth/token") return service.ExchangeCode(body);
        if (p == "auth/refresh") return service.Refresh(body);
        if (p == "auth/signout") return service.SignOut(r.token);
        if (p == "auth/transfer") return service.StartTransfer(r.token);
        if (p == "auth/transfer/claim") return service.ClaimTransfer(body);
        if (p == "events") return service.PostEvents(r.token, body);
        // Exactly three pieces are required, so "leaderboards/wins/scores/" with its trailing
        // slash makes four and ends in the 404.
        const auto parts = Split(p, '/');
        if (parts.size() == 3 && parts[0] == "leaderboards" && parts[2] == "scores")
            return service.PostScore(r.token, parts[1], body);
    }
    if (StartsWith(p, "data/")) {
        const std::string path = p.substr(5);
        if (r.method == "GET") return service.Read(r.token, path);
        if (r.method == "PUT") return service.Replace(r.token, path, body, r.ifMatch);
        if (r.method == "DELETE") return service.Remove(r.token, path, r.ifMatch);
    }
    if (r.method == "GET" && StartsWith(p, "leaderboards/")) {
        const std::string limit = QueryValue(r, "limit");
        int n = 10;
        if (!limit.empty()) {
            // Four digits at most, checked before std::stoi, so the conversion can neither throw
            // nor overflow. "0" and "9999" pass here; Top() holds the number against the
            // configured range.
            if (limit.size() > 4 || limit.find_first_not_of("0123456789") != std::string::npos)
                return ErrorReply(400, "bad_limit", "limit must be a number");
            n = std::stoi(limit);
        }
        return service.Top(p.substr(13), n);
    }
    if (r.method == "GET" && StartsWith(p, "ads/")) {
        std::vector<std::string> testDevices;
        // Without a testDevices value Split yields one empty piece, which is skipped, and names
        // past the eighth are dropped.
        for (const std::string& d : Split(QueryValue(r, "testDevices"), ','))
            if (!d.empty() && testDevices.size() < 8) testDevices.push_back(d);
        return service.Ad(p.substr(4), QueryValue(r, "device"), testDevices);
    }
    return ErrorReply(404, "not_found", "no route " + r.method + " " + p);
}

}  // namespace swerve::cloud
