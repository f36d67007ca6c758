// swerve-soak --front-door: pairs of protocol bots that arrive through one front door of a cluster of
// room servers, the way the game's players do, and play a short match of points in each room.
//
// Half the pairs (by default) meet in a private room: one bot creates a room of a random
// four-digit code (another code when the name is taken), the other joins by that code. The rest
// join random: a bot that finds no open room creates a visible one and waits; one that waits too
// long leaves and tries again, so every bot meets someone. A bot follows every redirect of the
// front door, says hello again and sends what the redirect asks.
//
// In a room of two, the host makes the ball and calls the points (a winner each), every bot
// streams its racket, and both leave after the last point. Checked at the end: every bot met
// someone and its match ended (all points, or "connection lost" on a killed server); both bots of a
// room saw the same points (the scores mirror); no private code was held by two rooms at once;
// with --kill-at, the server at --kill-address was killed then, its players lost their
// connection, and no player was sent to it 10 s after the kill.
//
// Figures: matches a second, time to meet (arrival at the front door to a full room), one-way relay
// latency of stream ticks (bots share this process's clock, so the relay is measured with it).
#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/EnetConfig.h"
#include "protocol/GameCallTable.h"
#include "protocol/Messages.h"

namespace swerve::soak {

using namespace swerve::net;

namespace {

const char* kUsage =
    "usage: swerve-soak --front-door HOST:PORT [options]\n"
    "  --pairs N              pairs of bots that arrive (default 500)\n"
    "  --private F            share of pairs that meet in a private room (default 0.5)\n"
    "  --arrivals N           pairs arriving a second (default 20)\n"
    "  --points N             points a match lasts (default 5)\n"
    "  --point-interval S     seconds between the host's points (default 0.4)\n"
    "  --stream-rate N        racket ticks each bot streams a second (default 10)\n"
    "  --wait S               seconds a bot waits alone in a random room before it tries again (default 8)\n"
    "  --kill-at S            kill --kill-pid (SIGKILL) this many seconds after the first arrival\n"
    "  --kill-pid PID         the room server to kill\n"
    "  --kill-address H:P     that server's public address, as the directory gives it\n"
    "  --deadline S           give up this many seconds after the first arrival (default 300)\n"
    "  --help                 this text\n";

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Options {
    std::string door;
    int pairs = 500;
    double privateShare = 0.5, arrivals = 20, pointInterval = 0.4, streamRate = 10, wait = 8, killAt = -1,
           deadline = 300;
    int points = 5;
    long killPid = 0;
    std::string killAddress;
};

bool SetAddress(const std::string& hostPort, ENetAddress& a) {
    const size_t colon = hostPort.rfind(':');
    if (colon == std::string::npos) return false;
    if (enet_address_set_host_ip(&a, hostPort.substr(0, colon).c_str()) != 0) return false;
    a.port = uint16_t(std::atoi(hostPort.c_str() + colon + 1));
    return a.port != 0;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    const size_t k = std::min(v.size() - 1, size_t(std::llround(p * double(v.size() - 1))));
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(k), v.end());
    return v[k];
}

struct PrivateRoom {
    std::string code, server;
    double from = 0, to = -1;  // -1: still open at the end
};

struct World;

class PairBot {
public:
    enum class Role { PrivateHost, PrivateGuest, Random };
    enum class Outcome { None, Finished, Lost };

    PairBot(World& w, int pair, Role role, double arriveAt) : w_(w), pair_(pair), role_(role), arriveAt_(arriveAt) {}

    PairBot* partner = nullptr;  // private pairs: the other bot of the pair
    Outcome outcome = Outcome::None;
    std::string problem;
    double metAt = -1, endedAt = -1;
    std::string roomServer, roomName;  // where the match was played
    std::vector<int> points;           // winners, by actor, in the order they arrived
    int32_t actor = 0, hostActor = 0;
    PairBot* met = nullptr;  // the bot it played with
    int privateRoom = -1;    // index in World::privateRooms
    int codeGeneration = 0;  // a private host's codes so far
    std::string code;        // a private host's current code

