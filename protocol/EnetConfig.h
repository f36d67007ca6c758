// EnetConfig: how the room protocol rides on ENet, the one place for it. The game's client, the
// room server and the load and soak bots open their hosts, set their peers' timeouts and pick
// their packets' flags here, so a change of transport settings reaches every end at once.
//
// Header only: the browser build has no ENet and never includes this file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <enet/enet.h>

#include "protocol/Messages.h"

namespace swerve::net::enet {

// ENet refuses bigger packets outright (without telling anyone), so its limit sits above ours: a
// packet between the two reaches the protocol layer and is counted there as oversized.
inline constexpr size_t kPacketLimit = 2 * kMaxPacketBytes;
inline constexpr size_t kWaitingDataLimit = size_t{256} * 1024;
// A server's or a bot swarm's every peer lands on one socket; ENet's 256 KB buffers overflow under
// a few thousand peers and the kernel then drops datagrams (the system's rmem_max caps the request).
inline constexpr int kSocketBufferBytes = 4 << 20;
// ENet numbers a host's peers in 12 bits.
inline constexpr size_t kMaxPeersPerHost = ENET_PROTOCOL_MAXIMUM_PEER_ID;

// Once per process; later calls give the first call's answer.
inline bool Initialise() {
    static const bool ok = enet_initialize() == 0;
    return ok;
}

// A host of the protocol's channels and limits: `address` null for a client's (any free port).
inline ENetHost* CreateHost(const ENetAddress* address, size_t peers) {
    ENetHost* host = enet_host_create(address, peers, kChannelCount, 0, 0);
    if (!host) return nullptr;
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, kSocketBufferBytes);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, kSocketBufferBytes);
    host->maximumPacketSize = kPacketLimit;
    host->maximumWaitingData = kWaitingDataLimit;
    return host;
}

// Every peer on both ends. The timeouts are the protocol's grace; bots that must notice a killed
// server quickly pass shorter ones.
inline void ConfigurePeer(ENetPeer* peer, uint32_t timeoutMinMs = kPeerTimeoutMinMs,
                          uint32_t timeoutMaxMs = kPeerTimeoutMaxMs) {
    enet_peer_timeout(peer, 0, timeoutMinMs, timeoutMaxMs);
}

// The server's side of a new connection, beyond ConfigurePeer: no throttling of the state streams.
// ENet drops unreliable packets as a peer's round trip varies, which on a busy server is the loop's
// own scheduling, not the link; the streams are a few hundred bytes a second and only the newest
// tick counts. (ENet sends the setting to the peer too, for its side.)
inline void ConfigureAcceptedPeer(ENetPeer* peer) {
    ConfigurePeer(peer);
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
}

inline uint32_t PacketFlags(uint8_t channel) {
    return channel == kChannelReliable ? ENET_PACKET_FLAG_RELIABLE
           : channel == kChannelClock  ? ENET_PACKET_FLAG_UNSEQUENCED
                                       : 0;
}

// Queues one packet of the protocol on `channel`; false when ENet refused it (nothing leaks).
inline bool Send(ENetPeer* peer, uint8_t channel, std::span<const uint8_t> packet) {
    if (channel >= kChannelCount) return false;
    ENetPacket* p = enet_packet_create(packet.data(), packet.size(), PacketFlags(channel));
    if (!p) return false;
    if (enet_peer_send(peer, channel, p) != 0) {
        enet_packet_destroy(p);
        return false;
    }
    return true;
}

}  // namespace swerve::net::enet
