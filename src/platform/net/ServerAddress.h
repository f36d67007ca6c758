// ServerAddress: where the room server is, as the game's --server setting and $SWERVE_SERVER give it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace swerve::net {

// Where the room server is: a host name or IPv4 address and a port; UDP (ENet) for HOST:PORT, the
// server's WebSocket door for ws://HOST:PORT or wss://HOST:PORT (what a browser can reach).
struct ServerAddress {
    std::string host = "127.0.0.1";
    uint16_t port = 7777;
    bool webSocket = false;
    bool secure = false;     // wss://
    std::string path = "/";  // the WebSocket's path
    std::string ToString() const { return webSocket ? Url() : host + ":" + std::to_string(port); }
    std::string Url() const {
        return std::string(secure ? "wss://" : "ws://") + host + ":" + std::to_string(port) + path;
    }
    // "HOST:PORT" or "ws://HOST:PORT[/PATH]" (port 1..65535). False with `error` saying what is wrong.
    static bool Parse(std::string_view text, ServerAddress& out, std::string& error);
};

}  // namespace swerve::net
