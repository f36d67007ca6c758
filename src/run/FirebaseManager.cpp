/*
 * Keeps the player's multiplayer record in step with the cloud and passes game events to
 * analytics. Each user's record is read before anything is written, because an upload must name
 * the revision it replaces. Read results come back through a locked queue that PollQueue drains;
 * upload replies come back as worker completions. A per-user "save owed" flag in the cloud client
 * marks local progress not yet accepted. While it is set, local values win over the cloud's;
 * otherwise a record that was read replaces the local preferences.
 */
#include "run/FirebaseManager.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/prefs/PrefStore.h"
#include "platform/services/CloudClient.h"
#include "run/GameManager.h"

namespace swerve {

using cloud::CloudClient;
using cloud::CloudRequest;
using cloud::CloudWorker;
using cloud::ICloudBackend;
using cloud::Reply;
using cloud::SaveRead;

FirebaseManager* FirebaseManager::GetInstance() {
    return Engine::HasCurrent() ? Engine::Current().State<RunInstance<FirebaseManager>>().instance : nullptr;
}

void FirebaseManager::Awake() {
    // The instance lives in the engine's state, not in a static, so each engine has its own.
    FirebaseManager*& instance = engine().State<RunInstance<FirebaseManager>>().instance;
    if (instance && instance != this) {
        engine().Destroy(object());
        return;
    }
    instance = this;
    engine().DontDestroyOnLoad(object());
    Init();
    // Reached only by the instance that stays, so a duplicate starts neither a read nor a poller.
    StartSequence(QueuePoller());
}

void FirebaseManager::OnDestroy() {
    FirebaseManager*& instance = engine().State<RunInstance<FirebaseManager>>().instance;
    if (instance == this) instance = nullptr;
}

void FirebaseManager::OnApplicationQuit() {
    if (GetInstance() != this) return;
    CloudClient* client = engine().services.cloud;
    if (!client) return;
    // The last chance of this run; what does not get out stays in the outbox for the next one.
    client->FlushEvents(true);
    // An upload starts only if this user's read has finished, since revision_ means nothing before
    // that. The owed flag is cleared by a reply, not by sending.
    if (!IsSignOut() && readUid_ == UID() && readState_ == ReadState::Done && client->SaveOwed(UID()) && !uploadInFlight_) StartUpload();
}

bool FirebaseManager::IsSignOut() const { return UID().empty(); }

std::string FirebaseManager::UID() const {
    const CloudClient* client = engine().services.cloud;
    return client ? client->Uid() : std::string();
}

double FirebaseManager::Now() const { return engine().realTime(); }

double FirebaseManager::Backoff(int failures) const {
    // The wait doubles with each failure: one failure gives RETRY_FIRST_SECONDS, two give twice
    // that, three four times, up to RETRY_MAX_SECONDS. Zero failures count as one.
    return std::min(RETRY_MAX_SECONDS, RETRY_FIRST_SECONDS * std::pow(2.0, double(std::max(0, failures - 1))));
}

void FirebaseManager::Init() {
    if (CloudClient* client = engine().services.cloud) Log::Line(LogLevel::Info, "cloud: the service is ", client->worker().backend().Describe());
    LoadDataFromDB();
}

void FirebaseManager::LoadDataFromDB() {
    Log::Line(LogLevel::Info, "cloud: loading the saved data");
    CloudClient* client = engine().services.cloud;
    if (!client || IsSignOut()) return;
    const std::string uid = UID();
    // Another user's state and revision must not carry over. Resetting to None also lets this read
    // start while the previous user's is still under way.
    if (readUid_ != uid) {
        readUid_ = uid;
        readState_ = ReadState::None;
        readFailures_ = 0;
        revision_ = 0;
    }
    if (readState_ == ReadState::InFlight) return;
    readState_ = ReadState::InFlight;
    // Each read gets a new number, so HandleLoad can tell the latest read from one it has
    // overtaken.
    const uint64_t id = ++readId_;
    // The job shares ownership of the queue and never touches this component, so it can deliver
    // even after the component is destroyed.
    std::shared_ptr<DataQueue> queue = dataQueue;
    client->worker().Submit([client, queue, uid, id](ICloudBackend& backend) -> CloudWorker::Completion {
        const Reply reply = client->CallAsUser(backend, {"GET", "data/users/" + uid + "/save", nullptr, {}, {}, {}});
        LoadResult result{id, uid, SaveRead::FromReply(reply.status, reply.body)};
        // The job runs on the worker while PollQueue reads the same deque, so both take the mutex.
        std::lock_guard lock(queue->mutex);
        queue->results.push_back(std::move(result));
        // The completion is empty because the result travels through the queue.
        return {};
    });
}

void FirebaseManager::OnSignedIn() {
    readUid_.clear();  // whoever it is, their record is read afresh before anything is written
    // Waits earned under the previous sign-in must not delay this user's first upload.
    uploadFailures_ = 0;
    nextUploadAt_ = 0;
    LoadDataFromDB();
}

// True only when this user's read is done, no upload is running and nothing is owed. Signed out,
// or without a client, it is false.
bool FirebaseManager::IsSaveSettled() const {
    const CloudClient* client = engine().services.cloud;
    if (!client || IsSignOut()) return false;
    return readUid_ == UID() && readState_ == ReadState::Done && !uploadInFlight_ && !client->SaveOwed(UID());
}

void FirebaseManager::UploadDataToDB() {
    CloudClient* client = engine().services.cloud;
    if (!client || IsSignOut()) return;
    const std::string uid = UID();
    // The serial and the owed flag are set before the early returns below, so a match recorded
    // during a read or an upload is still sent later.
    ++recordedSerial_;
    client->SetSaveOwed(uid, true);
    if (readUid_ != uid || readState_ == ReadState::None) {
        // HandleLoad sees the owed flag when this read arrives and starts the upload itself.
        LoadDataFromDB();
        return;
    }
    // Read under way or to be retried: the owed write follows the read. An upload in flight sends
    // again when it sees the newer match.
    if (readState_ != ReadState::Done || uploadInFlight_) return;
    // A newly recorded match does not wait out an earlier backoff; it is sent at once and the
    // failure count starts again.
    uploadFailures_ = 0;
    StartUpload();
}

void FirebaseManager::StartUpload() {
    CloudClient* client = engine().services.cloud;
    if (!client || IsSignOut()) return;
    const std::string uid = UID();
    const PrefStore& prefs = engine().prefs();
    // The values are taken from the preferences at this moment; a later change needs another
    // upload. A player with no stored rating is sent as 100.
    const SaveData data(prefs.GetInt(GameManager::SAVESTR_MULTI_WIN, 0), prefs.GetInt(GameManager::SAVESTR_MULTI_DEFEAT, 0),
                        prefs.GetInt(GameManager::SAVESTR_MULTI_MMR, 100), prefs.GetInt(GameManager::SAVESTR_MULTI_WINNING_STREAK, 0),
                        prefs.GetInt(GameManager::SAVESTR_MULTI_DFFICT_BOOST_CNT, 0));
    // Kept as a member so that the log can quote the record if the service refuses it.
    json_ = data.Record().Json();
    uploadInFlight_ = true;
    // If this upload carries serial 4 and a match makes it 5 before the reply, the reply finds the
    // mismatch, keeps the save owed and sends again.
    const uint64_t serial = recordedSerial_;
    const int64_t revision = revision_;
    const nlohmann::json body = nlohmann::json::parse(json_);
    Ref<FirebaseManager> self = this;
    client->worker().Submit([client, uid, body, revision, serial, self](ICloudBackend& backend) -> CloudWorker::Completion {
        // The revision goes with the write, so the service can answer 409 when the stored record
        // has moved on.
        Reply reply = client->CallAsUser(backend, {"PUT", "data/users/" + uid + "/save", body, {}, revision, {}});
        return [self, uid, serial, reply = std::move(reply)] {
            FirebaseManager* fm = self.Get();
            if (!fm) return;
            CloudClient* c = fm->engine().services.cloud;
            // Cleared before the user check; otherwise an upload for a user who has left would
            // block every later one.
            fm->uploadInFlight_ = false;
            if (!c || uid != fm->UID() || fm->readUid_ != uid) return;  // another user now; the owed write waits for theirs
            if (reply.ok()) {
                // The next upload must name the revision just created, so it is stored before
                // StartUpload can run again.
                fm->revision_ = reply.body.value("revision", fm->revision_);
                fm->uploadFailures_ = 0;
                if (fm->recordedSerial_ == serial) {
                    c->SetSaveOwed(uid, false);
                } else {
                    fm->StartUpload();  // a match was recorded while this one was on its way
                }
                return;
            }
            // The code also sorts the 400 replies: with a code the record counts as refused,
            // without one it is a failure to retry.
            const std::string code = reply.body.contains("error") ? reply.body["error"].value("code", "") : "";
            if (reply.status == 409) {
                // Written elsewhere since our read: read again; the owed write then goes over the
                // revision that read finds.
                fm->readState_ = ReadState::None;
                // The save is still owed, so HandleLoad uploads the local values and does not
                // apply the record it reads.
                fm->LoadDataFromDB();
            } else if (reply.status == 422 || (reply.status == 400 && code != "")) {
                Log::Line(LogLevel::Error, "cloud: the service refused the record ", fm->json_, ": ", reply.body.dump());
                // The same record would be refused again, and the poller would keep sending it
                // while it is owed.
                c->SetSaveOwed(uid, false);
            } else if (reply.status == 401) {
                Log::Line(LogLevel::Warning, "cloud: the upload waits for the next sign-in (", code, ")");
            } else {
                ++fm->uploadFailures_;
                // PollQueue holds the next attempt until this time; UploadDataToDB does not wait
                // for it.
                fm->nextUploadAt_ = fm->Now() + fm->Backoff(fm->uploadFailures_);
                Log::Line(LogLevel::Warning, "cloud: the upload failed (", reply.status == 0 ? code : std::to_string(reply.status),
                          "); kept, next try in ", fm->nextUploadAt_ - fm->Now(), " s");
            }
        };
    });
}

namespace {
// A type of its own gives the event its own slot in the engine's state, so subscribers need no
// manager instance.
struct ProgressReplacedEvent {
    Event<> event;
};
}  // namespace

Event<>& FirebaseManager::ProgressReplaced(Engine& engine) { return engine.State<ProgressReplacedEvent>().event; }

// All five values are written before the event fires, so a listener never reads a mix of old and
// new.
void FirebaseManager::ApplyToPrefs(const SaveData& data) {
    PrefStore& prefs = engine().prefs();
    prefs.SetInt(GameManager::SAVESTR_MULTI_WIN, data.winCnt);
    prefs.SetInt(GameManager::SAVESTR_MULTI_DEFEAT, data.defeatCnt);
    prefs.SetInt(GameManager::SAVESTR_MULTI_MMR, data.mmr);
    prefs.SetInt(GameManager::SAVESTR_MULTI_WINNING_STREAK, data.winningStreak);
    prefs.SetInt(GameManager::SAVESTR_MULTI_DFFICT_BOOST_CNT, data.difficBoost);
    // The statistics on screen were drawn from the values just replaced.
    ProgressReplaced(engine()).Invoke();
}

void FirebaseManager::HandleLoad(const LoadResult& result) {
    if (result.readId != readId_ || result.uid != UID() || readUid_ != result.uid) return;  // an older read, or another user's
    CloudClient* client = engine().services.cloud;
    if (!client) return;
    const SaveRead& read = result.read;
    if (read.kind == SaveRead::Kind::Failed) {
        // The owed flag is left alone, and uploads stay blocked until a retry brings the state to
        // Done.
        readState_ = ReadState::RetryWait;
        ++readFailures_;
        nextReadAt_ = Now() + Backoff(readFailures_);
        Log::Line(LogLevel::Warning, "cloud: the record could not be read (", read.why, "); next try in ", nextReadAt_ - Now(), " s");
        return;
    }
    readState_ = ReadState::Done;
    readFailures_ = 0;
    // No record means revision 0. An unusable record keeps its revision, so the next upload can
    // replace it.
    revision_ = read.kind == SaveRead::Kind::Absent ? 0 : read.revision;
    if (read.kind == SaveRead::Kind::Bad) Log::Line(LogLevel::Error, "cloud: the stored record is dropped: ", read.why);
    if (client->SaveOwed(result.uid)) {
        // Recorded here since (or never sent): these values are newer than the cloud's.
        if (!uploadInFlight_) StartUpload();
        return;
    }
    // An absent or unusable record leaves the local preferences as they are.
    if (read.kind == SaveRead::Kind::Record) {
        const cloud::SaveRecord& r = read.record;
        ApplyToPrefs(SaveData(r.winCnt, r.defeatCnt, r.mmr, r.winningStreak, r.difficBoost));
    }
}

void FirebaseManager::PollQueue() {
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
            // The swap empties the shared deque in one short step, and results are handled after
            // the lock is released. The worker is not held up while HandleLoad writes preferences
            // or starts an upload.
            results.swap(dataQueue->results);
        }
        for (const LoadResult& r : results) HandleLoad(r);
    }
    CloudClient* client = engine().services.cloud;
    if (!client) return;
    if (!IsSignOut()) {
        const std::string uid = UID();
        // The first test catches a change of user that did not come through OnSignedIn; the second
        // retries a failed read once its wait is over.
        if (readUid_ != uid || (readState_ == ReadState::RetryWait && Now() >= nextReadAt_)) {
            LoadDataFromDB();
        } else if (readState_ == ReadState::Done && client->SaveOwed(uid) && !uploadInFlight_ && Now() >= nextUploadAt_) {
            StartUpload();
        }
    }
    // Outside the sign-in check, so waiting events go out for a signed-out player too.
    client->FlushEvents();
}

Sequence FirebaseManager::QueuePoller() {
    for (;;) {
        // The wait comes first, so the first poll runs POLL_SECONDS after Awake and not inside it.
        co_await WaitRealtime(POLL_SECONDS);
        PollQueue();
    }
}

void FirebaseManager::SendEventLog(const std::string& eventName) { SendEventLogs(eventName, {}); }

void FirebaseManager::SendEventLogs(const std::string& eventName, const std::vector<EventParameter>& parameters) {
    GameManager* manager = GameManager::GetInstance();
    // Test mode drops the event; with no GameManager at all it is still sent.
    if (manager && manager->isTestMode) return;
    if (IAnalytics* analytics = engine().services.analytics) analytics->LogEvent(eventName, parameters);
}

}  // namespace swerve
