// RoomHub: a room server in memory, for tests of whole engines that play online without a socket.
// It runs the very RoomServer that swerve-server runs, behind links with a virtual delay, jitter
// and loss on the caller's clock, so a test of two engines is fast and gives the same result on
// every run (one seeded generator decides every delay and every loss).
//
// What a link does to a packet, per direction:
//   - every packet waits `delay` ± `jitter` seconds;
//   - a reliable packet (channel 0) that `loss` hits arrives `retransmitDelay` later instead, and
//     never overtakes one sent before it, as a transport's retransmission would;
//   - a state-stream packet (channel 1) that `loss` hits is gone; later ones never overtake it;
//   - a clock packet (channel 2) that `loss` hits is gone; it may overtake others.
// A cut link goes silent both ways: each side notices after `peerTimeout`, as with a real drop.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/net/RoomTransport.h"
#include "server/RoomServer.h"

namespace swerve::net {

struct HubSettings {
    double delay = 0.0;            // one way, seconds
    double jitter = 0.0;           // uniform ± seconds around the delay
    double loss = 0.0;             // 0..1
    double retransmitDelay = 0.2;  // extra seconds for a reliable packet that was "lost"
    double peerTimeout = 6.0;      // seconds until both ends notice a cut link
    uint64_t seed = 1;
    server::ServerSettings server;
};

class RoomHub {
public:
    RoomHub(const CallTable& table, const Clock& clock, HubSettings settings = {});
    ~RoomHub();
    RoomHub(const RoomHub&) = delete;
    RoomHub& operator=(const RoomHub&) = delete;

    // Each transport the factory makes is a new link (a new device, or a reconnect).
    TransportFactory Factory();
    // Delivers everything due by the clock's present time. The hub's transports call it from
    // their Service(), so tests need not.
    void Pump();

    // False: new connections are never answered (a server that is down or unreachable).
    void SetAccepting(bool accepting) { accepting_ = accepting; }
    // Every open link goes silent both ways.
    void CutAll();
    size_t OpenLinks() const;
    server::RoomServer& server() { return *server_; }
    HubSettings& settings() { return settings_; }

    struct Link;  // internal

private:
    struct ToServer;
    class Transport;
    class Sink;
    friend class Transport;

    double Delay(uint8_t channel, bool& lost);
    void ToServerLater(double at, uint32_t link, int kind, uint8_t channel, std::span<const uint8_t> bytes);

    const Clock& clock_;
    HubSettings settings_;
    std::unique_ptr<Sink> sink_;
    std::unique_ptr<server::RoomServer> server_;
    std::map<uint32_t, std::shared_ptr<Link>> links_;
    std::multimap<std::pair<double, uint64_t>, ToServer> toServer_;
    uint64_t order_ = 0;
    uint32_t nextLink_ = 1;
    uint64_t rng_;
    bool accepting_ = true;
};

}  // namespace swerve::net
