/*
 * Keeps one installation's identity and its unsent events on disk, and sends requests for them.
 * CallAsUser puts the access token on a request and turns to Refresh when there is none or the
 * service rejects it; a write from a test build must first pass WritesAllowed. Events go from
 * QueueEvent into batches_, then through FlushEvents to the worker, whose completion erases the
 * batch or keeps it for another try. PersistOutbox joins the batches' ready-made texts and hands
 * them to Writer. mutex_ guards the identity and is released around backend calls, while the
 * batches have no lock and must stay on one thread.
 */
#include "platform/services/CloudClient.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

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
    // The part below a second, which gmtime_r does not give: 5042 ms since the epoch is second 5
    // and 042 here.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms));
    return buf;
}

// The file's object, or null when it is missing, unreadable or damaged; what cannot be read is
// kept aside for a look, never read again, and the game goes on as if it were absent.
json ReadJsonFile(const std::filesystem::path& file, size_t maxBytes) {
    std::string why;
    const std::optional<std::string> text = ReadSmallFile(file, maxBytes, &why);
    json parsed;
    if (text) {
        // With exceptions off, bad JSON comes back as a discarded value, which the next line turns
        // into a reason.
        parsed = json::parse(*text, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) why = "not a JSON object";
    }
    // A missing file leaves why empty and has no text, so it gives null with no log line and no
    // rename. Any other failure has set why and goes on to the move aside.
    if (why.empty()) return text ? parsed : json();
    std::error_code ec;
    const std::filesystem::path aside = file.string() + ".damaged";
    // One damaged copy is kept per file, the newest. Errors land in ec instead of throwing, so a
    // failed move still ends in null.
    std::filesystem::remove(aside, ec);
    std::filesystem::rename(file, aside, ec);
    Log::Line(LogLevel::Error, "cloud: ", file.string(), " cannot be used (", why, "); moved to ", aside.string(),
              " and started afresh");
    return json();
}

// Tells what a test build must not send to a production service. Paths under "auth/" do not count,
// whatever their method, so signing in still works there: POST "auth/refresh" is no write, POST
// "events" is one.
bool IsWrite(const CloudRequest& r) {
    if (r.method == "GET") return false;
    return r.path.rfind("auth/", 0) != 0;
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& file, const std::string& text, unsigned mode) {
    const std::string temp = file.string() + ".tmp";
    // The temporary file sits beside the target, since rename cannot cross file systems. O_TRUNC
    // reuses one left by a crash, and O_NOFOLLOW fails on a symbolic link instead of writing
    // through it.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; done < text.size();) {
        // write may take only part of the text, so the loop goes on from done. A signal before the
        // first byte (EINTR) is tried again, and anything else without progress fails the whole
        // save.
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
    // On failure just the temporary file goes; the old file has not been touched.
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// There are three outcomes: the text, nullopt with a reason in why, or nullopt with why empty for
// a missing file. ReadJsonFile relies on the last two being distinct, so why is cleared at the
// start.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& file, size_t maxBytes, std::string* why) {
    const auto fail = [why](std::string text) -> std::optional<std::string> {
        if (why) *why = std::move(text);
        return std::nullopt;
    };
    if (why) why->clear();
    // O_NONBLOCK: opening a pipe must not wait for a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? std::nullopt : fail(std::strerror(errno));
    struct stat info {};
    // Checks the open descriptor, not the path, so what is examined is the very file that is read
    // below.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    // A file of exactly maxBytes still passes, here and in the loop.
    if (size_t(info.st_size) > maxBytes) {
        ::close(fd);
        return fail(std::to_string(info.st_size) + " bytes, more than the " + std::to_string(maxBytes) +
                    " it may hold");
    }
    std::string text;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close may change errno, so it is saved first.
            const int err = errno;
            ::close(fd);
            return fail(std::strerror(err));
        }
        if (n == 0) break;
        text.append(buf, size_t(n));
        // It may grow while read: the bound holds all the same.
        if (text.size() > maxBytes) {
            ::close(fd);
            return fail("more than the " + std::to_string(maxBytes) + " bytes it may hold");
        }
    }
    ::close(fd);
    return text;
}

