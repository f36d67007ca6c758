// EnetTransport: the room client's connection over ENet. The channels match the server's
// (reliable-ordered, unreliable-sequenced, unsequenced), ENet's limits sit far below its defaults,
// and the peer timeout notices a server that went away within about 6.5 seconds.
#pragma once

#include <cstdint>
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

    bool Connect() override;
    void Send(uint8_t channel, std::span<const uint8_t> packet) override;
    void Flush() override;
    void Disconnect(DisconnectReason reason) override;
    void Service(double now, std::vector<TransportEvent>& events) override;

private:
    ServerAddress address_;
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
    bool closed_ = false;
};

}  // namespace swerve::net
