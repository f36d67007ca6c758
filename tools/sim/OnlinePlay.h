// OnlinePlay: the simulated player's networked match through a real room server, in real time:
// the lobby's own matchmaking (a private room created or joined by code, or the random button),
// then one match, with one JSON line per point and one for the match on standard output.
#pragma once

#include <cstdio>
#include <string>

#include "platform/core/Clock.h"
#include "platform/core/Engine.h"
#include "platform/net/ServerAddress.h"

namespace swerve {

class FingerBot;

struct OnlineOptions {
    net::ServerAddress server;
    std::string room;  // create-private, join or random
    std::string code;  // the room's four digits, for join
    double timeoutSeconds = 300;
    std::FILE* contacts = nullptr;  // where the ball's steps and contacts go (ContactLog), if anywhere
};

// Plays one match from the lobby the engine has loaded. 0 when a match was played to its end.
int PlayOnline(Engine& engine, VirtualClock& clock, FingerBot& bot, const OnlineOptions& options);

}  // namespace swerve
