/*
 * Mirrors the account and the outbox between memory and two JSON files, and sends requests over
 * the backend the worker passes in. An event goes from QueueEvent into batches_, FlushEvents
 * copies its batch into a worker job, and the completion that job returns settles the batch by its
 * id. CallAsUser adds the access token and turns to Refresh when there is none or the service
 * rejects it. mutex_ guards the identity fields and production_; the batches, owed saves and
 * back-off counters have no lock, so completions too must run on the main thread.
 */
#include "platform/services/CloudClient.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/core/Log.h"
#include "platform/services/CloudCrypto.h"
#include "platform/services/CloudPath.h"

namespace swerve::cloud {

using nlohmann::json;

namespace {

constexpr const char* ACCOUNT_FILE = "cloud-account.json";
constexpr const char* OUTBOX_FILE = "cloud-outbox.json";

std::string UtcNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    // Milliseconds within the second: a count of 1700000000123 since the epoch gives 123, printed
    // as ".123Z".
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec, int(ms));
    return buf;
}

// Gives a null value both for a missing file and for a damaged one, so callers test is_object()
// before reading fields.
json ReadJsonFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return json();
    std::stringstream text;
    text << in.rdbuf();
    // With false as the third argument bad text yields a discarded value instead of an exception.
    // Valid JSON with another root, such as [], is set aside in the same way.
    json parsed = json::parse(text.str(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        // Kept aside for a look, never read again; the game goes on as if it were absent.
        std::error_code ec;
        const std::filesystem::path aside = file.string() + ".damaged";
        std::filesystem::rename(file, aside, ec);
        Log::Line(LogLevel::Error, "cloud: ", file.string(), " is damaged; moved to ", aside.string(), " and started afresh");
        return json();
    }
    return parsed;
}

// Sign-in requests under "auth/" don't count as writes; otherwise a test build could not sign in
// to a production service even to read from it.
bool IsWrite(const CloudRequest& r) {
    if (r.method == "GET") return false;
    return r.path.rfind("auth/", 0) != 0;
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& file, const std::string& text, unsigned mode) {
    // The temporary file sits beside the target, so the rename stays within one file system. Its
    // name is fixed, so writers of one file must take turns: mutex_ sees to that for the account,
    // the main thread for the outbox.
    const std::string temp = file.string() + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; done < text.size();) {
        // write may take only part of the text, so the loop goes on from done. A result of zero
        // counts as failure, which keeps the loop from spinning.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += size_t(n);
    }
    // The data must reach the disk before the rename, or a power cut could leave the new name on
    // an incomplete file.
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (ok) ok = ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

CloudClient::CloudClient(std::filesystem::path dataDir, CloudWorker& worker, bool testBuild)
    : dataDir_(std::move(dataDir)), worker_(worker), testBuild_(testBuild) {
    LoadFiles();
}

void CloudClient::LoadFiles() {
    const json account = ReadJsonFile(dataDir_ / ACCOUNT_FILE);
    // A field that is missing, not a string or not a valid path segment reads as empty, the same
    // as never set.
    const auto text = [&](const char* key) {
        const json v = account.is_object() ? account.value(key, json()) : json();
        return v.is_string() && CloudPath::IsSegment(v.get<std::string>()) ? v.get<std::string>() : std::string();
    };
    std::lock_guard lock(mutex_);
    deviceKey_ = text("deviceKey");
    uid_ = text("uid");
    refreshToken_ = text("refreshToken");
    // User and refresh token are only of use as a pair; one without the other counts as signed
    // out.
    if (uid_.empty() || refreshToken_.empty()) uid_.clear(), refreshToken_.clear();
    // A first run, or a key under 32 characters, gets a new key of 64 hex digits. The user goes
    // with the old key, and the file is written at once so the next run finds the same identity.
    if (deviceKey_.size() < 32) {
        deviceKey_ = RandomHex();
        uid_.clear();
        refreshToken_.clear();
        SaveAccount();
    }

    const json outbox = ReadJsonFile(dataDir_ / OUTBOX_FILE);
    if (!outbox.is_object()) return;
    for (const json& uid : outbox.value("owedSaves", json::array()))
        if (uid.is_string() && CloudPath::IsSegment(uid.get<std::string>())) owedSaves_.insert(uid.get<std::string>());
    for (const json& b : outbox.value("batches", json::array())) {
        if (!b.is_object() || !b.value("id", json()).is_string() || !b.value("events", json()).is_array()) continue;
        // Loaded as sealed, because the file doesn't tell whether an earlier run already sent the
        // batch; new events then start another one.
        batches_.push_back({b["id"].get<std::string>(), b["events"], false, true});
    }
}

