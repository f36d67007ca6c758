// Network: what game code asks about this device's room, answered by the current engine's room
// client, so two engines in one process are two devices with their own answers. Outside a room
// (or with no room client yet) every match is against the computer.
#pragma once

#include "platform/core/Engine.h"
#include "platform/net/RoomClient.h"

namespace swerve {

class Network {
public:
    static bool InRoom() {
        auto* client = Engine::HasCurrent() ? Engine::Current().FindSystem<net::RoomClient>() : nullptr;
        return client && client->InRoom();
    }
    static bool IsHost() {
        auto* client = Engine::HasCurrent() ? Engine::Current().FindSystem<net::RoomClient>() : nullptr;
        return client && client->IsHost();
    }
    // For tests of game code that reads only these flags: the current engine's client pretends.
    // With no engine there is nothing to pretend for (a new engine starts in no room).
    static void SetRoomState(bool inRoom, bool isHost) {
        if (!Engine::HasCurrent()) return;
        net::RoomClient::Of(Engine::Current()).SimulateRoomState(inRoom, isHost);
    }
};

}  // namespace swerve