// The outbox's file is written off the main thread: a write and its fsync cost milliseconds on a
// good disk and seconds on a bad one. Only the newest text waits; a failure is logged once until a
// write succeeds again.
struct CloudClient::Writer {
    std::filesystem::path file;
    // Guards pending and stopping, which both threads touch. failing needs no lock: it belongs to
    // whichever single thread does the writing.
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<std::string> pending;
    bool stopping = false;
    bool failing = false;
    std::thread thread;

    explicit Writer(std::filesystem::path f) : file(std::move(f)) {
#ifndef __EMSCRIPTEN__
        thread = std::thread([this] { Loop(); });
#endif
    }
    ~Writer() {
        {
            std::lock_guard lock(mutex);
            // Set under the lock, so Loop cannot miss it between testing its condition and going
            // to sleep.
            stopping = true;
        }
        wake.notify_all();
        // Waits for Loop, which writes a text still pending before it returns, so the last outbox
        // handed over is tried before the object goes.
        if (thread.joinable()) thread.join();
        if (pending) Write(*pending);  // no thread (the browser build)
    }
    void Hand(std::string text) {
        {
            std::lock_guard lock(mutex);
            // Replaces a text not yet picked up. Nothing is lost, because each text is the whole
            // outbox.
            pending = std::move(text);
        }
        // Without a thread the write happens here, in the caller's time.
        if (!thread.joinable()) {
            std::string t = std::move(*pending);
            pending.reset();
            Write(t);
            return;
        }
        wake.notify_one();
    }
    void Loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || pending; });
            if (pending) {
                std::string text = std::move(*pending);
                pending.reset();
                // Released for the slow write, so that Hand never waits for the disk.
                lock.unlock();
                Write(text);
                lock.lock();
                // Looks at pending again before stopping, so a text handed over during the write
                // is still written at shutdown.
                continue;
            }
            if (stopping) return;
        }
    }
    void Write(const std::string& text) {
        const bool ok = WriteFileAtomically(file, text);
        if (!ok && !failing) {
            Log::Line(LogLevel::Error, "cloud: the outbox could not be saved in ", file.string(), ": ",
                      std::strerror(errno), "; the events wait in memory and are saved when the disk allows");
        } else if (ok && failing) {
            Log::Line(LogLevel::Info, "cloud: the outbox is saved again in ", file.string());
        }
        failing = !ok;
    }
};

CloudClient::CloudClient(std::filesystem::path dataDir, CloudWorker& worker, bool testBuild)
    : dataDir_(std::move(dataDir)), worker_(worker), testBuild_(testBuild) {
    writer_ = std::make_unique<Writer>(dataDir_ / OUTBOX_FILE);
    LoadFiles();
    worker_.SetAfterCompletions([this] { PersistOutbox(); });
}

CloudClient::~CloudClient() {
    // Unhooked first, so the worker cannot call back into a client that is going away.
    worker_.SetAfterCompletions(nullptr);
    PersistOutbox();
    // Must follow PersistOutbox, which uses the writer. Its destructor blocks until the last write
    // has ended.
    writer_.reset();
}

void CloudClient::LoadFiles() {
    const json account = ReadJsonFile(dataDir_ / ACCOUNT_FILE, MAX_ACCOUNT_BYTES);
    // Yields the value only when it is a string that passes CloudPath::IsSegment. A missing file,
    // a missing key and an unfit value all become an empty string, which the checks below handle.
    const auto text = [&](const char* key) {
        const json v = account.is_object() ? account.value(key, json()) : json();
        return v.is_string() && CloudPath::IsSegment(v.get<std::string>()) ? v.get<std::string>() : std::string();
    };
    std::lock_guard lock(mutex_);
    deviceKey_ = text("deviceKey");
    uid_ = text("uid");
    refreshToken_ = text("refreshToken");
    // The user id and refresh token are of use only as a pair, so half a pair counts as signed
    // out.
    if (uid_.empty() || refreshToken_.empty()) uid_.clear(), refreshToken_.clear();
    // Covers the first run, where the key is empty, and a key too short to keep. A new key is a
    // new identity, so the user goes with the old one, and it is saved at once so the next run
    // finds the same key.
    if (deviceKey_.size() < 32) {
        deviceKey_ = RandomHex();
        uid_.clear();
        refreshToken_.clear();
        SaveAccount();
    }

    const json outbox = ReadJsonFile(dataDir_ / OUTBOX_FILE, MAX_OUTBOX_BYTES);
    if (!outbox.is_object()) return;
    for (const json& b : outbox.value("batches", json::array())) {
        // A malformed batch is skipped on its own; the others still load.
        if (!b.is_object() || !b.value("id", json()).is_string() || !b.value("events", json()).is_array()) continue;
        if (b["events"].empty() || b["events"].size() > MAX_EVENTS_PER_BATCH) continue;
        // Loaded as sealed, because the file does not say whether a batch was ever sent. Adding
        // events to one the service may already hold under this id could lose them.
        batches_.push_back({b["id"].get<std::string>(), b["events"], b.dump(), false, true});
        eventCount_ += b["events"].size();
    }
    // Applies the bound to what was loaded: 101 batches of 50 make 5050 events, so the first batch
    // goes and 5000 stay.
    DropOldestEvents();
}

