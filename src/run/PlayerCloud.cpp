#include "run/PlayerCloud.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/prefs/PrefStore.h"
#include "platform/services/CloudClient.h"
#include "run/GameManager.h"
#include "run/SaveSync.h"

namespace swerve {

using cloud::CloudClient;
using cloud::CloudRequest;
using cloud::CloudWorker;
using cloud::ICloudBackend;
using cloud::Reply;
using cloud::SaveRead;

void PlayerCloud::Awake() {
    const PlayerCloud* instance = engine().Service<PlayerCloud>();
    if (instance && instance != this) {
        engine().Destroy(object());
        return;
    }
    engine().Provide<PlayerCloud>(this);
    engine().DontDestroyOnLoad(object());
    Init();
    StartSequence(QueuePoller());
}

void PlayerCloud::OnDestroy() {
    if (engine().Service<PlayerCloud>() == this) engine().Provide<PlayerCloud>(nullptr);
}

void PlayerCloud::OnApplicationQuit() {
    if (engine().Service<PlayerCloud>() != this) return;
    CloudClient* client = engine().Service<cloud::CloudClient>();
    if (!client) return;
    // The last chance of this run; what does not get out stays in the outbox for the next one.
    client->FlushEvents(true);
    if (!IsSignOut() && readUid_ == UID() && readState_ == ReadState::Done && SaveSync::Owed(engine().prefs(), UID()) &&
        !uploadInFlight_)
        StartUpload();
}

bool PlayerCloud::IsSignOut() const { return UID().empty(); }

std::string PlayerCloud::UID() const {
    const CloudClient* client = engine().Service<cloud::CloudClient>();
    return client ? client->Uid() : std::string();
}

double PlayerCloud::Now() const { return engine().realTime(); }

double PlayerCloud::Backoff(int failures) const {
    return std::min(RETRY_MAX_SECONDS, RETRY_FIRST_SECONDS * std::pow(2.0, double(std::max(0, failures - 1))));
}

void PlayerCloud::Init() {
    if (CloudClient* client = engine().Service<cloud::CloudClient>())
        Log::Line(LogLevel::Info, "cloud: the service is ", client->worker().backend().Describe());
    LoadDataFromDB();
}

void PlayerCloud::LoadDataFromDB() {
    Log::Line(LogLevel::Info, "cloud: loading the saved data");
    CloudClient* client = engine().Service<cloud::CloudClient>();
    if (!client || IsSignOut()) return;
    const std::string uid = UID();
    if (readUid_ != uid) {
        readUid_ = uid;
        readState_ = ReadState::None;
        readFailures_ = 0;
        revision_ = 0;
    }
    if (readState_ == ReadState::InFlight) return;
    readState_ = ReadState::InFlight;
    const uint64_t id = ++readId_;
    std::shared_ptr<DataQueue> queue = dataQueue;
    client->worker().Submit([client, queue, uid, id](ICloudBackend& backend) -> CloudWorker::Completion {
        const Reply reply = client->CallAsUser(backend, {"GET", "data/users/" + uid + "/save", nullptr, {}, {}, {}});
        LoadResult result{id, uid, SaveRead::FromReply(reply.status, reply.body)};
        std::lock_guard lock(queue->mutex);
        queue->results.push_back(std::move(result));
        return {};
    });
}

void PlayerCloud::OnSignedIn() {
    readUid_.clear();  // whoever it is, their record is read afresh before anything is written
    uploadFailures_ = 0;
    nextUploadAt_ = 0;
    LoadDataFromDB();
}

bool PlayerCloud::IsSaveSettled() const {
    const CloudClient* client = engine().Service<cloud::CloudClient>();
    if (!client || IsSignOut()) return false;
    return readUid_ == UID() && readState_ == ReadState::Done && !uploadInFlight_ &&
           !SaveSync::Owed(engine().prefs(), UID());
}

void PlayerCloud::UploadDataToDB() {
    CloudClient* client = engine().Service<cloud::CloudClient>();
    if (!client || IsSignOut()) return;
    const std::string uid = UID();
    // What is owed needs no note here: the counters just committed differ from the record synced.
    if (readUid_ != uid || readState_ == ReadState::None) {
        LoadDataFromDB();
        return;
    }
    // Read under way or to be retried: the owed write follows the read. An upload in flight sends
    // again when it sees the newer match.
    if (readState_ != ReadState::Done || uploadInFlight_) return;
    // A record refused as too fast is offered again at its gap, not after every match.
    if (refusedUploads_ > 0 && Now() < nextUploadAt_) return;
    uploadFailures_ = 0;
    StartUpload();
}

void PlayerCloud::StartUpload() {
    CloudClient* client = engine().Service<cloud::CloudClient>();
    if (!client || IsSignOut()) return;
    const std::string uid = UID();
    PrefStore& prefs = engine().prefs();
    const cloud::SaveRecord record = SaveSync::Local(prefs);
    json_ = record.Json();
    uploadInFlight_ = true;
    const int64_t revision = revision_;
    // Noted before it leaves: a run that ends after the service took it but before its answer
    // arrives still recognises the record as its own at the next read.
    SaveSync::StoreSent(prefs, {uid, record});
    const nlohmann::json body = nlohmann::json::parse(json_);
    Ref<PlayerCloud> self = this;
    client->worker().Submit(
        [client, uid, body, revision, record, self](ICloudBackend& backend) -> CloudWorker::Completion {
            Reply reply = client->CallAsUser(backend, {"PUT", "data/users/" + uid + "/save", body, {}, revision, {}});
            return [self, uid, record, reply = std::move(reply)] {
                PlayerCloud* fm = self.Get();
                if (!fm) return;
                CloudClient* c = fm->engine().Service<cloud::CloudClient>();
                fm->uploadInFlight_ = false;
                if (!c || uid != fm->UID() || fm->readUid_ != uid) return;  // another user now; theirs is read first
                PrefStore& p = fm->engine().prefs();
                if (reply.ok()) {
                    fm->revision_ = reply.body.value("revision", fm->revision_);
                    fm->uploadFailures_ = 0;
                    fm->refusedUploads_ = 0;
                    SaveSync::StoreMark(p, {uid, fm->revision_, record});
                    // A match recorded while this one was on its way is owed still.
                    if (SaveSync::Owed(p, uid)) fm->StartUpload();
                    return;
                }
                const std::string code = reply.body.contains("error") ? reply.body["error"].value("code", "") : "";
                if (reply.status == 409) {
                    // Written elsewhere since our read: read again and merge; what this device played
                    // since the last sync then goes over the revision that read finds.
                    fm->readState_ = ReadState::None;
                    fm->LoadDataFromDB();
                } else if (reply.status == 422 || (reply.status == 400 && !code.empty())) {
                    // Refused as it stands (a service that holds the record to the pace of play takes
                    // it later, once the time has passed): it stays owed, and is offered again at the
                    // longest gap. Said once a stretch, not per try.
                    if (fm->refusedUploads_++ % 100 == 0)
                        Log::Line(LogLevel::Warning, "cloud: the service refused the record ", fm->json_, ": ",
                                  reply.body.dump(),
                                  fm->refusedUploads_ > 1 ? " (" + std::to_string(fm->refusedUploads_) + " times)" : "",
                                  "; it stays owed");
                    fm->nextUploadAt_ = fm->Now() + RETRY_MAX_SECONDS;
                } else if (reply.status == 401) {
                    Log::Line(LogLevel::Warning, "cloud: the upload waits for the next sign-in (", code, ")");
                } else {
                    ++fm->uploadFailures_;
                    fm->nextUploadAt_ = fm->Now() + fm->Backoff(fm->uploadFailures_);
                    if (fm->uploadFailures_ <= 3 || fm->uploadFailures_ % 20 == 0)
                        Log::Line(LogLevel::Warning, "cloud: the upload failed (",
                                  reply.status == 0 ? code : std::to_string(reply.status), "); kept, next try in ",
                                  fm->nextUploadAt_ - fm->Now(), " s");
                }
            };
        });
}

namespace {
struct ProgressReplacedEvent {
    Event<> event;
};
}  // namespace

Event<>& PlayerCloud::ProgressReplaced(Engine& engine) { return engine.State<ProgressReplacedEvent>().event; }

void PlayerCloud::HandleLoad(const LoadResult& result) {
    if (result.readId != readId_ || result.uid != UID() || readUid_ != result.uid)
        return;  // an older read, or another user's
    CloudClient* client = engine().Service<cloud::CloudClient>();
    if (!client) return;
    const SaveRead& read = result.read;
    if (read.kind == SaveRead::Kind::Failed) {
        readState_ = ReadState::RetryWait;
        ++readFailures_;
        nextReadAt_ = Now() + Backoff(readFailures_);
        if (readFailures_ <= 3 || readFailures_ % 20 == 0)
            Log::Line(LogLevel::Warning, "cloud: the record could not be read (", read.why, "); next try in ",
                      nextReadAt_ - Now(), " s");
        return;
    }
    readState_ = ReadState::Done;
    readFailures_ = 0;
    revision_ = read.kind == SaveRead::Kind::Absent ? 0 : read.revision;
    PrefStore& prefs = engine().prefs();
    const std::string& uid = result.uid;
    if (read.kind == SaveRead::Kind::Record) {
        const cloud::SaveRecord local = SaveSync::Local(prefs);
        const cloud::SaveRecord merged = SaveSync::Merge(prefs, uid, read.record, read.revision);
        if (merged != local) {
            SaveSync::Store(prefs, merged, {uid, read.revision, read.record});
            Log::Line(LogLevel::Info, "cloud: the counters are now ", merged.Json(), " (here ", local.Json(),
                      ", in the cloud ", read.record.Json(), ")");
            // The statistics on screen were drawn from the values just replaced.
            ProgressReplaced(engine()).Invoke();
        } else {
            SaveSync::StoreMark(prefs, {uid, read.revision, read.record});
        }
    } else if (read.kind == SaveRead::Kind::Absent) {
        SaveSync::StoreMark(prefs, {uid, 0, cloud::SaveRecord{}});
    } else {
        Log::Line(LogLevel::Error, "cloud: the stored record is dropped: ", read.why);
        SaveSync::StoreMark(prefs, {uid, read.revision, std::nullopt});
    }
    // What this device holds beyond the cloud's record goes up over the revision just read.
    if (SaveSync::Owed(prefs, uid) && !uploadInFlight_) StartUpload();
}

void PlayerCloud::PollQueue() {
    bool anyResults = false;
    {
        std::lock_guard lock(dataQueue->mutex);
        anyResults = !dataQueue->results.empty();
    }
    // Only then a deque of our own: making one allocates, and this runs through every rally.
    if (anyResults) {
        std::deque<LoadResult> results;
        {
            std::lock_guard lock(dataQueue->mutex);
            results.swap(dataQueue->results);
        }
        for (const LoadResult& r : results) HandleLoad(r);
    }
    CloudClient* client = engine().Service<cloud::CloudClient>();
    if (!client) return;
    if (!IsSignOut()) {
        const std::string uid = UID();
        if (readUid_ != uid || (readState_ == ReadState::RetryWait && Now() >= nextReadAt_)) {
            LoadDataFromDB();
        } else if (readState_ == ReadState::Done && !uploadInFlight_ && SaveSync::Owed(engine().prefs(), uid) &&
                   Now() >= nextUploadAt_) {
            StartUpload();
        }
    }
    client->FlushEvents();
}

Sequence PlayerCloud::QueuePoller() {
    for (;;) {
        co_await WaitRealtime(POLL_SECONDS);
        PollQueue();
    }
}

void PlayerCloud::SendEventLog(const std::string& eventName) { SendEventLogs(eventName, {}); }

void PlayerCloud::SendEventLogs(const std::string& eventName, const std::vector<EventParameter>& parameters) {
    GameManager* manager = engine().Service<GameManager>();
    if (manager && manager->isTestMode) return;
    if (IAnalytics* analytics = engine().Service<IAnalytics>()) analytics->LogEvent(eventName, parameters);
}

}  // namespace swerve
