/*
 * Turns the protocol's messages into bytes and back. Encode picks a Body overload for the
 * message's struct and appends a frame to the caller's buffer: type byte, varint length, body.
 * DecodePacket walks the frames of one packet, gives each body to Read through a reader of its
 * own, and returns either every message or an error with none. The field order in Body and in Read
 * is the wire format, so the two must change together. SentByClient and SentByServer say which
 * side may send a type, and their union is the set of types the decoder accepts.
 */
#include "protocol/Messages.h"

#include <cassert>

namespace swerve::net {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// missing name; a value outside the enumerators falls through to "?".
const char* DisconnectReasonName(DisconnectReason reason) {
    switch (reason) {
        case DisconnectReason::Timeout: return "timeout";
        case DisconnectReason::Quit: return "quit";
        case DisconnectReason::Shutdown: return "shutdown";
        case DisconnectReason::Protocol: return "protocol";
        case DisconnectReason::Flood: return "flood";
        case DisconnectReason::Malformed: return "malformed";
    }
    return "?";
}

const char* DecodeErrorName(DecodeError error) {
    switch (error) {
        case DecodeError::None: return "none";
        case DecodeError::Empty: return "empty";
        case DecodeError::Oversized: return "oversized";
        case DecodeError::TooManyMessages: return "too many messages";
        case DecodeError::UnknownType: return "unknown type";
        case DecodeError::Malformed: return "malformed";
    }
    return "?";
}

namespace {

// Declared but not defined, so a message struct without a SWERVE_MSG_TAG line below fails to
// compile in TypeOf instead of going out with a wrong type byte.
template <typename T>
struct TypeTag;
#define SWERVE_MSG_TAG(Struct, Type)                    \
    template <>                                         \
    struct TypeTag<Struct> {                            \
        static constexpr MsgType value = MsgType::Type; \
    };
SWERVE_MSG_TAG(HelloMsg, Hello)
SWERVE_MSG_TAG(CreateRoomMsg, CreateRoom)
SWERVE_MSG_TAG(JoinRoomMsg, JoinRoom)
SWERVE_MSG_TAG(JoinRandomMsg, JoinRandom)
SWERVE_MSG_TAG(LeaveRoomMsg, LeaveRoom)
SWERVE_MSG_TAG(PingMsg, Ping)
SWERVE_MSG_TAG(InstantiateMsg, Instantiate)
SWERVE_MSG_TAG(DestroyMsg, Destroy)
SWERVE_MSG_TAG(RpcMsg, Rpc)
SWERVE_MSG_TAG(StreamMsg, Stream)
SWERVE_MSG_TAG(PongMsg, Pong)
SWERVE_MSG_TAG(WelcomeMsg, Welcome)
SWERVE_MSG_TAG(CreatedMsg, Created)
SWERVE_MSG_TAG(JoinedMsg, Joined)
SWERVE_MSG_TAG(OpFailedMsg, OpFailed)
SWERVE_MSG_TAG(LeftMsg, Left)
SWERVE_MSG_TAG(PlayerEnteredMsg, PlayerEntered)
SWERVE_MSG_TAG(PlayerLeftMsg, PlayerLeft)
SWERVE_MSG_TAG(HostChangedMsg, HostChanged)
SWERVE_MSG_TAG(ReplayDoneMsg, ReplayDone)
SWERVE_MSG_TAG(RedirectMsg, Redirect)
#undef SWERVE_MSG_TAG

// The most players a room may have; the game uses two.
constexpr uint8_t kMaxRoomPlayers = 16;

// The Body overloads write fields bare, with no names or tags between them. A field added, dropped
// or moved here needs the same change in the matching case of Read, or the fields after it are
// misread.
void Body(ByteWriter& w, const HelloMsg& m) {
    w.U8(m.protocol);
    w.String(m.gameVersion);
}
void Body(ByteWriter& w, const CreateRoomMsg& m) {
    w.String(m.name);
    w.U8(m.maxPlayers);
    w.U8(m.visible);
}
void Body(ByteWriter& w, const JoinRoomMsg& m) { w.String(m.name); }
void Body(ByteWriter&, const JoinRandomMsg&) {}
void Body(ByteWriter&, const LeaveRoomMsg&) {}
void Body(ByteWriter& w, const PingMsg& m) { w.F64(m.clientTime); }
void Body(ByteWriter& w, const InstantiateMsg& m) {
    w.Varint(m.seq);
    w.I32(m.owner);
    w.I32(m.viewId);
    w.String(m.templateName);
    w.F32(m.position.x);
    w.F32(m.position.y);
    w.F32(m.position.z);
    // No count goes out before the rotation; both ends rely on the array having the same length.
    for (float f : m.rotation) w.F32(f);
}
void Body(ByteWriter& w, const DestroyMsg& m) {
    w.Varint(m.seq);
    w.I32(m.sender);
    w.I32(m.viewId);
}
void Body(ByteWriter& w, const RpcMsg& m) {
    w.Varint(m.seq);
    w.I32(m.sender);
    w.I32(m.viewId);
    w.U8(m.callId);
    w.U8(m.target);
    w.Args(m.args);
}
void Body(ByteWriter& w, const StreamMsg& m) {
    w.I32(m.sender);
    w.I32(m.viewId);
    w.F64(m.sendTime);
    w.Args(m.values);
}
void Body(ByteWriter& w, const PongMsg& m) {
    w.F64(m.clientTime);
    w.F64(m.serverTime);
}
void Body(ByteWriter& w, const WelcomeMsg& m) {
    w.U8(m.protocol);
    w.F64(m.serverTime);
}
void Body(ByteWriter& w, const CreatedMsg& m) { w.String(m.name); }
void Body(ByteWriter& w, const JoinedMsg& m) {
    // Read refuses a longer list, so a sender that went over this limit would have its whole
    // packet rejected at the other end.
    assert(m.actors.size() <= kMaxRoomPlayers);
    w.String(m.name);
    w.U8(m.maxPlayers);
    w.U8(m.visible);
    w.I32(m.localActor);
    w.I32(m.hostActor);
    w.U8(static_cast<uint8_t>(m.actors.size()));
    for (int32_t a : m.actors) w.I32(a);
}
void Body(ByteWriter& w, const OpFailedMsg& m) {
    w.U8(m.op);
    w.I32(m.code);
    w.String(m.message);
}
void Body(ByteWriter&, const LeftMsg&) {}
void Body(ByteWriter& w, const PlayerEnteredMsg& m) {
    w.Varint(m.seq);
    w.I32(m.actor);
}
void Body(ByteWriter& w, const PlayerLeftMsg& m) {
    w.Varint(m.seq);
    w.I32(m.actor);
}
void Body(ByteWriter& w, const HostChangedMsg& m) {
    w.Varint(m.seq);
    w.I32(m.actor);
}
void Body(ByteWriter&, const ReplayDoneMsg&) {}
void Body(ByteWriter& w, const RedirectMsg& m) {
    w.U8(m.op);
    w.String(m.address);
    w.String(m.name);
}

// Reads the fields in the order Body wrote them. A value out of range is reported through
// r.Fail(), not through the result, so the message returned may be half filled or hold refused
// values. The caller must check the reader before it uses the message.
Message Read(MsgType type, ByteReader& r) {
    switch (type) {
        case MsgType::Hello: {
            HelloMsg m;
            m.protocol = r.U8();
            m.gameVersion = r.String();
            return m;
        }
        case MsgType::CreateRoom: {
            CreateRoomMsg m;
            m.name = r.String();
            m.maxPlayers = r.U8();
            m.visible = r.Bool();
            // A room of 1 to 16 players passes; 0 and 17 both fail the read. Body writes the
            // number as it is, so this is where the range is enforced.
            if (m.maxPlayers < 1 || m.maxPlayers > kMaxRoomPlayers) r.Fail();
            return m;
        }
        case MsgType::JoinRoom: {
            JoinRoomMsg m;
            m.name = r.String();
            return m;
        }
        case MsgType::JoinRandom: return JoinRandomMsg{};
        case MsgType::LeaveRoom: return LeaveRoomMsg{};
        case MsgType::Ping: {
            PingMsg m;
            m.clientTime = r.F64();
            return m;
        }
        case MsgType::Instantiate: {
            InstantiateMsg m;
            m.seq = r.Varint();
            m.owner = r.I32();
            m.viewId = r.I32();
            m.templateName = r.String();
            m.position.x = r.F32();
            m.position.y = r.F32();
            m.position.z = r.F32();
            for (float& f : m.rotation) f = r.F32();
            return m;
        }
        case MsgType::Destroy: {
            DestroyMsg m;
            m.seq = r.Varint();
            m.sender = r.I32();
            m.viewId = r.I32();
            return m;
        }
        case MsgType::Rpc: {
            RpcMsg m;
            m.seq = r.Varint();
            m.sender = r.I32();
            m.viewId = r.I32();
            m.callId = r.U8();
            m.target = r.U8();
            m.args = r.Args();
            return m;
        }
        case MsgType::Stream: {
            StreamMsg m;
            m.sender = r.I32();
            m.viewId = r.I32();
            m.sendTime = r.F64();
            m.values = r.Args();
            return m;
        }
        case MsgType::Pong: {
            PongMsg m;
            m.clientTime = r.F64();
            m.serverTime = r.F64();
            return m;
        }
        case MsgType::Welcome: {
            WelcomeMsg m;
            m.protocol = r.U8();
            m.serverTime = r.F64();
            return m;
        }
        case MsgType::Created: {
            CreatedMsg m;
            m.name = r.String();
            return m;
        }
        case MsgType::Joined: {
            JoinedMsg m;
            m.name = r.String();
            m.maxPlayers = r.U8();
            m.visible = r.Bool();
            m.localActor = r.I32();
            m.hostActor = r.I32();
            const uint8_t n = r.U8();
            // The count comes from the sender, so it is checked before it drives the loop.
            if (n > kMaxRoomPlayers) {
                r.Fail();
                return m;
            }
            // Testing ok() each time round ends the loop as soon as the body runs short, instead
            // of filling the list with values from a failed reader.
            for (uint8_t i = 0; i < n && r.ok(); ++i) m.actors.push_back(r.I32());
            return m;
        }
        case MsgType::OpFailed: {
            OpFailedMsg m;
            m.op = r.U8();
            m.code = r.I32();
            m.message = r.String();
            return m;
        }
        case MsgType::Left: return LeftMsg{};
        case MsgType::PlayerEntered: {
            PlayerEnteredMsg m;
            m.seq = r.Varint();
            m.actor = r.I32();
            return m;
        }
        case MsgType::PlayerLeft: {
            PlayerLeftMsg m;
            m.seq = r.Varint();
            m.actor = r.I32();
            return m;
        }
        case MsgType::HostChanged: {
            HostChangedMsg m;
            m.seq = r.Varint();
            m.actor = r.I32();
            return m;
        }
        case MsgType::ReplayDone: return ReplayDoneMsg{};
        case MsgType::Redirect: {
            RedirectMsg m;
            m.op = r.U8();
            m.address = r.String();
            m.name = r.String();
            // op holds the type of the request being redirected. Only creating a room or joining
            // one by name can be redirected; JoinRandom here fails the read like any other type.
            const auto op = static_cast<MsgType>(m.op);
            if (op != MsgType::CreateRoom && op != MsgType::JoinRoom) r.Fail();
            return m;
        }
    }
    // Reached when the type has no case above. The LeftMsg only gives the function something to
    // return; the failed reader is what marks the result as unusable.
    r.Fail();
    return LeftMsg{};
}

// Accepts the types of both directions, so a decoded message may still be one the other end has no
// business sending. Whoever receives it asks SentByClient or SentByServer about that.
bool KnownType(uint8_t t) { return SentByClient(static_cast<MsgType>(t)) || SentByServer(static_cast<MsgType>(t)); }

}  // namespace

MsgType TypeOf(const Message& message) {
    // The visitor sees each alternative as a const reference; decay strips that so the lookup
    // finds the plain struct's tag. The type is thus taken from the struct held and cannot
    // disagree with it.
    return std::visit([](const auto& m) { return TypeTag<std::decay_t<decltype(m)>>::value; }, message);
}

// Instantiate, Destroy, Rpc and Stream stand in both lists, since they travel both ways. A new
// message type must be added to at least one list, or KnownType turns it away even when Read has a
// case for it.
bool SentByClient(MsgType type) {
    switch (type) {
        case MsgType::Hello:
        case MsgType::CreateRoom:
        case MsgType::JoinRoom:
        case MsgType::JoinRandom:
        case MsgType::LeaveRoom:
        case MsgType::Ping:
        case MsgType::Instantiate:
        case MsgType::Destroy:
        case MsgType::Rpc:
        case MsgType::Stream: return true;
        default: return false;
    }
}

bool SentByServer(MsgType type) {
    switch (type) {
        case MsgType::Instantiate:
        case MsgType::Destroy:
        case MsgType::Rpc:
        case MsgType::Stream:
        case MsgType::Pong:
        case MsgType::Welcome:
        case MsgType::Created:
        case MsgType::Joined:
        case MsgType::OpFailed:
        case MsgType::Left:
        case MsgType::PlayerEntered:
        case MsgType::PlayerLeft:
        case MsgType::HostChanged:
        case MsgType::ReplayDone:
        case MsgType::Redirect: return true;
        default: return false;
    }
}

// Appends to out without clearing it, so several calls in a row build one packet. The caller keeps
// the total within kMaxPacketBytes and kMaxMessagesPerPacket, which DecodePacket enforces.
void Encode(const Message& message, std::vector<uint8_t>& out) {
    // The length stands before the body and its varint varies in size, so the body is written to a
    // scratch buffer first. Keeping that buffer per thread reuses its memory from call to call
    // without sharing it between threads.
    thread_local std::vector<uint8_t> body;
    body.clear();
    ByteWriter bw(body);
    std::visit([&bw](const auto& m) { Body(bw, m); }, message);
    assert(body.size() <= kMaxMessageBytes);
    ByteWriter w(out);
    w.U8(static_cast<uint8_t>(TypeOf(message)));
    w.Varint(static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

// All or nothing: out is emptied at the start and again on every error, so messages read before a
// bad frame are dropped with it. None therefore means at least one message, as an empty packet is
// an error of its own.
DecodeError DecodePacket(std::span<const uint8_t> packet, std::vector<Message>& out) {
    out.clear();
    if (packet.empty()) return DecodeError::Empty;
    if (packet.size() > kMaxPacketBytes) return DecodeError::Oversized;
    ByteReader r(packet.data(), packet.size());
    while (r.remaining() > 0) {
        // Tested before the next frame is read, so a packet with exactly kMaxMessagesPerPacket
        // messages passes, and a single byte after them is already too many.
        if (out.size() == kMaxMessagesPerPacket) {
            out.clear();
            return DecodeError::TooManyMessages;
        }
        const uint8_t type = r.U8();
        const uint32_t length = r.Varint();
        // The header must be sound before its type is judged: an unknown type with a broken or
        // excessive length counts as Malformed, not UnknownType.
        if (!r.ok() || length > kMaxMessageBytes) {
            out.clear();
            return DecodeError::Malformed;
        }
        if (!KnownType(type)) {
            out.clear();
            return DecodeError::UnknownType;
        }
        // The body gets its own reader over the declared length, so a bad message cannot read on
        // into the frame behind it.
        ByteReader body = r.Sub(length);
        Message m = Read(static_cast<MsgType>(type), body);
        // This is the only look at the body's reader after Read, so refused values have to show
        // here too. Bytes left over are an error as well: a JoinRandom with a length of 1 is
        // Malformed, because Read takes nothing from it.
        if (!body.AtEnd()) {
            out.clear();
            return DecodeError::Malformed;
        }
        out.push_back(std::move(m));
    }
    // Sub runs after the ok() test inside the loop, so this last test covers the state the final
    // frame left the packet's reader in.
    if (!r.ok()) {
        out.clear();
        return DecodeError::Malformed;
    }
    return DecodeError::None;
}

}  // namespace swerve::net
