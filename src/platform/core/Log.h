// Log: the engine's debug log. Every line goes to one sink (stderr unless replaced), so tests can
// capture what a component reported. A replaced sink gets every line; stderr shows debug lines
// (what outside libraries say of themselves) only with SWERVE_LOG=debug in the environment.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace swerve {

enum class LogLevel { Debug, Info, Warning, Error };

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Write(LogLevel level, std::string_view text);
    static void Debug(std::string_view text) { Write(LogLevel::Debug, text); }
    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }

    // Replaces the sink and returns the previous one; an empty sink restores stderr.
    static Sink SetSink(Sink sink);

    // Builds a line from any streamable values: Log::Line(LogLevel::Info, "rows: ", n).
    template <typename... Args>
    static void Line(LogLevel level, const Args&... args) {
        std::ostringstream out;
        (out << ... << args);
        Write(level, out.str());
    }
};

}  // namespace swerve