void CloudClient::SaveAccount() const {
    // The access token is left out on purpose of the file: a new run starts without one, and
    // CallAsUser obtains it through Refresh.
    json account{{"deviceKey", deviceKey_}};
    if (!uid_.empty()) {
        account["uid"] = uid_;
        account["refreshToken"] = refreshToken_;
    }
    // Owner-only: the refresh token signs this player in.
    if (!WriteFileAtomically(dataDir_ / ACCOUNT_FILE, account.dump(), 0600))
        Log::Line(LogLevel::Error, "cloud: the account could not be saved in ", (dataDir_ / ACCOUNT_FILE).string(), ": ", std::strerror(errno));
}

void CloudClient::SaveOutbox() const {
    json batches = json::array();
    // A batch stays in the file while it is in flight, so after a crash it is sent again under the
    // same id.
    for (const Batch& b : batches_) batches.push_back({{"id", b.id}, {"events", b.events}});
    const json outbox{{"owedSaves", owedSaves_}, {"batches", std::move(batches)}};
    if (!WriteFileAtomically(dataDir_ / OUTBOX_FILE, outbox.dump()))
        Log::Line(LogLevel::Error, "cloud: the outbox could not be saved in ", (dataDir_ / OUTBOX_FILE).string(), ": ", std::strerror(errno));
}

// ---- identity

std::string CloudClient::DeviceKey() const {
    std::lock_guard lock(mutex_);
    return deviceKey_;
}

// The first 16 hex digits, 64 bits, of a prefixed hash: the same for as long as the device key is,
// and different from the key's plain hash.
std::string CloudClient::AdDeviceId() const { return Sha256Hex("ad-device:" + DeviceKey()).substr(0, 16); }

std::string CloudClient::Uid() const {
    std::lock_guard lock(mutex_);
    return uid_;
}

bool CloudClient::GamesSignedIn() const {
    std::lock_guard lock(mutex_);
    return gamesSignedIn_;
}

void CloudClient::SetGamesSignedIn(bool signedIn) {
    std::lock_guard lock(mutex_);
    gamesSignedIn_ = signedIn;
}

void CloudClient::SetUser(const std::string& uid, const std::string& token, const std::string& refreshToken) {
    std::lock_guard lock(mutex_);
    uid_ = uid;
    accessToken_ = token;
    refreshToken_ = refreshToken;
    SaveAccount();
}

void CloudClient::ForgetUser() {
    // The device key stays, so this installation can sign in again under the same identity.
    std::lock_guard lock(mutex_);
    uid_.clear();
    accessToken_.clear();
    refreshToken_.clear();
    SaveAccount();
}

// ---- requests

