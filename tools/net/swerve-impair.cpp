// swerve-impair: a UDP forwarder for loopback that makes the network worse on purpose: delay,
// jitter, loss, duplication and reordering, each decided by one seeded generator, so a soak run
// can be repeated. (This kernel has no netem.) Every client address gets its own upstream socket,
// so the server sees each client as a peer of its own.
//
//   swerve-impair --to PORT [--listen PORT] [--delay-ms 80] [--jitter-ms 20] [--loss 0.03]
//                 [--dup 0.01] [--reorder 0.01] [--seed 1]
//
// It listens on 127.0.0.1 only and forwards to 127.0.0.1:PORT; with --listen 0 it picks a free port.
// It prints "swerve-impair: forwarding to 127.0.0.1:TO, listening on 127.0.0.1:LISTEN" once ready, a line of
// counters on SIGUSR1 and on exit, and exits 0 on SIGTERM.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <queue>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One thread runs everything: a poll loop reads datagrams from the listening socket and from the
// per-client upstream sockets, and hands each to the schedule lambda in main. That draws its fate
// from the shared generator and queues the surviving copies with a due time. The same loop then
// sends whatever has come due, so no timer or lock is needed. Signal handlers only set the two
// flags here, and the loop acts on them between rounds.
volatile std::sig_atomic_t gStop = 0;
volatile std::sig_atomic_t gStatus = 0;

const char* kUsage =
    "usage: swerve-impair --to PORT [options]\n"
    "  --to PORT         the UDP port on 127.0.0.1 to forward to (required)\n"
    "  --listen PORT     the UDP port on 127.0.0.1 to listen on (default 0: pick a free one)\n"
    "  --delay-ms N      one-way delay in milliseconds (default 80)\n"
    "  --jitter-ms N     uniform +- jitter around the delay (default 20)\n"
    "  --loss P          chance a datagram is dropped, 0..1 (default 0.03)\n"
    "  --dup P           chance a datagram is sent twice (default 0.01)\n"
    "  --reorder P       chance a datagram is held back behind later ones (default 0.01)\n"
    "  --seed N          seed of the generator that decides all of the above (default 1)\n"
    "  --help            this text\n";

// Seconds on the monotonic clock, so setting the wall clock cannot shift due times.
double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// SplitMix64: the state advances by a constant and the mixed result's top 53 bits become a double
// in [0, 1). As 1 is never returned, a chance of 0 never fires and a chance of 1 fires on every
// draw.
struct Rng {
    uint64_t s;
    double Next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return double((z ^ (z >> 31)) >> 11) / double(1ull << 53);
    }
};

// Times are held in seconds although the options take milliseconds. A negative port marks --to as
// not given.
struct Settings {
    int to = -1;
    int listen = 0;
    double delay = 0.080, jitter = 0.020, loss = 0.03, dup = 0.01, reorder = 0.01;
    uint64_t seed = 1;
};

struct Pending {
    double at;
    uint64_t order;
    int fd;
    sockaddr_in to;
    std::vector<uint8_t> bytes;
    // With std::greater the earliest due time is on top of the queue. Equal times fall back to the
    // running number, so such datagrams leave in the order they were queued.
    bool operator>(const Pending& o) const { return at != o.at ? at > o.at : order > o.order; }
};

struct Counters {
    uint64_t in = 0, out = 0, lost = 0, duplicated = 0, reordered = 0;
};

// Accepts text only if all of it is a number within lo..hi. The negated range test also refuses
// NaN, and a null text stands for an option without its value. On failure out is left untouched.
bool ParseDouble(const char* text, double lo, double hi, double& out) {
    if (!text) return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end || !(v >= lo && v <= hi)) return false;
    out = v;
    return true;
}

