// RoomClient: this engine's connection to the room server: rooms, networked objects, remote calls,
// state streams and the shared clock. One per engine (Engine::System<RoomClient>()), so two engines
// in one process are two devices; the engine services it between frames, where it sends what the
// frame queued and hands what arrived to the game in the fixed callback order (RoomCallbacks.h).
//
// Sections: set-up / connection / rooms / objects / rates and the queue / scene loading / the
// shared clock / callbacks / statistics.
//
// Nothing here blocks and nothing throws across a frame: an operation that does not fit the
// present state returns false and logs why; bad input from the network is dropped and counted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/net/RoomCallbacks.h"
#include "platform/net/RoomTransport.h"
#include "platform/net/ServerClock.h"
#include "protocol/CallTable.h"

namespace swerve::net {

class NetView;

struct RoomOptions {
    uint8_t maxPlayers = 2;  // 1..16
    bool isVisible = true;   // false: join random never finds the room
};

struct RoomInfo {
    std::string name;
    uint8_t maxPlayers = 0;
    bool isVisible = true;
    int playerCount = 0;
};

// Settings of the client; Check() says what to fix.
struct RoomClientSettings {
    double connectTimeout = 10.0;  // seconds from Connect to the server's welcome
    // Seconds a room request (create, join, leave) waits for the server's answer; past it the
    // server counts as unreachable and the connection is dropped.
    double roomRequestTimeout = 10.0;
    // Undecodable packets a server may send in one connection before the client leaves it.
    int maxMalformedPackets = 30;
    int sendRate = 20;          // times per second the outgoing queue goes out
    int streamRate = 10;        // state-stream ticks per second of each owned view
    double pingInterval = 1.0;  // seconds between clock pings once the first few are in
    // Calls for a view that does not exist yet (a scene still loading) wait this long, this many.
    size_t maxHeldCalls = 64;
    double heldCallSeconds = 10.0;
    // The level-load pause ends by itself if the scene never shows up (a misspelt name).
    double levelLoadTimeout = 30.0;
    std::string Check() const;
};

struct RoomClientStats {
    uint64_t packetsIn = 0, messagesIn = 0, packetsOut = 0, messagesOut = 0;
    uint64_t malformedPackets = 0;  // undecodable, or a type only a client sends
    uint64_t refusedMessages = 0;   // decodable but not allowed: unknown call, wrong signature, ...
    uint64_t heldCalls = 0;         // calls that had to wait for their view
    uint64_t expiredCalls = 0;      // held calls that gave up (too many, too long)
    uint64_t unhandledCalls = 0;    // calls whose view has no handler of that name
};

enum class ClientState : uint8_t { Disconnected, Connecting, Connected, Joining, InRoom, Leaving };

class RoomClient final : public EngineSystem {
public:
    explicit RoomClient(Engine& engine);
    ~RoomClient() override;
    RoomClient(const RoomClient&) = delete;
    RoomClient& operator=(const RoomClient&) = delete;

    // This engine's client (made on first use).
    static RoomClient& Of(Engine& engine) { return engine.System<RoomClient>(); }

    // ---- set-up ----
    // The call table both sides enforce, and where connections come from (EnetTransport::Factory,
    // RoomHub::Factory). Without a factory every connect fails.
    void Setup(const CallTable& table, TransportFactory factory, RoomClientSettings settings = {});
    // Where a server's Redirect leads (EnetTransport::Redirects): the room is on another server of
    // a cluster. Without it a redirected operation fails (32762) as if the server were full.
    void SetRedirects(RedirectFactory redirects);
    const CallTable* table() const;
    // Whether a room server was set up at all (a page given no ws:// address has none).
    bool HasServer() const;
    RoomClientSettings& settings();

    // ---- connection ----
    // Starts connecting; OnConnected follows, or OnDisconnected(ConnectTimeout). False when
    // already connected or connecting, or the transport cannot start (then OnDisconnected follows).
    bool Connect();
    // Closes the connection; OnDisconnected(ByClient) follows between frames. Leaves any room
    // without OnLeftRoom.
    void Disconnect();
    bool IsConnected() const;  // connecting or connected
    bool IsReady() const;      // the server has welcomed this device
    ClientState state() const;
    std::string gameVersion;  // rooms are per game version; set before connecting

    // ---- rooms ----
    // Each returns true when the request went out; its answer comes as a callback. Only one room
    // operation is under way at a time.
    bool CreateRoom(const std::string& name, const RoomOptions& options);
    bool JoinRoom(const std::string& name);
    bool JoinRandomRoom();
    // becomeInactive is accepted for the game's sake; rooms keep no inactive players.
    bool LeaveRoom(bool becomeInactive = true);
    bool InRoom() const;
    bool IsHost() const;
    const RoomInfo* CurrentRoom() const;  // null outside a room
    NetPlayer LocalPlayer() const;
    std::vector<NetPlayer> PlayerList() const;  // joining order

    // ---- objects ----
    // Clones the engine's template of that name here and on every other device of the room, owned
    // by this device. Null (logged) outside a room or when the table or this device's role forbids it.
    Object* Instantiate(std::string_view templateName, Vector3 position, Quaternion rotation);
    // Destroys a networked object of this device here and on the others. False for anything else.
    bool Destroy(Object& object);

    // ---- rates and the queue ----
    void SetSendRate(int perSecond);
    void SetStreamRate(int perSecond);
    int SendRate() const;
    int StreamRate() const;
    // Sends everything queued now instead of at the next send tick.
    void SendNow();
    // While false, nothing is dispatched (the connection is still serviced; pings go on).
    bool isDispatching = true;

    // ---- scene loading ----
    // Loads a scene with dispatch paused until it has run its first frame, so messages for its
    // views wait for them. False for an unknown scene.
    bool LoadSceneHoldingMessages(std::string_view sceneName);

    // ---- the shared clock ----
    // The server's clock, seconds (double precision). Before the first answer: this device's own.
    double Time() const;
    const ServerClock& serverClock() const;

    // ---- callbacks ----
    // `owner`: the component that implements `target`; once its object is gone it hears nothing.
    void AddListener(RoomCallbacks& target, const Component* owner = nullptr);
    void RemoveListener(RoomCallbacks& target);

    // ---- statistics ----
    const RoomClientStats& stats() const;

    // For tests of game code that only reads the room flags: pretends to be in a room (or not)
    // without any connection. Ignored while connected.
    void SimulateRoomState(bool inRoom, bool isHost);

    // ---- engine hooks ----
    void BetweenFrames() override;
    void OnObjectDestroyed(Object& object) override;

    // Internal: NetView registration and sending.
    void RegisterView(NetView& view);
    void UnregisterView(NetView& view);
    bool SendRpc(NetView& view, std::string_view name, CallTarget target, NetArgs args);
    bool TakePendingIdentity(int32_t& viewId, int32_t& owner);
    int32_t HostActor() const;
    int32_t LocalActor() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace swerve::net
