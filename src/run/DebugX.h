// DebugX: the game's logging shim over the engine's debug log. Stateless.
#pragma once

#include <sstream>
#include <string_view>

#include "platform/core/Log.h"

namespace swerve {

class DebugX {
public:
    template <typename T>
    static void Log(const T& msg) {
        std::ostringstream out;
        out << msg;
        swerve::Log::Info(out.str());
    }
    static void Log(std::string_view msg) { swerve::Log::Info(msg); }
};

}  // namespace swerve
