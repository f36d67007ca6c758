// libFuzzer target: a stateful drive of an in-process room server. The input is a script of
// operations (connect, disconnect, every kind of message with fields from a small space so that
// names and ids collide, raw bytes, the passing of time) for a handful of peers; after every step
// the server's invariants must hold: no empty room kept, the host a member and the oldest one, a
// full room sealed, no object or cache entry of a peer that left, the cache in sequence order.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "protocol/GameCallTable.h"
#include "server/RoomServer.h"

namespace {
using namespace swerve;
using namespace swerve::net;

struct Link : server::ServerLink {
    void Send(server::PeerId, uint8_t, std::span<const uint8_t> packet) override {
        // Everything the server sends must decode as server messages.
        std::vector<Message> ms;
        if (DecodePacket(packet, ms) != DecodeError::None) std::abort();
        for (auto& m : ms) {
            if (!SentByServer(TypeOf(m))) std::abort();
        }
    }
    void Disconnect(server::PeerId, DisconnectReason) override {}
};

struct Script {
    const uint8_t* p;
    size_t n;
    size_t i = 0;
    bool more() const { return i < n; }
    uint8_t U8() { return i < n ? p[i++] : 0; }
    float F() {
        switch (U8() % 4) {
            case 0: return 0.0f;
            case 1: return float(int8_t(U8()));
            case 2: return __builtin_nanf("");
            default: return __builtin_inff();
        }
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Link link;
    server::ServerSettings settings;
    settings.maxRooms = 4;
    server::RoomServer s(GameCallTable(), link, settings);
    Script in{data, size};
    double now = 0;
    const char* names[] = {"0000", "0001", "0002"};
    const char* templates[] = {"Racket", "MultiBall", "Nope"};
    while (in.more()) {
        const uint8_t op = in.U8();
        const server::PeerId peer = 1 + in.U8() % 5;
        Message m = LeftMsg{};
        uint8_t channel = kChannelReliable;
        switch (op % 14) {
            case 0: s.OnConnect(peer, peer % 2 ? "a" : "b", now); break;
            case 1: s.OnDisconnect(peer, DisconnectReason::Timeout, now); break;
            case 2: m = HelloMsg{uint8_t(in.U8() % 8 == 0 ? 2 : 1), "v"}; break;
            case 3: m = CreateRoomMsg{names[in.U8() % 3], uint8_t(1 + in.U8() % 3), bool(in.U8() & 1)}; break;
            case 4: m = JoinRoomMsg{names[in.U8() % 3]}; break;
            case 5: m = JoinRandomMsg{}; break;
            case 6: m = LeaveRoomMsg{}; break;
            case 7: {
                const int32_t view = int32_t(in.U8() % 4) * kViewsPerActor + in.U8() % 3;
                m = InstantiateMsg{0, 0, view, templates[in.U8() % 3], {in.F(), 0, 0}, {0, 0, 0, 1}};
                break;
            }
            case 8: m = DestroyMsg{0, 0, int32_t(in.U8() % 4) * kViewsPerActor + in.U8() % 3}; break;
            case 9: {
                RpcMsg r{0,
                         0,
                         int32_t(in.U8() % 4) * kViewsPerActor + in.U8() % 3,
                         uint8_t(in.U8() % 13),
                         uint8_t(in.U8() % 5),
                         {}};
                if (in.U8() % 2 == 0) r.viewId = 1 + in.U8() % 3;
                const int argc = in.U8() % 4;
                for (int a = 0; a < argc; ++a) {
                    switch (in.U8() % 6) {
                        case 0: r.args.push_back(int32_t(in.U8())); break;
                        case 1: r.args.push_back(int64_t(in.U8())); break;
                        case 2: r.args.push_back(double(in.F())); break;
                        case 3: r.args.push_back(bool(in.U8() & 1)); break;
                        case 4: r.args.push_back(Vec3{in.F(), in.F(), in.F()}); break;
                        default: r.args.push_back(std::string("n")); break;
                    }
                }
                m = r;
                break;
            }
            case 10: {
                StreamMsg st{0, int32_t(in.U8() % 4) * kViewsPerActor + in.U8() % 3, now, {Vec3{in.F(), 0, 0}, Vec3{}}};
                if (in.U8() % 4 == 0) st.values.pop_back();
                m = st;
                channel = kChannelStream;
                break;
            }
            case 11:
                m = PingMsg{now};
                channel = kChannelClock;
                break;
            case 12: {
                std::vector<uint8_t> raw;
                const size_t len = in.U8() % 16;
                for (size_t k = 0; k < len; ++k) raw.push_back(in.U8());
                s.OnPacket(peer, in.U8() % 3, raw, now);
                break;
            }
            default:
                now += in.U8() * 0.05;
                s.Flush();
                break;
        }
        if (op % 14 >= 2 && op % 14 <= 11) {
            std::vector<uint8_t> b;
            Encode(m, b);
            s.OnPacket(peer, in.U8() % 8 == 0 ? uint8_t(in.U8() % 3) : channel, b, now);
        }
        const std::string broken = s.CheckInvariants();
        if (!broken.empty()) {
            std::fprintf(stderr, "invariant broken after op %d: %s\n", op % 14, broken.c_str());
            std::abort();
        }
    }
    s.Flush();
    return 0;
}
