/*
 * Routes each log line either to the installed sink or, when none is set, through the debug filter
 * to stderr.
 */
#include "platform/core/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace swerve {
namespace {
Log::Sink& CurrentSink() {
    // Built on first use, so logging during static initialisation finds a constructed sink.
    static Log::Sink sink;
    return sink;
}
const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}
bool DebugShown() {
    // The environment is read once; later changes to it have no effect.
    static const bool shown = [] {
        const char* value = std::getenv("SWERVE_LOG");
        return value && std::strcmp(value, "debug") == 0;
    }();
    return shown;
}
}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
    if (auto& sink = CurrentSink()) {
        sink(level, text);
        return;
    }
    if (level == LogLevel::Debug && !DebugShown()) return;
    // The explicit length matters because a string_view need not end in a null.
    std::fprintf(stderr, "[swerve %s] %.*s\n", LevelName(level), static_cast<int>(text.size()), text.data());
}

Log::Sink Log::SetSink(Sink sink) {
    Sink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return previous;
}

}  // namespace swerve
