/*
 * Cuts an address text down in steps: the scheme comes off the front, the path off the end, and
 * the rest splits into host and port. The result is built in a local, so a failure fills `error`
 * and leaves the caller's `out` as it was.
 */
#include "platform/net/ServerAddress.h"

#include <charconv>

namespace swerve::net {

bool ServerAddress::Parse(std::string_view text, ServerAddress& out, std::string& error) {
    const std::string whole(text);
    ServerAddress a;
    for (const auto& [scheme, secure] :
         {std::pair{std::string_view("ws://"), false}, std::pair{std::string_view("wss://"), true}}) {
        if (text.substr(0, scheme.size()) == scheme) {
            a.webSocket = true;
            a.secure = secure;
            text.remove_prefix(scheme.size());
        }
    }
    if (a.webSocket) {
        const size_t slash = text.find('/');
        if (slash != std::string_view::npos) {
            a.path = std::string(text.substr(slash));
            text = text.substr(0, slash);
        }
        // What a URL may carry in its path, and nothing a header could be split with.
        for (const char c : a.path) {
            // Where char is signed, bytes from 128 up are negative and fall to the first test;
            // where it is unsigned, the second catches them.
            if (c <= ' ' || c >= 127 || c == '"' || c == '<' || c == '>' || c == '\\' || c == '#') {
                error = "the room server's address has a character a path cannot hold: '" + whole + "'";
                return false;
            }
        }
    }
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) {
        error = a.webSocket ? "the server is given as ws://HOST:PORT, not '" + whole + "'"
                            : "the server is given as HOST:PORT, not '" + whole + "'";
        return false;
    }
    unsigned port = 0;
    const std::string_view portText = text.substr(colon + 1);
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // "77x" stops short of the end, "-1" does not parse as unsigned, and 65536 fails the range
    // before the cast could wrap it to 0.
    if (ec != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535) {
        error = "the server's port must be a number from 1 to 65535, not '" + std::string(portText) + "'";
        return false;
    }
    a.host = std::string(text.substr(0, colon));
    for (const char c : a.host) {
        if (c <= ' ' || c >= 127 || c == '/' || c == '@' || c == '?' || c == '#') {
            error = "the room server's host has a character a host name cannot hold: '" + whole + "'";
            return false;
        }
    }
    a.port = static_cast<uint16_t>(port);
    out = std::move(a);
    return true;
}

}  // namespace swerve::net
