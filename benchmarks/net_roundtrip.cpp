// The room server's cost on loopback, side by side in one run:
//   RawEnetPingPong          a reliable 48-byte packet to a bare ENet echo and back;
//   CallRoundTripViaServer   a racket-hit call to everyone through the room server (decode,
//                            checks, sequence number, relay) and back to its sender.
// Both servers run on a thread of this process with the same ENet settings (the argument: how many
// peer slots the host has; swerve-server's default is 4000) and wait the same way
// (enet_host_service with a 1 ms timeout, which returns as soon as a packet is there); the client
// spins. Each iteration is one round trip; the counters give its p50 and p99 in microseconds.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "protocol/GameCallTable.h"
#include "protocol/Messages.h"
#include "server/EnetServerHost.h"

namespace {

using namespace swerve;
using namespace swerve::net;

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Client {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    explicit Client(uint16_t port) {
        host = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
        ENetAddress a{};
        enet_address_set_host_ip(&a, "127.0.0.1");
        a.port = port;
        peer = enet_host_connect(host, &a, kChannelCount, 0);
        ENetEvent ev;
        while (enet_host_service(host, &ev, 100) >= 0 && ev.type != ENET_EVENT_TYPE_CONNECT) {
        }
    }
    ~Client() {
        enet_peer_disconnect_now(peer, 1);
        enet_host_destroy(host);
    }
    void Send(const std::vector<uint8_t>& bytes) {
        enet_peer_send(peer, kChannelReliable,
                       enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host);
    }
    // Spins until a packet arrives (at most two seconds); returns its messages.
    std::vector<Message> Receive() {
        ENetEvent ev;
        std::vector<Message> out;
        const double until = Now() + 2.0;
        while (Now() < until) {
            if (enet_host_service(host, &ev, 0) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) {
                DecodePacket({ev.packet->data, ev.packet->dataLength}, out);
                enet_packet_destroy(ev.packet);
                return out;
            }
        }
        lost += 1;
        return out;
    }
    void Idle(double seconds) {
        ENetEvent ev;
        const double until = Now() + seconds;
        while (Now() < until) {
            if (enet_host_service(host, &ev, 10) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(ev.packet);
        }
    }
    int lost = 0;
};

void Report(benchmark::State& state, std::vector<double>& rtts) {
    if (rtts.empty()) return;
    std::sort(rtts.begin(), rtts.end());
    state.counters["p50_us"] = rtts[rtts.size() / 2] * 1e6;
    state.counters["p99_us"] = rtts[std::min(rtts.size() - 1, rtts.size() * 99 / 100)] * 1e6;
}

void RawEnetPingPong(benchmark::State& state) {
    enet_initialize();
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = 0;
    ENetHost* server = enet_host_create(&a, size_t(state.range(0)), kChannelCount, 0, 0);
    ENetAddress bound{};
    enet_socket_get_address(server->socket, &bound);
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        ENetEvent ev;
        while (!stop) {
            if (enet_host_service(server, &ev, 1) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_peer_send(ev.peer, ev.channelID,
                               enet_packet_create(ev.packet->data, ev.packet->dataLength, ENET_PACKET_FLAG_RELIABLE));
                enet_packet_destroy(ev.packet);
                enet_host_flush(server);
            }
        }
    });
    {
        Client c(bound.port);
        std::vector<uint8_t> bytes;
        Encode(RpcMsg{0, 0, 1001, 7, 0, {Vec3{1, 2, 3}, Vec3{4, 5, 6}, false}}, bytes);
        std::vector<double> rtts;
        for (auto _ : state) {
            const double t = Now();
            c.Send(bytes);
            benchmark::DoNotOptimize(c.Receive());
            rtts.push_back(Now() - t);
        }
        Report(state, rtts);
    }
    stop = true;
    echo.join();
    enet_host_destroy(server);
}

void CallRoundTripViaServer(benchmark::State& state) {
    server::EnetServerHost host(GameCallTable(), server::ServerSettings{}, [](int level, std::string_view line) {
        if (level <= 1) std::fprintf(stderr, "server: %.*s\n", int(line.size()), line.data());
    });
    std::string error;
    server::HostSettings hs;
    hs.port = 0;
    hs.maxPeers = size_t(state.range(0));
    if (!host.Start(hs, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::atomic<bool> stop{false};
    std::thread loop([&] {
        // Nothing in this process services the server's host but this thread.
        while (!stop) host.RunOnce(1);
    });
    {
        Client c(host.port());
        auto say = [&](const Message& m) {
            std::vector<uint8_t> b;
            Encode(m, b);
            c.Send(b);
        };
        say(HelloMsg{kProtocolVersion, "bench"});
        c.Receive();
        say(CreateRoomMsg{"bench", 2, false});
        // Created, joined and the (empty) replay come in one packet.
        c.Receive();
        say(InstantiateMsg{0, 0, 1001, "MultiBall", {}, {0, 0, 0, 1}});
        const uint8_t hit = *GameCallTable().FindCall("RPCRacketHit");
        std::vector<uint8_t> bytes;
        Encode(RpcMsg{0,
                      0,
                      1001,
                      hit,
                      uint8_t(CallTarget::All),
                      {Vec3{1, 2, 3}, Vec3{4, 5, 6}, Vec3{0, 1, -20}, 20.0, int32_t{3}, 12.5, Vec3{}}},
               bytes);
        std::vector<double> rtts;
        // The server's message bucket (120 a second, 600 at once) would refuse a benchmark's pace;
        // the refusals would show as missing answers, so it is paced in bursts under the limit.
        int inBurst = 0;
        for (auto _ : state) {
            if (++inBurst == 500) {
                state.PauseTiming();
                c.Idle(5.0);  // serviced, or the server would time the client out
                inBurst = 0;
                state.ResumeTiming();
            }
            const double t = Now();
            c.Send(bytes);
            benchmark::DoNotOptimize(c.Receive());
            rtts.push_back(Now() - t);
        }
        Report(state, rtts);
        state.counters["lost"] = c.lost;
    }
    stop = true;
    loop.join();
}

}  // namespace

// The argument is the host's peer slots: ENet walks every slot on every service call, so a host
// sized for thousands of peers pays for it on each round trip, the room server's relay or not.
BENCHMARK(RawEnetPingPong)->Arg(4)->Arg(4000)->Iterations(2000)->UseRealTime();
BENCHMARK(CallRoundTripViaServer)->Arg(4)->Arg(4000)->Iterations(2000)->UseRealTime();
BENCHMARK_MAIN();