bool CloudClient::Refresh(ICloudBackend& backend) {
    // Copied so the lock is free during the blocking call, and so the reply can be matched against
    // the token it was asked with.
    std::string refresh;
    {
        std::lock_guard lock(mutex_);
        refresh = refreshToken_;
    }
    if (refresh.empty()) return false;
    // Goes straight to the backend: through CallAsUser a rejected token would lead back into this
    // method.
    const Reply r = backend.Call({"POST", "auth/refresh", json{{"refreshToken", refresh}}, {}, {}, {}});
    if (r.ok() && r.body.value("token", json()).is_string() && r.body.value("refreshToken", json()).is_string() &&
        r.body.value("uid", json()).is_string()) {
        std::lock_guard lock(mutex_);
        // A sign-in as someone else may have happened meanwhile; it wins.
        if (refreshToken_ != refresh) return true;
        accessToken_ = r.body["token"].get<std::string>();
        refreshToken_ = r.body["refreshToken"].get<std::string>();
        SaveAccount();
        return true;
    }
    // Only a 401 ends the sign-in. An unreachable or failing service leaves the tokens in place
    // for a later try.
    if (r.status == 401) {
        Log::Line(LogLevel::Warning, "cloud: the sign-in is no longer valid; sign in again");
        std::lock_guard lock(mutex_);
        if (refreshToken_ == refresh) {
            uid_.clear();
            accessToken_.clear();
            refreshToken_.clear();
            SaveAccount();
        }
    }
    return false;
}

bool CloudClient::WritesAllowed(ICloudBackend& backend) {
    if (!testBuild_) return true;
    {
        std::lock_guard lock(mutex_);
        // Empty until the service has answered once; after that the answer holds for the life of
        // this object.
        if (production_) return !*production_;
    }
    const Reply info = backend.Call({"GET", "info", json(), {}, {}, {}});
    if (!info.ok()) return false;  // unknown: this write waits for a service that answers
    // A reply without the field counts as production, so a test build writes only where the
    // service says false.
    const bool production = info.body.value("production", true) != false;
    if (production) Log::Line(LogLevel::Warning, "cloud: ", backend.Describe(), " is a production service; this test build writes nothing to it");
    std::lock_guard lock(mutex_);
    production_ = production;
    return !production;
}

Reply CloudClient::CallAnonymous(ICloudBackend& backend, const CloudRequest& request) {
    if (IsWrite(request) && !WritesAllowed(backend)) return ErrorReply(403, "test_build", "a test build does not write to a production service");
    return backend.Call(request);
}

Reply CloudClient::CallAsUser(ICloudBackend& backend, CloudRequest request) {
    if (IsWrite(request) && !WritesAllowed(backend)) return ErrorReply(403, "test_build", "a test build does not write to a production service");
    {
        std::lock_guard lock(mutex_);
        request.token = accessToken_;
    }
    // The usual case for the first call of a run, as only the refresh token is loaded from disk.
    if (request.token.empty()) {
        if (!Refresh(backend)) return ErrorReply(401, "signed_out", "nobody is signed in");
        std::lock_guard lock(mutex_);
        request.token = accessToken_;
    }
    Reply reply = backend.Call(request);
    const std::string code = reply.body.contains("error") ? reply.body["error"].value("code", "") : "";
    // Other 401 replies go back unchanged. The request is repeated once at most, so a second
    // rejection reaches the caller.
    if (reply.status == 401 && (code == "token_expired" || code == "token_invalid")) {
        if (!Refresh(backend)) return reply;
        {
            std::lock_guard lock(mutex_);
            request.token = accessToken_;
        }
        reply = backend.Call(request);
    }
    return reply;
}

// ---- outbox

void CloudClient::SetSaveOwed(const std::string& uid, bool owed) {
    // An unchanged state returns early, which spares rewriting the outbox file.
    if (uid.empty() || SaveOwed(uid) == owed) return;
    if (owed) {
        owedSaves_.insert(uid);
    } else {
        owedSaves_.erase(uid);
    }
    SaveOutbox();
}

// ---- events

