// EnetServerHost: a RoomServer behind an ENet host. Three channels (reliable-ordered room traffic,
// unreliable-sequenced state streams, unsequenced clock pings), packet and waiting-data limits far
// below ENet's defaults, and a peer timeout short enough that a dropped peer is gone within 8 s.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "server/RoomServer.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace swerve::server {

struct HostSettings {
    std::string bind = "127.0.0.1";
    uint16_t port = 7777;  // 0: the system picks a free one; port() tells which
    size_t maxPeers = 4000;
};

class EnetServerHost final : private ServerLink {
public:
    EnetServerHost(const net::CallTable& table, ServerSettings settings, RoomServer::LogFn log);
    ~EnetServerHost() override;

    // False with `error` set when the address cannot be bound.
    bool Start(const HostSettings& host, std::string& error);
    uint16_t port() const { return port_; }
    // Waits up to timeoutMs for traffic, handles everything that arrived, sends the answers.
    void RunOnce(uint32_t timeoutMs);
    // Closes every connection with the shutdown reason and waits up to `seconds` for them to go.
    void Shutdown(double seconds);
    RoomServer& rooms() { return server_; }
    double Now() const;

private:
    void Send(PeerId peer, uint8_t channel, std::span<const uint8_t> packet) override;
    void Disconnect(PeerId peer, net::DisconnectReason reason) override;

    RoomServer server_;
    RoomServer::LogFn log_;
    ENetHost* host_ = nullptr;
    uint16_t port_ = 0;
    PeerId nextPeer_ = 1;
    std::unordered_map<PeerId, ENetPeer*> peers_;
    double start_ = 0;
};

}  // namespace swerve::server
