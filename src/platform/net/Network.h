// Network: what the game asks of the room service about this device's situation. Until a room
// client is attached the device is in no room, so every match is against the computer.
#pragma once

namespace swerve {

class Network {
public:
    static bool InRoom() { return inRoom_; }
    static bool IsMasterClient() { return isMasterClient_; }
    // Set by the room client as rooms are joined and left.
    static void SetRoomState(bool inRoom, bool isMasterClient) {
        inRoom_ = inRoom;
        isMasterClient_ = isMasterClient;
    }

private:
    static inline bool inRoom_ = false;
    static inline bool isMasterClient_ = false;
};

}  // namespace swerve
