// EnetServerHost: a RoomServer behind an ENet host. Three channels (reliable-ordered room traffic,
// unreliable-sequenced state streams, unsequenced clock pings), packet and waiting-data limits far
// below ENet's defaults, and a peer timeout that gives a silent peer its grace (kPeerTimeoutMinMs) and drops it within
// about 24 s.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/RoomServer.h"

#include <poll.h>

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;
typedef struct _ENetEvent ENetEvent;

namespace swerve::server {

struct HostSettings {
    std::string bind = "127.0.0.1";
    uint16_t port = 7777;    // 0: the system picks a free one; port() tells which
    size_t maxPeers = 4000;  // per ENet host
    // ENet hosts (one UDP socket each) on port, port + 1, ... (with port 0, each a free one): one
    // ENet host takes at most 4,095 peers, so a server for more players listens on several; all
    // of them feed the same rooms in the same loop.
    size_t hosts = 1;
    // The shortest time between two turns of the loop, in ms. Every turn walks every peer slot of
    // every host twice (ENet's send and flush), so under load the loop waits this long to handle
    // what arrived meanwhile in one turn; 0 serves each wake-up at once.
    uint32_t turnMs = 0;
};

class EnetServerHost final : private ServerLink {
public:
    EnetServerHost(const net::CallTable& table, ServerSettings settings, RoomServer::LogFn log);
    ~EnetServerHost() override;

    // False with `error` set when the address cannot be bound.
    bool Start(const HostSettings& hs, std::string& error);
    uint16_t port() const { return ports_.empty() ? 0 : ports_[0]; }
    const std::vector<uint16_t>& ports() const { return ports_; }
    // Waits up to timeoutMs for traffic, handles everything that arrived, sends the answers.
    void RunOnce(uint32_t timeoutMs);
    // Closes every connection with the shutdown reason and waits up to `seconds` for them to go.
    void Shutdown(double seconds);
    RoomServer& rooms() { return server_; }
    double Now() const;
    // The UDP sockets, for a loop that waits on them beside other sockets.
    std::vector<int> SocketHandles() const;
    // Peers whose id has `bit` belong to another door of the same rooms (the WebSocket one); what
    // the room server sends them goes through `link`.
    void ShareRooms(PeerId bit, ServerLink* link) {
        foreignBit_ = bit;
        foreign_ = link;
    }

private:
    void Send(PeerId peer, uint8_t channel, std::span<const uint8_t> packet) override;
    void Disconnect(PeerId peer, net::DisconnectReason reason) override;

    RoomServer server_;
    RoomServer::LogFn log_;
    void Drain(ENetHost* host, ENetEvent& ev, int r);
    void FlushAll();

    std::vector<ENetHost*> hosts_;
    std::vector<uint16_t> ports_;
    uint32_t turnMs_ = 0;
    double lastTurn_ = -1;
    std::vector<::pollfd> pollFds_;
    std::vector<double> serviced_;                // when each host was last serviced
    std::unordered_set<const ENetHost*> sentTo_;  // hosts with packets queued since their last flush
    PeerId nextPeer_ = 1;
    std::unordered_map<PeerId, ENetPeer*> peers_;
    double start_ = 0;
    PeerId foreignBit_ = 0;
    ServerLink* foreign_ = nullptr;
};

}  // namespace swerve::server