    bool Done() const { return outcome != Outcome::None; }
    double arriveAt() const { return arriveAt_; }
    bool InRoomOn(const std::string& server) const { return inRoom_ && server_ == server; }
    bool sawLoss = false;   // its connection dropped at least once
    bool fellBack = false;  // a random player with nobody left to meet (a lost partner's)
    std::string Describe() const {
        static const char* roles[] = {"private host", "private guest", "random"};
        char text[256];
        std::snprintf(text, sizeof text,
                      "pair %d %s: server %s, op %d '%s', %s, members %d, points %zu, met %s, generation %d/%d", pair_,
                      roles[int(role_)], server_.c_str(), int(op_), opName_.c_str(),
                      inRoom_     ? "in a room"
                      : welcomed_ ? "welcomed"
                      : peer_     ? "connecting"
                                  : "waiting",
                      members_, points.size(), metAt >= 0 ? "yes" : "no", partner ? partner->codeGeneration : 0,
                      failedGeneration_);
        return text;
    }

    void Tick(double now);
    void OnEvent(ENetEvent& ev, double now);

private:
    void Connect(const std::string& address, double now);
    void Restart(double now, double after);
    void Send(const Message& m, uint8_t channel = kChannelReliable);
    void Ask(double now);
    void OnMessage(Message& m, double now);
    void Leave(double now);
    void Finish(Outcome o, double now, std::string why = {});
    std::string NewCode();

