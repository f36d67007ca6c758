// WsClientTransport: the room client over the room server's WebSocket door from a desktop build
// (Boost.Beast), the same wire as the page's (src/platform/net/WebSocketTransport.h): binary
// messages, one channel byte and one packet each, and only the newest state-stream packet waits
// while a write is under way. swerve-sim plays over it as a phone's page would, so the ball's
// following over a reliable stream can be measured beside ENet's.
#pragma once

#include "platform/net/RoomTransport.h"
#include "platform/net/ServerAddress.h"

namespace swerve::net {

class WsClientTransport {
public:
    // The address must be a ws:// one (ServerAddress::webSocket); wss:// is not spoken.
    static TransportFactory Factory(ServerAddress address);
};

}  // namespace swerve::net
