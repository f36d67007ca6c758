// GameCallTable: every remote call, networked template and fixed scene view of Swerve's online
// match, as the room server and the room client both check them. The server compiles this file
// on its own (it needs nothing else of the game).
#pragma once

#include "protocol/CallTable.h"

namespace swerve {

// Fixed ids of the views that the lobby and match scenes carry.
inline constexpr int32_t kMatchMgrViewId = 1;
inline constexpr int32_t kGameCtrlViewId = 2;

const net::CallTable& GameCallTable();

}  // namespace swerve
