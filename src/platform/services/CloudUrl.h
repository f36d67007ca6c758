// CloudUrl: the form of the online service's address on a command line or in SWERVE_CLOUD_URL:
// http(s)://HOST[:PORT][/], nothing after the host but the port (the service's routes are its own).
// Header-only, so the command line's parser needs nothing of the HTTP client.
#pragma once

#include <optional>
#include <regex>
#include <string>

namespace swerve::cloud {

// The address without a trailing slash, or nullopt with *why.
inline std::optional<std::string> NormalizeServiceUrl(const std::string& url, std::string* why) {
    static const std::regex form(R"(^(https?)://([A-Za-z0-9.-]+|\[[0-9A-Fa-f:.]+\])(:([0-9]{1,5}))?/?$)");
    std::smatch m;
    if (url.size() > 300 || !std::regex_match(url, m, form)) {
        if (why) *why = "the service address must look like http://HOST:PORT";
        return std::nullopt;
    }
    if (m[4].matched && (std::stoi(m[4].str()) < 1 || std::stoi(m[4].str()) > 65535)) {
        if (why) *why = "the service address has a port outside 1..65535";
        return std::nullopt;
    }
    std::string out = url;
    if (out.back() == '/') out.pop_back();
    return out;
}

}  // namespace swerve::cloud
