// RoomTransport: one connection of a room client to a room server, as the client sees it. Two
// backends: ENet (EnetTransport, the real thing) and the in-memory hub (RoomHub, deterministic
// tests). The client drives it from one thread, once per frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "protocol/Messages.h"

namespace swerve::net {

struct TransportEvent {
    enum class Kind : uint8_t { Connected, Packet, Disconnected };
    Kind kind = Kind::Packet;
    uint8_t channel = 0;
    std::vector<uint8_t> data;  // Packet: the bytes as they arrived
    // Disconnected: the reason the server gave, or Timeout when the link went silent.
    DisconnectReason reason = DisconnectReason::Timeout;
};

class RoomTransport {
public:
    virtual ~RoomTransport() = default;
    // Starts connecting; a Connected or Disconnected event reports how it went. False when the
    // attempt cannot even start (no address, no socket); the caller then reports a failure itself.
    virtual bool Connect() = 0;
    // Queues one packet on a channel: 0 reliable-ordered, 1 unreliable-sequenced, 2 unsequenced.
    virtual void Send(uint8_t channel, std::span<const uint8_t> packet) = 0;
    // Hands everything queued to the network now instead of at the next Service().
    virtual void Flush() = 0;
    // Closes the connection with `reason` after what is already queued; no event follows.
    virtual void Disconnect(DisconnectReason reason) = 0;
    // Sends what is queued and appends what arrived since the last call. `now` is the caller's
    // clock in seconds (the hub runs on it; ENet keeps its own).
    virtual void Service(double now, std::vector<TransportEvent>& events) = 0;
};

using TransportFactory = std::function<std::unique_ptr<RoomTransport>()>;
// A connection to the server at "host:port", for a room on another server of a cluster (the
// server's Redirect); null when the address will not do.
using RedirectFactory = std::function<std::unique_ptr<RoomTransport>(const std::string& hostPort)>;

}  // namespace swerve::net
