// libFuzzer target: any bytes from "the server" to a room client that is in a room of two, with
// the match scene loaded and a racket of the other device in it. The bytes are cut into packets
// (a length byte and a channel byte before each) and one frame runs after each packet. The client
// may drop what it gets, never crash; and its room state stays consistent.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/core/Log.h"
#include "platform/net/NetView.h"
#include "platform/net/RoomClient.h"
#include "protocol/GameCallTable.h"

namespace {
using namespace swerve;
using namespace swerve::net;

// A transport whose "server" is the fuzzer.
class FuzzTransport final : public RoomTransport {
public:
    // Holds a reference, not a copy: the fuzz function goes on filling the same vector while the
    // client owns the transport, so packets queued later still arrive here.
    explicit FuzzTransport(std::vector<TransportEvent>& feed) : feed_(feed) {}
    bool Connect() override { return true; }
    void Send(uint8_t, std::span<const uint8_t>) override {}
    void Flush() override {}
    void Disconnect(DisconnectReason) override {}
    // Hands over everything queued and then empties the queue; without the clear, the moved-from
    // events would be delivered again on the next call.
    void Service(double, std::vector<TransportEvent>& events) override {
        for (auto& e : feed_) events.push_back(std::move(e));
        feed_.clear();
    }

private:
    std::vector<TransportEvent>& feed_;
};

class Handlers : public ComponentT<Handlers> {
public:
    // Looks up the NetView on its own object, so the NetView has to be added before this
    // component.
    void Awake() override {
        NetView* v = object().GetComponent<NetView>();
        v->Bind("RPCFindBall", this, &Handlers::Int);
        v->Bind("RPCSetRandSeed", this, &Handlers::Int);
        v->Bind("RPCStartGame", this, &Handlers::None);
        v->Bind("RPCSetProfile", this, &Handlers::Profile);
    }
    void Int(int32_t) {}
    void None() {}
    void Profile(std::string, int32_t) {}
};

// Encodes all the messages back to back into one event, so they arrive as a single packet in the
// order given.
void Packet(std::vector<TransportEvent>& feed, uint8_t channel, std::initializer_list<Message> messages) {
    TransportEvent e;
    e.kind = TransportEvent::Kind::Packet;
    e.channel = channel;
    for (const Message& m : messages) Encode(m, e.data);
    feed.push_back(std::move(e));
}

// The abort is what makes libFuzzer report the input as a crash and keep it.
void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static initializer, so the log sink is set once per process and not for each input.
    static const bool quiet = [] {
        Log::SetSink([](LogLevel, std::string_view) {});
        return true;
    }();
    (void)quiet;
    VirtualClock clock;
    // Clock, engine and feed are built anew for each input, so a failure does not depend on inputs
    // run before it.
    Engine engine(&clock);
    std::vector<TransportEvent> feed;
    RoomClient& client = RoomClient::Of(engine);
    client.Setup(GameCallTable(), [&feed] { return std::make_unique<FuzzTransport>(feed); });
    engine.RegisterScene("Game", [](Engine& e) {
        for (int32_t id : {kMatchMgrViewId, kGameCtrlViewId}) {
            Object& o = e.CreateObject("View");
            o.AddComponent<NetView>([id](NetView& v) { v.sceneViewId = id; });
            o.AddComponent<Handlers>();
        }
        Object& racket = e.CreateTemplate("Racket");
        // Reads mirror the writes: two Vector3 values in either direction.
        racket.AddComponent<NetView>()->SetObserver([](NetStream& s, const NetMessageInfo&) {
            if (s.IsWriting()) {
                s.Write(Vector3{});
                s.Write(Vector3{});
            } else {
                s.Read<Vector3>();
                s.Read<Vector3>();
            }
        });
        e.RegisterTemplate("Racket", racket);
    });
    engine.LoadScene("Game");
    engine.Frame();
    client.Connect();
    // The transport's Connect only returns true, so the connected event has to be queued by hand,
    // ahead of the first packet.
    feed.push_back({TransportEvent::Kind::Connected, 0, {}, DisconnectReason::Timeout});
    // Puts the client in room 1234 with player 2 present and that player's racket spawned; the
    // name must match the registered template.
    Packet(feed, kChannelReliable,
           {WelcomeMsg{kProtocolVersion, 5.0}, CreatedMsg{"1234"}, JoinedMsg{"1234", 2, true, 1, 1, {1}},
            ReplayDoneMsg{}, PlayerEnteredMsg{1, 2}, InstantiateMsg{2, 2, 2001, "Racket", {}, {0, 0, 0, 1}}});
    for (int i = 0; i < 3; ++i) {
        clock.Advance(1.0 / 60);
        engine.Frame();
    }
    size_t at = 0;
    // Needs both header bytes; a single leftover byte is ignored.
    while (at + 2 <= size) {
        const size_t length = data[at];
        const uint8_t channel = data[at + 1] % kChannelCount;
        at += 2;
        // Cuts the last packet short: a length byte of 200 with 10 bytes left gives 10. A length
        // of 0 still sends an empty packet.
        const size_t n = std::min(length, size - at);
        TransportEvent e;
        e.kind = TransportEvent::Kind::Packet;
        e.channel = channel;
        e.data.assign(data + at, data + at + n);
        at += n;
        feed.push_back(std::move(e));
        clock.Advance(1.0 / 60);
        engine.Frame();
        // Fuzzed bytes may take the client out of the room; the loop then goes on, and only this
        // check applies.
        Check(client.InRoom() == (client.CurrentRoom() != nullptr), "in a room without a room");
        if (const RoomInfo* room = client.CurrentRoom()) {
            Check(room->playerCount == int(client.PlayerList().size()), "player count");
        }
    }
    return 0;
}