    World& w_;
    int pair_;
    Role role_;
    double arriveAt_;
    bool started_ = false, connected_ = false, welcomed_ = false, inRoom_ = false, leaving_ = false;
    ENetPeer* peer_ = nullptr;
    std::string server_;
    double connectAt_ = 0, retryAt_ = -1, aloneSince_ = -1, waitFor_ = 8;
    // What to ask the server once welcomed.
    MsgType op_ = MsgType::JoinRandom;
    std::string opName_;
    bool opVisible_ = true;
    int members_ = 0;
    int32_t ball_ = 0, racket_ = 0;
    double nextPoint_ = 0, nextStream_ = 0, racketAt_ = 0, serverOffset_ = 0;
    bool leftAlone_ = false;  // left a random room for want of a player: whoever enters now is not met
    int pointsSent_ = 0, redirects_ = 0, seenGeneration_ = 0, failedGeneration_ = 0;
};

struct World {
    Options o;
    ENetHost* host = nullptr;
    double start = 0;
    std::mt19937 rng{12345};
    std::vector<std::unique_ptr<PairBot>> bots;
    std::vector<PrivateRoom> privateRooms;
    // Who sits in which room now, by "server/name", so that the two bots of a room know each other.
    std::map<std::string, std::vector<PairBot*>> rooms;
    std::vector<double> latencies;
    std::map<std::string, int> roomsByServer, redirectsByServer;
    double killedAt = -1, lastSentToKilled = -1;
    int undecodable = 0, refusedCodes = 0;
    uint8_t pointCall = 0, hitCall = 0;
};

std::string PairBot::NewCode() {
    char text[8];
    std::snprintf(text, sizeof text, "%04u", unsigned(std::uniform_int_distribution<int>(0, 9999)(w_.rng)));
    return text;
}

void PairBot::Send(const Message& m, uint8_t channel) {
    if (!peer_ || !connected_) return;
    std::vector<uint8_t> bytes;
    Encode(m, bytes);
    enet::Send(peer_, channel, bytes);
}

void PairBot::Connect(const std::string& address, double now) {
    if (peer_) {
        peer_->data = nullptr;
        enet_peer_disconnect_now(peer_, uint32_t(DisconnectReason::Quit));
        peer_ = nullptr;
    }
    connected_ = welcomed_ = inRoom_ = leaving_ = false;
    members_ = 0;
    server_ = address;
    ENetAddress a{};
    if (!SetAddress(address, a)) return Finish(Outcome::None, now, "bad address from the server: " + address);
    peer_ = enet_host_connect(w_.host, &a, kChannelCount, 0);
    if (!peer_) return Restart(now, 0.5);
    peer_->data = this;
    enet::ConfigurePeer(peer_, 2000, 6000);
    connectAt_ = now;
}

// Back to the front door after `after` seconds, with the first operation of the bot's role.
void PairBot::Restart(double now, double after) {
    if (peer_) {
        peer_->data = nullptr;
        enet_peer_disconnect_now(peer_, uint32_t(DisconnectReason::Quit));
        peer_ = nullptr;
    }
    connected_ = welcomed_ = inRoom_ = leaving_ = false;
    redirects_ = 0;
    retryAt_ = now + after;
}

void PairBot::Ask(double now) {
    (void)now;
    switch (op_) {
        case MsgType::CreateRoom: Send(CreateRoomMsg{opName_, 2, opVisible_}); break;
        case MsgType::JoinRoom: Send(JoinRoomMsg{opName_}); break;
        default: Send(JoinRandomMsg{}); break;
    }
}

void PairBot::Tick(double now) {
    if (Done()) return;
    if (!started_) {
        if (now < arriveAt_) return;
        started_ = true;
        retryAt_ = now;
    }
    if (retryAt_ >= 0 && now >= retryAt_) {
        // A private guest waits for its host's code (and for a new one after a failed join).
        if (role_ == Role::PrivateGuest) {
            if (partner->codeGeneration == failedGeneration_ || partner->Done()) {
                if (partner->Done())
                    Finish(Outcome::Finished, now);  // its host's match ended without it: nothing to meet
                return;
            }
            seenGeneration_ = partner->codeGeneration;
            op_ = MsgType::JoinRoom;
            opName_ = partner->code;
        } else if (role_ == Role::PrivateHost) {
            op_ = MsgType::CreateRoom;
            opName_ = NewCode();
            opVisible_ = false;
        } else {
            op_ = MsgType::JoinRandom;
        }
        retryAt_ = -1;
        Connect(w_.o.door, now);
        return;
    }
    if (!peer_) return;
    if (!welcomed_ && now - connectAt_ > 12) return Restart(now, 0.2);  // a server that never answered
    if (role_ == Role::Random && inRoom_ && members_ == 1 && aloneSince_ >= 0 && now - aloneSince_ > waitFor_ &&
        !leaving_ && std::none_of(w_.bots.begin(), w_.bots.end(), [this](auto& b) {
            return b.get() != this && b->role_ == Role::Random && !b->Done();
        })) {
        // The last random player, with nobody left to come: the game's computer opponent takes over.
        fellBack = true;
        return Finish(Outcome::Finished, now);
    }
    if (role_ == Role::Random && inRoom_ && members_ == 1 && aloneSince_ >= 0 && now - aloneSince_ > waitFor_ &&
        !leaving_) {
        // Nobody came: out, and into the queue again.
        Send(LeaveRoomMsg{});
        leaving_ = leftAlone_ = true;
    }
    if (inRoom_ && metAt >= 0 && int(points.size()) >= w_.o.points) return Leave(now);
    if (!inRoom_ || members_ < 2 || leaving_) return;
    if (racket_ == 0) {
        racket_ = actor * kViewsPerActor + 2;
        racketAt_ = now;
        Send(InstantiateMsg{0, 0, racket_, "Racket", {}, {0, 0, 0, 1}});
        if (actor == hostActor) {
            ball_ = actor * kViewsPerActor + 1;
            Send(InstantiateMsg{0, 0, ball_, "MultiBall", {}, {0, 0, 0, 1}});
            nextPoint_ = now + w_.o.pointInterval;
        }
    }
    if (actor == hostActor && ball_ != 0 && pointsSent_ < w_.o.points && now >= nextPoint_) {
        nextPoint_ = now + w_.o.pointInterval;
        const int winner = std::uniform_int_distribution<int>(0, 1)(w_.rng) ? actor : (met ? met->actor : actor + 1);
        Send(RpcMsg{
            0, 0, ball_, w_.pointCall, uint8_t(CallTarget::All), {Vec3{float(pointsSent_), float(winner), 0}, false}});
        ++pointsSent_;
    }
    if (w_.o.streamRate > 0 && now > racketAt_ + 0.5 && now >= nextStream_) {
        nextStream_ = std::max(nextStream_ + 1.0 / w_.o.streamRate, now - 1.0);
        const float t = float(now - w_.start);
        Send(StreamMsg{0, racket_, now + serverOffset_, {Vec3{t, 0, 0}, Vec3{0, 0, 1}}}, kChannelStream);
    }
}

void PairBot::Leave(double now) {
    (void)now;
    if (leaving_) return;
    leaving_ = true;
    Send(LeaveRoomMsg{});
}

void PairBot::Finish(Outcome o, double now, std::string why) {
    if (o == Outcome::None) {
        outcome = Outcome::Lost;
        problem = std::move(why);
    } else {
        outcome = o;
    }
    endedAt = now;
    if (privateRoom >= 0 && w_.privateRooms[size_t(privateRoom)].to < 0) w_.privateRooms[size_t(privateRoom)].to = now;
    if (peer_) {
        peer_->data = nullptr;
        enet_peer_disconnect_now(peer_, uint32_t(DisconnectReason::Quit));
        peer_ = nullptr;
    }
}

void PairBot::OnEvent(ENetEvent& ev, double now) {
    if (ev.type == ENET_EVENT_TYPE_CONNECT) {
        connected_ = true;
        Send(HelloMsg{kProtocolVersion, "cluster"});
        return;
    }
    if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
        peer_ = nullptr;
        sawLoss = true;
        const bool playing = inRoom_ && members_ >= 2;
        const std::string key = server_ + "/" + roomName;
        if (inRoom_) std::erase(w_.rooms[key], this);
        if (privateRoom >= 0 && w_.privateRooms[size_t(privateRoom)].to < 0)
            w_.privateRooms[size_t(privateRoom)].to = now;
        privateRoom = -1;
        connected_ = welcomed_ = inRoom_ = false;
        if (playing || metAt >= 0) {
            // What a player of this match sees: "connection lost".
            roomServer = server_;
            outcome = Outcome::Lost;
            problem = "connection lost";
            endedAt = now;
            return;
        }
        // Before the match: start over at the front door (a private host with a new code).
        Restart(now, 0.5);
        return;
    }
    if (ev.type != ENET_EVENT_TYPE_RECEIVE) return;
    std::vector<Message> messages;
    if (DecodePacket({ev.packet->data, ev.packet->dataLength}, messages) != DecodeError::None) {
        w_.undecodable += 1;
        return;
    }
    for (auto& m : messages) {
        if (Done() || !peer_) break;
        OnMessage(m, now);
    }
}

