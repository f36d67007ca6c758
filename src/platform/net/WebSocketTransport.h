// WebSocketTransport: the room client's connection to the room server's WebSocket door
// (ws://HOST:PORT), one shape on both sides of the build:
//   - in the browser (web/WebSocketTransport.cpp), over the browser's WebSocket: a page has no UDP;
//   - on a desktop (WebSocketTransport.cpp beside this file), over Boost.Beast, so swerve-sim plays
//     as a phone's page would and the ball's following over a reliable stream can be measured
//     beside ENet's.
// Each message is binary: one byte naming the channel, then one packet of the room codec
// (server/PROTOCOL.md). The reliable stream has no unreliable channel, so the state stream keeps
// its meaning by what is not sent: while a write is under way (the browser: while the socket has
// more than a little waiting), a stream packet is held and a newer one replaces it. Only the
// newest tick ever goes out late.
#pragma once

#include "platform/net/RoomTransport.h"
#include "platform/net/ServerAddress.h"

namespace swerve::net {

class WebSocketTransport {
public:
    // The address must be a ws:// one (ServerAddress::webSocket); wss:// is not spoken.
    static TransportFactory Factory(ServerAddress address);
};

}  // namespace swerve::net
