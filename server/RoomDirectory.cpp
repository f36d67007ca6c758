/*
 * Places room operations across several servers through shared Redis state, while a single worker
 * thread does the network talk. Calls from the server's loop become jobs under mutex_; Run takes
 * them in batches, and Turn sends each batch as one pipeline and turns the replies into answers.
 * Those answers wait until Poll hands them to the RoomServer, so a result never arrives from
 * inside Ask. Creations this server cannot hold skip Redis and are redirected from the server list
 * that the last heartbeat read. Start must succeed before jobs are served, and Stop drains the
 * queue and removes this server's entry.
 */
#include "server/RoomDirectory.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <sstream>

#include "server/RoomServer.h"

namespace swerve::server {

using net::MsgType;

namespace {

// Must stay above kServerPrefix: strings at namespace scope are built in the order they are
// defined, and the next one is made from this one.
const std::string kPrefix = "swerve:";
const std::string kServerPrefix = kPrefix + "server:";

// A name is claimed unless a live server holds it already; a visible room joins the random queue
// in the same step, so no joiner can be sent to a name that is not yet claimed. A claim this very
// server already holds stands (the server itself refuses a second room of the name).
const char* kClaim = R"(
local cur = redis.call('GET', KEYS[1])
if cur and cur ~= ARGV[1] and redis.call('EXISTS', ARGV[2] .. cur) == 1 then return 0 end
redis.call('SET', KEYS[1], ARGV[1])
if ARGV[3] == '1' then redis.call('ZADD', KEYS[2], redis.call('INCR', KEYS[3]), ARGV[4]) end
return 1
)";

// The name is deleted only while it still holds this server's id: once this server's entry has
// lapsed, another server may have claimed the name, and a plain DEL would free that claim. The
// ZREM needs no such test, since its member starts with this server's own id.
const char* kClose = R"(
if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[1]) end
redis.call('ZREM', KEYS[2], ARGV[2])
return 1
)";

// A join by name: the address's failed-join bucket first (shared by all servers), then the name;
// a name whose server is gone is freed on the way.
const char* kLookup = R"(
local t = redis.call('TIME')
local now = tonumber(t[1]) + tonumber(t[2]) / 1000000
local rate, burst = tonumber(ARGV[2]), tonumber(ARGV[3])
local b = redis.call('HMGET', KEYS[2], 'tokens', 'last')
local tokens, last = tonumber(b[1]) or burst, tonumber(b[2]) or now
tokens = math.min(burst, tokens + math.max(0, now - last) * rate)
if tokens < 1 then return {2} end
local cur = redis.call('GET', KEYS[1])
if cur then
  local addr = redis.call('HGET', ARGV[1] .. cur, 'addresses')
  if addr then return {1, cur, addr} end
  redis.call('DEL', KEYS[1])
end
redis.call('HSET', KEYS[2], 'tokens', tostring(tokens - 1), 'last', tostring(now))
redis.call('EXPIRE', KEYS[2], math.ceil(burst / rate) + 1)
return {0}
)";

// Join random: the oldest waiting room of a live server, taken out of the queue by whoever gets
// it, so two joiners are never sent to one seat. Rooms of dead servers are dropped on the way.
const char* kPop = R"(
for i = 1, 64 do
  local m = redis.call('ZRANGE', KEYS[1], 0, 0)
  if #m == 0 then return {} end
  redis.call('ZREM', KEYS[1], m[1])
  local sep = string.find(m[1], '\n', 1, true)
  if sep then
    local sid = string.sub(m[1], 1, sep - 1)
    local addr = redis.call('HGET', ARGV[1] .. sid, 'addresses')
    if addr then return {sid, string.sub(m[1], sep + 1), addr} end
  end
end
return {}
)";

// The heartbeat renews this server's entry and reads every live server's.
const char* kHeartbeat = R"(
redis.call('HSET', KEYS[1], 'address', ARGV[3], 'rooms', ARGV[4], 'peers', ARGV[5], 'maxRooms', ARGV[6],
           'draining', ARGV[7], 'door', ARGV[8], 'addresses', ARGV[10])
