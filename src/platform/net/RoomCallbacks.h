// RoomCallbacks: what the room client tells the game, on the main thread between frames. A
// component that wants these derives from RoomCallbacks and registers with
// RoomClient::AddListener; every handler does nothing unless overridden.
//
// The order is fixed (server/PROTOCOL.md, "The client's callback order"):
//   created room → joined room (the creator hears both, with the room already set);
//   joined room → the room's replay (creations, buffered calls) → live traffic;
//   player entered → anything from that player;  player left → that player's objects go →
//   host switched;  a failed operation raises only its own failure;
//   a dropped connection raises only OnDisconnected (no left room, no player left).
#pragma once

#include <cstdint>
#include <string>

namespace swerve::net {

enum class DisconnectCause : uint8_t {
    ByClient,        // this device asked for it
    ConnectTimeout,  // no answer from the server within the connect timeout
    Timeout,         // the connection went silent
    ServerShutdown,  // the server is stopping
    Protocol,        // the server closed it: refused messages or a protocol mismatch
    Flood,           // the server closed it: over its rate limits
    Malformed,       // the server closed it: undecodable packets
};
const char* DisconnectCauseName(DisconnectCause cause);

struct NetPlayer {
    int32_t actor = 0;  // numbered per room from 1 in joining order
    bool isLocal = false;
    bool isHost = false;
};

class RoomCallbacks {
public:
    virtual ~RoomCallbacks() = default;
    virtual void OnConnected() {}
    virtual void OnDisconnected(DisconnectCause) {}
    virtual void OnCreatedRoom() {}
    virtual void OnCreateRoomFailed(int32_t /*code*/, const std::string& /*message*/) {}
    virtual void OnJoinedRoom() {}
    virtual void OnJoinRoomFailed(int32_t /*code*/, const std::string& /*message*/) {}
    virtual void OnJoinRandomFailed(int32_t /*code*/, const std::string& /*message*/) {}
    virtual void OnLeftRoom() {}
    virtual void OnPlayerEnteredRoom(const NetPlayer&) {}
    virtual void OnPlayerLeftRoom(const NetPlayer&) {}
    virtual void OnHostSwitched(const NetPlayer&) {}
};

}  // namespace swerve::net
