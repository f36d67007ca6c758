// swerve-soak: protocol bots in many rooms of a room server, for soak and load runs.
//
// Each room has two bots. The first creates the room and the ball; each makes its racket, sends
// numbered racket-hit calls to everyone at --calls-per-second and streams its racket at
// --stream-rate. Every bot checks that it receives every call of both bots (its own included)
// exactly once and in the order sent. After --seconds the bots stop sending and wait up to
// --drain seconds for the last calls. Stream ticks carry their send time, so the relay's one-way
// latency is measured too (all bots share this process's clock).
//
// With --server-pid the server's resident memory is read at the end of the warm-up and at the end,
// and its CPU time over the run; growth beyond --max-rss-growth-kb fails the run.
//
// Prints one summary line ("swerve-soak: ... ok" or "... FAILED: why") and exits 0 only when every
// room came up, nothing was lost, duplicated or reordered, and memory stayed flat.
//
// For loads of thousands of rooms the bots spread over --sockets ENet hosts of this process and
// over the server's ports (--server HOST:PORT,PORT,...), and several processes share the run
// (--first-room keeps their room names apart); --histogram prints the counts and the latency
// samples as one JSON line for tools/net/relay-bench to add up.
#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <arpa/inet.h>
#include <unistd.h>

#include "protocol/EnetConfig.h"
#include "protocol/GameCallTable.h"
#include "protocol/Messages.h"

namespace {

using namespace swerve;
using namespace swerve::net;

const char* kUsage =
    "usage: swerve-soak --server HOST:PORT [options]\n"
    "  --rooms N               rooms of two bots (default 50)\n"
    "  --seconds S             how long the bots send (default 60)\n"
    "  --calls-per-second N    racket-hit calls each bot sends a second (default 5; 0: none)\n"
    "  --stream-rate N         state-stream ticks each bot sends a second (default 15)\n"
    "  --warmup S              seconds before memory and latency are measured (default 10)\n"
    "  --drain S               seconds to wait for the last calls after sending stops (default 20)\n"
    "  --server-pid PID        read the server's memory and CPU from /proc\n"
    "  --sockets N             ENet hosts (UDP sockets) the bots spread over (default 1)\n"
    "  --bind A.B.C.D          the sockets' own addresses: A.B.C.D, A.B.C.D+1, ... (default any);\n"
    "                          on loopback each socket then counts as an address of its own\n"
    "  --first-room N          number of the first room, soak-N (default 0)\n"
    "  --histogram             also print a JSON line: counts and a latency histogram (0.1 ms)\n"
    "  --max-rss-growth-kb N   allowed growth of the server's memory after the warm-up (default 8192)\n"
    "  --help                  this text\n"
    "With --front-door HOST:PORT it runs pairs of players through a cluster's front door instead\n"
    "(swerve-soak --front-door X --help lists those options).\n";

// Seconds on the steady clock; deadlines, send times and latencies all use it.
double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Options {
    std::string host = "127.0.0.1";
    uint16_t port = 0;
    std::vector<uint16_t> ports;  // the server's ENet hosts; bots spread over them
    int rooms = 50;
    int sockets = 1;
    int firstRoom = 0;
    std::string bind;  // empty: the system picks the source address
    bool histogram = false;
    double seconds = 60, warmup = 10, drain = 20;
    double callsPerSecond = 5, streamRate = 15;
    long serverPid = 0;
    long maxRssGrowthKb = 8192;
};

// All bots add to one instance by reference. The bots run on one thread, so it needs no locking.
struct Totals {
    uint64_t callsSent = 0, callsReceived = 0, duplicates = 0, outOfOrder = 0, gaps = 0, undecodable = 0;
    uint64_t streamsSent = 0, streamsReceived = 0;
    std::vector<double> latencies;  // one-way relay of stream ticks, seconds, after the warm-up
};

// One process-wide mapping between this process's clock and the server's (see the file comment).
double gServerOffset = 0;
// Set by the first welcome that any bot receives and not changed afterwards. Stream ticks wait for
// it, because they are stamped in server time.
bool gHaveOffset = false;

// The result of the lookup is dereferenced unchecked, so the name must be one that the call table
// holds.
uint8_t CallId(const char* name) { return *GameCallTable().FindCall(name); }

class Bot {
public:
    // All bots share one ENet host (one socket, one service call for all), each its own peer.
    Bot(ENetHost* host, const Options& o, int room, bool creator, Totals& totals)
        : o_(o), room_("soak-" + std::to_string(room)), creator_(creator), totals_(totals) {
        ENetAddress a{};
        enet_address_set_host(&a, o.host.c_str());
        a.port = o.ports[size_t(room * 2 + (creator ? 0 : 1)) % o.ports.size()];
        peer_ = enet_host_connect(host, &a, kChannelCount, 0);
        if (!peer_) {
            gone_ = true;
            problem = "no peer slot";
            return;
        }
        peer_->data = this;
        // Short timeouts: a bot must notice a killed server within the run.
        enet::ConfigurePeer(peer_, 2000, 6000);
    }
    ~Bot() {
        if (peer_ && !gone_) enet_peer_disconnect_now(peer_, uint32_t(DisconnectReason::Quit));
    }
    Bot(const Bot&) = delete;
    Bot& operator=(const Bot&) = delete;