// The access token is not written. A new run therefore starts without one, and its first
// CallAsUser fetches one through Refresh.
void CloudClient::SaveAccount() const {
    json account{{"deviceKey", deviceKey_}};
    if (!uid_.empty()) {
        account["uid"] = uid_;
        account["refreshToken"] = refreshToken_;
    }
    // Owner-only: the refresh token signs this player in.
    const bool ok = WriteFileAtomically(dataDir_ / ACCOUNT_FILE, account.dump(), 0600);
    // Logged on the first failure only, until a save succeeds and clears the flag.
    if (!ok && !accountWriteFailed_)
        Log::Line(LogLevel::Error, "cloud: the account could not be saved in ", (dataDir_ / ACCOUNT_FILE).string(),
                  ": ", std::strerror(errno), "; the sign-in lasts for this run");
    accountWriteFailed_ = !ok;
}

void CloudClient::PersistOutbox() {
    if (!outboxDirty_) return;
    outboxDirty_ = false;
    // Built by joining each batch's stored text, so nothing is serialised again here. QueueEvent
    // must keep text in step with events for the file to be right.
    std::string text = "{\"batches\":[";
    for (size_t i = 0; i < batches_.size(); ++i) {
        if (i) text += ',';
        text += batches_[i].text;
    }
    text += "]}";
    ++outboxWrites_;
    writer_->Hand(std::move(text));
}

// Drops whole batches, not single events. With 100 full batches, event 5001 opens another and the
// first batch goes, leaving 4951.
void CloudClient::DropOldestEvents() {
    size_t dropped = 0;
    while (eventCount_ > MAX_EVENTS) {
        // The oldest that is not in flight: a send that never ends must not lift the bound.
        auto victim = std::find_if(batches_.begin(), batches_.end(), [](const Batch& b) { return !b.inFlight; });
        // Everything left is in flight; without this the loop would erase the end iterator.
        if (victim == batches_.end()) break;
        dropped += victim->events.size();
        eventCount_ -= victim->events.size();
        batches_.erase(victim);
    }
    if (dropped == 0) return;
    // The first time in a run, then at every further thousand: a game offline for months says so
    // without filling the log.
    if (droppedEvents_ == 0 || (droppedEvents_ + dropped) / 1000 > droppedEvents_ / 1000)
        Log::Line(LogLevel::Warning, "cloud: more than ", MAX_EVENTS, " unsent events; the oldest are dropped (",
                  droppedEvents_ + dropped, " this run)");
    // Added after the log test, which needs the old total: 950 before and 50 now crosses from 0 to
    // 1 thousand and is logged.
    droppedEvents_ += dropped;
    MarkOutboxChanged();
}

// ---- identity

std::string CloudClient::DeviceKey() const {
    std::lock_guard lock(mutex_);
    return deviceKey_;
}

// DeviceKey takes the lock itself, so this must not be called with mutex_ held. The same key gives
// the same 16 hex digits on every run.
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
    // All three change under one lock, so no other thread pairs the new user with the old token.
    std::lock_guard lock(mutex_);
    uid_ = uid;
    accessToken_ = token;
    refreshToken_ = refreshToken;
    SaveAccount();
}

