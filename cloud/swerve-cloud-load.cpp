// swerve-cloud-load: many players at once against a swerve-cloud, for its figures. Each client
// signs in with a device key of its own, then, until the time is up, reads its save, writes it
// (naming the revision it holds) or posts a score, at random. At the end every client reads its
// record back: a write the service acknowledged must be there. Prints the latencies (p50, p99,
// the slowest) of each kind of request and the counts of answers; exits 1 on any 5xx answer, any
// request without an answer, or a lost acknowledged write.
//
// The service must admit this many requests from one address and hold a connection per player:
// start it with --rate 0 and --threads at least --clients.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* USAGE = R"(usage: swerve-cloud-load --port N [options]

  --host ADDRESS   the service's address (default 127.0.0.1)
  --port N         the service's port
  --clients N      players at once (default 200)
  --seconds S      how long they play (default 60)
  --json           the figures as one JSON object on standard output
  --retry          a request that gets no answer, or 502/503/504 from a balancer whose backend
                   went away, is sent again (up to 3 times, 0.2 s apart), as the game's queue does;
                   the retries are counted, and only what still fails counts as a failure
  --help           this text
)";

struct Stats {
    std::vector<double> ms;
    int ok = 0, clientErrors = 0, serverErrors = 0, noAnswer = 0, retries = 0;
};

struct Totals {
    std::mutex mutex;
    std::map<std::string, Stats> byKind;
    int lostWrites = 0;
    int signInFailures = 0;
    void Add(const std::string& kind, const Stats& s) {
        std::lock_guard lock(mutex);
        Stats& t = byKind[kind];
        t.ms.insert(t.ms.end(), s.ms.begin(), s.ms.end());
        t.ok += s.ok;
        t.clientErrors += s.clientErrors;
        t.serverErrors += s.serverErrors;
        t.noAnswer += s.noAnswer;
        t.retries += s.retries;
    }
};

double Percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

std::string RandomKey(std::mt19937_64& rng) {
    static const char* HEX = "0123456789abcdef";
    std::string key;
    for (int i = 0; i < 64; ++i) key += HEX[rng() % 16];
    return key;
}

void Player(const std::string& host, int port, double seconds, double delay, uint64_t seed, bool retry,
            Totals& totals) {
    // The players arrive over the first seconds, not in one instant: the service's listen queue
    // is short, and phones do not all open the game in the same millisecond.
    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    std::mt19937_64 rng(seed);
    httplib::Client http(host, port);
    http.set_connection_timeout(10, 0);
    http.set_read_timeout(10, 0);
    http.set_write_timeout(10, 0);
    // One connection per player, kept open: from one machine, a connection per request would run
    // out of loopback ports (each closed one waits a minute) long before the service is busy.
    // The service needs a worker thread per player then (--threads).
    http.set_keep_alive(true);
    // Headers and body leave at once, not a delayed acknowledgement (40 ms) apart.
    http.set_tcp_nodelay(true);
    std::map<std::string, Stats> stats;
    const auto timed = [&](const std::string& kind, auto&& call) -> httplib::Result {
        const auto t0 = Clock::now();
        httplib::Result r = call();
        Stats& s = stats[kind];
        for (int attempt = 0; retry && attempt < 3 && (!r || r->status == 502 || r->status == 503 || r->status == 504);
             ++attempt) {
            ++s.retries;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            r = call();
        }
        s.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (!r) {
            ++s.noAnswer;
        } else if (r->status >= 500) {
            ++s.serverErrors;
        } else if (r->status >= 400) {
            ++s.clientErrors;
            if (r->status != 404 && r->status != 409)
                std::fprintf(stderr, "%s: HTTP %d %s\n", kind.c_str(), r->status, r->body.c_str());
        } else {
            ++s.ok;
        }
        return r;
    };

    auto code = timed("sign-in", [&] {
        return http.Post("/v1/auth/device", json{{"deviceKey", RandomKey(rng)}}.dump(), "application/json");
    });
    if (!code || code->status != 200) {
        std::lock_guard lock(totals.mutex);
        ++totals.signInFailures;
        for (auto& [k, s] : stats)
            totals.byKind[k].noAnswer += s.noAnswer, totals.byKind[k].serverErrors += s.serverErrors;
        return;
    }
    auto tokens = timed("sign-in", [&] {
        return http.Post("/v1/auth/token", json{{"code", json::parse(code->body)["code"]}}.dump(), "application/json");
    });
    if (!tokens || tokens->status != 200) {
        std::lock_guard lock(totals.mutex);
        ++totals.signInFailures;
        return;
    }
    const json t = json::parse(tokens->body);
    const std::string uid = t["uid"], path = "/v1/data/users/" + uid + "/save";
    const httplib::Headers auth{{"Authorization", "Bearer " + t["token"].get<std::string>()}};
    int64_t revision = 0;   // 0: absent
    int acknowledged = -1;  // the value of the last write answered 200
    int next = 0;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        const unsigned roll = unsigned(rng() % 10);
        if (roll < 4) {
            auto r = timed("read", [&] { return http.Get(path, auth); });
            if (r && r->status == 200) revision = json::parse(r->body)["revision"];
        } else if (roll < 8) {
            httplib::Headers headers = auth;
            headers.emplace("If-Match", std::to_string(revision));
            // The service holds a save's counters to the pace of real matches, so a player writing
            // many times a second keeps them and changes the boost counter, which no pace bounds.
            const int value = ++next;
            const json save{
                {"winCnt", 12}, {"defeatCnt", 5}, {"mmr", 160}, {"winningStreak", 2}, {"difficBoost", value % 1000}};
            auto r = timed("write", [&] { return http.Put(path, headers, save.dump(), "application/json"); });
            if (r && r->status == 200) {
                revision = json::parse(r->body)["revision"];
                acknowledged = value;
            } else if (r && r->status == 409) {
                revision = json::parse(r->body)["error"].value("revision", revision);
            }
        } else {
            static const char* boards[] = {"best_score", "best_combo"};
            const json score{{"value", int(rng() % 100000)}, {"name", "Load"}, {"flag", "KR"}};
            timed("score", [&] {
                return http.Post(std::string("/v1/leaderboards/") + boards[rng() % 2] + "/scores", auth, score.dump(),
                                 "application/json");
            });
        }
    }
    // Every acknowledged write is there: this player is the record's only writer and waits for
    // each answer (a write without one fails the run), so the record holds the last acknowledged
    // value.
    int lost = 0;
    if (acknowledged >= 0) {
        auto r = http.Get(path, auth);
        if (!r || r->status != 200 || json::parse(r->body)["value"]["difficBoost"].get<int>() != acknowledged % 1000)
            lost = 1;
    }
    for (auto& [kind, s] : stats) totals.Add(kind, s);
    std::lock_guard lock(totals.mutex);
    totals.lostWrites += lost;
}

