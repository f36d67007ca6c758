// libFuzzer target: any bytes as a packet to the room server, on each channel, from a peer that
// is in a room with another. The server may drop them, never crash; its rooms stay consistent;
// and whatever decodes encodes back to bytes that decode to the same thing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "protocol/GameCallTable.h"
#include "server/RoomServer.h"

namespace {
using namespace swerve;
using namespace swerve::net;

struct NullLink : server::ServerLink {
    void Send(server::PeerId, uint8_t, std::span<const uint8_t>) override {}
    void Disconnect(server::PeerId, DisconnectReason) override {}
};

void Say(server::RoomServer& s, server::PeerId peer, const Message& m, uint8_t channel = kChannelReliable) {
    std::vector<uint8_t> b;
    Encode(m, b);
    s.OnPacket(peer, channel, b, 0.0);
}

void Check(const std::string& broken) {
    if (broken.empty()) return;
    std::fprintf(stderr, "invariant broken: %s\n", broken.c_str());
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    std::vector<Message> decoded;
    if (DecodePacket(bytes, decoded) == DecodeError::None) {
        std::vector<uint8_t> once, twice;
        for (auto& m : decoded) Encode(m, once);
        std::vector<Message> again;
        if (DecodePacket(once, again) != DecodeError::None) std::abort();
        for (auto& m : again) Encode(m, twice);
        if (once != twice) std::abort();
    }

    NullLink link;
    server::RoomServer s(GameCallTable(), link);
    s.OnConnect(1, "a", 0.0);
    s.OnConnect(2, "b", 0.0);
    Say(s, 1, HelloMsg{kProtocolVersion, "v"});
    Say(s, 2, HelloMsg{kProtocolVersion, "v"});
    Say(s, 1, CreateRoomMsg{"0001", 2, true});
    Say(s, 2, JoinRoomMsg{"0001"});
    Say(s, 1, InstantiateMsg{0, 0, 1001, "MultiBall", {}, {0, 0, 0, 1}});
    Say(s, 2, InstantiateMsg{0, 0, 2001, "Racket", {}, {0, 0, 0, 1}});
    for (uint8_t channel = 0; channel < kChannelCount; ++channel) {
        s.OnPacket(2, channel, bytes, 0.5);
        Check(s.CheckInvariants());
    }
    s.Flush();
    return 0;
}