redis.call('PEXPIRE', KEYS[1], ARGV[1])
redis.call('SADD', KEYS[2], ARGV[2])
local out = {}
for _, id in ipairs(redis.call('SMEMBERS', KEYS[2])) do
  local h = redis.call('HMGET', ARGV[9] .. id, 'address', 'rooms', 'peers', 'maxRooms', 'draining', 'door', 'addresses')
  if h[1] then
    table.insert(out, {id, h[1], h[2] or '0', h[3] or '0', h[4] or '0', h[5] or '0', h[6] or '0', h[7] or h[1]})
  else
    redis.call('SREM', KEYS[2], id)
  end
end
return out
)";

// The version's length goes in front of it so that the boundary to the name stays unambiguous.
// Version "1" with name "2:a" gives "swerve:room:1:1:2:a", and version "1:2" with name "a" gives
// "swerve:room:3:1:2:a"; without the length both would be "swerve:room:1:2:a".
std::string Versioned(std::string_view what, std::string_view version) {
    return kPrefix + std::string(what) + ":" + std::to_string(version.size()) + ":" + std::string(version);
}
std::string RoomKey(std::string_view version, std::string_view name) {
    return Versioned("room", version) + ":" + std::string(name);
}
std::string RandomKey(std::string_view version) { return Versioned("random", version); }

// Gives an empty string for a null reply, a nil or any type other than string and status, so
// callers can read a field without testing it first. The length comes from the reply, which keeps
// line breaks and zero bytes inside a name.
std::string Str(const redisReply* r) {
    if (!r || (r->type != REDIS_REPLY_STRING && r->type != REDIS_REPLY_STATUS)) return {};
    return std::string(r->str, r->len);
}
// Takes both forms a number arrives in: an integer from a script's own return value, and text from
// a hash field. Text that is no number counts as 0.
long Long(const redisReply* r) {
    if (!r) return 0;
    if (r->type == REDIS_REPLY_INTEGER) return long(r->integer);
    return std::atol(Str(r).c_str());
}

// Arguments travel with explicit lengths, so names may hold spaces, line breaks or zero bytes.
// hiredis formats the command into its output buffer during the call, so the pointers need to live
// no longer than that; nothing is sent until a reply is asked for.
void AppendArgv(redisContext* c, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (const auto& a : args) {
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
    redisAppendCommandArgv(c, int(args.size()), argv.data(), lens.data());
}

std::string Join(const std::vector<std::string>& all) {
    std::string out;
    for (const auto& a : all) out += (out.empty() ? "" : ",") + a;
    return out;
}

PlacementAnswer Refused(int32_t code, std::string message) {
    PlacementAnswer a;
    a.kind = PlacementAnswer::Kind::Fail;
    a.code = code;
    a.message = std::move(message);
    return a;
}

}  // namespace

// The log function is called on the worker's thread, and for the "directory: up" line while mutex_
// is held, so it must not call Servers or StatusLine, which take the same mutex.
RoomDirectory::RoomDirectory(DirectorySettings settings, LogFn log)
    : settings_(std::move(settings)), log_(std::move(log)) {}

RoomDirectory::~RoomDirectory() { Stop(); }

// Good for one run per object: stopping_ is never set back, and assigning a new thread over one
// still running would end the process.
bool RoomDirectory::Start(std::string& error) {
    if (settings_.publicAddress.empty() || settings_.publicAddress.find(':') == std::string::npos) {
        error = "the directory needs this server's public address as HOST:PORT (--public)";
        return false;
    }
    if (settings_.serverId.empty()) settings_.serverId = settings_.publicAddress;
    // Queue members are "<id>\n<name>" and kPop cuts at the first line break, so one inside the id
    // would shift part of the id into the name. A room's name may hold them.
    if (settings_.serverId.find_first_of("\n\r") != std::string::npos) {
        error = "a server id may not hold line breaks";
        return false;
    }
    // A restarted server is a new server: rooms its old self held must not be taken for its own.
    std::random_device rd;
    // Eight hex digits and the closing zero. With "room-a" as the id and 42 drawn, the id becomes
    // "room-a#0000002a".
    char nonce[9];
    std::snprintf(nonce, sizeof nonce, "%08x", unsigned(rd()));
    settings_.serverId += "#";
    settings_.serverId += nonce;
    // The worker reads settings_ without a lock, so the id has to be final before the thread
    // starts.
    worker_ = std::thread([this] { Run(); });
    return true;
}

