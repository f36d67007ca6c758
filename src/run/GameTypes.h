// The records and enumerations shared by the screens: game state, screen targets, profiles.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace swerve {

enum class GameState : int32_t { PlayMulti = 0, GameWin = 1, GameDefeat = 2 };

// What a game-services button asks for once the player is signed in.
enum class SignInStateByComp : int32_t { ShowLeaderBoard = 0 };

// The target of a screen change.
enum class SceneName : int32_t { Lobby = 0, Loading = 1, MultiGame = 2 };

// A player's public profile, copied on every hand-over. An empty nickname is "none".
struct UserInfo {
    std::string nickname;
    int32_t flagIdx = 0;

    UserInfo() = default;
    UserInfo(std::string nick, int32_t flag) : nickname(std::move(nick)), flagIdx(flag) {}
    friend bool operator==(const UserInfo&, const UserInfo&) = default;
};

}  // namespace swerve