void CloudClient::QueueEvent(const std::string& name, const std::vector<EventParameter>& parameters) {
    json params = json::array();
    for (const EventParameter& p : parameters) {
        if (auto* l = std::get_if<int64_t>(&p.value)) {
            params.push_back({{"name", p.name}, {"type", "long"}, {"value", *l}});
        } else if (auto* d = std::get_if<double>(&p.value)) {
            params.push_back({{"name", p.name}, {"type", "double"}, {"value", *d}});
        } else {
            params.push_back({{"name", p.name}, {"type", "string"}, {"value", std::get<std::string>(p.value)}});
        }
    }
    // A batch takes events until it is first sent or holds 50; the 51st opens a new one with an id
    // of 24 hex digits.
    if (batches_.empty() || batches_.back().sealed || batches_.back().events.size() >= MAX_EVENTS_PER_BATCH)
        batches_.push_back({RandomHex(12), json::array(), false, false});
    batches_.back().events.push_back({{"name", name}, {"time", UtcNow()}, {"params", std::move(params)}});
    while (batches_.size() > MAX_BATCHES) {
        // The oldest batch is kept while its reply is pending, so the list may stay above the
        // limit until a later event trims it.
        if (batches_.front().inFlight) break;
        Log::Line(LogLevel::Warning, "cloud: too many unsent events; the oldest ", batches_.front().events.size(), " are dropped");
        batches_.erase(batches_.begin());
    }
    SaveOutbox();
}

size_t CloudClient::UnsentEvents() const {
    size_t n = 0;
    for (const Batch& b : batches_) n += b.events.size();
    return n;
}

void CloudClient::FlushEvents(bool now) {
    // Each call without now uses up one skip; with now the batches go out and the count is left as
    // it is.
    if (!now && flushesToSkip_ > 0) {
        --flushesToSkip_;
        return;
    }
    for (Batch& batch : batches_) {
        if (batch.inFlight) continue;
        batch.inFlight = true;
        batch.sealed = true;
        // The job gets copies, since batches_ may grow or shrink before it runs. The loop holds a
        // reference into the vector, so a completion must not run inside Submit.
        const std::string id = batch.id;
        const json body{{"batch", id}, {"events", batch.events}};
        // Settled when the batch is submitted: a sign-in that happens before the job runs doesn't
        // attach the user to it.
        const bool asUser = !Uid().empty();
        worker_.Submit([this, id, body, asUser](ICloudBackend& backend) -> CloudWorker::Completion {
            CloudRequest request{"POST", "events", body, {}, {}, {}};
            Reply reply = asUser ? CallAsUser(backend, request) : CallAnonymous(backend, request);
            // Signed out meanwhile: the events still count, without a user.
            if (asUser && reply.status == 401) reply = CallAnonymous(backend, request);
            return [this, id, reply] {
                for (auto it = batches_.begin(); it != batches_.end(); ++it) {
                    if (it->id != id) continue;
                    it->inFlight = false;
                    // These replies say nothing against the events themselves, so the batch stays,
                    // sealed, for another try. The "test_build" refusal is among them because it
                    // also stands for a service that could not yet be asked.
                    const bool retry = reply.status == STATUS_UNREACHABLE || reply.status >= 500 || reply.status == 429 ||
                                       reply.status == 401 || (reply.status == 403 && reply.body["error"].value("code", "") == "test_build");
                    if (retry) {
                        ++eventFailures_;
                        // Failures 1, 2, 3, 4 and 5 in a row give 1, 3, 7, 15 and 31 skipped
                        // calls; from the sixth on 63 is cut to 40. The inner min keeps the shift
                        // small.
                        flushesToSkip_ = std::min(40, (1 << std::min(eventFailures_, 6)) - 1);
                        return;
                    }
                    eventFailures_ = 0;
                    if (!reply.ok())
                        Log::Line(LogLevel::Error, "cloud: the service refused ", it->events.size(), " events (",
                                  reply.body.dump(), "); they are dropped");
                    // Accepted and refused batches both leave here. The erase invalidates the
                    // iterator, so the loop must end with it.
                    batches_.erase(it);
                    SaveOutbox();
                    return;
                }
            };
        });
    }
}

}  // namespace swerve::cloud
