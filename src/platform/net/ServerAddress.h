// ServerAddress: where the room server is, as the game's --server setting and $SWERVE_SERVER give it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace swerve::net {

// Where the room server is: a host name or IPv4 address and a UDP port.
struct ServerAddress {
    std::string host = "127.0.0.1";
    uint16_t port = 7777;
    std::string ToString() const { return host + ":" + std::to_string(port); }
    // "HOST:PORT" (port 1..65535). False with `error` saying what is wrong.
    static bool Parse(std::string_view text, ServerAddress& out, std::string& error);
};

}  // namespace swerve::net
