// swerve-cloud: the game's online service (accounts, cloud save, analytics, leaderboards, house
// ads) over HTTP. See cloud/README.md for running it against an operator's PostgreSQL.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <thread>

#include "CloudHttpFront.h"
#include "platform/services/CloudBackend.h"
#include "platform/core/Log.h"

using namespace swerve;
using namespace swerve::cloud;

namespace {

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
  --threads N       worker threads (default 32)
  --ads FILE        store the house ads of FILE (a JSON list of {"unit","text","picture","link"}),
                    replacing those stored
  --flags DIR       show the flag pictures of DIR (files NNN_CC.png, as the game's
                    resources/Sprite/NationalFlag) on the leaderboard page
  --production      mark this service as production: test builds of the game refuse to write
  --help            this text

On start it prints "swerve-cloud: listening on http://ADDRESS:PORT". SIGTERM or SIGINT stops it
cleanly (requests in flight finish).
)";

// Prints to stderr, which leaves stdout to the banner, and returns the exit status, so main can
// write "return Fail(...)".
int Fail(const std::string& message) {
    std::cerr << "swerve-cloud: " << message << "\n";
    return 2;
}

bool HasPassword(const std::string& dsn) {
    static const std::regex conninfo(R"((^|[\s:])password\s*=)", std::regex::icase);
    static const std::regex uri(R"(^postgres(ql)?://[^/@]*:[^/@]*@)", std::regex::icase);
    static const std::regex query(R"([?&]password=)", std::regex::icase);
    return std::regex_search(dsn, conninfo) || std::regex_search(dsn, uri) || std::regex_search(dsn, query);
}

}  // namespace

