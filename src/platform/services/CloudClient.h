// CloudClient: the game's side of the online service, below the game's own rules. It keeps
//   - the account: a random device key (the game-services identity of this installation), and the
//     signed-in user with its tokens, in cloud-account.json of the data folder (owner-only file),
//     so a sign-in lasts between runs; access tokens are refreshed when the service says so;
//   - the outbox, cloud-outbox.json: the users whose save is owed to the service and the event
//     batches not yet acknowledged, written on every change, so a crash or a quit loses neither;
//   - the worker the requests run on (CloudWorker).
//
// Sections: identity | requests | outbox | events.
//
// Threads: the identity is read and changed from both the main thread and the worker (locked);
// the outbox belongs to the main thread.
//
// A test build never writes to a service that says it is production: before its first write it
// asks /v1/info, and refuses every write to such a service (reads still go).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/services/Analytics.h"
#include "platform/services/CloudBackend.h"
#include "platform/services/CloudWorker.h"

namespace swerve::cloud {

class CloudClient {
public:
    static constexpr size_t MAX_EVENTS_PER_BATCH = 50;
    // Past this many unsent batches the oldest go: a game offline for months must not fill the disk.
    static constexpr size_t MAX_BATCHES = 200;

    CloudClient(std::filesystem::path dataDir, CloudWorker& worker, bool testBuild);

    CloudWorker& worker() { return worker_; }
    bool testBuild() const { return testBuild_; }

    // ---- identity (any thread)
    std::string DeviceKey() const;
    // What ad requests name this device by: derived from the device key, never the key itself.
    std::string AdDeviceId() const;
    std::string Uid() const;
    // Whether this run has signed in to the game-services side (the device key bought a code).
    // Not kept between runs; the user behind it is.
    bool GamesSignedIn() const;
    void SetGamesSignedIn(bool signedIn);
    // A code from auth/device bought these; kept in the account file.
    void SetUser(const std::string& uid, const std::string& token, const std::string& refreshToken);
    // Forgets the user and tokens (the service no longer knows them).
    void ForgetUser();

    // ---- requests (worker thread). The request as the signed-in user: the access token is added,
    // and refreshed once when the service calls it expired or unknown. A write refused in a test
    // build comes back as 403 "test_build".
    Reply CallAsUser(ICloudBackend& backend, CloudRequest request);
    // Without a user (sign-in, ads, boards).
    Reply CallAnonymous(ICloudBackend& backend, const CloudRequest& request);

    // ---- outbox (main thread)
    bool SaveOwed(const std::string& uid) const { return owedSaves_.count(uid) != 0; }
    void SetSaveOwed(const std::string& uid, bool owed);

    // ---- events (main thread). Queued for the service, sent by FlushEvents.
    void QueueEvent(const std::string& name, const std::vector<EventParameter>& parameters);
    // Sends every unsent batch that is not in flight. Acknowledged ones leave the outbox; refused
    // ones (the service will never take them) are dropped with a log line; the rest stay. After
    // a failed send the next calls pass, twice as many each time (up to 40), unless `now`: an
    // unreachable service must not hold the worker for every batch on every poll.
    void FlushEvents(bool now = false);
    size_t UnsentEvents() const;

private:
    struct Batch {
        std::string id;
        nlohmann::json events = nlohmann::json::array();
        bool inFlight = false;
        // Sent at least once: the service may hold it under this id, so nothing is added to it.
        bool sealed = false;
    };
    void LoadFiles();
    void SaveAccount() const;  // with mutex_ held
    void SaveOutbox() const;
    bool Refresh(ICloudBackend& backend);
    // Whether a write may go to this service from this build (asks once).
    bool WritesAllowed(ICloudBackend& backend);

    const std::filesystem::path dataDir_;
    CloudWorker& worker_;
    const bool testBuild_;

    mutable std::mutex mutex_;
    std::string deviceKey_;
    std::string uid_;
    std::string accessToken_;
    std::string refreshToken_;
    bool gamesSignedIn_ = false;
    std::optional<bool> production_;

    int eventFailures_ = 0;
    int flushesToSkip_ = 0;
    std::set<std::string> owedSaves_;
    std::vector<Batch> batches_;
};

// Events go to the local file as before and, through the client's outbox, to the service.
class CloudAnalytics final : public IAnalytics {
public:
    CloudAnalytics(IAnalytics& local, CloudClient& client) : local_(local), client_(client) {}
    void LogEvent(const std::string& name, const std::vector<EventParameter>& parameters) override {
        local_.LogEvent(name, parameters);
        client_.QueueEvent(name, parameters);
    }

private:
    IAnalytics& local_;
    CloudClient& client_;
};

// Writes text to file through a temporary file and a rename, so a crash leaves the old file or the
// new one, never half of one. mode: the permission bits of a new file.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& text, unsigned mode = 0644);

}  // namespace swerve::cloud
