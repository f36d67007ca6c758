#include "server/EnetServerHost.h"

#include <cstdio>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "protocol/EnetConfig.h"

namespace swerve::server {

using namespace swerve::net;

namespace {
// How long a host with no datagrams waiting goes unserviced at most.
constexpr double kTimerServiceSeconds = 0.005;

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

EnetServerHost::EnetServerHost(const CallTable& table, ServerSettings settings, RoomServer::LogFn log)
    : server_(table, *this, settings, log), log_(std::move(log)), start_(SteadySeconds()) {}

EnetServerHost::~EnetServerHost() {
    for (ENetHost* h : hosts_) enet_host_destroy(h);
}

double EnetServerHost::Now() const { return SteadySeconds() - start_; }

std::vector<int> EnetServerHost::SocketHandles() const {
    std::vector<int> out;
    for (ENetHost* h : hosts_) out.push_back(static_cast<int>(h->socket));
    return out;
}

bool EnetServerHost::Start(const HostSettings& hs, std::string& error) {
    if (!enet::Initialise()) {
        error = "ENet could not be initialised";
        return false;
    }
    ENetAddress address{};
    if (enet_address_set_host_ip(&address, hs.bind.c_str()) != 0) {
        error = "--bind wants an IPv4 address, not '" + hs.bind + "'";
        return false;
    }
    turnMs_ = hs.turnMs;
    for (size_t i = 0; i < std::max<size_t>(hs.hosts, 1); ++i) {
        address.port = hs.port == 0 ? 0 : static_cast<uint16_t>(hs.port + i);
        if (hs.port != 0 && hs.port + i > 65535) {
            error = "--hosts from port " + std::to_string(hs.port) + " runs past port 65535";
            return false;
        }
        ENetHost* host = enet::CreateHost(&address, hs.maxPeers);
        if (!host) {
            error = "cannot listen on " + hs.bind + ":" + std::to_string(address.port) + " (in use? try --port 0)";
            return false;
        }
        ENetAddress bound{};
        enet_socket_get_address(host->socket, &bound);
        hosts_.push_back(host);
        ports_.push_back(bound.port);
    }
    return true;
}

void EnetServerHost::RunOnce(uint32_t timeoutMs) {
    if (turnMs_ > 0 && lastTurn_ >= 0) {
        // Under load, wait out the rest of the turn: what arrives meanwhile is handled in one go.
        const double wait = lastTurn_ + turnMs_ / 1000.0 - Now();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
    ENetEvent ev;
    if (hosts_.size() == 1) {
        Drain(hosts_[0], ev, enet_host_service(hosts_[0], &ev, timeoutMs));
    } else {
        // One wait for every socket, then each host with datagrams waiting is served without
        // waiting. ENet walks every peer slot of a host on each service and each flush, so a host
        // with nothing to read is left alone, but for a service now and then for its timers
        // (resends, pings, timeouts).
        std::vector<pollfd>& fds = pollFds_;
        fds.resize(hosts_.size());
        serviced_.resize(hosts_.size(), -1.0);
        for (size_t i = 0; i < hosts_.size(); ++i) fds[i] = {hosts_[i]->socket, POLLIN, 0};
        ::poll(fds.data(), fds.size(), static_cast<int>(timeoutMs));
        const double now = Now();
        for (size_t i = 0; i < hosts_.size(); ++i) {
            if (!(fds[i].revents & POLLIN) && now - serviced_[i] < kTimerServiceSeconds) continue;
            serviced_[i] = now;
            Drain(hosts_[i], ev, enet_host_service(hosts_[i], &ev, 0));
        }
    }
    lastTurn_ = Now();
    server_.Flush();
    FlushAll();
}

void EnetServerHost::Drain(ENetHost* host, ENetEvent& ev, int r) {
    while (r > 0) {
        const double now = Now();
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                const PeerId id = nextPeer_++;
                ev.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
                enet::ConfigureAcceptedPeer(ev.peer);
                peers_[id] = ev.peer;
                char ip[64] = "";
                if (enet_address_get_host_ip(&ev.peer->address, ip, sizeof ip) != 0)
                    std::snprintf(ip, sizeof ip, "%u", ev.peer->address.host);
                server_.OnConnect(id, ip, now);  // over its address's limits: closed there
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
                const auto reason = ev.data == static_cast<uint32_t>(DisconnectReason::Quit)
                                        ? DisconnectReason::Quit
                                        : DisconnectReason::Timeout;
                server_.OnDisconnect(id, reason, now);
                peers_.erase(id);
                ev.peer->data = nullptr;
                break;
            }
            case ENET_EVENT_TYPE_NONE: break;
        }
        r = enet_host_check_events(host, &ev);
    }
}

void EnetServerHost::FlushAll() {
    for (ENetHost* h : hosts_) {
        // A host that sent nothing since its last flush or service has nothing to flush.
        if (sentTo_.erase(h) > 0 || hosts_.size() == 1) enet_host_flush(h);
    }
}

void EnetServerHost::Send(PeerId peer, uint8_t channel, std::span<const uint8_t> packet) {
    if (foreign_ && (peer & foreignBit_)) {
        foreign_->Send(peer, channel, packet);
        return;
    }
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    enet::Send(it->second, channel, packet);
    sentTo_.insert(it->second->host);
}

void EnetServerHost::Disconnect(PeerId peer, DisconnectReason reason) {
    if (foreign_ && (peer & foreignBit_)) {
        foreign_->Disconnect(peer, reason);
        return;
    }
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    if (reason == DisconnectReason::Shutdown) {
        // Now, not after the peer has acknowledged everything: a client that is busy for a moment
        // (loading a scene) would otherwise miss the reason and see its connection time out.
        enet_host_flush(it->second->host);
        enet_peer_disconnect(it->second, static_cast<uint32_t>(reason));
        return;
    }
    // After what is queued, so a refusal's code still arrives before the close.
    enet_peer_disconnect_later(it->second, static_cast<uint32_t>(reason));
    sentTo_.insert(it->second->host);
}

void EnetServerHost::Shutdown(double seconds) {
    server_.CloseAll(DisconnectReason::Shutdown);
    FlushAll();
    const double until = Now() + seconds;
    while (!peers_.empty() && Now() < until) {
        for (ENetHost* h : hosts_) {
            ENetEvent ev;
            if (enet_host_service(h, &ev, hosts_.size() == 1 ? 20 : 2) > 0) {
                if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                    peers_.erase(static_cast<PeerId>(reinterpret_cast<uintptr_t>(ev.peer->data)));
                } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_packet_destroy(ev.packet);
                }
            }
        }
    }
    for (auto& [id, p] : peers_) enet_peer_reset(p);
    peers_.clear();
    FlushAll();
}

}  // namespace swerve::server
