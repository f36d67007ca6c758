// RoomPlacement: where a room operation runs when this server is one of several. RoomServer asks it
// before creating a room, before a join by name of a room it does not hold, and before every join
// random; the answer (here, another server, or a refusal) may come later, from the directory of
// servers, through RoomServer::Place. Without a placement a server decides everything alone, as a
// single server always has.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/Messages.h"

namespace swerve::server {

using PeerId = uint32_t;

struct PlacementAsk {
    PeerId peer = 0;
    std::string address;                         // where the peer connects from, as text, for limits that span servers
    net::MsgType op = net::MsgType::CreateRoom;  // CreateRoom, JoinRoom or JoinRandom
    std::string gameVersion;
    std::string name;        // CreateRoom and JoinRoom
    uint8_t maxPlayers = 2;  // CreateRoom
    bool visible = true;     // CreateRoom
};

struct PlacementAnswer {
    enum class Kind : uint8_t {
        Here,      // run it on this server: a create's name is claimed; a join random names its room
        Redirect,  // send the peer to `address`, to do `op` for `name` there
        Fail,      // refuse with `code` and `message`
    };
    Kind kind = Kind::Fail;
    std::string address;
    net::MsgType op = net::MsgType::JoinRoom;
    std::string name;
    int32_t code = net::code::kNotAllowed;
    std::string message;
};

class RoomPlacement {
public:
    virtual ~RoomPlacement() = default;
    // The peer waits (its other room operations are refused) until RoomServer::Place answers it.
    virtual void Ask(const PlacementAsk& ask) = 0;
    // A room took its last seat for the first time: join random must no longer find it.
    virtual void RoomSealed(const std::string& gameVersion, const std::string& name) = 0;
    // A room of this server is gone (its last member left, or a claimed name was never used).
    virtual void RoomClosed(const std::string& gameVersion, const std::string& name) = 0;
};

}  // namespace swerve::server
