// swerve-cloud: the game's online service (accounts, cloud save, analytics, leaderboards, house
// ads) over HTTP. See cloud/README.md for running it against an operator's PostgreSQL.
#include <arpa/inet.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <thread>

#include "CloudHttpFront.h"
#include "platform/core/Log.h"
#include "platform/services/CloudBackend.h"

using namespace swerve;
using namespace swerve::cloud;

namespace {

// Turns the command line into a running HTTP service and keeps the process alive until SIGTERM or
// SIGINT. Run reads the options into one HttpFrontSettings, opens the store, puts the house ads
// into it, then builds the service over the store and the HTTP front over the service. Each stage
// may refuse to start with a one-line message, so whatever can fail on bad input comes before the
// listening line is printed. The order matters in two places: signals are blocked before the store
// and the front are created, and the descriptor limit is raised before the port is opened. After
// that the main thread sits in the front's Run while a second thread waits for the signal that
// ends it.
constexpr const char* USAGE = R"(usage: swerve-cloud [options]

  --port N          port to listen on (default 8765; 0 picks a free one)
  --bind ADDRESS    address to listen on (default 127.0.0.1, loopback only)
  --db SPEC         the database (default sqlite:swerve-cloud.sqlite; also SWERVE_CLOUD_DB):
                      sqlite:FILE | FILE                 an SQLite file (WAL), created when missing
                      postgresql://USER@HOST:PORT/DB     PostgreSQL, a libpq URI
                      postgres:host=H port=P dbname=D    PostgreSQL, a libpq connection string
                    A password never goes here: set PGPASSWORD or point PGPASSFILE at a
                    password file (libpq reads both).
  --rate N          requests per second allowed per client address (default 20; 0 = no limit)
  --threads N       threads that serve the connections and run their requests against the
                    database, which they wait on (default 16)
  --db-connections N
                    the most database connections the process opens: PostgreSQL connections,
                    or SQLite read connections beside the one writer (default: --threads, at
                    most 32). A request waits up to 2 s for one, then gets 503.
  --max-connections N
                    connections open at once, in total (default 10000)
  --max-per-address N
                    connections open at once from one address (default 64; 0 = no limit)
  --idle-timeout S  seconds a kept-open connection may wait for its next request (default 30)
  --header-timeout S
                    seconds a request's headers may take from their first byte, and its body
                    after them (default 10 each)
  --allow-origin ORIGIN
                    let pages of ORIGIN (scheme://host[:port], exactly) call the service from a
                    browser; repeat for more. The answer names that origin, never "*".
  --trusted-proxy ADDRESS
                    a balancer in front of the service: its connections count only toward the
                    total, and its requests are rate-limited by the client address it appends to
                    X-Forwarded-For; repeat for more. Nobody else's X-Forwarded-For is believed.
  --ads FILE        store the house ads of FILE (a JSON list of {"unit","text","picture","link"}),
                    replacing those stored
  --flags DIR       show the flag pictures of DIR (files NNN_CC.png, as the game's
                    resources/Sprite/NationalFlag) on the leaderboard page
  --production      mark this service as production: test builds of the game refuse to write
  --help            this text

Fixed limits: headers 8 KB and 64 fields, bodies 64 KB (after inflating gzip or deflate), JSON 32
levels deep; an answer must be taken within 10 s.

On start it prints "swerve-cloud: listening on http://ADDRESS:PORT". SIGTERM or SIGINT stops it
cleanly (requests in flight finish).
)";

// Returns the exit code so that callers can write `return Fail(...)`. 2 means a refused start,
// which keeps it apart from 0 for a normal stop or --help and from main's 1 for an escaped
// exception.
int Fail(const std::string& message) {
    std::cerr << "swerve-cloud: " << message << "\n";
    return 2;
}

// Accepts numeric IPv4 or IPv6 text only; no name is resolved, so "localhost" gives false. The
// parsed bytes are thrown away, and the buffer has the size of the larger IPv6 form so that it
// fits both.
bool IsAddress(const std::string& text) {
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

// Every connection is a descriptor: take as many as the machine allows this process.
void RaiseDescriptorLimit(int connections) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    // The 256 on top leaves room for descriptors that are not client connections. An unprivileged
    // process can't go past the hard limit, so that caps the wish: 10000 connections want 10256,
    // but a hard limit of 4096 makes it 4096.
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, rlim_t(connections) + 256);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    // The limit is read again because setrlimit's result is not looked at; this tells what really
    // holds. The warning uses a smaller margin than the wish: for 10000 connections it appears
    // below 10064, and the start goes on either way.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < rlim_t(connections) + 64)
        Log::Line(LogLevel::Warning, "swerve-cloud: only ", limit.rlim_cur,
                  " file descriptors; raise the limit (ulimit -n) for ", connections, " connections");
}

