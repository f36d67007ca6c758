// Analytics: named events with typed parameters. The game talks to IAnalytics; the backend is
// chosen by the application (a local JSON-lines file, the online service, or a recorder in tests).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

namespace swerve {

struct EventParameter {
    std::string name;
    std::variant<int64_t, double, std::string> value;
};

class IAnalytics {
public:
    virtual ~IAnalytics() = default;
    virtual void LogEvent(const std::string& name, const std::vector<EventParameter>& parameters) = 0;
};

// Appends one JSON object per line to a file: {"name":..., "parameters":[{"name":..,"type":..,
// "value":..}], "time":"<UTC ISO 8601>"}. Only a regular file (or a link to one) is written, opened
// without blocking: a named pipe or a device in its place is refused, since a pipe without a reader
// would hold the game at its first event. A file that can't be opened or written (full disk) is
// reported once in the log; its events are dropped and the game goes on.
class LocalAnalytics final : public IAnalytics {
public:
    explicit LocalAnalytics(std::filesystem::path file) : file_(std::move(file)) {}
    void LogEvent(const std::string& name, const std::vector<EventParameter>& parameters) override;
    const std::filesystem::path& file() const { return file_; }
    // Whether a failure has been reported (events are being dropped).
    bool failed() const { return reportedFailure_; }

private:
    bool Append(const std::string& line, std::string& error) const;
    std::filesystem::path file_;
    bool reportedFailure_ = false;
};

// Keeps every event in memory (tests, the simulator).
class RecordingAnalytics final : public IAnalytics {
public:
    struct Entry {
        std::string name;
        std::vector<EventParameter> parameters;
    };
    void LogEvent(const std::string& name, const std::vector<EventParameter>& parameters) override {
        events.push_back({name, parameters});
    }
    std::vector<Entry> events;
};

std::string JsonEscape(std::string_view text);

}  // namespace swerve
