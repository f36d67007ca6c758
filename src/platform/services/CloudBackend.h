// CloudBackend: how the game reaches the online service. One request shape for both backends:
// the HTTP one talks to a swerve-cloud (--cloud URL), the local one (LocalService.h) runs the
// service's own core over an SQLite file in the data folder, so a game with nothing configured
// behaves as one with a server. Calls block; the game makes them only on its cloud worker thread (CloudWorker).
//
// Paths are those of swerve-cloud after "/v1/": "auth/device", "data/users/<uid>/save",
// "events", "leaderboards/<board>/scores", "leaderboards/<board>", "ads/<unit>", "info".
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/services/CloudCall.h"

namespace swerve::cloud {

// Thrown by a backend that cannot wait for its answer (the browser's: a page never blocks on the
// network). The worker stops the job there and runs it again from its start on a later turn, when
// the answer may have come; the backend then gives the same request the answer it got. So a job
// may run several times: what it does before its last request it must be able to do again (the
// jobs set the same values again, nothing more). Not a std::exception, so no handler of errors
// takes it for one.
struct CallPending {};

class ICloudBackend {
public:
    virtual ~ICloudBackend() = default;
    // Thread-safe. Never throws.
    virtual Reply Call(const CloudRequest& request) = 0;
    // The address of the page of all leaderboards, ready for the platform's URL opener. The local
    // backend writes the page into the data folder first, so call this off the main thread too.
    virtual std::string LeaderboardPageUrl() = 0;
    // For the log: where the service is.
    virtual std::string Describe() const = 0;
    // Any thread: ends the calls under way as unreachable, and every later one at once. A run that
    // is quitting calls it once its wait is over, so a service that trickles or never answers
    // cannot hold the quit.
    virtual void Abort() {}
    // The job this backend has been answering is done: what it kept for the job's runs goes.
    virtual void EndOfJob() {}
};

// A service that cannot be used this run (the local one's database could not be opened): every
// call comes back unreachable at once, with the reason.
class UnavailableCloudBackend final : public ICloudBackend {
public:
    explicit UnavailableCloudBackend(std::string why) : why_(std::move(why)) {}
    Reply Call(const CloudRequest&) override { return ErrorReply(STATUS_UNREACHABLE, "unavailable", why_); }
    std::string LeaderboardPageUrl() override { return {}; }
    std::string Describe() const override { return "unavailable (" + why_ + ")"; }

private:
    std::string why_;
};

// The flag pictures of a folder by two-letter code: the game's files are named NNN_CC.png.
std::map<std::string, std::filesystem::path> FindFlagPictures(const std::filesystem::path& folder);

// A swerve-cloud at baseUrl ("http://host:port"). Each call has short time-outs, so a service that
// has gone away costs the worker seconds, never the frame: timeoutSeconds for connecting and for
// each read or write, and twice that for the whole call, however slowly the service trickles its
// answer (a call past its time closes its socket).
class HttpCloudBackend final : public ICloudBackend {
public:
    // nullopt with *why for an address that is not http(s)://host[:port][/].
    static std::optional<std::string> NormalizeUrl(const std::string& url, std::string* why);
    explicit HttpCloudBackend(std::string baseUrl, double timeoutSeconds = 5.0);
    ~HttpCloudBackend() override;
    Reply Call(const CloudRequest& request) override;
    std::string LeaderboardPageUrl() override { return baseUrl_ + "/leaderboards"; }
    std::string Describe() const override { return baseUrl_; }
    void Abort() override;
    void EndOfJob() override;

    // The browser's requests in flight and their answers (web: emscripten's fetch).
    struct Fetches;
    // Browser: called as each answer comes, so the job waiting for it can go on at once instead
    // of at the next frame (a job of several requests is then not several frames long).
    void SetOnAnswer(std::function<void()> onAnswer);

private:
    std::string baseUrl_;
    double timeoutSeconds_;
    std::atomic<bool> aborted_{false};
    std::shared_ptr<Fetches> fetches_;
};

}  // namespace swerve::cloud