int Run(int argc, char** argv) {
    std::string host = "127.0.0.1";
    int port = 0, clients = 200;
    double seconds = 60;
    bool asJson = false, retry = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (arg == "--json") {
            asJson = true;
        } else if (arg == "--retry") {
            retry = true;
        } else if (arg == "--host" && v) {
            host = v, ++i;
        } else if (arg == "--port" && v) {
            port = std::atoi(v), ++i;
        } else if (arg == "--clients" && v) {
            clients = std::atoi(v), ++i;
        } else if (arg == "--seconds" && v) {
            seconds = std::atof(v), ++i;
        } else {
            std::fprintf(stderr, "swerve-cloud-load: bad argument %s (see --help)\n", arg.c_str());
            return 2;
        }
    }
    if (port < 1 || port > 65535 || clients < 1 || clients > 5000 || !(seconds > 0 && seconds <= 3600)) {
        std::fprintf(
            stderr, "swerve-cloud-load: needs --port 1..65535, --clients 1..5000, --seconds up to 3600 (see --help)\n");
        return 2;
    }
    Totals totals;
    std::vector<std::thread> players;
    const auto t0 = Clock::now();
    const double rampUp = std::min(2.0, seconds / 4);
    // New players each run, so a second run on the same database starts from absent records.
    const uint64_t base = std::random_device{}();
    players.reserve(size_t(clients));
    for (int c = 0; c < clients; ++c)
        players.emplace_back(Player, host, port, seconds, rampUp * double(c) / double(clients),
                             base + uint64_t(c) * 7919, retry, std::ref(totals));
    for (auto& p : players) p.join();
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();

    bool failed = totals.lostWrites > 0 || totals.signInFailures > 0;
    json out{{"clients", clients},
             {"seconds", wall},
             {"lostWrites", totals.lostWrites},
             {"signInFailures", totals.signInFailures}};
    if (!asJson)
        std::printf("%d clients for %.1f s\n%-8s %9s %8s %8s %8s %6s %6s %6s %7s\n", clients, wall, "kind", "requests",
                    "p50 ms", "p99 ms", "max ms", "4xx", "5xx", "none", "retries");
    for (auto& [kind, s] : totals.byKind) {
        const size_t n = s.ms.size();
        const double p50 = Percentile(s.ms, 0.50), p99 = Percentile(s.ms, 0.99), max = s.ms.empty() ? 0 : s.ms.back();
        failed = failed || s.serverErrors > 0 || s.noAnswer > 0;
        out["requests"][kind] = {{"count", n},
                                 {"p50ms", p50},
                                 {"p99ms", p99},
                                 {"maxms", max},
                                 {"clientErrors", s.clientErrors},
                                 {"serverErrors", s.serverErrors},
                                 {"noAnswer", s.noAnswer},
                                 {"retries", s.retries}};
        if (!asJson)
            std::printf("%-8s %9zu %8.2f %8.2f %8.1f %6d %6d %6d %7d\n", kind.c_str(), n, p50, p99, max, s.clientErrors,
                        s.serverErrors, s.noAnswer, s.retries);
    }
    if (asJson) {
        std::puts(out.dump().c_str());
    } else {
        std::printf("lost acknowledged writes: %d, failed sign-ins: %d\n", totals.lostWrites, totals.signInFailures);
    }
    return failed ? 1 : 0;
}

}  // namespace

// What escapes the run (memory running out, a library's throw) ends it with a line saying what,
// not with an abort.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "swerve-cloud-load: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "swerve-cloud-load: stopped by an unknown exception\n");
    }
    return 1;
}
