// TestPeer: a protocol-level client of a real swerve-server over ENet, with nothing of the room
// client in between, so a test can send exactly the bytes it wants (forged, malformed, floods) and
// see exactly what the server relays. Every wait services every live TestPeer, so peers that are
// not being waited on keep their connections.
#pragma once

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/Messages.h"

namespace swerve::nettest {

using namespace swerve::net;

class TestPeer {
public:
    // One entry per message, not per packet: a packet of three messages gives three entries with
    // the same channel.
    struct Received {
        uint8_t channel;
        Message message;
    };

    // `from`: the loopback address to send from (127.0.0.N), for limits per address.
    explicit TestPeer(uint16_t port, const std::string& gameVersion = "test", const char* from = nullptr) {
        static const bool init = enet_initialize() == 0;
        if (!init) throw std::runtime_error("enet_initialize");
        ENetAddress local{};
        if (from) enet_address_set_host_ip(&local, from);
        host_ = enet_host_create(from ? &local : nullptr, 1, kChannelCount, 0, 0);
        if (!host_) throw std::runtime_error("enet_host_create");
        ENetAddress a{};
        enet_address_set_host_ip(&a, "127.0.0.1");
        a.port = port;
        peer_ = enet_host_connect(host_, &a, kChannelCount, 0);
        Live().push_back(this);
        // A constructor that throws runs no destructor: this peer must not stay among the live.
        const auto give_up = [this](const char* why) {
            Live().erase(std::remove(Live().begin(), Live().end(), this), Live().end());
            enet_host_destroy(host_);
            throw std::runtime_error(why);
        };
        if (!PumpUntil([this] { return connected_; }, 3.0)) give_up("no connection");
        if (!gameVersion.empty()) {
            Send(HelloMsg{kProtocolVersion, gameVersion});
            if (!WaitFor<WelcomeMsg>()) give_up("no welcome");
        }
    }
    ~TestPeer() {
        Live().erase(std::remove(Live().begin(), Live().end(), this), Live().end());
        if (peer_ && connected_ && !dropped_) {
            enet_peer_disconnect_now(peer_, static_cast<uint32_t>(DisconnectReason::Quit));
        }
        enet_host_destroy(host_);
    }
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;

    void Send(const Message& m, std::optional<uint8_t> channel = std::nullopt) {
        std::vector<uint8_t> bytes;
        Encode(m, bytes);
        const MsgType t = TypeOf(m);
        SendRaw(bytes, channel                ? *channel
                       : t == MsgType::Stream ? kChannelStream
                       : t == MsgType::Ping   ? kChannelClock
                                              : kChannelReliable);
    }
    void SendRaw(const std::vector<uint8_t>& bytes, uint8_t channel = kChannelReliable) {
        const uint32_t flags = channel == kChannelReliable ? ENET_PACKET_FLAG_RELIABLE
                               : channel == kChannelClock  ? ENET_PACKET_FLAG_UNSEQUENCED
                                                           : 0;
        enet_peer_send(peer_, channel, enet_packet_create(bytes.data(), bytes.size(), flags));
        enet_host_flush(host_);
    }
    // Drops the connection without a word, as a phone that loses its network would.
    void Vanish() {
        Live().erase(std::remove(Live().begin(), Live().end(), this), Live().end());
        enet_peer_reset(peer_);
        dropped_ = true;
    }

    // Services every live peer until `done` or `seconds` pass.
    static bool PumpUntil(const std::function<bool()>& done, double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (true) {
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= until) return false;
            for (TestPeer* p : Live()) p->Service(0);
            if (!Live().empty()) Live().front()->Service(1);
        }
    }
    static void PumpFor(double seconds) {
        PumpUntil([] { return false; }, seconds);
    }

    // The first not yet taken message of type T (and matching `pred`), waiting up to `seconds`.
    template <typename T>
    std::optional<T> WaitFor(std::function<bool(const T&)> pred = {}, double seconds = 3.0) {
        std::optional<T> found;
        PumpUntil(
            [&] {
                for (size_t i = taken_; i < inbox_.size(); ++i) {
                    if (auto* m = std::get_if<T>(&inbox_[i].message); m && (!pred || pred(*m))) {
                        found = *m;
                        inbox_.erase(inbox_.begin() + static_cast<std::ptrdiff_t>(i));
                        return true;
                    }
                }
                return false;
            },
            seconds);
        return found;
    }
    template <typename T>
    size_t Count() const {
        return size_t(std::count_if(inbox_.begin(), inbox_.end(),
                                    [](const Received& r) { return std::holds_alternative<T>(r.message); }));
    }
    std::vector<Received>& inbox() { return inbox_; }
    bool disconnected() const { return dropped_; }
    uint32_t disconnectData() const { return disconnectData_; }

    // Room helpers: each waits for the answer and returns this peer's actor (0 on failure).
    int32_t Create(const std::string& name, uint8_t maxPlayers = 2, bool visible = true) {
        Send(CreateRoomMsg{name, maxPlayers, visible});
        // Any other answer stays in the inbox, and the call then gives 0 after the full 3 seconds.
        auto j = WaitFor<JoinedMsg>();
        actor = j ? j->localActor : 0;
        return actor;
    }
    int32_t Join(const std::string& name) {
        Send(JoinRoomMsg{name});
        auto j = WaitFor<JoinedMsg>();
        actor = j ? j->localActor : 0;
        return actor;
    }
    int32_t actor = 0;

private:
    static std::vector<TestPeer*>& Live() {
        static std::vector<TestPeer*> live;
        return live;
    }
    void Service(uint32_t ms) {
        ENetEvent ev;
        int r = enet_host_service(host_, &ev, ms);
        while (r > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT) connected_ = true;
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                dropped_ = true;
                disconnectData_ = ev.data;
            }
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                std::vector<Message> ms2;
                if (DecodePacket({ev.packet->data, ev.packet->dataLength}, ms2) == DecodeError::None) {
                    for (auto& m : ms2) inbox_.push_back({ev.channelID, std::move(m)});
                } else {
                    undecodable += 1;
                }
                enet_packet_destroy(ev.packet);
            }
            // Takes events already queued without waiting again, so ms is spent once at most.
            r = enet_host_check_events(host_, &ev);
        }
    }

public:
    int undecodable = 0;

private:
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
    bool connected_ = false;
    bool dropped_ = false;
    uint32_t disconnectData_ = 0;
    std::vector<Received> inbox_;
    size_t taken_ = 0;
};

}  // namespace swerve::nettest
