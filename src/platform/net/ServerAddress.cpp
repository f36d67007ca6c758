/*
 * Splits HOST:PORT text into its two parts and writes `out` only once both have passed.
 */
#include "platform/net/ServerAddress.h"

#include <charconv>

namespace swerve::net {

bool ServerAddress::Parse(std::string_view text, ServerAddress& out, std::string& error) {
    // The last colon splits, so "a:b:80" gives host "a:b" and port 80, while ":80" and "host:" are
    // refused.
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) {
        error = "the server is given as HOST:PORT, not '" + std::string(text) + "'";
        return false;
    }
    unsigned port = 0;
    const std::string_view portText = text.substr(colon + 1);
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars stops at the first non-digit without an error, so the `end` test is what refuses
    // "80x".
    if (ec != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535) {
        error = "the server's port must be a number from 1 to 65535, not '" + std::string(portText) + "'";
        return false;
    }
    out.host = std::string(text.substr(0, colon));
    out.port = static_cast<uint16_t>(port);
    return true;
}

}  // namespace swerve::net
