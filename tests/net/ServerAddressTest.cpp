// Where the game finds the room server: HOST:PORT from the command line or the environment.
#include <gtest/gtest.h>

#include "platform/net/ServerAddress.h"

namespace swerve::nettest {
namespace {

TEST(ServerAddress, TakesHostAndPortAndSaysWhatIsWrongWithAnythingElse) {
    const struct {
        const char* text;
        const char* host;  // null: refused
        uint16_t port;
        const char* why;   // part of the message when refused
    } cases[] = {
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
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
}

}  // namespace
}  // namespace swerve::nettest