int Bad(const std::string& message) {
    std::fprintf(stderr, "swerve-impair: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// Port 0 lets the kernel choose, which upstream sockets rely on. Non-blocking mode is essential:
// main reads each socket until recvfrom fails, and would otherwise hang there.
int OpenSocket(int port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    // Bursts of a soak must not overflow the kernel's buffers: that would be loss we did not ask for.
    const int size = 8 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    // Every option but --help takes a value: the loop steps over both.
    for (int i = 1; i < argc; i += 2) {
        const std::string_view arg = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        double d = 0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--to" || arg == "--listen") {
            // Comparing with the truncated value refuses fractions: 80.5 becomes 80 and no longer
            // matches.
            if (!ParseDouble(v, arg == "--to" ? 1 : 0, 65535, d) || d != double(int(d)))
                return Bad(std::string(arg) + " wants a port");
            (arg == "--to" ? s.to : s.listen) = int(d);
        } else if (arg == "--delay-ms" || arg == "--jitter-ms") {
            if (!ParseDouble(v, 0, 10000, d)) return Bad(std::string(arg) + " wants milliseconds from 0 to 10000");
            (arg == "--delay-ms" ? s.delay : s.jitter) = d / 1000.0;
        } else if (arg == "--loss" || arg == "--dup" || arg == "--reorder") {
            if (!ParseDouble(v, 0, 1, d)) return Bad(std::string(arg) + " wants a chance from 0 to 1");
            (arg == "--loss" ? s.loss : arg == "--dup" ? s.dup : s.reorder) = d;
        } else if (arg == "--seed") {
            // The bound lies below 2^53, so every whole seed up to it survives the trip through
            // double exactly.
            if (!ParseDouble(v, 0, 1e15, d)) return Bad("--seed wants a number");
            s.seed = uint64_t(d);
        } else {
            return Bad("unknown option '" + std::string(arg) + "'");
        }
    }
    if (s.to < 0) return Bad("--to is required");

    struct sigaction stop {};
    stop.sa_handler = [](int) { gStop = 1; };
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    struct sigaction status {};
    status.sa_handler = [](int) { gStatus = 1; };
    sigaction(SIGUSR1, &status, nullptr);

    const int front = OpenSocket(s.listen);
    if (front < 0) {
        std::fprintf(stderr, "swerve-impair: cannot listen on 127.0.0.1:%d: %s\n", s.listen, std::strerror(errno));
        return 1;
    }
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    // With port 0 only the kernel knows the real port, so it is read back for the ready line.
    getsockname(front, reinterpret_cast<sockaddr*>(&bound), &len);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(uint16_t(s.to));
    std::printf("swerve-impair: forwarding to 127.0.0.1:%d, listening on 127.0.0.1:%u\n", s.to,
                unsigned(ntohs(bound.sin_port)));
    // Stdout is fully buffered when piped, so a parent waiting for this line would not see it
    // without the flush.
    std::fflush(stdout);

    Rng rng{s.seed * 0x9E3779B97F4A7C15ull + 7};
    Counters c;
    uint64_t order = 0;
    std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending;
    // Client address (ip:port as 64 bits) -> its upstream socket, and back.
    std::map<uint64_t, int> upstreamOf;
    // Entries stay and their sockets remain open until exit, so a descriptor stored in a queued
    // datagram is still valid when its time comes.
    std::map<int, sockaddr_in> clientOf;

    // The order of draws is part of what a seed means: one for loss, one for duplication, then
    // jitter and reorder for each copy. A lost datagram uses one draw, a single copy four, a pair
    // six. Both directions share the sequence, so repeating a run also needs the same arrival
    // order.
    auto schedule = [&](int fd, const sockaddr_in& to, const uint8_t* data, size_t n) {
        c.in += 1;
        if (rng.Next() < s.loss) {
            c.lost += 1;
            return;
        }
        const int copies = rng.Next() < s.dup ? 2 : 1;
        c.duplicated += copies - 1;
        for (int k = 0; k < copies; ++k) {
            // Maps [0, 1) onto plus or minus the jitter: with the defaults a draw of 0.25 gives 80
            // - 10 = 70 ms.
            double delay = s.delay + (2 * rng.Next() - 1) * s.jitter;
            // Held back by a few delays' worth, so datagrams sent after it overtake it.
            if (rng.Next() < s.reorder) {
                // Twice the jitter covers its full spread and 30 ms comes on top. With the
                // defaults a held copy waits 130 to 170 ms, others 60 to 100, so unheld ones
                // queued less than 30 ms later still pass it.
                delay += 2 * s.jitter + 0.03;
                c.reordered += 1;
            }
            // Jitter may exceed the delay, hence the floor at zero. The bytes are copied because
            // the receive buffer is reused for the next datagram.
            pending.push(Pending{Now() + std::max(0.0, delay), order++, fd, to, std::vector<uint8_t>(data, data + n)});
        }
    };

    std::vector<uint8_t> buf(65536);
    std::vector<pollfd> fds;
    while (!gStop) {
        // Rebuilt each round because clients may have joined; a socket opened during the round is
        // first polled in the next.
        fds.clear();
        fds.push_back({front, POLLIN, 0});
        for (auto& [fd, addr] : clientOf) fds.push_back({fd, POLLIN, 0});
        int timeout = 50;
        // Sleeps until the earliest due time, cut to whole milliseconds: 12.7 ms left gives 12.
        // Overdue entries give 0, and the cap of 50 bounds how long a flag can go unnoticed.
        if (!pending.empty()) timeout = std::clamp(int((pending.top().at - Now()) * 1000), 0, 50);
        poll(fds.data(), fds.size(), timeout);
        for (const pollfd& p : fds) {
            if (!(p.revents & POLLIN)) continue;
            while (true) {
                sockaddr_in from{};
                socklen_t fl = sizeof from;
                const ssize_t n = recvfrom(p.fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fl);
                // Normally means the socket is drained. A length of 0 is a valid empty datagram
                // and is forwarded.
                if (n < 0) break;
                if (p.fd == front) {
                    // Address and port fill separate bits, so distinct clients get distinct keys;
                    // byte order is irrelevant for a mere identity.
                    const uint64_t key = (uint64_t(from.sin_addr.s_addr) << 16) | from.sin_port;
                    auto it = upstreamOf.find(key);
                    if (it == upstreamOf.end()) {
                        const int up = OpenSocket(0);
                        if (up < 0) continue;
                        it = upstreamOf.emplace(key, up).first;
                        clientOf[up] = from;
                    }
                    schedule(it->second, server, buf.data(), size_t(n));
                } else {
                    // Replies leave through the listening socket, so the client sees them come
                    // from the address it sent to.
                    schedule(front, clientOf[p.fd], buf.data(), size_t(n));
                }
            }
        }
        const double now = Now();
        while (!pending.empty() && pending.top().at <= now) {
            // This refers into the queue, so the pop must come after the send.
            const Pending& p = pending.top();
            sendto(p.fd, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&p.to), sizeof p.to);
            c.out += 1;
            pending.pop();
        }
        if (gStatus) {
            // Cleared before printing, so a signal arriving meanwhile yields another line.
            gStatus = 0;
            std::fprintf(
                stderr,
                "[swerve-impair status] in %llu out %llu lost %llu duplicated %llu reordered %llu clients %zu\n",
                (unsigned long long)c.in, (unsigned long long)c.out, (unsigned long long)c.lost,
                (unsigned long long)c.duplicated, (unsigned long long)c.reordered, clientOf.size());
        }
    }
    // Datagrams still queued at exit are not sent; they make up the gap between out and in - lost
    // + duplicated.
    std::fprintf(stderr,
                 "[swerve-impair status] in %llu out %llu lost %llu duplicated %llu reordered %llu clients %zu\n",
                 (unsigned long long)c.in, (unsigned long long)c.out, (unsigned long long)c.lost,
                 (unsigned long long)c.duplicated, (unsigned long long)c.reordered, clientOf.size());
    for (auto& [fd, addr] : clientOf) close(fd);
    close(front);
    return 0;
}