// Reads the options, blocks the stop signals, opens the database, stores any ads, binds the port
// and then serves until a signal arrives. Failures up to the bind end the program through Fail
// before the banner is printed.
int main(int argc, char** argv) {
    int port = 8765;
    std::string bind = "127.0.0.1";
    // The environment only sets the starting value; a later --db replaces it.
    std::string db = std::getenv("SWERVE_CLOUD_DB") ? std::getenv("SWERVE_CLOUD_DB") : "sqlite:swerve-cloud.sqlite";
    std::string adsFile;
    HttpFrontSettings front;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i on to the operand, so the loop does not read it as an option next. Gives null
        // when the option is the last argument.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        auto number = [&](const char* v, long lo, long hi, long* out) {
            if (!v) return false;
            char* end = nullptr;
            const long n = std::strtol(v, &end, 10);
            // The whole text must be a number: "80x" stops at the x and is refused. A value too
            // large for long comes back from strtol as LONG_MAX, which is above each hi used here.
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
            // Keeps the default proportion of burst to rate, 60 to 20: --rate 5 allows a burst of
            // 15. The floor of 1 matters only for --rate 0, where Admit ignores the burst anyway.
            front.rateBurst = std::max(1.0, double(n) * 3);
        } else if (arg == "--threads") {
            if (!number(value(), 1, 1024, &n)) return Fail("--threads needs a number 1..1024");
            front.threads = int(n);
        } else if (arg == "--ads") {
            const char* v = value();
            if (!v) return Fail("--ads needs a file");
            adsFile = v;
        } else if (arg == "--flags") {
            const char* v = value();
            if (!v) return Fail("--flags needs a folder");
            for (const auto& [code, file] : FindFlagPictures(v)) front.flagFiles[code] = file.string();
            if (front.flagFiles.empty()) return Fail(std::string("--flags: no NNN_CC.png pictures in ") + v);
        } else if (arg == "--production") {
            front.production = true;
        } else {
            return Fail("unknown option " + arg + " (see --help)");
        }
    }
    // Tests the final value, so a password that came in through SWERVE_CLOUD_DB is refused as
    // well.
    if (HasPassword(db))
        return Fail("--db must not carry a password (it would show in the process list); set PGPASSWORD or PGPASSFILE instead");

    // Signals are taken by one thread with sigwait, so no handler runs inside the server's code.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Must come before any thread is started: new threads inherit this mask, and a thread with the
    // signals unblocked could take SIGTERM and end the process at once. A signal that arrives
    // during start-up stays pending until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed would otherwise kill the whole process; now
    // the write just fails.
    signal(SIGPIPE, SIG_IGN);

    std::shared_ptr<CloudStore> store;
    try {
        store = CloudStore::Open(db, front.threads);
    } catch (const std::exception& e) {
        return Fail(std::string("cannot open the database: ") + e.what());
    }
    if (!adsFile.empty()) {
        std::ifstream in(adsFile);
        // With exceptions off, a missing file or broken JSON gives a discarded value, which is not
        // an array, so both end in the message below.
        const nlohmann::json list = nlohmann::json::parse(in, nullptr, false);
        std::vector<HouseAd> ads;
        if (!list.is_array()) return Fail(adsFile + ": not a JSON list of ads");
        for (const auto& a : list) {
            // A missing key falls back to null, which is not a string. The whole list is checked
            // before ReplaceAds, so an ad without a unit or text leaves the stored ads as they
            // were.
            if (!a.is_object() || !a.value("unit", nlohmann::json()).is_string() || !a.value("text", nlohmann::json()).is_string())
                return Fail(adsFile + ": every ad needs a unit and a text");
            ads.push_back({a["unit"], a["text"], a.value("picture", ""), a.value("link", "")});
        }
        try {
            store->ReplaceAds(ads);
        } catch (const std::exception& e) {
            return Fail(std::string("cannot store the ads: ") + e.what());
        }
    }
    CloudSettings settings;
    if (!front.flagFiles.empty()) {
        // The lambda keeps its own copy of the table. It gives a link only for codes that have a
        // picture, matching the /flags/ route, and an empty string for the others.
        const auto files = front.flagFiles;
        settings.flagPicture = [files](const std::string& code) { return files.count(code) ? "/flags/" + code + ".png" : std::string(); };
    }
    CloudService service(store, settings);
    CloudHttpFront http(service, front);
    // bind_to_any_port returns the port it got, while bind_to_port returns only success or
    // failure; both are brought to one form, a port or -1. With --port 0 the banner thus shows the
    // real port.
    const int bound = port == 0 ? http.server().bind_to_any_port(bind) : (http.server().bind_to_port(bind, port) ? port : -1);
    if (bound <= 0) return Fail("cannot listen on " + bind + ":" + std::to_string(port));

    std::atomic<bool> listenReturned{false};
    // Sleeps in sigwait until a stop signal comes, then stops the server, which makes
    // listen_after_bind in the main thread return.
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        // A signal can come between the banner and the start of listening, when stop() would be a
        // no-op and the server would then run on: wait until it listens (or gave up) first.
        while (!listenReturned && !http.server().is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        http.server().stop();
    });
    // Printed after the bind, so the port is already held. std::endl flushes, so a program reading
    // this through a pipe sees it at once.
    std::cout << "swerve-cloud: listening on http://" << bind << ":" << bound << " (" << (store->Dialect() == SqlDialect::Sqlite ? "sqlite" : "postgresql")
              << ")" << std::endl;
    const bool ok = http.server().listen_after_bind();
    // Must be set before the wake-up and the join below. If the server never ran, the stopper
    // would otherwise wait for is_running() for ever and the join would hang.
    listenReturned = true;
    if (!ok && stopper.joinable()) {
        // The server failed on its own: wake the signal thread so it can end.
        pthread_kill(stopper.native_handle(), SIGTERM);
    }
    // The stopper uses http, stopSignals and listenReturned by reference, so it has to end before
    // main's locals go. Destroying a thread that is still joinable would also terminate the
    // program.
    stopper.join();
    std::cout << "swerve-cloud: stopped" << std::endl;
    return 0;
}
