// CloudClient: the game's side of the online service, below the game's own rules. It keeps
//   - the account: a random device key (the game-services identity of this installation), and the
//     signed-in user with its tokens, in cloud-account.json of the data folder (owner-only file),
//     so a sign-in lasts between runs; access tokens are refreshed when the service says so;
//   - the outbox, cloud-outbox.json: the event batches not yet acknowledged (what the cloud save
//     is owed is the preference store's to know, beside the counters);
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
#include <memory>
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
    // Past this many unsent events the oldest go, however they are batched and whatever is in
    // flight: a game offline for months must not fill the disk (about 200 bytes an event).
    static constexpr size_t MAX_EVENTS = 5000;
    // The largest account and outbox files read; anything larger, or not a regular file (a pipe,
    // a device, a link to one), is moved aside unread.
    static constexpr size_t MAX_ACCOUNT_BYTES = size_t{64} * 1024;
    static constexpr size_t MAX_OUTBOX_BYTES = size_t{4} * 1024 * 1024;

    CloudClient(std::filesystem::path dataDir, CloudWorker& worker, bool testBuild);
    // Writes what the outbox holds and waits for the writer.
    ~CloudClient();
    CloudClient(const CloudClient&) = delete;
    CloudClient& operator=(const CloudClient&) = delete;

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
    // Carrying the user to another device: a code to show ({"transferCode","expiresIn"}), and,
    // on the other device, the claim of one, after which this installation is that user.
    Reply StartTransfer(ICloudBackend& backend);
    Reply ClaimTransfer(ICloudBackend& backend, const std::string& code);

    // ---- events (main thread). Queued for the service, sent by FlushEvents.
    void QueueEvent(const std::string& name, const std::vector<EventParameter>& parameters);
    // Sends the oldest unsent batch unless one is in flight; each acknowledged one sends the next.
    // Acknowledged ones leave the outbox; refused ones (the service will never take them) are
    // dropped with a log line; the rest stay. After a failed send the next calls pass, twice as
    // many each time (up to 40), unless `now`: an unreachable service must not hold the worker on
    // every poll. A batch whose connection never opened takes further events, so a game offline
    // for long keeps full batches.
    void FlushEvents(bool now = false);
    size_t UnsentEvents() const { return eventCount_; }
    size_t UnsentBatches() const { return batches_.size(); }
    // Main thread: hands the outbox to the writer thread when it changed. The worker calls it
    // once a frame, after the replies of the frame.
    void PersistOutbox();
    // How many times the outbox has been handed to the writer (tests).
    size_t OutboxWrites() const { return outboxWrites_; }

private:
    struct Batch {
        std::string id;
        nlohmann::json events = nlohmann::json::array();
        std::string text;  // {"id","events"} as written to the file, kept so a write costs no dump
        bool inFlight = false;
        // Sent at least once: the service may hold it under this id, so nothing is added to it.
        bool sealed = false;
    };
    struct Writer;
    void LoadFiles();
    void SaveAccount() const;  // with mutex_ held
    void MarkOutboxChanged() { outboxDirty_ = true; }
    void DropOldestEvents();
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

    mutable bool accountWriteFailed_ = false;

    int eventFailures_ = 0;
    int flushesToSkip_ = 0;
    std::vector<Batch> batches_;
    size_t eventCount_ = 0;
    size_t droppedEvents_ = 0;
    bool outboxDirty_ = false;
    size_t outboxWrites_ = 0;
    std::unique_ptr<Writer> writer_;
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

// The text of a small file of ours, or nullopt with *why: only a regular file (or a link to one)
// of at most maxBytes is read, opened without blocking, so a named pipe or a device in its place
// neither holds the game nor fills its memory. A missing file is nullopt with *why empty.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& file, size_t maxBytes, std::string* why);

}  // namespace swerve::cloud