    // The creator's bot; a joiner waits for it to be in its room.
    Bot* partner = nullptr;
    bool InRoom() const { return actor_ != 0; }
    bool Running() const { return ball_ != 0 && racket_ != 0; }
    bool gone() const { return gone_; }
    int32_t actor() const { return actor_; }
    uint64_t sent() const { return sent_; }
    // Every call of both bots has arrived.
    bool Complete() const {
        return partner && Received(actor_) == sent_ && Received(partner->actor_) == partner->sent_;
    }
    uint64_t Received(int32_t sender) const {
        auto it = next_.find(sender);
        return it == next_.end() ? 0 : uint64_t(it->second);
    }
    std::string problem;

    void OnEvent(ENetEvent& ev, double now, bool measure) {
        if (ev.type == ENET_EVENT_TYPE_CONNECT) {
            Send(HelloMsg{kProtocolVersion, "soak"});
        } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
            gone_ = true;
            if (problem.empty()) problem = "disconnected (reason " + std::to_string(ev.data) + ")";
        } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
            Receive({ev.packet->data, ev.packet->dataLength}, now, measure);
        }
    }
    void Tick(double now, bool sending) {
        if (gone_) return;
        if (welcomed_ && !asked_) {
            if (creator_) {
                Send(CreateRoomMsg{room_, 2, false});
                asked_ = true;
            } else if (partner && partner->InRoom()) {
                Send(JoinRoomMsg{room_});
                asked_ = true;
            }
        }
        if (InRoom() && racket_ == 0) {
            racket_ = actor_ * kViewsPerActor + 2;
            racketAt_ = now;
            Send(InstantiateMsg{0, 0, racket_, "Racket", {}, {0, 0, 0, 1}});
            if (creator_) {
                ball_ = actor_ * kViewsPerActor + 1;
                Send(InstantiateMsg{0, 0, ball_, "MultiBall", {}, {0, 0, 0, 1}});
            }
        }
        if (sending && Running() && o_.callsPerSecond > 0 && now >= nextCall_) {
            nextCall_ = std::max(nextCall_ + 1.0 / o_.callsPerSecond, now - 1.0);
            const Vec3 mark{float(actor_), float(sent_), 0};
            // Shaped as a racket hit, whose first argument carries the mark.
            Send(RpcMsg{0,
                        0,
                        ball_,
                        CallId("RPCRacketHit"),
                        uint8_t(CallTarget::All),
                        {mark, Vec3{}, Vec3{}, 0.0, int32_t{0}, 0.0, Vec3{}}});
            ++sent_;
            totals_.callsSent += 1;
        }
        // Ticks travel apart from the creation (another channel): give it a second to get there.
        if (sending && racket_ != 0 && now > racketAt_ + 1.0 && InRoom() && gHaveOffset && o_.streamRate > 0 &&
            now >= nextStream_) {
            nextStream_ = std::max(nextStream_ + 1.0 / o_.streamRate, now - 1.0);
            Send(StreamMsg{0, racket_, now + gServerOffset, {Vec3{1, 2, 3}, Vec3{0, 0, 1}}}, kChannelStream);
            totals_.streamsSent += 1;
        }
    }

