// RoomServer: the rooms, their one order and every check of what peers send, with no transport.
// swerve-server puts it behind ENet; the room client's in-memory hub and the fuzz driver run the
// very same object behind their own links, so every test of the logic is a test of the server.
//
// Sections: the link / settings / statistics / the server.
//
// One thread calls everything. Incoming packets are handled at once; what they cause is queued per
// peer and channel, and Flush() sends the queues as packets (several messages each). Everything a
// room relays on the reliable channel takes the room's next sequence number and is queued to all
// its recipients in the same pass, so every peer of a room sees one order.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "protocol/CallTable.h"
#include "protocol/Messages.h"
#include "server/RoomPlacement.h"

namespace swerve::server {

// ---- the link -------------------------------------------------------------------------------
class ServerLink {
public:
    virtual ~ServerLink() = default;
    virtual void Send(PeerId peer, uint8_t channel, std::span<const uint8_t> packet) = 0;
    // Closes the connection; the server has already forgotten the peer when this is called.
    virtual void Disconnect(PeerId peer, net::DisconnectReason reason) = 0;
};

// ---- settings -------------------------------------------------------------------------------
// Rates are per second, bursts the bucket's size. The defaults leave a well-behaved game client
// (15 packets and up to 70 stream ticks a second, a few calls) far below every limit.
struct ServerSettings {
    size_t maxRooms = 10000;
    double messageRate = 120, messageBurst = 600;  // reliable-channel messages of one peer
    double streamRate = 200, streamBurst = 400;    // state-stream ticks of one peer
    double byteRate = 64 * 1024, byteBurst = 256 * 1024;
    double roomOpRate = 4, roomOpBurst = 10;  // create, join, join random, leave
    double pingRate = 10, pingBurst = 20;
    // Calls to the room host alone (a guest's ping of the host): each makes the host answer, so
    // they cost their sender on a bucket of their own, far below what would strain the host's.
    double hostCallRate = 3, hostCallBurst = 6;
    // Failed joins by name: a four-digit room name must not be guessable. Each connection has a
    // bucket of its own (so one guesser behind an address does not lock out a friend behind the
    // same one), and the whole server one more, which bounds the guesses of every address at once.
    double failedJoinRate = 1.0 / 3.0, failedJoinBurst = 5;
    double serverFailedJoinRate = 0.1, serverFailedJoinBurst = 20;
    // A private room's code takes joins this long after the room was made; then the room closes
    // and its creator is told (Left), so a waiting code is exposed to guesses for so long at most.
    double privateCodeSeconds = 600;
    // Per address (whatever the transport calls one): connections at once, new connections, rooms
    // made that are still open.
    size_t maxPeersPerAddress = 16;
    double connectRate = 1, connectBurst = 16;
    size_t maxRoomsPerAddress = 4;
    // A full room in which the member whose join filled it has made no call (the game's start)
    // this long after lets that member go and takes joins again.
    double startGraceSeconds = 10;
    int maxMalformed = 3;     // malformed or oversized packets before a disconnect (reason malformed)
    int maxViolations = 20;   // refused messages before a disconnect (reason protocol)
    int maxFloodDrops = 200;  // messages over a rate before a disconnect (reason flood)
    // Strikes of every kind fade, one every this many seconds: what loss and resends cause now and
    // then never adds up over a long match.
    double strikeDecaySeconds = 10;
    size_t maxCachePerRoom = 1024;
    size_t maxObjectsPerPeer = 64;
    // A tick's send time is held to [receipt - maxStreamAge, receipt] on the server's clock.
    double maxStreamAge = 1;
    // Checked by Check(); tells what to fix.
    std::string Check() const;
};

// ---- statistics -----------------------------------------------------------------------------
enum class DropCause : uint8_t {
    Malformed,  // not decodable, or a message type a client never sends
    Oversized,  // a packet above the limit
    Flood,      // over a rate
    Protocol,   // not allowed in the peer's state (before hello, outside a room, wrong channel)
    Forbidden,  // not allowed by the call table or by ownership
    Template,   // an unknown networked template
    NotFinite,  // NaN or infinity in a float
    Count
};
const char* DropCauseName(DropCause cause);

struct ServerStats {
    uint64_t messagesIn = 0;
    uint64_t messagesOut = 0;
    uint64_t packetsIn = 0;
    uint64_t packetsOut = 0;
    std::array<uint64_t, static_cast<size_t>(DropCause::Count)> dropped{};
    std::array<uint64_t, 6> disconnects{};  // by DisconnectReason
    uint64_t Dropped(DropCause c) const { return dropped[static_cast<size_t>(c)]; }
};

// ---- the server -----------------------------------------------------------------------------
class RoomServer {
public:
    using LogFn = std::function<void(int level, std::string_view line)>;  // 0 error .. 3 debug

    RoomServer(const net::CallTable& table, ServerLink& link, ServerSettings settings = {}, LogFn log = {});
    ~RoomServer();
    RoomServer(const RoomServer&) = delete;
    RoomServer& operator=(const RoomServer&) = delete;

    // `address` groups peers for the per-address limits: any text that names where the peer
    // connects from (an IP address without its port). False when the address is over its limits:
    // the server has then closed the connection (reason flood) and forgotten the peer.
    bool OnConnect(PeerId id, std::string_view address, double now);
    void OnPacket(PeerId id, uint8_t channel, std::span<const uint8_t> packet, double now);
    // The peer went away by itself: `reason` is what it said (quit) or timeout.
    void OnDisconnect(PeerId id, net::DisconnectReason reason, double now);
    // Sends every queued message.
    void Flush();
    // Closes every connection with `reason` (shutdown).
    void CloseAll(net::DisconnectReason reason);
    // With a placement, room operations that other servers may share ask it first (RoomPlacement.h);
    // its answer comes back through Place. Null: this server decides alone.
    void SetPlacement(RoomPlacement* placement);
    void Place(const PlacementAsk& ask, const PlacementAnswer& answer, double now);

    size_t RoomCount() const;
    size_t PeerCount() const;
    const ServerStats& stats() const { return stats_; }
    std::string StatusLine() const;
    // An empty string when every invariant holds, otherwise the first that does not.
    std::string CheckInvariants() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    ServerStats stats_;
};

}  // namespace swerve::server