void PairBot::OnMessage(Message& m, double now) {
    if (auto* w = std::get_if<WelcomeMsg>(&m)) {
        welcomed_ = true;
        serverOffset_ = w->serverTime - now;
        Ask(now);
    } else if (auto* r = std::get_if<RedirectMsg>(&m)) {
        if (++redirects_ > 3) return Restart(now, 0.5);
        w_.redirectsByServer[r->address] += 1;
        if (r->address == w_.o.killAddress && w_.killedAt >= 0) w_.lastSentToKilled = now;
        op_ = MsgType(r->op);
        opName_ = r->name;
        Connect(r->address, now);
    } else if (auto* c = std::get_if<CreatedMsg>(&m)) {
        if (role_ == Role::PrivateHost) {
            code = c->name;
            codeGeneration += 1;
            privateRoom = int(w_.privateRooms.size());
            w_.privateRooms.push_back(PrivateRoom{c->name, server_, now, -1});
        }
    } else if (auto* j = std::get_if<JoinedMsg>(&m)) {
        inRoom_ = true;
        roomName = j->name;
        actor = j->localActor;
        hostActor = j->hostActor;
        members_ = int(j->actors.size());
        racket_ = ball_ = 0;
        pointsSent_ = 0;
        points.clear();
        w_.roomsByServer[server_] += 1;
        if (server_ == w_.o.killAddress && w_.killedAt >= 0) w_.lastSentToKilled = now;
        auto& in = w_.rooms[server_ + "/" + roomName];
        std::erase(in, this);
        in.push_back(this);
        aloneSince_ = now;
        // Waits of their own length, so two lone players never give up and ask again in step.
        waitFor_ = w_.o.wait * std::uniform_real_distribution<double>(0.5, 1.5)(w_.rng);
        if (members_ >= 2) {
            metAt = now;
            for (PairBot* b : in) {
                if (b != this) met = b, b->met = this;
            }
        }
    } else if (auto* e = std::get_if<PlayerEnteredMsg>(&m)) {
        (void)e;
        members_ += 1;
        if (members_ >= 2 && metAt < 0 && !leftAlone_) {
            metAt = now;
            for (PairBot* b : w_.rooms[server_ + "/" + roomName]) {
                if (b != this) met = b, b->met = this;
            }
        }
    } else if (std::get_if<PlayerLeftMsg>(&m)) {
        members_ -= 1;
        if (role_ == Role::Random && metAt >= 0 && points.empty() && !leaving_) {
            // It entered just as the other gave up waiting (the game's computer-opponent fallback
            // would start there): not a match; the room is sealed, so back to the queue.
            metAt = -1;
            if (met) met->met = nullptr;
            met = nullptr;
            racket_ = ball_ = 0;
            Send(LeaveRoomMsg{});
            leaving_ = leftAlone_ = true;
            return;
        }
        // The partner left after its last point; this bot leaves after its own.
        if (metAt >= 0 && int(points.size()) < w_.o.points) {
            problem = "the other player left before the last point";
            Leave(now);
        }
    } else if (std::get_if<LeftMsg>(&m)) {
        std::erase(w_.rooms[server_ + "/" + roomName], this);
        inRoom_ = false;
        leaving_ = false;
        if (leftAlone_) {
            leftAlone_ = false;
            metAt = -1;
            if (met && met->met == this) met->met = nullptr;
            met = nullptr;
        }
        if (privateRoom >= 0 && w_.privateRooms[size_t(privateRoom)].to < 0)
            w_.privateRooms[size_t(privateRoom)].to = now;
        if (metAt >= 0) {
            roomServer = server_;
            return Finish(problem.empty() ? Outcome::Finished : Outcome::None, now, problem);
        }
        // Left a random room nobody came to: ask again on this connection.
        op_ = MsgType::JoinRandom;
        Ask(now);
    } else if (auto* f = std::get_if<OpFailedMsg>(&m)) {
        const auto op = MsgType(f->op);
        if (f->code == code::kRateLimited) w_.refusedCodes += 1;
        if (role_ == Role::Random && op == MsgType::JoinRandom && f->code == code::kNoRandomRoom) {
            // As the game does: no open room, so make one and wait in it.
            op_ = MsgType::CreateRoom;
            opName_ = NewCode();
            opVisible_ = true;
            return Ask(now);
        }
        if (op == MsgType::CreateRoom && f->code == code::kNameInUse) {
            opName_ = NewCode();
            return Ask(now);
        }
        if (role_ == Role::Random && op == MsgType::JoinRoom) {
            // A random room that filled or closed on the way: the queue again, from the front door.
            return Restart(now, 0.1);
        }
        // A guest tries a code once: the next try waits for its host's next code.
        if (role_ == Role::PrivateGuest && f->code != code::kRateLimited) failedGeneration_ = seenGeneration_;
        Restart(now, f->code == code::kRateLimited ? 3.0 : 0.5);
    } else if (auto* rpc = std::get_if<RpcMsg>(&m)) {
        if (rpc->callId != w_.pointCall || rpc->args.size() != 2) return;
        const Vec3 mark = std::get<Vec3>(rpc->args[0]);
        if (int(mark.x) != int(points.size())) problem = "a point out of order";
        points.push_back(int(mark.y));
    } else if (auto* s = std::get_if<StreamMsg>(&m)) {
        if (s->values.empty()) return;
        const Vec3 v = std::get<Vec3>(s->values[0]);
        if (now - w_.start > 5) w_.latencies.push_back(now - w_.start - double(v.x));
    } else if (auto* c2 = std::get_if<InstantiateMsg>(&m)) {
        if (c2->templateName == "MultiBall") ball_ = c2->viewId;
    }
}

}  // namespace

