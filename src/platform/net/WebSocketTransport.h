// WebSocketTransport: the room client's connection in the browser, to the room server's WebSocket
// door (ws://HOST:PORT). A page has no UDP; the browser's WebSocket is the way out. Each message
// is binary: one byte naming the channel, then one packet of the room codec (server/PROTOCOL.md).
//
// The reliable stream has no unreliable channel, so the state stream keeps its meaning by what is
// not sent: while the socket has more than a little waiting (the browser's buffered amount), a
// stream packet is held, and a newer one replaces it. Only the newest tick ever goes out late.
// The browser build only (web/WebSocketTransport.cpp).
#pragma once

#include "platform/net/RoomTransport.h"
#include "platform/net/ServerAddress.h"

namespace swerve::net {

class WebSocketTransport {
public:
    static TransportFactory Factory(ServerAddress address);
};

}  // namespace swerve::net