// Returns at once when the worker never started or was already joined, which lets the destructor
// call it again after an explicit Stop. The join happens outside the lock because the worker needs
// mutex_ to see the flag and to leave its last answers.
void RoomDirectory::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (!worker_.joinable()) return;
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

// Order is kept from here to Redis: a close queued after the claim of the same name is also sent
// after it.
void RoomDirectory::Queue(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

// Called from the server's loop by Ask and from the worker by Turn and FailAll, hence the lock.
void RoomDirectory::Answer(const PlacementAsk& ask, PlacementAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.emplace_back(ask, std::move(answer));
}

// Picks by share of capacity, not by room count: 40 of 100 rooms (0.4) wins over 30 of 50 (0.6).
// On a tie the first in the list stays, which is the lowest id, as Turn sorts the list.
const DirectoryServer* RoomDirectory::PickRoomServer() {
    std::lock_guard lock(mutex_);
    // A new server list brings fresh room counts, so the rooms added by hand on top of the old
    // list are forgotten.
    if (snapshot_ != snapshotSeen_) {
        snapshotSeen_ = snapshot_;
        sentSince_.clear();
    }
    const DirectoryServer* best = nullptr;
    double bestLoad = 0;
    for (const DirectoryServer& s : servers_) {
        // This server is left out because Ask comes here only when it cannot take the room itself.
        // The maxRooms test also keeps the division below from dividing by zero.
        if (s.door || s.draining || s.maxRooms <= 0 || s.id == settings_.serverId) continue;
        // A server listed with 99 of 100 rooms that was already sent one since then counts as 100
        // and is passed over as full.
        const long rooms = s.rooms + sentSince_[s.id];
        if (rooms >= s.maxRooms) continue;
        const double load = double(rooms) / double(s.maxRooms);
        if (!best || load < bestLoad) best = &s, bestLoad = load;
    }
    if (best) sentSince_[best->id] += 1;
    return best;
}

// Any of a server's hosts reaches all its rooms (one room logic behind them all): the players it is
// sent are spread over them.
std::string RoomDirectory::OneOf(const std::string& addresses) {
    std::vector<std::string> all;
    std::stringstream list(addresses);
    for (std::string a; std::getline(list, a, ',');) {
        if (!a.empty()) all.push_back(a);
    }
    // A list with no usable entry is returned as it came, which also keeps the modulo below from
    // dividing by zero.
    if (all.empty()) return addresses;
    // One generator per thread, since both the server's loop (through Ask) and the worker (through
    // Turn) pick addresses.
    thread_local std::minstd_rand pick{std::random_device{}()};
    return all[pick() % all.size()];
}

void RoomDirectory::Ask(const PlacementAsk& ask) {
    switch (ask.op) {
        case MsgType::CreateRoom: {
            // A room server keeps the rooms its own players ask for; a front door, a draining or a
            // full server sends them to the least loaded room server.
            const bool here = !settings_.frontDoorOnly && !draining_ && size_t(rooms_) < settings_.maxRooms;
            // Being chosen to hold the room is not enough: the name must still be claimed in
            // Redis, so the answer waits for the worker.
            if (here) return Queue(Job{Job::Kind::Claim, ask});
            if (const DirectoryServer* s = PickRoomServer()) {
                PlacementAnswer a;
                a.kind = PlacementAnswer::Kind::Redirect;
                a.address = s->addresses.size() > 1 ? OneOf(Join(s->addresses)) : s->address;
                a.op = MsgType::CreateRoom;
                a.name = ask.name;
                return Answer(ask, a);
            }
            // Both cases carry the same code; only the text tells a full set of servers from a
            // directory that is down.
            return Answer(ask, Refused(net::code::kServerFull,
                                       reachable_ ? "no server can take a room" : "the room directory is unreachable"));
        }
        case MsgType::JoinRoom: return Queue(Job{Job::Kind::Lookup, ask});
        case MsgType::JoinRandom: return Queue(Job{Job::Kind::Pop, ask});
        default: return Answer(ask, Refused(net::code::kNotAllowed, "not a room operation"));
    }
}

void RoomDirectory::RoomSealed(const std::string& gameVersion, const std::string& name) {
    PlacementAsk ask;
    ask.gameVersion = gameVersion;
    ask.name = name;
    Queue(Job{Job::Kind::Seal, ask});
}

void RoomDirectory::RoomClosed(const std::string& gameVersion, const std::string& name) {
    PlacementAsk ask;
    ask.gameVersion = gameVersion;
    ask.name = name;
    Queue(Job{Job::Kind::Close, ask});
}

void RoomDirectory::Poll(RoomServer& server, double now) {
    // Ask compares this count with maxRooms, and the heartbeat publishes it to the other servers,
    // so both see the load as of the latest Poll.
    rooms_ = long(server.RoomCount());
    peers_ = long(server.PeerCount());
    std::vector<std::pair<PlacementAsk, PlacementAnswer>> ready;
    {
        std::lock_guard lock(mutex_);
        // Swapped out so that Place runs without the lock: a call from there back into Ask or
        // RoomClosed can take mutex_, and an answer added meanwhile waits for the next Poll.
        ready.swap(answers_);
    }
    for (auto& [ask, answer] : ready) server.Place(ask, answer, now);
}

// Returns a copy, because the worker replaces the list at every heartbeat.
std::vector<DirectoryServer> RoomDirectory::Servers() const {
    std::lock_guard lock(mutex_);
    return servers_;
}

std::string RoomDirectory::StatusLine() const {
    std::ostringstream s;
    s << "id " << settings_.serverId << ", address " << settings_.publicAddress << ", "
      << (settings_.frontDoorOnly ? "front door" : "room server") << (draining_ ? ", draining" : "") << ", directory "
      << (reachable_ ? "up" : "down");
    const auto servers = Servers();
    s << ", servers " << servers.size() << ":";
    for (const auto& sv : servers) {
        s << " " << sv.id << " " << sv.address << " rooms " << sv.rooms << "/" << sv.maxRooms << " peers " << sv.peers
          << (sv.door ? " door" : "") << (sv.draining ? " draining" : "") << ";";
    }
    return s.str();
}

// Only a claim, a lookup and a pop have a peer waiting, and each must get an answer or that peer
// would wait on. A reclaim can be dropped too: its room is still in mine_, and the next connection
// claims it again.
void RoomDirectory::FailAll(std::vector<Job>& jobs, const char* why) {
    for (const Job& job : jobs) {
        switch (job.kind) {
            case Job::Kind::Claim:
            case Job::Kind::Lookup:
            case Job::Kind::Pop: Answer(job.ask, Refused(net::code::kServerFull, why)); break;
            default: break;  // a seal or close lost with the directory: the names expire with it
        }
    }
    jobs.clear();
}

// The worker's loop: wait for jobs, a due heartbeat or the stop, connect if needed, then run one
// Turn. redis_ and mine_ are touched only on this thread and therefore need no lock.
void RoomDirectory::Run() {
    using Clock = std::chrono::steady_clock;
    auto nextBeat = Clock::now();
    auto nextConnect = Clock::now();
    const auto beat =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings_.heartbeatSeconds));
    bool stopping = false, saidDown = false;
    while (true) {
        std::vector<Job> jobs;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_until(lock, nextBeat, [&] { return stopping_ || !jobs_.empty(); });
            // Read under the same lock as the jobs, so everything queued before Stop set the flag
            // is in this last batch and is still sent before the loop ends.
            stopping = stopping_;
            jobs.assign(std::make_move_iterator(jobs_.begin()), std::make_move_iterator(jobs_.end()));
            jobs_.clear();
        }
        auto* c = static_cast<redisContext*>(redis_);
        if (!c && Clock::now() >= nextConnect) {
            const long ms = long(settings_.ioTimeoutSeconds * 1000);
            // Splits milliseconds into seconds and microseconds: 2.0 s gives {2, 0}, and 0.25 s
            // gives {0, 250000}.
            timeval tv{ms / 1000, (ms % 1000) * 1000};
            c = redisConnectWithTimeout(settings_.redisHost.c_str(), settings_.redisPort, tv);
            if (!c || c->err) {
                // Said once per outage, not once a second.
                if (log_ && (reachable_.exchange(false) || !saidDown)) {
                    log_(0, std::string("directory: cannot reach Redis at ") + settings_.redisHost + ":" +
                                std::to_string(settings_.redisPort) + ": " + (c ? c->errstr : "no memory"));
                }
                saidDown = true;
                // hiredis returns a context even for a failed connection, to carry the error text,
                // and it must be freed like a good one.
                if (c) redisFree(c);
                c = nullptr;
                nextConnect = Clock::now() + std::chrono::seconds(1);
            } else {
                // The timeout given at connecting covers only that step. This one bounds the later
                // reads and writes; without it a silent Redis could hold the worker, and with it
                // Stop, indefinitely.
                redisSetTimeout(c, tv);
                redis_ = c;
                saidDown = false;
                // Makes the heartbeat due in this very turn, so the server's entry is back right
                // after its rooms are claimed.
                nextBeat = Clock::now();
                std::vector<Job> again;
                for (const auto& [key, state] : mine_) {
                    PlacementAsk ask;
                    ask.gameVersion = key.first;
                    ask.name = key.second;
                    // Only a visible room that never filled goes back into the random queue;
                    // (true, true), visible but sealed, is claimed by name alone.
                    ask.visible = state.first && !state.second;
                    again.push_back(Job{Job::Kind::Reclaim, ask});
                }
                // In front of the waiting jobs, because one of them may close a room that is being
                // reclaimed. The other way round, the name would be freed and then claimed again
                // for a room that is gone.
                jobs.insert(jobs.begin(), again.begin(), again.end());
                if (!again.empty() && log_)
                    log_(1, "directory: claiming this server's " + std::to_string(again.size()) + " rooms again");
                if (log_)
                    log_(2, "directory: connected to Redis at " + settings_.redisHost + ":" +
                                std::to_string(settings_.redisPort));
            }
        }
        if (!c) {
            FailAll(jobs, "the room directory is unreachable");
            if (stopping) break;
            // Wait for the next attempt without spinning.
            std::unique_lock lock(mutex_);
            // New jobs do not end this wait; they are picked up at the next attempt, and then
            // served or refused.
            wake_.wait_until(lock, nextConnect, [&] { return stopping_; });
            continue;
        }
        const bool heartbeat = !stopping && Clock::now() >= nextBeat;
        // Counted from now and not from the missed time, so a worker held up for long sends one
        // heartbeat instead of several in a row. With the default settings, beats one second apart
        // renew an entry that lasts three.
        if (heartbeat) nextBeat = Clock::now() + beat;
        if (!Turn(jobs, heartbeat)) {
            // A hiredis context cannot be used again after an error, so it is dropped and a later
            // pass connects anew.
            redisFree(c);
            redis_ = nullptr;
            if (log_ && reachable_.exchange(false)) log_(0, "directory: lost Redis");
            FailAll(jobs, "the room directory is unreachable");
            nextConnect = Clock::now() + std::chrono::milliseconds(200);
        }
        if (stopping) break;
    }
    // Leaving: the entry goes at once, so no front door sends players here any more.
    if (auto* c = static_cast<redisContext*>(redis_)) {
        AppendArgv(c, {"DEL", kServerPrefix + settings_.serverId});
        AppendArgv(c, {"SREM", kPrefix + "servers", settings_.serverId});
        // One reply for each of the two commands. If the connection fails here, the entry still
        // lapses by its own expiry.
        for (int i = 0; i < 2; ++i) {
            void* reply = nullptr;
            if (redisGetReply(c, &reply) != REDIS_OK) break;
            freeReplyObject(reply);
        }
        redisFree(c);
        redis_ = nullptr;
    }
}