int RunPairs(int argc, char** argv) {
    World w;
    Options& o = w.o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!v) {
            std::fprintf(stderr, "swerve-soak: %s wants a value\n%s", argv[i], kUsage);
            return 2;
        }
        ++i;
        char* end = nullptr;
        const double d = std::strtod(v, &end);
        const bool number = end != v && *end == 0 && std::isfinite(d) && d >= 0;
        if (arg == "--front-door") o.door = v;
        else if (arg == "--kill-address") o.killAddress = v;
        else if (!number) {
            std::fprintf(stderr, "swerve-soak: %s wants a number\n%s", argv[i - 1], kUsage);
            return 2;
        } else if (arg == "--pairs") o.pairs = std::max(1, int(d));
        else if (arg == "--private") o.privateShare = std::min(1.0, d);
        else if (arg == "--arrivals") o.arrivals = std::max(0.1, d);
        else if (arg == "--points") o.points = std::max(1, int(d));
        else if (arg == "--point-interval") o.pointInterval = d;
        else if (arg == "--stream-rate") o.streamRate = d;
        else if (arg == "--wait") o.wait = d;
        else if (arg == "--kill-at") o.killAt = d;
        else if (arg == "--kill-pid") o.killPid = long(d);
        else if (arg == "--deadline") o.deadline = d;
        else {
            std::fprintf(stderr, "swerve-soak: unknown option '%s'\n%s", argv[i - 1], kUsage);
            return 2;
        }
    }
    ENetAddress probe{};
    if (!SetAddress(o.door, probe)) {
        std::fprintf(stderr, "swerve-soak: --front-door wants IP:PORT\n%s", kUsage);
        return 2;
    }
    if (o.killAt >= 0 && (o.killPid <= 0 || o.killAddress.empty())) {
        std::fprintf(stderr, "swerve-soak: --kill-at wants --kill-pid and --kill-address\n%s", kUsage);
        return 2;
    }
    if (!enet::Initialise()) return 2;
    w.pointCall = *GameCallTable().FindCall("RPCGetPointProcess");
    // Every bot may hold a connection to the front door and one to a room server at once.
    w.host = enet::CreateHost(nullptr, std::min(enet::kMaxPeersPerHost, size_t(4 * o.pairs)));
    if (!w.host) return 2;

    w.start = Now();
    const int privatePairs = int(std::lround(o.privateShare * o.pairs));
    for (int p = 0; p < o.pairs; ++p) {
        const double at = w.start + p / o.arrivals;
        // Private and random pairs take turns, so both kinds arrive all through the run.
        const bool priv = (p * privatePairs) / o.pairs != ((p + 1) * privatePairs) / o.pairs;
        if (priv) {
            auto host = std::make_unique<PairBot>(w, p, PairBot::Role::PrivateHost, at);
            auto guest = std::make_unique<PairBot>(w, p, PairBot::Role::PrivateGuest, at + 0.2);
            host->partner = guest.get();
            guest->partner = host.get();
            w.bots.push_back(std::move(host));
            w.bots.push_back(std::move(guest));
        } else {
            w.bots.push_back(std::make_unique<PairBot>(w, p, PairBot::Role::Random, at));
            w.bots.push_back(std::make_unique<PairBot>(w, p, PairBot::Role::Random, at + 0.1));
        }
    }
    std::vector<PairBot*> onKilled;  // bots in rooms of the killed server when it was killed
    while (Now() < w.start + o.deadline) {
        const double now = Now();
        if (o.killAt >= 0 && w.killedAt < 0 && now >= w.start + o.killAt) {
            for (auto& b : w.bots) {
                if (!b->Done() && b->InRoomOn(o.killAddress)) onKilled.push_back(b.get());
            }
            kill(pid_t(o.killPid), SIGKILL);
            w.killedAt = now;
            std::fprintf(stderr, "swerve-soak: killed %s (pid %ld) at %.1f s with %zu bots in its rooms\n",
                         o.killAddress.c_str(), o.killPid, now - w.start, onKilled.size());
        }
        ENetEvent ev;
        int r = enet_host_service(w.host, &ev, 1);
        while (r > 0) {
            if (auto* bot = static_cast<PairBot*>(ev.peer->data)) bot->OnEvent(ev, Now());
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
            r = enet_host_check_events(w.host, &ev);
        }
        for (auto& b : w.bots) b->Tick(now);
        enet_host_flush(w.host);
        if (std::all_of(w.bots.begin(), w.bots.end(), [](auto& b) { return b->Done(); })) break;
    }
    const double end = Now();

    // ---- checks ----
    std::string failure;
    auto fail = [&](const std::string& why) {
        if (failure.empty()) failure = why;
    };
    int finished = 0, lost = 0, notDone = 0, lostElsewhere = 0, unmirrored = 0, neverMet = 0, fellBack = 0;
    std::vector<double> meet;
    double lastEnd = w.start;
    for (auto& b : w.bots) {
        if (!b->Done()) ++notDone;
        else if (b->outcome == PairBot::Outcome::Finished) ++finished;
        else {
            ++lost;
            if (b->roomServer != o.killAddress || w.killedAt < 0) {
                ++lostElsewhere;
                if (failure.empty()) fail("a bot's match ended badly on " + b->roomServer + ": " + b->problem);
            }
        }
        if (b->fellBack) ++fellBack;
        if (b->metAt >= 0) meet.push_back(b->metAt - b->arriveAt());
        else if (b->Done() && b->outcome == PairBot::Outcome::Finished && !b->points.empty()) ++neverMet;
        // The run's span ends with its last match, not with a last random player's wait.
        if (b->metAt >= 0 && b->endedAt > lastEnd) lastEnd = b->endedAt;
        if (b->outcome == PairBot::Outcome::Finished && b->met) {
            // Both saw every point, in one order: the scores mirror.
            if (b->points != b->met->points || int(b->points.size()) != o.points) ++unmirrored;
        }
        if (b->outcome == PairBot::Outcome::Finished && b->metAt < 0 && !b->fellBack &&
            !(b->partner && b->partner->outcome == PairBot::Outcome::Lost)) {
            fail("a bot finished without meeting anyone");
        }
    }
    int matches = 0;
    for (auto& b : w.bots) {
        if (b->outcome == PairBot::Outcome::Finished && b->metAt >= 0 && b->actor == b->hostActor) ++matches;
    }
    // Only the killed server's matches can leave a random player without anyone to meet.
    if (fellBack > 1 || (fellBack && w.killedAt < 0)) fail(std::to_string(fellBack) + " random players met nobody");
    if (notDone) {
        fail(std::to_string(notDone) + " bots did not end by the deadline");
        int shown = 0;
        for (auto& b : w.bots) {
            if (!b->Done() && shown++ < 10) std::fprintf(stderr, "swerve-soak: not ended: %s\n", b->Describe().c_str());
        }
    }
    if (unmirrored) fail(std::to_string(unmirrored) + " bots saw other points than the player they met");
    if (w.undecodable) fail("undecodable packets");
    for (PairBot* b : onKilled) {
        // Unless its match had ended already (the server's answer was on its way when it died).
        const bool endedBefore = b->outcome == PairBot::Outcome::Finished && b->endedAt < w.killedAt + 1.0;
        if (!b->sawLoss && !endedBefore) fail("a player of the killed server did not see the connection lost");
    }
    if (w.killedAt >= 0 && w.lastSentToKilled > w.killedAt + 10)
        fail("players were still sent to the killed server 10 s after the kill");
    // No code held by two rooms at once (a killed server's rooms end when it is killed).
    std::map<std::string, std::vector<PrivateRoom>> byCode;
    for (PrivateRoom r : w.privateRooms) {
        if (r.to < 0) r.to = end;
        if (w.killedAt >= 0 && r.server == o.killAddress) r.to = std::min(r.to, w.killedAt);
        byCode[r.code].push_back(r);
    }
    int codesTwice = 0;
    for (auto& [c, rs] : byCode) {
        std::sort(rs.begin(), rs.end(), [](auto& a, auto& b) { return a.from < b.from; });
        for (size_t i = 1; i < rs.size(); ++i) {
            if (rs[i].from < rs[i - 1].to) ++codesTwice;
        }
    }
    if (codesTwice) fail(std::to_string(codesTwice) + " private codes held by two rooms at once");

    const double span = lastEnd - w.start;
    std::string servers;
    for (auto& [s, n] : w.roomsByServer) servers += " " + s + "=" + std::to_string(n);
    std::printf(
        "swerve-soak: pairs %d (%d private), bots %zu; matches finished %d, bots finished %d, connection lost %d "
        "(elsewhere %d), left alone %d; "
        "%.2f matches/s over %.1f s; meet p50 %.0f ms p99 %.0f ms; relay p50 %.1f ms p99 %.1f ms; private codes %zu, "
        "held twice %d; "
        "rooms joined by server:%s",
        o.pairs, privatePairs, w.bots.size(), matches, finished, lost, lostElsewhere, fellBack,
        span > 0 ? matches / span : 0.0, span, Percentile(meet, 0.5) * 1000, Percentile(meet, 0.99) * 1000,
        Percentile(w.latencies, 0.5) * 1000, Percentile(w.latencies, 0.99) * 1000, w.privateRooms.size(), codesTwice,
        servers.c_str());
    if (w.killedAt >= 0) {
        std::printf("; killed %s at %.1f s, %zu players in its rooms, last sent there %.1f s after the kill",
                    o.killAddress.c_str(), w.killedAt - w.start, onKilled.size(),
                    w.lastSentToKilled < 0 ? 0.0 : w.lastSentToKilled - w.killedAt);
    }
    std::printf("; %s%s\n", failure.empty() ? "ok" : "FAILED: ", failure.c_str());
    std::fflush(stdout);
    w.bots.clear();
    enet_host_flush(w.host);
    enet_host_destroy(w.host);
    enet_deinitialize();
    return failure.empty() ? 0 : 1;
}

}  // namespace swerve::soak
