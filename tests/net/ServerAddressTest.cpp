// Where the game finds the room server: HOST:PORT (ENet) or ws://HOST:PORT (a browser's way in)
// from the command line or the environment.
#include <gtest/gtest.h>

#include "platform/net/ServerAddress.h"

namespace swerve::nettest {
namespace {

TEST(ServerAddress, TakesHostAndPortAndSaysWhatIsWrongWithAnythingElse) {
    const struct {
        const char* text;
        const char* host;  // null: refused
        uint16_t port;
        const char* why;            // part of the message when refused
        const char* url = nullptr;  // the WebSocket address, for ws:// ones
    } cases[] = {
        {"ws://127.0.0.1:7778", "127.0.0.1", 7778, nullptr, "ws://127.0.0.1:7778/"},
        {"wss://rooms.example.org:443/swerve", "rooms.example.org", 443, nullptr, "wss://rooms.example.org:443/swerve"},
        {"ws://127.0.0.1", nullptr, 0, "ws://HOST:PORT"},
        {"ws://:7778", nullptr, 0, "ws://HOST:PORT"},
        {"ws://host:0", nullptr, 0, "1 to 65535"},
        {"ws://host:80/a b", nullptr, 0, "path"},
        {"ws://host:80/a\r\nX: y", nullptr, 0, "path"},
        {"ws://us@er:80", nullptr, 0, "host"},
        {"127.0.0.1:7777", "127.0.0.1", 7777, nullptr},
        {"rooms.example.org:1", "rooms.example.org", 1, nullptr},
        {"localhost:65535", "localhost", 65535, nullptr},
        {"127.0.0.1", nullptr, 0, "HOST:PORT"},
        {":7777", nullptr, 0, "HOST:PORT"},
        {"host:", nullptr, 0, "HOST:PORT"},
        {"host:0", nullptr, 0, "1 to 65535"},
        {"host:65536", nullptr, 0, "1 to 65535"},
        {"host:77x", nullptr, 0, "1 to 65535"},
        {"host:-1", nullptr, 0, "1 to 65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        net::ServerAddress a;
        std::string why;
        const bool ok = net::ServerAddress::Parse(c.text, a, why);
        EXPECT_EQ(ok, c.host != nullptr) << why;
        if (c.host) {
            EXPECT_EQ(a.host, c.host);
            EXPECT_EQ(a.port, c.port);
            EXPECT_EQ(a.webSocket, c.url != nullptr);
            if (c.url) {
                EXPECT_EQ(a.Url(), c.url);
            }
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
}

}  // namespace
}  // namespace swerve::nettest