// One pipeline: every job, then the heartbeat; then every reply in the same order. False when the
// connection failed (jobs not yet answered are left in `jobs`).
bool RoomDirectory::Turn(std::vector<Job>& jobs, bool heartbeat) {
    auto* c = static_cast<redisContext*>(redis_);
    const std::string& me = settings_.serverId;
    // Each kind of job must append exactly one command: the loop that reads the replies pairs them
    // with jobs by position alone, so an extra or missing command would give every later peer
    // another's answer.
    for (const Job& job : jobs) {
        const std::string& v = job.ask.gameVersion;
        const std::string member = me + "\n" + job.ask.name;
        switch (job.kind) {
            case Job::Kind::Claim:
            case Job::Kind::Reclaim:
                // Three keys, then four arguments. The shared "order" counter supplies the queue's
                // scores, so rooms line up by claim across servers without comparing clocks; a
                // reclaimed visible room draws a new number and goes behind those already waiting.
                AppendArgv(c, {"EVAL", kClaim, "3", RoomKey(v, job.ask.name), RandomKey(v), kPrefix + "order", me,
                               kServerPrefix, job.ask.visible ? "1" : "0", member});
                break;
            case Job::Kind::Close:
                // Forgotten before the command is sent, so a connection lost in this turn cannot
                // lead to the closed room being claimed again.
                mine_.erase({v, job.ask.name});
                AppendArgv(c, {"EVAL", kClose, "2", RoomKey(v, job.ask.name), RandomKey(v), me, member});
                break;
            case Job::Kind::Seal:
                // Marked before any reply, so that a later reclaim does not put the full room back
                // into the queue.
                if (auto it = mine_.find({v, job.ask.name}); it != mine_.end()) it->second.second = true;
                AppendArgv(c, {"ZREM", RandomKey(v), member});
                break;
            case Job::Kind::Lookup: {
                // Sent as plain decimals for the script's tonumber: by default "0.333333" and
                // "5.000000". A missing bucket counts as full, so it may expire once it would have
                // refilled: 5 / 0.333333 is just over 15, rounded up to 16, plus 1 makes 17
                // seconds. Only a failed lookup spends a token, but an address with less than one
                // is refused even for a name that exists.
                char rate[32], burst[32];
                std::snprintf(rate, sizeof rate, "%.6f", settings_.failedJoinRate);
                std::snprintf(burst, sizeof burst, "%.6f", settings_.failedJoinBurst);
                AppendArgv(c, {"EVAL", kLookup, "2", RoomKey(v, job.ask.name), kPrefix + "fail:" + job.ask.address,
                               kServerPrefix, rate, burst});
                break;
            }
            case Job::Kind::Pop: AppendArgv(c, {"EVAL", kPop, "1", RandomKey(v), kServerPrefix}); break;
        }
    }
    if (heartbeat) {
        std::string addresses = settings_.publicAddress;
        for (const std::string& a : settings_.moreAddresses) addresses += "," + a;
        // A front door reports room for 0 rooms. The script writes this server's entry before it
        // reads the list, so the server finds itself in the result.
        AppendArgv(c, {"EVAL", kHeartbeat, "2", kServerPrefix + me, kPrefix + "servers",
                       std::to_string(settings_.expiryMs), me, settings_.publicAddress, std::to_string(rooms_.load()),
                       std::to_string(peers_.load()), std::to_string(settings_.frontDoorOnly ? 0 : settings_.maxRooms),
                       draining_ ? "1" : "0", settings_.frontDoorOnly ? "1" : "0", kServerPrefix, addresses});
    }
    size_t answered = 0;
    // Leaves only unanswered jobs for Run to refuse. If the third of five replies fails, answered
    // is 2, the first two jobs are removed, and no peer is answered twice.
    auto fail = [&] {
        jobs.erase(jobs.begin(), jobs.begin() + std::ptrdiff_t(answered));
        return false;
    };
    for (; answered < jobs.size(); ++answered) {
        const Job& job = jobs[answered];
        void* raw = nullptr;
        // The first call also sends out the whole pipeline appended above.
        if (redisGetReply(c, &raw) != REDIS_OK) return fail();
        auto* r = static_cast<redisReply*>(raw);
        // An error reply concerns one command and not the connection, so the turn goes on and the
        // cases below refuse the peer.
        if (r->type == REDIS_REPLY_ERROR && log_)
            log_(1, "directory: Redis refused a command: " + std::string(r->str, r->len));
        PlacementAnswer a;
        switch (job.kind) {
            case Job::Kind::Reclaim:
                if (r->type == REDIS_REPLY_INTEGER && r->integer != 1 && log_) {
                    log_(1, "directory: room '" + job.ask.name + "' of this server is claimed by another server now");
                }
                break;
            case Job::Kind::Claim:
                if (r->type == REDIS_REPLY_INTEGER && r->integer == 1) {
                    a.kind = PlacementAnswer::Kind::Here;
                    // Recorded only once Redis has confirmed the claim, and not yet sealed.
                    mine_[{job.ask.gameVersion, job.ask.name}] = {job.ask.visible, false};
                } else if (r->type == REDIS_REPLY_INTEGER)
                    a = Refused(net::code::kNameInUse, "a room of that name exists");
                else a = Refused(net::code::kServerFull, "the room directory refused");
                Answer(job.ask, a);
                break;
            case Job::Kind::Lookup:
                // kLookup answers {1, id, addresses} when found, {2} when the address has failed
                // too often, and {0} for no such room. The count is checked before elements 1 and
                // 2 are read.
                if (r->type == REDIS_REPLY_ARRAY && r->elements >= 1 && Long(r->element[0]) == 1 && r->elements == 3) {
                    // The id includes this run's nonce, so a name held by an earlier run of the
                    // same server does not match.
                    if (Str(r->element[1]) == me) {
                        a.kind = PlacementAnswer::Kind::Here;
                    } else {
                        a.kind = PlacementAnswer::Kind::Redirect;
                        a.op = MsgType::JoinRoom;
                        a.address = OneOf(Str(r->element[2]));
                        a.name = job.ask.name;
                    }
                } else if (r->type == REDIS_REPLY_ARRAY && r->elements >= 1 && Long(r->element[0]) == 2) {
                    a = Refused(net::code::kRateLimited, "too many failed joins; wait");
                } else if (r->type == REDIS_REPLY_ARRAY) {
                    a = Refused(net::code::kNoSuchRoom, "no such room");
                } else {
                    a = Refused(net::code::kServerFull, "the room directory refused");
                }
                Answer(job.ask, a);
                break;
            case Job::Kind::Pop:
                // An empty array means that the queue ran dry or that 64 entries in a row belonged
                // to dead servers.
                if (r->type == REDIS_REPLY_ARRAY && r->elements == 3) {
                    a.name = Str(r->element[1]);
                    if (Str(r->element[0]) == me) {
                        a.kind = PlacementAnswer::Kind::Here;
                    } else {
                        a.kind = PlacementAnswer::Kind::Redirect;
                        a.op = MsgType::JoinRoom;
                        a.address = OneOf(Str(r->element[2]));
                    }
                } else {
                    a = Refused(net::code::kNoRandomRoom, "no open room");
                }
                Answer(job.ask, a);
                break;
            // Replies to seals and closes are read only to keep the pipeline in step; no peer
            // waits for them.
            default: break;
        }
        freeReplyObject(r);
    }
    // Emptied before the heartbeat's reply is read: should that fail, Run finds nothing left to
    // refuse among peers already answered.
    jobs.clear();
    if (heartbeat) {
        void* raw = nullptr;
        if (redisGetReply(c, &raw) != REDIS_OK) return false;
        auto* r = static_cast<redisReply*>(raw);
        if (r->type == REDIS_REPLY_ARRAY) {
            std::vector<DirectoryServer> servers;
            for (size_t i = 0; i < r->elements; ++i) {
                const redisReply* e = r->element[i];
                // kHeartbeat builds eight fields per server, in the order read below; a row of any
                // other shape or with fewer is skipped.
                if (e->type != REDIS_REPLY_ARRAY || e->elements < 8) continue;
                DirectoryServer s;
                s.id = Str(e->element[0]);
                s.address = Str(e->element[1]);
                s.rooms = Long(e->element[2]);
                s.peers = Long(e->element[3]);
                s.maxRooms = Long(e->element[4]);
                s.draining = Long(e->element[5]) != 0;
                s.door = Long(e->element[6]) != 0;
                std::stringstream list(Str(e->element[7]));
                for (std::string a; std::getline(list, a, ',');) {
                    if (!a.empty()) s.addresses.push_back(a);
                }
                if (s.addresses.empty()) s.addresses.push_back(s.address);
                servers.push_back(std::move(s));
            }
            // SMEMBERS promises no order; sorting keeps the status line steady and settles ties in
            // PickRoomServer.
            std::sort(servers.begin(), servers.end(), [](auto& a, auto& b) { return a.id < b.id; });
            // The list and its number change under one lock, so PickRoomServer never sees new
            // counts together with the old number.
            std::lock_guard lock(mutex_);
            servers_ = std::move(servers);
            snapshot_ += 1;
            if (log_ && !reachable_.exchange(true)) log_(2, "directory: up");
        } else if (log_) {
            log_(1, "directory: the heartbeat was refused: " + Str(r));
        }
        freeReplyObject(r);
    }
    return true;
}

}  // namespace swerve::server