void CloudClient::ForgetUser() {
    // The device key stays, so the installation keeps its identity and can sign in again.
    std::lock_guard lock(mutex_);
    uid_.clear();
    accessToken_.clear();
    refreshToken_.clear();
    gamesSignedIn_ = false;
    SaveAccount();
}

// ---- requests

bool CloudClient::Refresh(ICloudBackend& backend) {
    std::string refresh;
    {
        // Copied so the lock is free during the call, which may take seconds while the main thread
        // reads the identity. The copy also shows afterwards whether the sign-in changed
        // meanwhile.
        std::lock_guard lock(mutex_);
        refresh = refreshToken_;
    }
    if (refresh.empty()) return false;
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
    // Only a 401 ends the sign-in. A time-out or a server error keeps the tokens for a later try.
    if (r.status == 401) {
        Log::Line(LogLevel::Warning, "cloud: the sign-in is no longer valid; sign in again");
        std::lock_guard lock(mutex_);
        // Clears only the sign-in that was refused, not one made during the call.
        if (refreshToken_ == refresh) {
            uid_.clear();
            accessToken_.clear();
            refreshToken_.clear();
            // The game-services side of the run lapses with it: the lobby's button signs in again
            // instead of opening the boards for nobody, and what is owed goes up then.
            gamesSignedIn_ = false;
            SaveAccount();
        }
    }
    return false;
}

bool CloudClient::WritesAllowed(ICloudBackend& backend) {
    if (!testBuild_) return true;
    {
        std::lock_guard lock(mutex_);
        // The answer is kept for the life of the client, so the question is not repeated once
        // answered.
        if (production_) return !*production_;
    }
    const Reply info = backend.Call({"GET", "info", json(), {}, {}, {}});
    if (!info.ok()) return false;  // unknown: this write waits for a service that answers
    // A reply without the field counts as production, so in doubt nothing is written.
    const bool production = info.body.value("production", true);
    if (production)
        Log::Line(LogLevel::Warning, "cloud: ", backend.Describe(),
                  " is a production service; this test build writes nothing to it");
    std::lock_guard lock(mutex_);
    production_ = production;
    return !production;
}

Reply CloudClient::CallAnonymous(ICloudBackend& backend, const CloudRequest& request) {
    // The refusal is made up here and has the shape of a service reply; FlushEvents knows it by
    // its code and keeps the events.
    if (IsWrite(request) && !WritesAllowed(backend))
        return ErrorReply(403, "test_build", "a test build does not write to a production service");
    return backend.Call(request);
}

Reply CloudClient::StartTransfer(ICloudBackend& backend) {
    return CallAsUser(backend, {"POST", "auth/transfer", nlohmann::json::object(), {}, {}, {}});
}

Reply CloudClient::ClaimTransfer(ICloudBackend& backend, const std::string& code) {
    Reply reply = CallAnonymous(
        backend, {"POST", "auth/transfer/claim", {{"transferCode", code}, {"deviceKey", DeviceKey()}}, {}, {}, {}});
    const json& b = reply.body;
    // The user changes only if all three values are strings. The reply goes back in either case,
    // so the caller sees a refusal.
    if (reply.ok() && b.value("uid", json()).is_string() && b.value("token", json()).is_string() &&
        b.value("refreshToken", json()).is_string())
        SetUser(b["uid"], b["token"], b["refreshToken"]);
    return reply;
}