private:
    void Send(const Message& m, uint8_t channel = kChannelReliable) {
        std::vector<uint8_t> bytes;
        Encode(m, bytes);
        enet::Send(peer_, channel, bytes);
    }
    void Receive(std::span<const uint8_t> packet, double now, bool measure) {
        std::vector<Message> messages;
        if (DecodePacket(packet, messages) != DecodeError::None) {
            totals_.undecodable += 1;
            return;
        }
        for (auto& m : messages) {
            if (auto* w = std::get_if<WelcomeMsg>(&m)) {
                welcomed_ = true;
                if (!gHaveOffset) {
                    gServerOffset = w->serverTime - now;
                    gHaveOffset = true;
                }
            } else if (auto* j = std::get_if<JoinedMsg>(&m)) {
                actor_ = j->localActor;
            } else if (auto* c = std::get_if<InstantiateMsg>(&m)) {
                if (c->templateName == "MultiBall") ball_ = c->viewId;
            } else if (auto* f = std::get_if<OpFailedMsg>(&m)) {
                problem = "room operation refused: " + std::to_string(f->code) + " - " + f->message;
            } else if (auto* rpc = std::get_if<RpcMsg>(&m)) {
                if (rpc->callId != CallId("RPCRacketHit")) continue;
                const Vec3 mark = std::get<Vec3>(rpc->args[0]);
                const int64_t index = int64_t(mark.y);
                int64_t& expect = next_[rpc->sender];
                totals_.callsReceived += 1;
                if (index == expect) {
                    ++expect;
                } else if (index < expect) {
                    totals_.duplicates += 1;
                } else {
                    totals_.gaps += 1;
                    totals_.outOfOrder += 1;
                    expect = index + 1;
                }
            } else if (auto* s = std::get_if<StreamMsg>(&m)) {
                totals_.streamsReceived += 1;
                if (measure) totals_.latencies.push_back(now - (s->sendTime - gServerOffset));
            }
        }
    }

    // The options and the totals are held by reference, so both must outlive the bots.
    const Options& o_;
    std::string room_;
    bool creator_;
    Totals& totals_;
    ENetPeer* peer_ = nullptr;
    bool gone_ = false, welcomed_ = false, asked_ = false;
    int32_t actor_ = 0, ball_ = 0, racket_ = 0;
    uint64_t sent_ = 0;
    double nextCall_ = 0, nextStream_ = 0, racketAt_ = 0;
    std::map<int32_t, int64_t> next_;
};

// Reads the resident size in kB from the process's status file; atol skips the blanks after the
// six-character label and stops at the unit. The result is -1 when the process or the line is
// missing.
long RssKb(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

double CpuSeconds(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the program's name in parentheses, which may itself contain blanks and
    // parentheses, so counting fields is reliable only after the last ")".
    const size_t close = all.rfind(')');
    if (close == std::string::npos) return -1;
    // Skipping ") " puts the stream at field 3, the number the loop starts from. Fields 14 and 15
    // are user and system time in clock ticks.
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double Percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    const size_t k = std::min(v.size() - 1, size_t(std::llround(p * double(v.size() - 1))));
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(k), v.end());
    return v[k];
}

// Status 2 marks a run that could not start, apart from the 1 of a run that failed.
int Bad(const std::string& m) {
    std::fprintf(stderr, "swerve-soak: %s\n%s", m.c_str(), kUsage);
    return 2;
}

}  // namespace

