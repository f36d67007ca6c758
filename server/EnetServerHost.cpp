#include "server/EnetServerHost.h"

#include <enet/enet.h>

#include <chrono>

namespace swerve::server {

using namespace swerve::net;

namespace {
double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
// ENet refuses bigger packets outright (without telling us), so its limit sits above ours: a
// packet between the two reaches the server and is counted as oversized.
constexpr size_t kEnetPacketLimit = 2 * kMaxPacketBytes;
constexpr size_t kEnetWaitingDataLimit = 256 * 1024;
constexpr int kSocketBufferBytes = 4 << 20;
}  // namespace

EnetServerHost::EnetServerHost(const CallTable& table, ServerSettings settings, RoomServer::LogFn log)
    : server_(table, *this, std::move(settings), log), log_(std::move(log)), start_(SteadySeconds()) {}

EnetServerHost::~EnetServerHost() {
    if (host_) enet_host_destroy(host_);
}

double EnetServerHost::Now() const { return SteadySeconds() - start_; }

bool EnetServerHost::Start(const HostSettings& hs, std::string& error) {
    static const bool initialised = enet_initialize() == 0;
    if (!initialised) {
        error = "ENet could not be initialised";
        return false;
    }
    ENetAddress address{};
    if (enet_address_set_host_ip(&address, hs.bind.c_str()) != 0) {
        error = "--bind wants an IPv4 address, not '" + hs.bind + "'";
        return false;
    }
    address.port = hs.port;
    host_ = enet_host_create(&address, hs.maxPeers, kChannelCount, 0, 0);
    if (!host_) {
        error = "cannot listen on " + hs.bind + ":" + std::to_string(hs.port) + " (in use? try --port 0)";
        return false;
    }
    // Every peer's traffic lands on this one socket; ENet's 256 KB buffers overflow under a few
    // thousand peers and the kernel then drops datagrams (the system's rmem_max caps the request).
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, kSocketBufferBytes);
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, kSocketBufferBytes);
    host_->maximumPacketSize = kEnetPacketLimit;
    host_->maximumWaitingData = kEnetWaitingDataLimit;
    ENetAddress bound{};
    enet_socket_get_address(host_->socket, &bound);
    port_ = bound.port;
    return true;
}

void EnetServerHost::RunOnce(uint32_t timeoutMs) {
    ENetEvent ev;
    int r = enet_host_service(host_, &ev, timeoutMs);
    while (r > 0) {
        const double now = Now();
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                const PeerId id = nextPeer_++;
                ev.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
                enet_peer_timeout(ev.peer, 0, 2000, 6000);
                peers_[id] = ev.peer;
                server_.OnConnect(id, ev.peer->address.host, now);
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                const auto id = static_cast<PeerId>(reinterpret_cast<uintptr_t>(ev.peer->data));
                server_.OnPacket(id, ev.channelID, {ev.packet->data, ev.packet->dataLength}, now);
                enet_packet_destroy(ev.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                const auto id = static_cast<PeerId>(reinterpret_cast<uintptr_t>(ev.peer->data));
                // A peer that closes says why in the event's data; ENet's own timeout says 0.
                const auto reason = ev.data == static_cast<uint32_t>(DisconnectReason::Quit) ? DisconnectReason::Quit
                                                                                             : DisconnectReason::Timeout;
                server_.OnDisconnect(id, reason, now);
                peers_.erase(id);
                ev.peer->data = nullptr;
                break;
            }
            case ENET_EVENT_TYPE_NONE: break;
        }
        r = enet_host_check_events(host_, &ev);
    }
    server_.Flush();
    enet_host_flush(host_);
}

void EnetServerHost::Send(PeerId peer, uint8_t channel, std::span<const uint8_t> packet) {
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    const uint32_t flags = channel == kChannelReliable ? ENET_PACKET_FLAG_RELIABLE
                           : channel == kChannelClock  ? ENET_PACKET_FLAG_UNSEQUENCED
                                                       : 0;
    ENetPacket* p = enet_packet_create(packet.data(), packet.size(), flags);
    if (enet_peer_send(it->second, channel, p) != 0) enet_packet_destroy(p);
}

void EnetServerHost::Disconnect(PeerId peer, DisconnectReason reason) {
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    if (reason == DisconnectReason::Shutdown) {
        // Now, not after the peer has acknowledged everything: a client that is busy for a moment
        // (loading a scene) would otherwise miss the reason and see its connection time out.
        enet_host_flush(host_);
        enet_peer_disconnect(it->second, static_cast<uint32_t>(reason));
        return;
    }
    // After what is queued, so a refusal's code still arrives before the close.
    enet_peer_disconnect_later(it->second, static_cast<uint32_t>(reason));
}

void EnetServerHost::Shutdown(double seconds) {
    server_.CloseAll(DisconnectReason::Shutdown);
    enet_host_flush(host_);
    const double until = Now() + seconds;
    while (!peers_.empty() && Now() < until) {
        ENetEvent ev;
        if (enet_host_service(host_, &ev, 20) > 0) {
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                peers_.erase(static_cast<PeerId>(reinterpret_cast<uintptr_t>(ev.peer->data)));
            } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(ev.packet);
            }
        }
    }
    for (auto& [id, p] : peers_) enet_peer_reset(p);
    peers_.clear();
    enet_host_flush(host_);
}

}  // namespace swerve::server
