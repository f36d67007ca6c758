// EnetTransport: the room client's connection over ENet. The channels match the server's
// (reliable-ordered, unreliable-sequenced, unsequenced), ENet's limits sit far below its defaults,
// and the peer timeout (kPeerTimeoutMaxMs) notices a server that went away within about 24 seconds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/RoomTransport.h"
#include "platform/net/ServerAddress.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace swerve::net {

class EnetTransport final : public RoomTransport {
public:
    explicit EnetTransport(ServerAddress address);
    ~EnetTransport() override;
    EnetTransport(const EnetTransport&) = delete;
    EnetTransport& operator=(const EnetTransport&) = delete;

    static TransportFactory Factory(ServerAddress address);
    // Connections to the addresses a cluster's front door sends the game to.
    static RedirectFactory Redirects();

    // Looks a host name up; the IPv4 address in network order, or nullopt. Runs on a thread of its
    // own, never the main one: a resolver that never answers must not hold a frame. The room
    // client's connect timeout bounds the wait. Tests put one of their own here (null restores
    // the system's).
    using Resolver = std::function<std::optional<uint32_t>(const std::string& host)>;
    static void SetResolver(Resolver resolver);

    bool Connect() override;
    void Send(uint8_t channel, std::span<const uint8_t> packet) override;
    void Flush() override;
    void Disconnect(DisconnectReason reason) override;
    void Service(double now, std::vector<TransportEvent>& events) override;

private:
    struct Lookup;
    bool Start(uint32_t host);

    ServerAddress address_;
    std::shared_ptr<Lookup> lookup_;  // a name being looked up
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
    bool closed_ = false;
};

}  // namespace swerve::net
