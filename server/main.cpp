// swerve-server: the room server of online play. See server/PROTOCOL.md for what it speaks.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <optional>

#include "protocol/GameCallTable.h"
#include "server/EnetServerHost.h"
#include "server/RoomDirectory.h"
#include "server/WsServerHost.h"

namespace {

// The handlers below do no more than store into these flags, since little else is allowed inside a
// signal handler; the loop in Run acts on them once per pass. gStatus is cleared there so that it
// can fire again, while gStop and gDrain stay set once raised.
volatile std::sig_atomic_t gStop = 0;
volatile std::sig_atomic_t gStatus = 0;
volatile std::sig_atomic_t gDrain = 0;

void OnStop(int) { gStop = 1; }
void OnStatus(int) { gStatus = 1; }
void OnDrain(int) { gDrain = 1; }

// Goes to stdout for --help and to stderr behind the message of BadArgs. The defaults are written
// out by hand here, so a changed default in the settings needs a change in this text too.
const char* kUsage =
    "usage: swerve-server [options]\n"
    "  --port N          UDP port to listen on (default 7777; 0 picks a free one and prints it)\n"
    "  --bind ADDR       IPv4 address to listen on (default 127.0.0.1, loopback only)\n"
    "  --ws-port N       also take WebSocket connections (browsers) on this TCP port, into the same\n"
    "                    rooms (0 picks a free one and prints it; default: none)\n"
    "  --max-rooms N     rooms the server holds at most (default 10000)\n"
    "  --hosts N         ENet hosts (UDP ports) to listen on: PORT, PORT+1, ... (default 1; each\n"
    "                    takes --max-peers, and ENet takes at most 4095 on one)\n"
    "  --turn-ms N       shortest time between two turns of the loop under load (default 0)\n"
    "  --max-peers N     connections each ENet host takes at most (default 4000; ENet walks every\n"
    "                    slot on each turn, so a smaller server answers a little faster)\n"
    "  --per-address N   connections one address may hold at once, and open at once before the\n"
    "                    rate of one a second applies (default 16); rooms it may hold open: N / 4\n"
    "  --log-level L     error, warn, info or debug (default info)\n"
    "  --directory H:P   one of several servers: rooms, names and the random queue are kept in the\n"
    "                    Redis at H:P (see server/PROTOCOL.md, 'Several servers')\n"
    "  --public H:P      the address players reach this server at (with --directory; default the\n"
    "                    bound address and port)\n"
    "  --server-id NAME  this server's name in the directory (default its public address)\n"
    "  --front-door      hold no rooms: send every player to a room server of the directory\n"
    "  --drain           start draining at once (as on SIGUSR2)\n"
    "  --help            this text\n"
    "Prints 'swerve-server: listening on ADDR:PORT' on stdout once it listens (with --hosts, the\n"
    "other ports on a second line, 'swerve-server: more ENet hosts on ports P,P,...'; with --ws-port,\n"
    "then 'swerve-server: websocket on ADDR:PORT'). A status line goes to\n"
    "stderr every minute and on SIGUSR1 (with --directory, a cluster line too); SIGTERM, SIGINT or\n"
    "SIGHUP closes every connection, telling each peer the server is stopping, and exits 0. SIGUSR2\n"
    "drains: no new rooms (with a directory they go to other servers),\n"
    "rooms already open play on, and the server exits 0 when its last room ends.\n";

// A draining server without a directory refuses what would bring new players.
class Draining final : public swerve::server::RoomPlacement {
public:
    // Keeps a reference, so the RoomServer must outlive this object; in Run it belongs to the
    // server host, which is declared earlier and therefore destroyed later.
    explicit Draining(swerve::server::RoomServer& rooms) : rooms_(rooms) {}
    // Answers at once, from inside the question, by calling back into rooms_.Place. Nothing is
    // remembered between questions.
    void Ask(const swerve::server::PlacementAsk& ask) override {
        using swerve::net::MsgType;
        namespace code = swerve::net::code;
        swerve::server::PlacementAnswer a;
        // Joining by name and asking for a random room get the codes for "nothing found"; creating
        // a room gets the code of a full server. The last branch takes every operation other than
        // CreateRoom and JoinRoom.
        a.code = ask.op == MsgType::CreateRoom ? code::kServerFull
                 : ask.op == MsgType::JoinRoom ? code::kNoSuchRoom
                                               : code::kNoRandomRoom;
        a.message = ask.op == MsgType::CreateRoom ? "the server is closing"
                    : ask.op == MsgType::JoinRoom ? "no such room"
                                                  : "no open room";
        rooms_.Place(ask, a, 0);
    }
    // Sealed and closed rooms need no bookkeeping here, because no directory is there to be told.
    void RoomSealed(const std::string&, const std::string&) override {}
    void RoomClosed(const std::string&, const std::string&) override {}

private:
    swerve::server::RoomServer& rooms_;
};

// Splits at the last colon, so a host part may itself contain colons. A null text, a missing colon
// or an empty host fails, and host and port are written only on success, which lets a caller fill
// them with defaults first.
bool ParseHostPort(const char* text, std::string& host, uint16_t& port) {
    if (!text) return false;
    const std::string_view t = text;
    const size_t colon = t.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    char* end = nullptr;
    const unsigned long p = std::strtoul(std::string(t.substr(colon + 1)).c_str(), &end, 10);
    if (p == 0 || p > 65535 || (end && *end)) return false;
    host = std::string(t.substr(0, colon));
    port = static_cast<uint16_t>(p);
    return true;
}

// An index into the names of LogLine: 0 error, 1 warn, 2 info, 3 debug. A line is printed when its
// level is not above this.
int gLogLevel = 2;

// The level also picks the name, so callers must pass 0 to 3. The length goes along with the text
// because a string_view need not end in a zero byte.
void LogLine(int level, std::string_view line) {
    if (level > gLogLevel) return;
    static const char* names[] = {"error", "warn", "info", "debug"};
    std::fprintf(stderr, "[swerve-server %s] %.*s\n", names[level], static_cast<int>(line.size()), line.data());
}

// Whole text or nothing: "80x" fails because parsing stops at the x. A null text, as when an
// option is the last argument, fails as well, and out keeps its old value on any failure.
bool ParseNumber(const char* text, unsigned long max, unsigned long& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    // strtoul reports overflow through errno and never resets it, so an old error would otherwise
    // reject a good number.
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    // strtoul accepts a minus sign and wraps the value around instead of failing, so a text
    // starting with one is turned down here; "-0" would otherwise pass as 0.
    if (errno || *end || v > max || text[0] == '-') return false;
    out = v;
    return true;
}

// Returns the exit status 2, so that the option parser can report and leave in one statement.
int BadArgs(const std::string& message) {
    std::fprintf(stderr, "swerve-server: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// The process's whole life: options, listening sockets, signal handlers, directory, the
// announcement on stdout, the loop, the shutdown. The result is the exit status: 0 for --help, a
// stop or a finished drain, 1 when a socket cannot listen, 2 for bad options or a directory that
// does not start. Locals are destroyed in reverse order, so io outlives the sockets and hosts that
// use it.
int Run(int argc, char** argv) {
    swerve::server::HostSettings host;
    std::optional<swerve::server::WsHostSettings> wsHost;
    swerve::server::ServerSettings settings;
    swerve::server::DirectorySettings directory;
    bool withDirectory = false, drainAtStart = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Null when the option is the last argument; each option that takes a value has to cope
        // with that, and must step i past the value once it is accepted.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long n = 0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--port") {
            if (!ParseNumber(value, 65535, n)) return BadArgs("--port wants a number from 0 to 65535");
            host.port = static_cast<uint16_t>(n);
            ++i;
        } else if (arg == "--ws-port") {
            if (!ParseNumber(value, 65535, n)) return BadArgs("--ws-port wants a number from 0 to 65535");
            // Having a value in wsHost is what turns the WebSocket door on; the port cannot tell,
            // since 0 is a valid request for a free one.
            wsHost.emplace();
            wsHost->port = static_cast<uint16_t>(n);
            ++i;
        } else if (arg == "--bind") {
            if (!value) return BadArgs("--bind wants an IPv4 address");
            host.bind = value;
            ++i;
        } else if (arg == "--max-rooms") {
            if (!ParseNumber(value, 1000000, n) || n == 0)
                return BadArgs("--max-rooms wants a number from 1 to 1000000");
            settings.maxRooms = n;
            ++i;
        } else if (arg == "--hosts") {
            if (!ParseNumber(value, 64, n) || n == 0) return BadArgs("--hosts wants a number from 1 to 64");
            host.hosts = n;
            ++i;
        } else if (arg == "--turn-ms") {
            if (!ParseNumber(value, 50, n)) return BadArgs("--turn-ms wants a number from 0 to 50");
            host.turnMs = static_cast<uint32_t>(n);
            ++i;
        } else if (arg == "--max-peers") {
            if (!ParseNumber(value, 4095, n) || n == 0) return BadArgs("--max-peers wants a number from 1 to 4095");
            host.maxPeers = n;
            ++i;
        } else if (arg == "--directory") {
            if (!ParseHostPort(value, directory.redisHost, directory.redisPort))
                return BadArgs("--directory wants HOST:PORT");
            withDirectory = true;
            ++i;
        } else if (arg == "--public") {
            // h and p serve only to check the form. The text itself is stored and parsed again
            // further down, when the bound port is known.
            std::string h;
            uint16_t p = 0;
            if (!ParseHostPort(value, h, p)) return BadArgs("--public wants HOST:PORT");
            directory.publicAddress = value;
            ++i;
        } else if (arg == "--server-id") {
            if (!value || !*value || std::strlen(value) > 64)
                return BadArgs("--server-id wants a name of 1 to 64 characters");
            directory.serverId = value;
            ++i;
        } else if (arg == "--front-door") {
            directory.frontDoorOnly = true;
        } else if (arg == "--drain") {
            drainAtStart = true;
        } else if (arg == "--per-address") {
            if (!ParseNumber(value, 4095, n) || n == 0) return BadArgs("--per-address wants a number from 1 to 4095");
            settings.maxPeersPerAddress = n;
            settings.connectBurst = double(n);
            // One option sets three limits. With 16 an address may hold 16 connections, open 16 in
            // a burst and keep 4 rooms; with 3 the division gives 0, and the max keeps one room
            // possible.
            settings.maxRoomsPerAddress = std::max<size_t>(1, n / 4);
            ++i;
        } else if (arg == "--log-level") {
            // A missing value becomes the empty text, which matches no level and ends in the error
            // below.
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

    // The loop waits on the ENet socket and the WebSocket ones together, so neither door's
    // traffic waits for the other's time-out.
    boost::asio::io_context io;
    swerve::server::EnetServerHost server(swerve::GameCallTable(), settings, LogLine);
    std::optional<swerve::server::WsServerHost> ws;
    std::string error;
    // Must come before anything that asks for ports or socket handles: with port 0 the real number
    // is known only once the host listens.
    if (!server.Start(host, error)) {
        std::fprintf(stderr, "swerve-server: %s\n", error.c_str());
        return 1;
    }
    if (wsHost) {
        // Copied here rather than while parsing, because --bind may follow --ws-port on the
        // command line.
        wsHost->bind = host.bind;
        // The WebSocket host works on the ENet host's rooms and reads the ENet host's clock, so
        // both doors share one set of rooms and one time base.
        ws.emplace(
            io, server.rooms(), [&server] { return server.Now(); }, LogLine);
        if (!ws->Start(*wsHost, error)) {
            std::fprintf(stderr, "swerve-server: %s\n", error.c_str());
            return 1;
        }
        server.ShareRooms(swerve::server::kWebSocketPeerBit, &*ws);
    }
    // A copy of ENet's descriptor: asio closes its own when it goes, ENet's stays ENet's.
    std::vector<std::unique_ptr<boost::asio::posix::stream_descriptor>> enetSockets;
    for (int fd : server.SocketHandles())
        enetSockets.push_back(std::make_unique<boost::asio::posix::stream_descriptor>(io, ::dup(fd)));
    // One flag per ENet socket, 1 while a wait on it is outstanding. The wait handlers hold a
    // reference to this vector, so it must stay alive and keep its size for as long as io runs.
    std::vector<char> enetWaiting(enetSockets.size(), 0);
    // The handlers are in place before the listening line is printed, so whoever waits for that
    // line may signal the server right after it.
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
    // Writing to a TCP connection the other side has closed would otherwise kill the process;
    // ignored, the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);

    struct sigaction drain {};
    drain.sa_handler = OnDrain;
    sigaction(SIGUSR2, &drain, nullptr);
    // Checked after the whole command line is read, so these options may stand before or after
    // --directory.
    if ((directory.frontDoorOnly || !directory.publicAddress.empty() || !directory.serverId.empty()) &&
        !withDirectory) {
        return BadArgs("--public, --server-id and --front-door go with --directory");
    }

    std::unique_ptr<swerve::server::RoomDirectory> dir;
    Draining drainingAlone(server.rooms());
    if (withDirectory) {
        // With several ENet hosts every one is advertised: a public address names the first, and the
        // others lie at the same offsets from it as the bound ports.
        std::string publicHost = host.bind;
        uint16_t publicPort = server.port();
        // Host and port start as the bound address and the port really in use; --public replaces
        // both. The address is then put together again, so the directory gets one even without
        // --public.
        if (!directory.publicAddress.empty()) ParseHostPort(directory.publicAddress.c_str(), publicHost, publicPort);
        directory.publicAddress = publicHost + ":" + std::to_string(publicPort);
        for (size_t i = 1; i < server.ports().size(); ++i) {
            // With a public port of 9000 and bound ports 7777 and 7778, the second host is
            // advertised as 9001. Computed in int, since the sum may pass 65535; such a port is
            // left out of the list.
            const int port = int(publicPort) + int(server.ports()[i]) - int(server.ports()[0]);
            if (port > 0 && port < 65536) directory.moreAddresses.push_back(publicHost + ":" + std::to_string(port));
        }
        // The directory works with the same room limit and failed-join limits as the local rooms.
        directory.maxRooms = settings.maxRooms;
        directory.failedJoinRate = settings.failedJoinRate;
        directory.failedJoinBurst = settings.failedJoinBurst;
        dir = std::make_unique<swerve::server::RoomDirectory>(directory, LogLine);
        if (!dir->Start(error)) {
            std::fprintf(stderr, "swerve-server: %s\n", error.c_str());
            return 2;
        }
        // The rooms get a plain pointer; dir keeps the ownership.
        server.rooms().SetPlacement(dir.get());
    }

    std::printf("swerve-server: listening on %s:%u\n", host.bind.c_str(), unsigned(server.port()));
    if (server.ports().size() > 1) {
        std::string more;
        for (size_t i = 1; i < server.ports().size(); ++i)
            more += (i > 1 ? "," : "") + std::to_string(server.ports()[i]);
        std::printf("swerve-server: more ENet hosts on ports %s\n", more.c_str());
    }
    if (ws) std::printf("swerve-server: websocket on %s:%u\n", host.bind.c_str(), unsigned(ws->port()));
    // Stdout into a pipe or file is buffered in blocks, so without the flush a parent process
    // waiting for these lines would not see them while the loop runs.
    std::fflush(stdout);

    double lastStatus = server.Now();
    bool draining = false;
    while (!gStop) {
        // The directory is not tied to io, so nothing from it can end the wait early; the shorter
        // wait brings its Poll round sooner.
        const int waitMs = dir ? 2 : 10;
        if (ws) {
            for (size_t i = 0; i < enetSockets.size(); ++i) {
                // A wait reports once and is then spent, so it is armed again after its handler
                // has cleared the flag. Arming on every pass would pile up handlers on a quiet
                // socket.
                if (enetWaiting[i]) continue;
                enetWaiting[i] = 1;
                enetSockets[i]->async_wait(boost::asio::posix::stream_descriptor::wait_read,
                                           [&enetWaiting, i](const boost::system::error_code&) { enetWaiting[i] = 0; });
            }
            // As long as ENet's own wait, for either door: ENet's resends and pings need a turn.
            io.run_one_for(std::chrono::milliseconds(waitMs));
            // run_one_for runs one handler at most; this runs whatever else is ready, without
            // waiting. ENet then gets a turn with no wait of its own, and the second poll runs
            // what that turn made ready.
            io.poll();
            server.RunOnce(0);
            io.poll();
        } else {
            server.RunOnce(waitMs);
        }
        if (dir) {
            dir->Poll(server.rooms(), server.Now());
            // Poll works on the rooms after this pass's network turn, so its results are flushed
            // now rather than left for the next pass.
            server.rooms().Flush();
        }
        // gDrain stays set, so draining is what makes the switch happen once. With a directory,
        // dir stays the placement and is told to drain; without one, drainingAlone takes over and
        // refuses.
        if ((gDrain || drainAtStart) && !draining) {
            draining = true;
            LogLine(1, "draining: no new rooms; exiting when the last of " +
                           std::to_string(server.rooms().RoomCount()) + " rooms ends");
            if (dir) dir->SetDraining(true);
            else server.rooms().SetPlacement(&drainingAlone);
        }
        // Looked at in the same pass that starts the drain, so a server without rooms leaves at
        // once.
        if (draining && server.rooms().RoomCount() == 0) {
            LogLine(1, "drained: the last room has ended");
            break;
        }
        if (gStatus || server.Now() - lastStatus >= 60.0) {
            // Cleared before the line is written, so a SIGUSR1 arriving meanwhile yields another
            // line. A requested line also restarts the minute.
            gStatus = 0;
            lastStatus = server.Now();
            std::fprintf(stderr, "[swerve-server status] %s\n", server.rooms().StatusLine().c_str());
            if (dir) std::fprintf(stderr, "[swerve-server cluster] %s\n", dir->StatusLine().c_str());
        }
    }
    LogLine(2, "shutting down: closing " + std::to_string(server.rooms().PeerCount()) + " connections");
    // The WebSocket door closes to newcomers first, so nobody enters it while the connections are
    // being shut down.
    if (ws) ws->StopAccepting();
    server.Shutdown(1.0);
    if (dir) {
        // One more turn for the directory, after Shutdown has dealt with the rooms and before Stop
        // ends it.
        dir->Poll(server.rooms(), server.Now());
        dir->Stop();
    }
    if (ws) {
        // The close frames with the shutdown reason, for up to a second.
        const double until = server.Now() + 1.0;
        while (ws->ConnectionCount() > 0 && server.Now() < until) io.run_one_for(std::chrono::milliseconds(20));
    }
    std::fprintf(stderr, "[swerve-server status] %s\n", server.rooms().StatusLine().c_str());
    return 0;
}

}  // namespace

// What escapes the run (memory running out, a library's throw) ends it with a line saying what,
// not with an abort.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "swerve-server: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "swerve-server: stopped by an unknown exception\n");
    }
    // Reached only from the two handlers above; the same status as a failure to listen.
    return 1;
}
