// PlayerCloud: the player's cloud copy of the match counters and the analytics events.
// A single instance for the run, provided to the engine (engine().Service<PlayerCloud>()); a later
// copy destroys its own object. Event names are built by
// the callers ("ver" + verStr + "_" + name); nothing is sent in test mode.
//
// The five counters live in the preference store; the cloud record at users/<uid>/save mirrors
// them. What keeps the two from destroying each other:
//   - For each user, nothing is written before a read has come back with a record or with
//     "absent". A read that fails is tried again with growing gaps, and never answered by an
//     upload: one network error at a reinstall would otherwise wipe the player's progress.
//   - A read never takes a match away: the record read is merged with what this device played
//     since the last sync (SaveSync says how), and whatever the cloud lacks goes up over the
//     revision that was read.
//   - What is owed is no note of its own: it is the difference between the counters and the
//     record last synced, both in the preference store. A kill between any two steps, a damaged
//     outbox or a sign-in that lapsed for a month leaves it owed.
//   - An upload names the revision it replaces. One that fails is tried again later in the run,
//     at the next sign-in, match or start.
//   - A cloud record outside the sane ranges never reaches the rating or the computer's level.
//
// Threads: the read's completion (off the main thread) only parses the reply and queues it in
// dataQueue; the queue poller hands it to the preference store on the main thread every 3 s.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Event.h"
#include "platform/services/Analytics.h"
#include "platform/services/SaveRecord.h"

namespace swerve {

class PlayerCloud : public ComponentT<PlayerCloud> {
public:
    static constexpr const char* EVENT_AI_WIN = "ai_win";
    static constexpr const char* EVENT_AI_DEFEAT = "ai_defeat";
    // Real seconds between two looks at dataQueue (and at what is owed to the service).
    static constexpr double POLL_SECONDS = 3.0;
    // Gaps between tries of a failed read or upload: the first, doubled each time up to the last.
    static constexpr double RETRY_FIRST_SECONDS = 3.0;
    static constexpr double RETRY_MAX_SECONDS = 120.0;

    // The cloud record: the five counters in this order.
    struct SaveData {
        int winCnt = 0;
        int defeatCnt = 0;
        int mmr = 100;
        int winningStreak = 0;
        int difficBoost = 0;
        SaveData() = default;
        SaveData(int win, int defeat, int rating, int streak, int boost)
            : winCnt(win), defeatCnt(defeat), mmr(rating), winningStreak(streak), difficBoost(boost) {}
        cloud::SaveRecord Record() const { return {winCnt, defeatCnt, mmr, winningStreak, difficBoost}; }
    };

    // A finished read, waiting in dataQueue for the main thread.
    struct LoadResult {
        uint64_t readId = 0;
        std::string uid;
        cloud::SaveRead read;
    };

    // Raised once the cloud's counters have replaced the stored ones, so that what shows them is
    // drawn again.
    static Event<>& ProgressReplaced(Engine& engine);

    // True when nobody is signed in to the online account; cloud reads and writes are skipped then.
    bool IsSignOut() const;
    std::string UID() const;
    // The JSON text of the last upload.
    const std::string& json() const { return json_; }

    // Connects to the service and starts the read.
    void Init();
    // Reads users/<uid>/save, unless nobody is signed in or a read is under way.
    void LoadDataFromDB();
    // Writes the player's five counters to users/<uid>/save once the record has been read; until
    // then (and while the service can't be reached) the write is owed and kept.
    void UploadDataToDB();
    // A sign-in has just finished: a new user, or the same one again. Reads before any write.
    void OnSignedIn();
    // The record of the signed-in user has been read and nothing is owed: the cloud holds the
    // counters of the preference store. Leaderboards wait for this before posting wins.
    bool IsSaveSettled() const;
    // The service refused the last upload as it stands (faster than matches can be played, say):
    // it stays owed, but nothing more will change before the service takes it.
    bool IsSaveRefused() const { return refusedUploads_ > 0 && !uploadInFlight_; }

    void SendEventLog(const std::string& eventName);
    void SendEventLogs(const std::string& eventName, const std::vector<EventParameter>& parameters);

    // What the poller does every POLL_SECONDS: takes the finished reads and retries what is due.
    void PollQueue();

    void Awake() override;
    void OnDestroy() override;
    void OnApplicationQuit() override;

private:
    enum class ReadState { None, InFlight, Done, RetryWait };
    struct DataQueue {
        std::mutex mutex;
        std::deque<LoadResult> results;
    };

    Sequence QueuePoller();
    void HandleLoad(const LoadResult& result);
    void StartUpload();
    double Backoff(int failures) const;
    double Now() const;

    std::string json_;
    std::shared_ptr<DataQueue> dataQueue = std::make_shared<DataQueue>();

    std::string readUid_;  // the user the read state below is for
    ReadState readState_ = ReadState::None;
    uint64_t readId_ = 0;
    int64_t revision_ = 0;  // of the record read or written last; 0: absent
    int readFailures_ = 0;
    double nextReadAt_ = 0;
    bool uploadInFlight_ = false;
    int uploadFailures_ = 0;
    int refusedUploads_ = 0;  // in a row
    double nextUploadAt_ = 0;
};

}  // namespace swerve
