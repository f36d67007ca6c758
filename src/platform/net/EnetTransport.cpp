/*
 * Runs one client connection over ENet, from name look-up to disconnect. A numeric address starts
 * connecting inside Connect; a host name goes to a detached thread, and a later Service call picks
 * up the answer and calls Start. Service also drives the socket and turns ENet's events into
 * TransportEvents, so it has to be called regularly. Once closed_ is set, Send, Flush, Disconnect
 * and Service do nothing.
 */
#include "platform/net/EnetTransport.h"

#include <enet/enet.h>

#include <mutex>
#include <thread>

#include "platform/core/Log.h"
#include "protocol/EnetConfig.h"

namespace swerve::net {

namespace {
std::mutex resolverMutex;
// Empty until SetResolver fills it, and Connect takes empty to mean SystemResolve. Hold
// resolverMutex while using the reference.
EnetTransport::Resolver& ResolverSlot() {
    static EnetTransport::Resolver resolver;
    return resolver;
}

std::optional<uint32_t> SystemResolve(const std::string& host) {
    ENetAddress a{};
    if (enet_address_set_host(&a, host.c_str()) != 0) return std::nullopt;
    return a.host;
}
}  // namespace

// Shared with the thread that looks the name up, which may outlive the transport.
struct EnetTransport::Lookup {
    std::mutex mutex;
    // Tells a look-up still running from one that ended without an address, since host is empty in
    // both cases.
    bool done = false;
    std::optional<uint32_t> host;
};

void EnetTransport::SetResolver(Resolver resolver) {
    std::lock_guard lock(resolverMutex);
    ResolverSlot() = std::move(resolver);
}

EnetTransport::EnetTransport(ServerAddress address) : address_(std::move(address)) {}

EnetTransport::~EnetTransport() {
    // The peer's memory belongs to the host, so the goodbye has to go out before the host is
    // destroyed.
    if (peer_ && !closed_) enet_peer_disconnect_now(peer_, static_cast<uint32_t>(DisconnectReason::Quit));
    if (host_) enet_host_destroy(host_);
}

RedirectFactory EnetTransport::Redirects() {
    return [](const std::string& hostPort) -> std::unique_ptr<RoomTransport> {
        ServerAddress a;
        std::string why;
        if (!ServerAddress::Parse(hostPort, a, why)) return nullptr;
        return std::make_unique<EnetTransport>(a);
    };
}

TransportFactory EnetTransport::Factory(ServerAddress address) {
    return [address = std::move(address)]() -> std::unique_ptr<RoomTransport> {
        return std::make_unique<EnetTransport>(address);
    };
}

bool EnetTransport::Connect() {
    if (!enet::Initialise()) {
        Log::Error("room client: ENet could not be initialised");
        return false;
    }
    // A numeric address needs no look-up.
    ENetAddress a{};
    // Zero means success here. A failed Start makes Connect return false at once, while a name
    // that does not resolve shows up later as a Disconnected event.
    if (enet_address_set_host_ip(&a, address_.host.c_str()) == 0) return Start(a.host);
    Resolver resolver;
    {
        std::lock_guard lock(resolverMutex);
        resolver = ResolverSlot() ? ResolverSlot() : Resolver(SystemResolve);
    }
    lookup_ = std::make_shared<Lookup>();
    // The thread works on its own copies and never touches this object, which may be gone by the
    // time the resolver returns.
    std::thread([lookup = lookup_, resolver = std::move(resolver), host = address_.host] {
        std::optional<uint32_t> found = resolver(host);
        // Locked only after the slow call, so Service never waits on the resolver.
        std::lock_guard lock(lookup->mutex);
        lookup->host = found;
        lookup->done = true;
    }).detach();
    return true;
}

bool EnetTransport::Start(uint32_t hostAddress) {
    ENetAddress a{};
    a.host = hostAddress;
    a.port = address_.port;
    host_ = enet::CreateHost(nullptr, 1);
    if (!host_) {
        Log::Error("room client: cannot open a UDP socket");
        return false;
    }
    // This only begins the handshake; Service reports Connected once the server has answered.
    peer_ = enet_host_connect(host_, &a, kChannelCount, 0);
    if (!peer_) {
        Log::Error("room client: ENet refused the connection attempt");
        return false;
    }
    enet::ConfigurePeer(peer_);
    return true;
}

void EnetTransport::Send(uint8_t channel, std::span<const uint8_t> packet) {
    if (!peer_ || closed_ || channel >= kChannelCount) return;
    enet::Send(peer_, channel, packet);
}

void EnetTransport::Flush() {
    if (host_ && !closed_) enet_host_flush(host_);
}

void EnetTransport::Disconnect(DisconnectReason reason) {
    if (!peer_ || closed_) return;
    // enet_peer_disconnect_now drops whatever is still queued, so earlier packets are flushed
    // first.
    enet_host_flush(host_);
    enet_peer_disconnect_now(peer_, static_cast<uint32_t>(reason));
    closed_ = true;
}

void EnetTransport::Service(double, std::vector<TransportEvent>& events) {
    if (lookup_ && !closed_) {
        std::optional<uint32_t> found;
        {
            std::lock_guard lock(lookup_->mutex);
            if (!lookup_->done) return;
            found = lookup_->host;
        }
        // Cleared before Start so that one look-up leads to one attempt.
        lookup_.reset();
        if (!found) Log::Line(LogLevel::Error, "room client: cannot resolve the room server '", address_.host, "'");
        if (!found || !Start(*found)) {
            events.push_back({TransportEvent::Kind::Disconnected, 0, {}, DisconnectReason::Timeout});
            closed_ = true;
            return;
        }
    }
    if (!host_ || closed_) return;
    ENetEvent ev;
    // The zero timeout keeps the caller from waiting on the socket; the loop then drains events
    // already queued through enet_host_check_events.
    int r = enet_host_service(host_, &ev, 0);
    while (r > 0) {
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT:
                events.push_back({TransportEvent::Kind::Connected, 0, {}, DisconnectReason::Timeout});
                break;
            case ENET_EVENT_TYPE_RECEIVE: {
                TransportEvent t;
                t.kind = TransportEvent::Kind::Packet;
                t.channel = ev.channelID;
                t.data.assign(ev.packet->data, ev.packet->data + ev.packet->dataLength);
                // A received packet belongs to the caller, so it is freed here, after its bytes
                // have been copied.
                enet_packet_destroy(ev.packet);
                events.push_back(std::move(t));
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                TransportEvent t;
                t.kind = TransportEvent::Kind::Disconnected;
                // The code is a raw number from the other side; one above Malformed is reported as
                // Protocol instead of being cast.
                t.reason = ev.data <= uint32_t(DisconnectReason::Malformed) ? static_cast<DisconnectReason>(ev.data)
                                                                            : DisconnectReason::Protocol;
                events.push_back(std::move(t));
                closed_ = true;
                // ENet resets the peer when it reports this event, so the pointer is dropped to
                // keep the destructor and Send off it.
                peer_ = nullptr;
                return;
            }
            case ENET_EVENT_TYPE_NONE: break;
        }
        r = enet_host_check_events(host_, &ev);
    }
    if (r < 0) {
        events.push_back({TransportEvent::Kind::Disconnected, 0, {}, DisconnectReason::Timeout});
        closed_ = true;
    }
}

}  // namespace swerve::net