namespace swerve::soak {
int RunPairs(int argc, char** argv);  // SoakPairs.cpp: --front-door
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--front-door") return swerve::soak::RunPairs(argc, argv);
    }
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--histogram") {
            o.histogram = true;
            continue;
        }
        if (!v) return Bad(std::string(arg) + " wants a value");
        char* end = nullptr;
        const double d = std::strtod(v, &end);
        const bool number = end != v && *end == 0 && std::isfinite(d) && d >= 0;
        if (arg == "--server") {
            const std::string_view t = v;
            const size_t colon = t.rfind(':');
            if (colon == std::string_view::npos) return Bad("--server wants HOST:PORT");
            o.host = std::string(t.substr(0, colon));
            // One port, or the server's ports separated by commas.
            std::string list(t.substr(colon + 1));
            for (size_t at = 0; at <= list.size();) {
                const size_t comma = std::min(list.find(',', at), list.size());
                const int p = std::atoi(list.substr(at, comma - at).c_str());
                if (p <= 0 || p > 65535) return Bad("--server wants ports from 1 to 65535");
                o.ports.push_back(uint16_t(p));
                at = comma + 1;
            }
            o.port = o.ports[0];
        } else if (arg == "--bind") {
            o.bind = v;
        } else if (!number) {
            return Bad(std::string(arg) + " wants a number");
        } else if (arg == "--rooms") {
            o.rooms = std::max(1, int(d));
        } else if (arg == "--seconds") {
            o.seconds = d;
        } else if (arg == "--calls-per-second") {
            o.callsPerSecond = d;
        } else if (arg == "--stream-rate") {
            o.streamRate = d;
        } else if (arg == "--warmup") {
            o.warmup = d;
        } else if (arg == "--drain") {
            o.drain = d;
        } else if (arg == "--server-pid") {
            o.serverPid = long(d);
        } else if (arg == "--max-rss-growth-kb") {
            o.maxRssGrowthKb = long(d);
        } else if (arg == "--sockets") {
            o.sockets = std::clamp(int(d), 1, 64);
        } else if (arg == "--first-room") {
            o.firstRoom = int(d);
        } else {
            return Bad("unknown option '" + std::string(arg) + "'");
        }
        ++i;
    }
    if (o.port == 0) return Bad("--server is required");
    if (!enet::Initialise()) return Bad("ENet could not be initialised");

    Totals totals;
    std::vector<ENetHost*> hosts;
    const int perSocket = (2 * o.rooms + o.sockets - 1) / o.sockets;
    ENetAddress local{};
    if (!o.bind.empty() && enet_address_set_host_ip(&local, o.bind.c_str()) != 0) {
        return Bad("--bind wants an IPv4 address, not '" + o.bind + "'");
    }
    for (int i = 0; i < o.sockets; ++i) {
        // The server limits what one address may hold and open; a load of thousands of bots from
        // one machine spreads over addresses of its own rather than lifting those limits.
        ENetAddress at = local;
        if (!o.bind.empty()) at.host = htonl(ntohl(local.host) + uint32_t(i));
        ENetHost* host =
            enet::CreateHost(o.bind.empty() ? nullptr : &at, std::min(enet::kMaxPeersPerHost, size_t(perSocket)));
        if (!host) return Bad("cannot open a UDP socket");
        hosts.push_back(host);
    }
    std::vector<std::unique_ptr<Bot>> bots;
    for (int r = 0; r < o.rooms; ++r) {
        const int room = o.firstRoom + r;
        bots.push_back(std::make_unique<Bot>(hosts[size_t(2 * r) % hosts.size()], o, room, true, totals));
        bots.push_back(std::make_unique<Bot>(hosts[size_t(2 * r + 1) % hosts.size()], o, room, false, totals));
        bots[bots.size() - 1]->partner = bots[bots.size() - 2].get();
        bots[bots.size() - 2]->partner = bots[bots.size() - 1].get();
    }
    auto serviceAll = [&](double now, bool sending, bool measure) {
        for (ENetHost* host : hosts) {
            ENetEvent ev;
            int r = enet_host_service(host, &ev, hosts.size() == 1 ? 1 : 0);
            while (r > 0) {
                if (auto* bot = static_cast<Bot*>(ev.peer->data)) bot->OnEvent(ev, Now(), measure);
                if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
                r = enet_host_check_events(host, &ev);
            }
        }
        for (auto& b : bots) b->Tick(now, sending);
        for (ENetHost* host : hosts) enet_host_flush(host);
        // Several sockets are served without waiting; a short sleep keeps an idle loop from spinning.
        if (hosts.size() > 1) usleep(200);
    };
    // Every room up (bounded), then the run.
    const double setupUntil = Now() + 60;
    while (Now() < setupUntil &&
           !std::all_of(bots.begin(), bots.end(), [](auto& b) { return b->Running() || b->gone(); })) {
        serviceAll(Now(), false, false);
    }
    const size_t up =
        size_t(std::count_if(bots.begin(), bots.end(), [](auto& b) { return b->Running() && !b->gone(); }));

    const double start = Now();
    long rssWarm = -1, rssEnd = -1;
    double cpuStart = -1, cpuEnd = -1, measuredFrom = start + o.warmup;
    while (Now() < start + o.seconds) {
        const double now = Now();
        if (rssWarm < 0 && now >= measuredFrom && o.serverPid) {
            rssWarm = RssKb(o.serverPid);
            cpuStart = CpuSeconds(o.serverPid);
        }
        serviceAll(now, true, now >= measuredFrom);
    }
    const double sendEnd = Now();
    if (o.serverPid) {
        rssEnd = RssKb(o.serverPid);
        cpuEnd = CpuSeconds(o.serverPid);
    }
    const double drainUntil = Now() + o.drain;
    while (Now() < drainUntil &&
           !std::all_of(bots.begin(), bots.end(), [](auto& b) { return b->Complete() || b->gone(); })) {
        serviceAll(Now(), false, false);
    }
    const size_t complete = size_t(std::count_if(bots.begin(), bots.end(), [](auto& b) { return b->Complete(); }));

    std::string failure;
    if (up != bots.size()) failure = std::to_string(bots.size() - up) + " bots never got their room going";
    else if (totals.duplicates || totals.gaps) failure = "calls duplicated or out of order";
    else if (complete != bots.size()) failure = std::to_string(bots.size() - complete) + " bots missed calls";
    else if (totals.undecodable) failure = "undecodable packets from the server";
    else if (rssWarm > 0 && rssEnd - rssWarm > o.maxRssGrowthKb) failure = "server memory grew";
    for (auto& b : bots) {
        if (failure.empty() && !b->problem.empty()) failure = b->problem;
    }
    const double window = sendEnd - measuredFrom;
    std::printf(
        "swerve-soak: rooms %d, bots %zu, seconds %.0f; calls sent %llu received %llu (expected %llu), duplicates "
        "%llu, "
        "gaps %llu; streams sent %llu received %llu; relay p50 %.3f ms p99 %.3f ms; server rss %ld -> %ld kB, cpu "
        "%.1f%%; %s%s\n",
        o.rooms, bots.size(), o.seconds, (unsigned long long)totals.callsSent, (unsigned long long)totals.callsReceived,
        2 * (unsigned long long)totals.callsSent, (unsigned long long)totals.duplicates,
        (unsigned long long)totals.gaps, (unsigned long long)totals.streamsSent,
        (unsigned long long)totals.streamsReceived, Percentile(totals.latencies, 0.5) * 1000,
        Percentile(totals.latencies, 0.99) * 1000, rssWarm, rssEnd,
        cpuStart >= 0 && window > 0 ? 100.0 * (cpuEnd - cpuStart) / window : -1.0,
        failure.empty() ? "ok" : "FAILED: ", failure.c_str());
    if (o.histogram) {
        // 0.1 ms buckets up to 1 s, the last one open-ended.
        constexpr double kBucket = 1e-4;
        std::vector<uint64_t> counts(10000, 0);
        for (double l : totals.latencies) counts[std::min(counts.size() - 1, size_t(std::max(0.0, l) / kBucket))] += 1;
        size_t last = counts.size();
        while (last > 0 && counts[last - 1] == 0) --last;
        std::printf(
            "{\"rooms\":%d,\"streamsSent\":%llu,\"streamsReceived\":%llu,\"callsSent\":%llu,\"callsReceived\":%llu,"
            "\"ok\":%s,\"serverCpuPercent\":%.1f,\"bucketMs\":0.1,\"histogram\":[",
            o.rooms, (unsigned long long)totals.streamsSent, (unsigned long long)totals.streamsReceived,
            (unsigned long long)totals.callsSent, (unsigned long long)totals.callsReceived,
            failure.empty() ? "true" : "false",
            cpuStart >= 0 && window > 0 ? 100.0 * (cpuEnd - cpuStart) / window : -1.0);
        for (size_t i = 0; i < last; ++i) std::printf("%s%llu", i ? "," : "", (unsigned long long)counts[i]);
        std::printf("]}\n");
    }
    bots.clear();
    for (ENetHost* host : hosts) {
        enet_host_flush(host);
        enet_host_destroy(host);
    }
    enet_deinitialize();
    return failure.empty() ? 0 : 1;
}