Reply CloudClient::CallAsUser(ICloudBackend& backend, CloudRequest request) {
    if (IsWrite(request) && !WritesAllowed(backend))
        return ErrorReply(403, "test_build", "a test build does not write to a production service");
    {
        std::lock_guard lock(mutex_);
        request.token = accessToken_;
    }
    // Normal at the start of a run. Without a usable refresh token the caller gets a local 401,
    // and the request is never sent.
    if (request.token.empty()) {
        if (!Refresh(backend)) return ErrorReply(401, "signed_out", "nobody is signed in");
        std::lock_guard lock(mutex_);
        request.token = accessToken_;
    }
    Reply reply = backend.Call(request);
    const std::string code = reply.body.contains("error") ? reply.body["error"].value("code", "") : "";
    // Only these two codes are worth a new token; any other 401 goes back as it is. The request is
    // sent twice at most, so a service that keeps refusing cannot cause a loop.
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
    // Events join the last batch only while it has never been sent and holds fewer than 50.
    // Otherwise a new batch with its own random id begins.
    if (batches_.empty() || batches_.back().sealed || batches_.back().inFlight ||
        batches_.back().events.size() >= MAX_EVENTS_PER_BATCH)
        batches_.push_back({RandomHex(12), json::array(), {}, false, false});
    Batch& batch = batches_.back();
    batch.events.push_back({{"name", name}, {"time", UtcNow()}, {"params", std::move(params)}});
    // Only the batch that grew is serialised again, at most 50 events, however large the outbox
    // is.
    batch.text = json{{"id", batch.id}, {"events", batch.events}}.dump();
    ++eventCount_;
    // May erase from batches_, so the reference batch must not be used after this.
    DropOldestEvents();
    MarkOutboxChanged();
}

void CloudClient::FlushEvents(bool now) {
    if (!now && flushesToSkip_ > 0) {
        --flushesToSkip_;
        return;
    }
    // One batch at a time: against a service that takes seconds to fail, a batch each would hold
    // the worker, and the save behind it, for minutes.
    if (std::any_of(batches_.begin(), batches_.end(), [](const Batch& b) { return b.inFlight; })) return;
    if (batches_.empty()) return;
    Batch& batch = batches_.front();
    batch.inFlight = true;
    // Remembered for a send that never leaves: a fresh batch is then opened again, while one sent
    // before or loaded from the file stays sealed.
    const bool wasSealed = batch.sealed;
    batch.sealed = true;
    const std::string id = batch.id;
    // The worker gets copies, since batches_ may change on the main thread while the request runs.
    const json body{{"batch", id}, {"events", batch.events}};
    const bool asUser = !Uid().empty();
    worker_.Submit([this, id, body, asUser, wasSealed](ICloudBackend& backend) -> CloudWorker::Completion {
        CloudRequest request{"POST", "events", body, {}, {}, {}};
        Reply reply = asUser ? CallAsUser(backend, request) : CallAnonymous(backend, request);
        // Signed out meanwhile: the events still count, without a user.
        if (asUser && reply.status == 401) reply = CallAnonymous(backend, request);
        // Finds the batch by id, as its place in the vector may have shifted since the send.
        return [this, id, wasSealed, reply] {
            for (auto it = batches_.begin(); it != batches_.end(); ++it) {
                if (it->id != id) continue;
                it->inFlight = false;
                const std::string code = reply.body.contains("error") && reply.body["error"].is_object()
                                             ? reply.body["error"].value("code", "")
                                             : "";
                // These outcomes may pass, so the batch stays. Another refusal, such as a 400,
                // would only repeat, and the batch would block those behind it.
                const bool retry = reply.status == STATUS_UNREACHABLE || reply.status >= 500 || reply.status == 429 ||
                                   reply.status == 401 || (reply.status == 403 && code == "test_build");
                if (retry) {
                    // Never reached the service: it may still take more events under its id.
                    if (code == "not_sent") it->sealed = wasSealed;
                    ++eventFailures_;
                    // Calls skipped after failures in a row: 1, 3, 7, 15, 31, then 40, where 63 is
                    // cut down. The inner limit keeps the shift from overflowing however long the
                    // outage lasts.
                    flushesToSkip_ = std::min(40, (1 << std::min(eventFailures_, 6)) - 1);
                    return;
                }
                eventFailures_ = 0;
                if (!reply.ok())
                    Log::Line(LogLevel::Error, "cloud: the service refused ", it->events.size(), " events (",
                              reply.body.dump(), "); they are dropped");
                // Held at zero, because an unsigned count would wrap round to a huge number.
                eventCount_ -= std::min(eventCount_, it->events.size());
                batches_.erase(it);
                MarkOutboxChanged();
                // Sends the next batch without waiting for a poll. It may change batches_, and it
                // is already invalid, so the function returns at once.
                FlushEvents(true);
                return;
            }
        };
    });
}

}  // namespace swerve::cloud