bool HasPassword(const std::string& dsn) {
    static const std::regex conninfo(R"((^|[\s:])password\s*=)", std::regex::icase);
    static const std::regex uri(R"(^postgres(ql)?://[^/@]*:[^/@]*@)", std::regex::icase);
    static const std::regex query(R"([?&]password=)", std::regex::icase);
    return std::regex_search(dsn, conninfo) || std::regex_search(dsn, uri) || std::regex_search(dsn, query);
}

int Run(int argc, char** argv) {
    int port = 8765;
    std::string bind = "127.0.0.1";
    // The environment only supplies the starting value, so a --db option overrides it. Both end up
    // in the same variable and so pass the same password check below.
    std::string db = std::getenv("SWERVE_CLOUD_DB") ? std::getenv("SWERVE_CLOUD_DB") : "sqlite:swerve-cloud.sqlite";
    std::string adsFile;
    HttpFrontSettings front;
    int dbConnections = 0;  // 0: from --threads
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so it must be called once per option. Null
        // means the command line ended; number turns that into false, the other callers test for
        // it themselves.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        auto number = [&](const char* v, long lo, long hi, long* out) {
            if (!v) return false;
            char* end = nullptr;
            const long n = std::strtol(v, &end, 10);
            // The whole text must be a number: "80x" leaves end at the x and is refused. strtol
            // clamps an overflowing value to the ends of long, which the range test then rejects.
            // *out is written only on success.
            if (*v == '\0' || *end != '\0' || n < lo || n > hi) return false;
            *out = n;
            return true;
        };
        long n = 0;
        if (arg == "--help" || arg == "-h") {
            std::cout << USAGE;
            return 0;
        } else if (arg == "--port") {
            if (!number(value(), 0, 65535, &n)) return Fail("--port needs a number 0..65535");
            port = int(n);
        } else if (arg == "--bind") {
            const char* v = value();
            if (!v) return Fail("--bind needs an address");
            bind = v;
        } else if (arg == "--db") {
            const char* v = value();
            if (!v) return Fail("--db needs a database");
            db = v;
        } else if (arg == "--rate") {
            if (!number(value(), 0, 1'000'000, &n)) return Fail("--rate needs a number");
            front.ratePerSecond = double(n);
            // The burst is three seconds' worth of requests, so --rate 20 allows 60. With --rate 0
            // it stays at 1 rather than 0.
            front.rateBurst = std::max(1.0, double(n) * 3);
        } else if (arg == "--threads") {
            if (!number(value(), 1, 1024, &n)) return Fail("--threads needs a number 1..1024");
            front.threads = int(n);
        } else if (arg == "--db-connections") {
            if (!number(value(), 1, 1024, &n)) return Fail("--db-connections needs a number 1..1024");
            dbConnections = int(n);
        } else if (arg == "--max-connections") {
            if (!number(value(), 1, 1'000'000, &n)) return Fail("--max-connections needs a number 1..1000000");
            front.maxConnections = int(n);
        } else if (arg == "--max-per-address") {
            if (!number(value(), 0, 1'000'000, &n)) return Fail("--max-per-address needs a number");
            front.maxConnectionsPerAddress = int(n);
        } else if (arg == "--idle-timeout") {
            if (!number(value(), 1, 3600, &n)) return Fail("--idle-timeout needs seconds 1..3600");
            front.idleSeconds = double(n);
        } else if (arg == "--header-timeout") {
            if (!number(value(), 1, 600, &n)) return Fail("--header-timeout needs seconds 1..600");
            front.headerSeconds = double(n);
            front.bodySeconds = double(n);
        } else if (arg == "--allow-origin") {
            const char* v = value();
            static const std::regex origin(
                R"(^https?://[A-Za-z0-9.-]+(:[0-9]{1,5})?$|^https?://\[[0-9A-Fa-f:.]+\](:[0-9]{1,5})?$)");
            if (!v || !std::regex_match(v, origin))
                return Fail(
                    "--allow-origin needs an origin such as https://play.example.com or http://127.0.0.1:8080 (no "
                    "\"*\", no path)");
            front.allowOrigins.push_back(v);
        } else if (arg == "--trusted-proxy") {
            const char* v = value();
            if (!v || !IsAddress(v)) return Fail("--trusted-proxy needs an IP address");
            front.trustedProxies.push_back(v);
        } else if (arg == "--ads") {
            const char* v = value();
            if (!v) return Fail("--ads needs a file");
            adsFile = v;
        } else if (arg == "--flags") {
            const char* v = value();
            if (!v) return Fail("--flags needs a folder");
            // Repeated --flags options add to the same map, and a code found again replaces the
            // earlier picture.
            for (const auto& [code, file] : FindFlagPictures(v)) front.flagFiles[code] = file.string();
            if (front.flagFiles.empty()) return Fail(std::string("--flags: no NNN_CC.png pictures in ") + v);
        } else if (arg == "--production") {
            front.production = true;
        } else {
            return Fail("unknown option " + arg + " (see --help)");
        }
    }
    if (HasPassword(db))
        return Fail(
            "--db must not carry a password (it would show in the process list); set PGPASSWORD or PGPASSFILE instead");

    // Signals are taken by one thread with sigwait, so no handler runs inside the server's code.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // A new thread inherits the mask of the thread that creates it, so this has to come before
    // anything that may start threads. A thread with the signals unblocked could take SIGTERM with
    // its default action and end the process at once. A signal arriving during the start stays
    // pending until sigwait picks it up.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed would otherwise kill the process; with the
    // signal ignored the write fails with an error instead.
    signal(SIGPIPE, SIG_IGN);

    std::shared_ptr<CloudStore> store;
    try {
        // Far below a PostgreSQL server's max_connections however many threads serve the players:
        // more connections than cores waiting on the database buy no throughput.
        store = CloudStore::Open(db, dbConnections > 0 ? dbConnections : std::min(front.threads, 32));
    } catch (const std::exception& e) {
        return Fail(std::string("cannot open the database: ") + e.what());
    }
    if (!adsFile.empty()) {
        std::ifstream in(adsFile);
        // With exceptions turned off, broken JSON yields a discarded value, which is not an array.
        // A file that can't be opened ends the same way, so the test below covers both.
        const nlohmann::json list = nlohmann::json::parse(in, nullptr, false);
        std::vector<HouseAd> ads;
        if (!list.is_array()) return Fail(adsFile + ": not a JSON list of ads");
        for (const auto& a : list) {
            // is_object comes first because value() throws on anything else. A missing key becomes
            // null here and so fails is_string.
            if (!a.is_object() || !a.value("unit", nlohmann::json()).is_string() ||
                !a.value("text", nlohmann::json()).is_string())
                return Fail(adsFile + ": every ad needs a unit and a text");
            // Both fields may be missing, but a present one of another type, null included, is
            // refused here; reading it as a string further down would throw.
            if (!a.value("picture", nlohmann::json("")).is_string() || !a.value("link", nlohmann::json("")).is_string())
                return Fail(adsFile + ": an ad's picture and link are texts");
            std::string texts, why;
            if (!CloudService::CreativeTexts(a, texts, why)) return Fail(adsFile + ": " + why);
            const HouseAd ad{a["unit"], a["text"], a.value("picture", ""), a.value("link", ""), texts};
            if (!CloudService::IsWebLink(ad.link) || !CloudService::IsWebLink(ad.picture))
                return Fail(adsFile + ": an ad's link and picture must be http:// or https:// addresses (or empty): " +
                            ad.link + " " + ad.picture);
            ads.push_back(ad);
        }
        try {
            // Reached only when every ad has passed, so one bad entry stops the start with the
            // stored ads untouched. An empty list is valid and is passed on as the new set.
            store->ReplaceAds(ads);
        } catch (const std::exception& e) {
            return Fail(std::string("cannot store the ads: ") + e.what());
        }
    }
    CloudSettings settings;
    settings.production = front.production;
    if (!front.flagFiles.empty()) {
        const auto files = front.flagFiles;
        // The map is captured by value because the function outlives this block. A code with a
        // picture, say KR, gives "/flags/KR.png"; one without gives an empty string.
        settings.flagPicture = [files](const std::string& code) {
            return files.count(code) ? "/flags/" + code + ".png" : std::string();
        };
    }
    RaiseDescriptorLimit(front.maxConnections);
    CloudService service(store, settings);
    CloudHttpFront http(service, front);
    std::string why;
    const int bound = http.Listen(bind, port, &why);
    // Returning here is still simple because the signal thread does not exist yet; a std::thread
    // destroyed without a join would terminate the process.
    if (bound <= 0) return Fail("cannot listen on " + bind + ":" + std::to_string(port) + ": " + why);

    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        http.Stop();
    });
    // Prints the port really bound, which differs from the requested one under --port 0. std::endl
    // flushes, so a program reading this through a pipe sees the line at once.
    std::cout << "swerve-cloud: listening on http://" << bind << ":" << bound << " ("
              << (store->Dialect() == SqlDialect::Sqlite ? "sqlite" : "postgresql") << ")" << std::endl;
    http.Run();
    // Run returns only after Stop, which only the signal thread calls.
    stopper.join();
    std::cout << "swerve-cloud: stopped" << std::endl;
    return 0;
}

}  // namespace

// What escapes the run (memory running out, a library's throw) ends it with a line saying what,
// not with an abort.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "swerve-cloud: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "swerve-cloud: stopped by an unknown exception\n");
    }
    return 1;
}
