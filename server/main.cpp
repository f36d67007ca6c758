// swerve-server: the room server of online play. See server/PROTOCOL.md for what it speaks.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "net/GameCallTable.h"
#include "server/EnetServerHost.h"

namespace {

volatile std::sig_atomic_t gStop = 0;
volatile std::sig_atomic_t gStatus = 0;

void OnStop(int) { gStop = 1; }
void OnStatus(int) { gStatus = 1; }

const char* kUsage =
    "usage: swerve-server [options]\n"
    "  --port N          UDP port to listen on (default 7777; 0 picks a free one and prints it)\n"
    "  --bind ADDR       IPv4 address to listen on (default 127.0.0.1, loopback only)\n"
    "  --max-rooms N     rooms the server holds at most (default 10000)\n"
    "  --max-peers N     connections the server takes at most (default 4000; ENet walks every\n"
    "                    slot on each turn, so a smaller server answers a little faster)\n"
    "  --log-level L     error, warn, info or debug (default info)\n"
    "  --help            this text\n"
    "Prints 'swerve-server: listening on ADDR:PORT' on stdout once it listens. A status line goes to\n"
    "stderr every minute and on SIGUSR1; SIGTERM, SIGINT or SIGHUP closes every connection, telling\n"
    "each peer the server is stopping, and exits 0.\n";

int gLogLevel = 2;

void LogLine(int level, std::string_view line) {
    if (level > gLogLevel) return;
    static const char* names[] = {"error", "warn", "info", "debug"};
    std::fprintf(stderr, "[swerve-server %s] %.*s\n", names[level], static_cast<int>(line.size()), line.data());
}

bool ParseNumber(const char* text, unsigned long max, unsigned long& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (errno || *end || v > max || text[0] == '-') return false;
    out = v;
    return true;
}

int BadArgs(const std::string& message) {
    std::fprintf(stderr, "swerve-server: %s\n%s", message.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    swerve::server::HostSettings host;
    swerve::server::ServerSettings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long n = 0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--port") {
            if (!ParseNumber(value, 65535, n)) return BadArgs("--port wants a number from 0 to 65535");
            host.port = static_cast<uint16_t>(n);
            ++i;
        } else if (arg == "--bind") {
            if (!value) return BadArgs("--bind wants an IPv4 address");
            host.bind = value;
            ++i;
        } else if (arg == "--max-rooms") {
            if (!ParseNumber(value, 1000000, n) || n == 0) return BadArgs("--max-rooms wants a number from 1 to 1000000");
            settings.maxRooms = n;
            ++i;
        } else if (arg == "--max-peers") {
            if (!ParseNumber(value, 4095, n) || n == 0) return BadArgs("--max-peers wants a number from 1 to 4095");
            host.maxPeers = n;
            ++i;
        } else if (arg == "--log-level") {
            const std::string_view v = value ? value : "";
            if (v == "error") gLogLevel = 0;
            else if (v == "warn") gLogLevel = 1;
            else if (v == "info") gLogLevel = 2;
            else if (v == "debug") gLogLevel = 3;
            else return BadArgs("--log-level wants error, warn, info or debug");
            ++i;
        } else {
            return BadArgs("unknown option '" + std::string(arg) + "'");
        }
    }

    swerve::server::EnetServerHost server(swerve::GameCallTable(), settings, LogLine);
    std::string error;
    if (!server.Start(host, error)) {
        std::fprintf(stderr, "swerve-server: %s\n", error.c_str());
        return 1;
    }
    struct sigaction stop {};
    stop.sa_handler = OnStop;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    // The terminal or session that started it went away: stop as cleanly as on SIGTERM, rather
    // than die on the spot without a word to the players.
    sigaction(SIGHUP, &stop, nullptr);
    struct sigaction status {};
    status.sa_handler = OnStatus;
    sigaction(SIGUSR1, &status, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::printf("swerve-server: listening on %s:%u\n", host.bind.c_str(), unsigned(server.port()));
    std::fflush(stdout);

    double lastStatus = server.Now();
    while (!gStop) {
        server.RunOnce(10);
        if (gStatus || server.Now() - lastStatus >= 60.0) {
            gStatus = 0;
            lastStatus = server.Now();
            std::fprintf(stderr, "[swerve-server status] %s\n", server.rooms().StatusLine().c_str());
        }
    }
    LogLine(2, "shutting down: closing " + std::to_string(server.rooms().PeerCount()) + " connections");
    server.Shutdown(1.0);
    std::fprintf(stderr, "[swerve-server status] %s\n", server.rooms().StatusLine().c_str());
    return 0;
}
