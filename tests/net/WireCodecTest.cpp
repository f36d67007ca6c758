// The room protocol's codec: every message survives a round trip bit for bit, and every way a
// packet can lie about its lengths or values is refused whole.
#include <gtest/gtest.h>

#include <cmath>

#include "protocol/Messages.h"

namespace swerve::net {
namespace {

// Encode appends to its output, so the messages lie back to back as one packet. The round trip
// test also uses this helper on what it decoded, to compare bytes with bytes.
std::vector<uint8_t> Packet(const std::vector<Message>& ms) {
    std::vector<uint8_t> out;
    for (auto& m : ms) Encode(m, out);
    return out;
}

TEST(WireCodec, EveryMessageRoundTripsExactly) {
    // Exactly at the string limit, so it has to pass; string65 in the refusal test is one byte
    // longer and has to fail.
    const std::string longest(kMaxStringBytes, 'x');
    const std::vector<Message> all = {
        HelloMsg{1, "1.0"},
        CreateRoomMsg{"0042", 2, false},
        JoinRoomMsg{longest},
        JoinRandomMsg{},
        LeaveRoomMsg{},
        PingMsg{123.25},
        InstantiateMsg{300, 7, 7001, "Racket", {1.5f, -2, 3}, {0, 0.7071f, 0, 0.7071f}},
        DestroyMsg{0xFFFFFFFFu, 3, 3002},
        RpcMsg{128,
               -1,
               2,
               11,
               3,
               {int32_t{-5}, int64_t{-(int64_t(1) << 40)}, -0.0, true, Vec3{-1e30f, 0, 1e-30f}, std::string("한국어"),
                std::string(), false}},
        StreamMsg{2, 2001, 99.5, {Vec3{1, 2, 3}, Vec3{}}},
        PongMsg{1, 2},
        WelcomeMsg{1, 3.5},
        CreatedMsg{"a"},
        JoinedMsg{"room", 16, true, 16, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        OpFailedMsg{3, 32758, "no such room"},
        LeftMsg{},
        PlayerEnteredMsg{1, 2},
        PlayerLeftMsg{2, 3},
        HostChangedMsg{3, 4},
        ReplayDoneMsg{},
        RedirectMsg{uint8_t(MsgType::JoinRoom), "10.0.0.2:7777", "0042"}};
    const auto bytes = Packet(all);
    std::vector<Message> back;
    ASSERT_EQ(DecodePacket(bytes, back), DecodeError::None);
    ASSERT_EQ(back.size(), all.size());
    // Encoding the decoded messages again compares the fields by their bytes. A plain == on
    // doubles would take 0.0 for -0.0 and miss a lost sign.
    EXPECT_EQ(Packet(back), bytes);
    // Signed zero and the extremes of the argument types come back as sent.
    const auto& rpc = std::get<RpcMsg>(back[8]);
    // The indices 8 and 13 follow the order of the list above. A message inserted before them
    // shifts the variants, and std::get then throws.
    EXPECT_TRUE(std::signbit(std::get<double>(rpc.args[2])));
    EXPECT_EQ(std::get<std::string>(rpc.args[5]), "한국어");
    EXPECT_EQ(std::get<JoinedMsg>(back[13]).actors.back(), 16);
}

// Puts argument bytes behind an otherwise well-formed rpc header, so a refusal comes from the
// arguments. The first byte of argBytes is the argument count: {1, Bool, 2} is one bool whose
// value byte is 2.
std::vector<uint8_t> Rpc(std::vector<uint8_t> argBytes) {
    // type, length, seq 0, sender 0, view 2, call 0, target 0, then the argument bytes
    std::vector<uint8_t> body = {0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0};
    body.insert(body.end(), argBytes.begin(), argBytes.end());
    // The length is a varint, and this single byte holds it only below 128. The longest body used
    // here is 11 + 19 = 30 bytes.
    std::vector<uint8_t> p = {uint8_t(MsgType::Rpc), uint8_t(body.size())};
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

TEST(WireCodec, RefusesEveryLieAboutLengthsAndValues) {
    std::vector<uint8_t> tooMany;
    // The <= adds one message more than the limit.
    for (size_t i = 0; i <= kMaxMessagesPerPacket; ++i) Encode(LeaveRoomMsg{}, tooMany);
    // The body length 66 is one byte for the string's own length plus its 65 characters, so both
    // lengths agree with the bytes and the string limit is what fails.
    std::vector<uint8_t> string65 = {uint8_t(MsgType::JoinRoom), 66, 65};
    string65.resize(string65.size() + 65, 'a');
    // Varints carry the low seven bits first: 0x81 gives 1 and 0x08 gives 8 * 128 = 1024, together
    // 1025. That many bytes do follow, so the length does not run past the packet.
    std::vector<uint8_t> bigBody = {uint8_t(MsgType::JoinRoom), 0x81, 0x08};  // 1025 bytes
    bigBody.resize(bigBody.size() + 1025, 0);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        DecodeError error;
    };
    const Case cases[] = {
        {"an empty packet", {}, DecodeError::Empty},
        {"a packet over the limit", std::vector<uint8_t>(kMaxPacketBytes + 1, 5), DecodeError::Oversized},
        {"more messages than a packet may hold", tooMany, DecodeError::TooManyMessages},
        {"an unknown type", {0x63, 0}, DecodeError::UnknownType},
        {"a length past the packet", {uint8_t(MsgType::JoinRoom), 10, 1, 'a'}, DecodeError::Malformed},
        {"a body longer than its fields", {uint8_t(MsgType::LeaveRoom), 1, 0}, DecodeError::Malformed},
        {"a body shorter than its fields", {uint8_t(MsgType::Ping), 4, 0, 0, 0, 0}, DecodeError::Malformed},
        {"a length over the body limit", bigBody, DecodeError::Malformed},
        {"a varint of six bytes",
         {uint8_t(MsgType::LeaveRoom), 0x80, 0x80, 0x80, 0x80, 0x80, 0x00},
         DecodeError::Malformed},
        {"a varint above 32 bits", {uint8_t(MsgType::LeaveRoom), 0xFF, 0xFF, 0xFF, 0xFF, 0x1F}, DecodeError::Malformed},
        {"a truncated varint", {uint8_t(MsgType::LeaveRoom), 0x80}, DecodeError::Malformed},
        {"a string over 64 bytes", string65, DecodeError::Malformed},
        {"a string longer than its message", {uint8_t(MsgType::JoinRoom), 2, 5, 'a'}, DecodeError::Malformed},
        {"a bool that is not 0 or 1", Rpc({1, uint8_t(ArgType::Bool), 2}), DecodeError::Malformed},
        {"an argument tag of no type", Rpc({1, 9, 0, 0, 0, 0}), DecodeError::Malformed},
        // A redirect may only ask for a create or a join by name at the other server.
        {"a redirect to an operation of no room",
         {uint8_t(MsgType::Redirect), 3, uint8_t(MsgType::LeaveRoom), 0, 0},
         DecodeError::Malformed},
        {"more arguments than allowed", Rpc({9, 4, 0, 4, 0, 4, 0, 4, 0, 4, 0, 4, 0, 4, 0, 4, 0, 4, 0}),
         DecodeError::Malformed},
        {"fewer arguments than counted", Rpc({2, uint8_t(ArgType::Bool), 1}), DecodeError::Malformed},
        {"a truncated vec3", Rpc({1, uint8_t(ArgType::Vec3), 0, 0, 0, 0, 0, 0, 0, 0}), DecodeError::Malformed},
        {"a room of no players", {uint8_t(MsgType::CreateRoom), 4, 1, 'a', 0, 1}, DecodeError::Malformed},
        {"a room of 17 players", {uint8_t(MsgType::CreateRoom), 4, 1, 'a', 17, 1}, DecodeError::Malformed},
        {"a joined list of 17",
         [] {
             // The final 17 is the actor count. Four bytes per actor follow, so the list is
             // complete and cannot be refused as truncated.
             std::vector<uint8_t> b = {uint8_t(MsgType::Joined), 0, 1, 'r', 2, 1, 1, 0, 0, 0, 1, 0, 0, 0, 17};
             b.resize(b.size() + size_t{17} * 4, 0);
             // The length covers what follows the type and length bytes: 15 + 68 - 2 = 81, which
             // still fits a one-byte varint.
             b[1] = uint8_t(b.size() - 2);
             return b;
         }(),
         DecodeError::Malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Alone, and behind a good message: the packet goes whole or not at all.
        std::vector<Message> out;
        EXPECT_EQ(DecodePacket(c.bytes, out), c.error);
        EXPECT_TRUE(out.empty());
        // Empty bytes behind a ping leave a packet that decodes, and an oversized one is refused
        // for its total length whatever leads it, so neither says anything in second place.
        if (c.error == DecodeError::Empty || c.error == DecodeError::Oversized) continue;
        auto behind = Packet({PingMsg{1.0}});
        behind.insert(behind.end(), c.bytes.begin(), c.bytes.end());
        // The exact error is left open here. What counts is that the ping, decodable by itself, is
        // not handed out when a later message fails.
        EXPECT_NE(DecodePacket(behind, out), DecodeError::None);
        EXPECT_TRUE(out.empty());
    }
}

TEST(WireCodec, NonFiniteFloatsDecodeButAreFlagged) {
    const float inf = INFINITY;
    EXPECT_TRUE(AllFinite({1.0, Vec3{1, 2, 3}, int32_t{1}, std::string("x")}));
    EXPECT_FALSE(AllFinite({std::nan("")}));
    // A vector is finite only if its three components are, so the bad value sits in z here and in
    // y below, behind good ones.
    EXPECT_FALSE(AllFinite({Vec3{0, 0, -inf}}));
    EXPECT_FALSE(AllFinite({int32_t{1}, Vec3{0, std::nanf(""), 0}}));
}

}  // namespace
}  // namespace swerve::net
