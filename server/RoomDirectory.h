// RoomDirectory: the directory of room servers, their rooms' names and the one random queue, kept
// in Redis, so that several swerve-server processes act as one room service. It is the
// RoomPlacement of a server started with --directory.
//
// Sections: settings / what the directory says of a server / the directory.
//
// Why Redis and not the services' PostgreSQL: everything here is small, hot and short-lived (a
// name lives as long as its room, a server as long as its heartbeat), the decisions that must be
// made in one place (a name claimed once, the oldest waiting room taken once) are single Lua
// scripts run atomically by one Redis, and liveness is a key's expiry rather than a sweeper. None
// of it needs to survive the directory's restart: servers announce themselves again within a
// heartbeat, and a room lost from the directory only stops being findable while it lives.
//
// Keys (prefix "swerve:"): server:<id> a hash (address, rooms, peers, maxRooms, draining, door)
// that expires unless the server's heartbeat renews it; servers, the set of ids; room:<version>:
// <name> the id of the server holding that room; random:<version> a sorted set of waiting random
// rooms ("<id>\n<name>") by creation order; fail:<address> the failed-join bucket of an address,
// shared by every server, so a guesser gains nothing by spreading over servers.
//
// Threads: the server's loop calls everything but the worker, which alone talks to Redis, one
// pipeline per turn (so a slow link to the directory costs one round trip per turn, not one per
// request), and hands the answers back through Poll.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "server/RoomPlacement.h"

namespace swerve::server {

class RoomServer;

// ---- settings -------------------------------------------------------------------------------
struct DirectorySettings {
    std::string redisHost = "127.0.0.1";
    uint16_t redisPort = 6379;
    std::string serverId;       // unique among the servers; a process adds its own nonce
    std::string publicAddress;  // "host:port" the clients reach this server at
    // Its other ENet hosts' addresses (--hosts): players sent here are spread over all of them.
    std::vector<std::string> moreAddresses;
    bool frontDoorOnly = false;  // holds no rooms: every operation goes to a room server
    size_t maxRooms = 10000;
    double heartbeatSeconds = 1.0;
    int expiryMs = 3000;  // a server whose heartbeat stops is forgotten after this
    double failedJoinRate = 1.0 / 3.0, failedJoinBurst = 5;
    double ioTimeoutSeconds = 2.0;  // a directory that does not answer within this is down
};

// ---- what the directory says of a server ----------------------------------------------------
struct DirectoryServer {
    std::string id, address;
    std::vector<std::string> addresses;  // address first, then the server's other hosts
    long rooms = 0, peers = 0, maxRooms = 0;
    bool draining = false, door = false;
};

// ---- the directory --------------------------------------------------------------------------
class RoomDirectory final : public RoomPlacement {
public:
    using LogFn = std::function<void(int level, std::string_view line)>;

    RoomDirectory(DirectorySettings settings, LogFn log);
    ~RoomDirectory() override;
    RoomDirectory(const RoomDirectory&) = delete;
    RoomDirectory& operator=(const RoomDirectory&) = delete;

    // Starts the worker; false with `error` when the settings cannot work.
    bool Start(std::string& error);
    // Sends what is queued (names of closed rooms), takes this server out, stops the worker.
    void Stop();

    void Ask(const PlacementAsk& ask) override;
    void RoomSealed(const std::string& gameVersion, const std::string& name) override;
    void RoomClosed(const std::string& gameVersion, const std::string& name) override;

    // The server's loop: hands every answer that came in to `server`, and tells the directory the
    // server's load for the next heartbeat.
    void Poll(RoomServer& server, double now);
    // A draining server takes no new rooms; the directory sends them elsewhere.
    void SetDraining(bool draining) { draining_ = draining; }
    bool reachable() const { return reachable_; }
    const std::string& id() const { return settings_.serverId; }
    std::vector<DirectoryServer> Servers() const;
    // "id ..., address ..., directory up, servers 3: id address rooms/max peers, ..."
    std::string StatusLine() const;

private:
    struct Job {
        enum class Kind : uint8_t { Claim, Lookup, Pop, Seal, Close, Reclaim } kind;
        PlacementAsk ask;
    };
    void Answer(const PlacementAsk& ask, PlacementAnswer answer);
    void Queue(Job job);
    void Run();
    bool Turn(std::vector<Job>& jobs, bool heartbeat);
    void FailAll(std::vector<Job>& jobs, const char* why);
    const DirectoryServer* PickRoomServer();
    std::string OneOf(const std::string& addresses);  // a comma-separated list

    DirectorySettings settings_;
    LogFn log_;
    std::string nonceId_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::vector<std::pair<PlacementAsk, PlacementAnswer>> answers_;
    std::vector<DirectoryServer> servers_;
    bool stopping_ = false;
    std::thread worker_;

    std::atomic<bool> draining_{false}, reachable_{false};
    std::atomic<long> rooms_{0}, peers_{0};
    // Rooms sent to each server since its last heartbeat was read, so that a burst of creations
    // between two heartbeats spreads instead of piling onto the one that looked emptiest.
    std::map<std::string, long> sentSince_;
    uint64_t snapshotSeen_ = 0, snapshot_ = 0;
    void* redis_ = nullptr;  // the worker's redisContext
    // The worker's own record of this server's claimed names (version, name) -> (visible, sealed),
    // claimed again on every new connection: a directory that restarted, or failed over to a copy
    // that missed the latest writes, learns them back before it decides anything new.
    std::map<std::pair<std::string, std::string>, std::pair<bool, bool>> mine_;
};

}  // namespace swerve::server
