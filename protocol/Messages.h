// Messages: every message of the room protocol and its encoding. A packet is one or more messages,
// each `u8 type | varint length | body`; DecodePacket takes all of a packet or none of it.
//
// Sections: channels and reasons / messages / packets.
//
// Messages that the server relays (creations, destructions, calls, state-stream ticks) have one
// shape in both directions. The sender and sequence fields a client writes are ignored: the server
// stamps them from the connection and the room's counter.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "protocol/WireCodec.h"

namespace swerve::net {

// ---- channels and reasons -------------------------------------------------------------------
inline constexpr uint8_t kChannelReliable = 0;  // room operations, creations, calls, player events
inline constexpr uint8_t kChannelStream = 1;    // state-stream ticks, unreliable and sequenced
inline constexpr uint8_t kChannelClock = 2;     // ping and pong, unsequenced
inline constexpr uint8_t kChannelCount = 3;
// The transport's peer timeout, both ends (milliseconds): a connection that hears nothing for
// this long is closed. It is also the grace a silent player gets: a phone sent to the background
// for a few seconds, or a process stopped for ten, comes back to the same connection, room and
// match; the other player sees its racket stand still meanwhile. The transport doubles its resend
// interval while it hears nothing (0.5, 1.5, 3.5, 7.5, 15.5 s), so the grace must outlast the
// resend after a 10 s silence too, in case the first acknowledgement after it is lost.
inline constexpr uint32_t kPeerTimeoutMinMs = 16000, kPeerTimeoutMaxMs = 24000;
inline constexpr uint8_t kProtocolVersion = 1;

// Carried as the disconnect data of the transport.
enum class DisconnectReason : uint32_t {
    Timeout = 0,
    Quit = 1,
    Shutdown = 2,
    Protocol = 3,
    Flood = 4,
    Malformed = 5,
};
const char* DisconnectReasonName(DisconnectReason reason);

// The codes of a failed room operation.
namespace code {
inline constexpr int32_t kNotAllowed = 32767;    // the operation does not fit the peer's state
inline constexpr int32_t kNameInUse = 32766;     // create: a room of that name exists
inline constexpr int32_t kFull = 32765;          // join: every seat is taken
inline constexpr int32_t kClosed = 32764;        // join: the room filled once and is sealed
inline constexpr int32_t kServerFull = 32762;    // create: the server holds its maximum of rooms
inline constexpr int32_t kNoRandomRoom = 32760;  // join random: no open, visible room with a seat
inline constexpr int32_t kNoSuchRoom = 32758;    // join by name: no room of that name
inline constexpr int32_t kRateLimited = 32751;   // too many operations or failed joins by name
}  // namespace code

// ---- messages -------------------------------------------------------------------------------
enum class MsgType : uint8_t {
    // client to server
    Hello = 1,
    CreateRoom = 2,
    JoinRoom = 3,
    JoinRandom = 4,
    LeaveRoom = 5,
    Ping = 10,
    // both ways (relayed)
    Instantiate = 6,
    Destroy = 7,
    Rpc = 8,
    Stream = 9,
    // server to client
    Pong = 11,
    Welcome = 20,
    Created = 21,
    Joined = 22,
    OpFailed = 23,
    Left = 24,
    PlayerEntered = 25,
    PlayerLeft = 26,
    HostChanged = 27,
    ReplayDone = 28,
    Redirect = 29,
};

struct HelloMsg {
    uint8_t protocol = kProtocolVersion;
    std::string gameVersion;
};
struct CreateRoomMsg {
    std::string name;
    uint8_t maxPlayers = 2;
    bool visible = true;
};
struct JoinRoomMsg {
    std::string name;
};
struct JoinRandomMsg {};
struct LeaveRoomMsg {};
struct PingMsg {
    double clientTime = 0;
};

struct InstantiateMsg {
    uint32_t seq = 0;
    int32_t owner = 0;
    int32_t viewId = 0;
    std::string templateName;
    Vec3 position;
    std::array<float, 4> rotation{0, 0, 0, 1};  // x, y, z, w
};
struct DestroyMsg {
    uint32_t seq = 0;
    int32_t sender = 0;
    int32_t viewId = 0;
};
struct RpcMsg {
    uint32_t seq = 0;
    int32_t sender = 0;
    int32_t viewId = 0;
    uint8_t callId = 0;
    uint8_t target = 0;  // CallTarget
    NetArgs args;
};
struct StreamMsg {
    int32_t sender = 0;
    int32_t viewId = 0;
    double sendTime = 0;
    NetArgs values;
};

struct PongMsg {
    double clientTime = 0;
    double serverTime = 0;
};
struct WelcomeMsg {
    uint8_t protocol = kProtocolVersion;
    double serverTime = 0;
};
struct CreatedMsg {
    std::string name;
};
struct JoinedMsg {
    std::string name;
    uint8_t maxPlayers = 0;
    bool visible = true;
    int32_t localActor = 0;
    int32_t hostActor = 0;
    std::vector<int32_t> actors;  // everyone in the room, the joiner included, in joining order
};
struct OpFailedMsg {
    uint8_t op = 0;
    int32_t code = 0;
    std::string message;
};  // op: the MsgType refused
struct LeftMsg {};
struct PlayerEnteredMsg {
    uint32_t seq = 0;
    int32_t actor = 0;
};
struct PlayerLeftMsg {
    uint32_t seq = 0;
    int32_t actor = 0;
};
struct HostChangedMsg {
    uint32_t seq = 0;
    int32_t actor = 0;
};
struct ReplayDoneMsg {};
// The room lives on (or goes to) another server: connect to `address` ("host:port"), say hello, and
// send `op` (CreateRoom or JoinRoom) for `name` there. It answers a CreateRoom, JoinRoom or
// JoinRandom; the client reports the outcome as that first operation's.
struct RedirectMsg {
    uint8_t op = 0;
    std::string address;
    std::string name;
};

using Message = std::variant<HelloMsg, CreateRoomMsg, JoinRoomMsg, JoinRandomMsg, LeaveRoomMsg, PingMsg, InstantiateMsg,
                             DestroyMsg, RpcMsg, StreamMsg, PongMsg, WelcomeMsg, CreatedMsg, JoinedMsg, OpFailedMsg,
                             LeftMsg, PlayerEnteredMsg, PlayerLeftMsg, HostChangedMsg, ReplayDoneMsg, RedirectMsg>;

MsgType TypeOf(const Message& message);
bool SentByClient(MsgType type);  // the types a server accepts
bool SentByServer(MsgType type);  // the types a client accepts

// Appends one message. Strings must be within kMaxStringBytes and args within kMaxArgs; a message
// that would exceed kMaxMessageBytes is a programming error (none of the shapes can).
void Encode(const Message& message, std::vector<uint8_t>& out);

// ---- packets --------------------------------------------------------------------------------
enum class DecodeError { None, Empty, Oversized, TooManyMessages, UnknownType, Malformed };
const char* DecodeErrorName(DecodeError error);

// Replaces `out` with the packet's messages; on any error `out` is left empty.
DecodeError DecodePacket(std::span<const uint8_t> packet, std::vector<Message>& out);

}  // namespace swerve::net
