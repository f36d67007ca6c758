// HostileServer: a room server that welcomes and then misbehaves, for the room client's tests.
#pragma once

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "protocol/Messages.h"

namespace swerve::nettest {

using namespace swerve::net;

// A room server of the test's own that misbehaves: after its welcome it sends packets that cannot
// be read, 200 a second (Junk), or never answers anything again (Silence); or it never welcomes
// at all (Mute), or closes the connection at the client's hello (Refuse), or welcomes every
// connection and answers every room request with a redirect to `redirectTo` (Redirect; empty: to
// itself, for ever). Bounded: it serves for at most `seconds` and stops with the object.
class HostileServer {
public:
    enum class After { Junk, Silence, Mute, Refuse, Redirect };
    HostileServer(After after, double seconds, std::string redirectTo = {}) : redirectTo_(std::move(redirectTo)) {
        static const bool init = enet_initialize() == 0;
        if (!init) return;
        ENetAddress a{};
        enet_address_set_host_ip(&a, "127.0.0.1");
        a.port = 0;
        host_ = enet_host_create(&a, 16, kChannelCount, 0, 0);
        if (!host_ || enet_socket_get_address(host_->socket, &a) != 0) return;
        port_ = a.port;
        thread_ = std::thread([this, after, seconds] { Serve(after, seconds); });
    }
    ~HostileServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (host_) enet_host_destroy(host_);
    }
    uint16_t port() const { return port_; }

private:
    void Serve(After after, double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        ENetPeer* client = nullptr;
        bool welcomed = false;
        while (!stop_ && std::chrono::steady_clock::now() < until) {
            ENetEvent ev;
            while (enet_host_service(host_, &ev, 5) > 0) {
                if (ev.type == ENET_EVENT_TYPE_CONNECT) client = ev.peer;
                if (ev.type == ENET_EVENT_TYPE_RECEIVE && after == After::Redirect) {
                    Redirect(ev.peer, {ev.packet->data, ev.packet->dataLength});
                    enet_packet_destroy(ev.packet);
                } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_packet_destroy(ev.packet);
                    if (after == After::Refuse) {
                        enet_peer_disconnect(ev.peer, uint32_t(DisconnectReason::Protocol));
                    } else if (!welcomed && after != After::Mute) {
                        std::vector<uint8_t> bytes;
                        Encode(Message(WelcomeMsg{}), bytes);
                        enet_peer_send(ev.peer, kChannelReliable,
                                       enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
                        welcomed = true;
                    }
                }
                if (ev.type == ENET_EVENT_TYPE_DISCONNECT) client = nullptr;
            }
            if (client && welcomed && after == After::Junk) {
                const uint8_t junk[] = {0xff, 0xff, 0xff, 0xff, 0x01};
                enet_peer_send(client, 1, enet_packet_create(junk, sizeof junk, 0));
                enet_host_flush(host_);
            }
        }
    }
    void Redirect(ENetPeer* peer, std::span<const uint8_t> packet) {
        std::vector<Message> in;
        if (DecodePacket(packet, in) != DecodeError::None) return;
        std::vector<uint8_t> out;
        for (const Message& m : in) {
            if (std::holds_alternative<HelloMsg>(m)) Encode(Message(WelcomeMsg{}), out);
            const MsgType t = TypeOf(m);
            if (t == MsgType::CreateRoom || t == MsgType::JoinRoom || t == MsgType::JoinRandom) {
                const std::string to = redirectTo_.empty() ? "127.0.0.1:" + std::to_string(port_) : redirectTo_;
                Encode(Message(RedirectMsg{uint8_t(MsgType::JoinRoom), to, "0001"}), out);
            }
        }
        if (!out.empty())
            enet_peer_send(peer, kChannelReliable,
                           enet_packet_create(out.data(), out.size(), ENET_PACKET_FLAG_RELIABLE));
    }
    std::string redirectTo_;
    ENetHost* host_ = nullptr;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace swerve::nettest
