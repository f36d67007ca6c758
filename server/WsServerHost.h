// WsServerHost: the room server's WebSocket door, for browsers, beside the ENet one and in front
// of the same RoomServer. Boost.Beast speaks the protocol (handshake, framing, masking, close,
// pings); this file only bounds it and maps it onto the room server's link.
//
// Sections: settings / the host.
//
// The wire: every WebSocket message is binary and carries one packet of the room codec behind one
// byte that names its channel (0 reliable, 1 state stream, 2 clock), the channels ENet has.
// A reliable stream has no channel of its own for the state stream, so the stream channel keeps
// ENet's unreliable-sequenced meaning here by another route: while a connection's socket is
// backed up, a stream packet waiting to be written is replaced by the newer one, never queued
// behind it. A late tick is worth nothing once a newer one exists.
//
// Bounds: a message above twice the codec's packet limit closes the connection (between the two
// the room server sees it and counts it as oversized, as over ENet); a handshake must finish
// within a few seconds; a connection that says nothing, not even a pong to our pings, for the
// idle time is closed (a half-open one is gone as fast as an ENet peer's time-out); connections
// are capped in all and per address; a peer that does not read what it is sent is closed once
// its queue passes a limit. The close code is 4000 plus the room server's disconnect reason.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "server/RoomServer.h"

namespace boost::asio {
class io_context;
}

namespace swerve::server {

// Peer ids of WebSocket connections carry this bit; ENet's count up from 1 without it.
inline constexpr PeerId kWebSocketPeerBit = 0x80000000u;

// ---- settings -------------------------------------------------------------------------------
struct WsHostSettings {
    std::string bind = "127.0.0.1";
    uint16_t port = 0;  // 0: the system picks a free one; port() tells which
    size_t maxConnections = 2000;
    size_t maxPerAddress = 32;
    double handshakeSeconds = 5;
    // Silence (no message, no pong) before the close; pings go out at half of it.
    double idleSeconds = 8;
    // What one connection may have waiting to be written before it is closed as not reading.
    size_t maxQueuedBytes = size_t{512} * 1024;
    // The socket's own send buffer: small, so that a backlog waits in our queue, where old stream
    // ticks can still be replaced, instead of in the kernel, where they cannot.
    int socketSendBuffer = 32 * 1024;
};

// ---- the host -------------------------------------------------------------------------------
class WsServerHost final : public ServerLink {
public:
    // `now` is the room server's clock (seconds), the one the ENet host gives it.
    WsServerHost(boost::asio::io_context& io, RoomServer& rooms, std::function<double()> now, RoomServer::LogFn log);
    ~WsServerHost() override;
    WsServerHost(const WsServerHost&) = delete;
    WsServerHost& operator=(const WsServerHost&) = delete;

    // False with `error` set when the address cannot be bound.
    bool Start(const WsHostSettings& settings, std::string& error);
    uint16_t port() const;
    size_t ConnectionCount() const;
    // Stops taking connections; the open ones stay until the room server closes them.
    void StopAccepting();

    // The room server's link for peers with kWebSocketPeerBit.
    void Send(PeerId peer, uint8_t channel, std::span<const uint8_t> packet) override;
    void Disconnect(PeerId peer, net::DisconnectReason reason) override;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace swerve::server
