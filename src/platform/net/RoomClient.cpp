// RoomClient implementation. Sections: state / sending / receiving / dispatch / rooms and objects /
// the frame / the public operations.
#include "platform/net/RoomClient.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/Log.h"
#include "platform/net/NetView.h"

namespace swerve::net {

// The switch has no default, so a value outside the enum falls through to the "?" at the end.
const char* DisconnectCauseName(DisconnectCause cause) {
    switch (cause) {
        case DisconnectCause::ByClient: return "by client";
        case DisconnectCause::ConnectTimeout: return "connect timeout";
        case DisconnectCause::Timeout: return "timeout";
        case DisconnectCause::ServerShutdown: return "server shutdown";
        case DisconnectCause::Protocol: return "protocol";
        case DisconnectCause::Flood: return "flood";
        case DisconnectCause::Malformed: return "malformed";
    }
    return "?";
}

// Returns the first problem found as text, or an empty string when the settings can be used. The
// times are tested as !(x > 0) and not as x <= 0 so that NaN fails too: NaN > 0 is false, and the
// negation turns that into an error.
std::string RoomClientSettings::Check() const {
    if (!(connectTimeout > 0)) return "connectTimeout must be above 0 seconds";
    if (sendRate < 1 || sendRate > 1000) return "sendRate must be 1..1000 per second";
    if (streamRate < 1 || streamRate > 1000) return "streamRate must be 1..1000 per second";
    if (!(pingInterval > 0)) return "pingInterval must be above 0 seconds";
    if (maxHeldCalls < 1) return "maxHeldCalls must be at least 1";
    if (!(heldCallSeconds > 0)) return "heldCallSeconds must be above 0";
    if (!(levelLoadTimeout > 0)) return "levelLoadTimeout must be above 0";
    if (!(roomRequestTimeout > 0)) return "roomRequestTimeout must be above 0 seconds";
    if (maxMalformedPackets < 1) return "maxMalformedPackets must be at least 1";
    return {};
}

namespace {

// The first pings come quickly so the shared clock is good within a fraction of a second.
constexpr int kQuickPings = 5;
// In seconds, used until kQuickPings pings are out; after that settings.pingInterval takes over.
constexpr double kQuickPingInterval = 0.1;

// Maps the transport's reason to the cause the game is told. A reason outside the enum ends up as
// Timeout as well.
DisconnectCause CauseOf(DisconnectReason reason) {
    switch (reason) {
        case DisconnectReason::Timeout:
        case DisconnectReason::Quit:  // the server never quits; treat as a drop
            return DisconnectCause::Timeout;
        case DisconnectReason::Shutdown: return DisconnectCause::ServerShutdown;
        case DisconnectReason::Protocol: return DisconnectCause::Protocol;
        case DisconnectReason::Flood: return DisconnectCause::Flood;
        case DisconnectReason::Malformed: return DisconnectCause::Malformed;
    }
    return DisconnectCause::Timeout;
}

// True when no string argument is longer than kMaxStringBytes; the length is counted in bytes, not
// characters, and values of other types pass. Both send paths, SendRpc and WriteStreams, ask this
// before they queue anything.
bool StringsFit(const NetArgs& args) {
    return std::all_of(args.begin(), args.end(), [](const NetValue& v) {
        auto* s = std::get_if<std::string>(&v);
        return !s || s->size() <= kMaxStringBytes;
    });
}

}  // namespace

// ---- state ----------------------------------------------------------------------------------

struct RoomClient::Impl {
    Engine& engine;
    // Null until Setup runs. The client keeps the address and no copy, so the table has to outlive
    // it.
    const CallTable* table = nullptr;
    TransportFactory factory;
    RedirectFactory redirects;
    RoomClientSettings settings;
    RoomClientStats stats;

    std::unique_ptr<RoomTransport> transport;
    ClientState state = ClientState::Disconnected;
    // Set when the transport reports Connected, and cleared by a drop or at the start of a
    // redirect. While it is false, SendOut discards what is queued instead of keeping it.
    bool transportUp = false;
    double connectStarted = 0;
    double requestStarted = 0;                         // when the room request in hand (Joining, Leaving) was sent
    uint64_t malformedHere = 0;                        // in this connection
    std::optional<DisconnectCause> pendingDisconnect;  // raised at the next dispatch

    struct Room {
        RoomInfo info;
        int32_t localActor = 0;
        int32_t host = 0;
        std::vector<int32_t> actors;
    };
    // Holds a value from JoinedMsg until LeftMsg or a drop, so it is still set while the state is
    // Leaving. Code that may act only as a full member of the room has to test the state as well.
    std::optional<Room> room;
    // CreatedMsg sets this and the JoinedMsg after it uses it up, which is how one join handler
    // knows whether to raise OnCreatedRoom first.
    bool createdPending = false;
    bool replaying = false;
    // The room operation under way, as the game asked it and as the last redirect rewrote it: a
    // redirect's outcome is reported as the first operation's.
    struct Asked {
        MsgType firstOp = MsgType::CreateRoom;
        CreateRoomMsg create;  // its options, for a create sent on to another server
        MsgType op = MsgType::CreateRoom;
        std::string name;
        int redirects = 0;
    };
    // Set by each create or join request and cleared on the join, on a failure other than a
    // refused leave, and on a drop. On(RedirectMsg) refuses to act without it.
    std::optional<Asked> asked;
    bool redirecting = false;  // connecting to the server a redirect named
    // Number of the next object this device creates. It starts at 1 because a view id whose
    // remainder by kViewsPerActor is 0 is refused by On(InstantiateMsg).
    int32_t nextViewIndex = 1;

    // Scene views and object views together, by view id. The pointers are not owned: RegisterView
    // and MakeObject add them, and an entry has to go before its view does.
    std::unordered_map<int32_t, NetView*> views;
    std::unordered_set<int32_t> goneViews;  // object views of this room that were destroyed
    struct Identity {
        int32_t viewId;
        int32_t owner;
    };
    // Set just while MakeObject runs; TakePendingIdentity reads it so that a view waking up inside
    // engine.Instantiate learns its id and owner.
    std::optional<Identity> instantiating;

    std::deque<Message> inbox;
    struct Held {
        RpcMsg call;
        double since;
    };
    // Calls that came before their view, oldest first. Both the overflow rule in Hold and the
    // delivery order in RetryHeld depend on that order.
    std::deque<Held> held;

    // One packet under construction per channel, with its number of messages in outCount. The two
    // must be cleared together, or the next packet would be cut at the wrong count.
    std::array<std::vector<uint8_t>, kChannelCount> out;
    std::array<size_t, kChannelCount> outCount{};
    double nextSend = 0, nextStreamTick = 0, nextPing = 0;
    int pingsSent = 0;
    ServerClock clock;

    // A listener, and optionally the object it lives on. hasOwner keeps "no owner was given" apart
    // from "the owner is gone": the first kind is still called, the second is skipped.
    struct Target {
        RoomCallbacks* target;
        ObjectHandle owner;
        bool hasOwner;
    };
    std::vector<Target> targets;

    struct Loading {
        std::string scene;
        uint64_t frame;
        double since;
    };
    // Set while LoadSceneHoldingMessages has dispatch paused. The frame number and the start time
    // feed the two ways out in UpdateLoading: the scene is there, or the wait was too long.
    std::optional<Loading> loading;

    bool simInRoom = false, simHost = false;
    std::vector<TransportEvent> events;  // reused every frame

    explicit Impl(Engine& e) : engine(e) {}

    double Now() const { return engine.clock().Now(); }

    // ---- sending ----
    void Queue(uint8_t channel, const Message& m) {
        auto& buf = out[channel];
        const size_t before = buf.size();
        Encode(m, buf);
        if (buf.size() > kMaxPacketBytes || outCount[channel] + 1 > kMaxMessagesPerPacket) {
            std::vector<uint8_t> tail(buf.begin() + std::ptrdiff_t(before), buf.end());
            buf.resize(before);
            SendOut(channel);
            buf = std::move(tail);
        }
        outCount[channel] += 1;
        stats.messagesOut += 1;
    }
    // Empties the buffer whether or not the bytes could go out. Without a transport that is up
    // they are dropped, so messages meant for one connection cannot turn up in the next.
    void SendOut(uint8_t channel) {
        auto& buf = out[channel];
        if (buf.empty()) return;
        if (transport && transportUp) {
            transport->Send(channel, buf);
            stats.packetsOut += 1;
        }
        buf.clear();
        outCount[channel] = 0;
    }
    // Flushes even when all buffers were empty, because SendOut may already have handed packets to
    // the transport outside this call, as the ping does.
    void SendAll() {
        for (uint8_t ch = 0; ch < kChannelCount; ++ch) SendOut(ch);
        if (transport) transport->Flush();
    }

    // ---- callbacks ----
    template <typename F>
    void Raise(F&& call) {
        // Walks a copy because a callback may add or remove listeners, which would invalidate
        // iterators into targets. The copy can be out of date, hence the two checks before each
        // call. A listener added during the walk first hears the next event.
        const std::vector<Target> snapshot = targets;
        for (const Target& t : snapshot) {
            if (t.hasOwner && !engine.Exists(t.owner)) continue;
            // Removed while an earlier target ran.
            if (std::none_of(targets.begin(), targets.end(), [&](const Target& x) { return x.target == t.target; }))
                continue;
            call(*t.target);
        }
    }
    // Outside a room both flags are false, whatever the actor. The actor is not looked up in the
    // room's list, so this also works for a player who has just left it.
    NetPlayer Player(int32_t actor) const {
        NetPlayer p;
        p.actor = actor;
        p.isLocal = room && actor == room->localActor;
        p.isHost = room && actor == room->host;
        return p;
    }

    // ---- leaving and dropping ----
    // Forgets the room. Networked objects are destroyed on a requested leave (they belong to a room
    // this device is no longer in); after a drop they stay until the game's scene goes, so a match
    // that is ending does not lose its rackets under it.
    void ForgetRoom(bool destroyObjects) {
        // Collected first, since erasing from views inside a loop over it would invalidate the
        // loop's iterator. Scene views stay registered: they belong to the scene and not to the
        // room.
        std::vector<NetView*> objectViews;
        for (auto& [id, view] : views) {
            if (!view->IsSceneView()) objectViews.push_back(view);
        }
        for (NetView* v : objectViews) {
            // The entry and the flag go before the object is destroyed, so whatever runs during
            // destruction finds the view already out of the network.
            views.erase(v->viewId_);
            v->registered_ = false;
            if (destroyObjects) engine.Destroy(v->object());
        }
        room.reset();
        createdPending = false;
        replaying = false;
        goneViews.clear();
        objectTemplates.clear();
        held.clear();
        nextViewIndex = 1;
    }
    // The one way from a live connection to Disconnected. It clears everything tied to the
    // connection but calls no listener: the cause waits in pendingDisconnect until Frame raises
    // it. It can therefore run in the middle of a receive or dispatch loop, and those loops test
    // transport to notice it.
    void Drop(DisconnectCause cause) {
        if (transport) transport->Disconnect(DisconnectReason::Quit);
        asked.reset();
        redirecting = false;
        transport.reset();
        transportUp = false;
        state = ClientState::Disconnected;
        ForgetRoom(false);
        inbox.clear();
        for (auto& b : out) b.clear();
        outCount = {};
        loading.reset();
        // A drop during a scene load would otherwise leave dispatch paused, because loading, the
        // record that ends the pause, has just been cleared.
        isMessageQueueRunningRef() = true;
        pendingDisconnect = cause;
    }
    // Points at the client's isDispatching, set in the constructor. False keeps messages in the
    // inbox; the transport is still serviced and clock samples are still taken.
    bool* queueRunning = nullptr;
    bool& isMessageQueueRunningRef() { return *queueRunning; }

    // ---- receiving ----
    void Receive(const TransportEvent& ev, double now) {
        stats.packetsIn += 1;
        // Kept between packets so its memory is reused.
        thread_local std::vector<Message> messages;
        const DecodeError err = DecodePacket(ev.data, messages);
        if (err != DecodeError::None) {
            Malformed(std::string("a packet that cannot be read (") + DecodeErrorName(err) + ")");
            return;
        }
        for (Message& m : messages) {
            stats.messagesIn += 1;
            const MsgType type = TypeOf(m);
            if (!SentByServer(type)) {
                Malformed("a message only a client sends");
                // Malformed may have dropped the connection. Going on would fill the inbox that
                // Drop has just cleared with messages of a connection that is over.
                if (!transport) return;
                continue;
            }
            if (auto* pong = std::get_if<PongMsg>(&m)) {
                // Clock samples are taken at once, paused or not, so a load does not spoil them.
                clock.AddSample(pong->clientTime, pong->serverTime, now);
                continue;
            }
            if (type == MsgType::Stream && !*queueRunning) continue;  // stale by the time the pause ends
            inbox.push_back(std::move(m));
        }
    }

    // A real server never sends what cannot be read: the first is logged, and a server that
    // keeps at it is left instead of logging every packet for as long as it lasts.
    void Malformed(const std::string& what) {
        stats.malformedPackets += 1;
        if (++malformedHere == 1) Log::Line(LogLevel::Warning, "room client: dropped ", what, " from the server");
        // Counts per connection. With a limit of 3, the first bad packet is logged, the second is
        // only counted, and the third drops the connection. With a limit of 1, the first does
        // both.
        if (malformedHere >= uint64_t(settings.maxMalformedPackets)) {
            Log::Line(LogLevel::Warning, "room client: the server sent ", malformedHere,
                      " packets that cannot be read; leaving it");
            Drop(DisconnectCause::Malformed);
        }
    }

    // ---- dispatch ----
    void Dispatch(double now) {
        // Held calls go before the inbox because they arrived earlier. This runs once per
        // dispatch, so a call whose view is created by a message further down waits for the next
        // dispatch.
        RetryHeld(now);
        // All three conditions are tested again after each message, since a handler can pause
        // dispatch by loading a scene or end the connection. What is left stays in the inbox
        // during a pause.
        while (!inbox.empty() && *queueRunning && transport) {
            // Moved out before it is handled: a handler may clear the inbox, as On(RedirectMsg)
            // does, and the message must outlive that.
            Message m = std::move(inbox.front());
            inbox.pop_front();
            std::visit([&](auto& msg) { On(msg, now); }, m);
        }
    }

    // Handles two cases. After a redirect the room operation is still under way, so the state
    // stays Joining and OnConnected is not raised again. On a first connect it completes the
    // handshake and tells the game.
    void On(WelcomeMsg& m, double now) {
        if (redirecting) {
            // Another server, another clock.
            redirecting = false;
            requestStarted = now;  // the operation is at its server now
            clock.Reset();
            clock.Seed(m.serverTime, now);
            pingsSent = 0;
            nextPing = now;
            return;
        }
        if (state != ClientState::Connecting) return;
        if (m.protocol != kProtocolVersion) {
            Log::Line(LogLevel::Error, "room client: the server speaks protocol ", int(m.protocol), ", this game ",
                      int(kProtocolVersion));
            Drop(DisconnectCause::Protocol);
            return;
        }
        state = ClientState::Connected;
        // One server time without a round trip gives a first estimate, and the pings due from now
        // on refine it.
        clock.Seed(m.serverTime, now);
        pingsSent = 0;
        nextPing = now;
        Raise([](RoomCallbacks& c) { c.OnConnected(); });
    }
    void On(CreatedMsg&, double) { createdPending = true; }
    void On(JoinedMsg& m, double) {
        // Accepted just while a request is in hand, so a stray or repeated message cannot replace
        // the room the game is in.
        if (state != ClientState::Joining) return Refuse("joined while not joining");
        room = Room{};
        room->info = RoomInfo{m.name, m.maxPlayers, m.visible, int(m.actors.size())};
        room->localActor = m.localActor;
        room->host = m.hostActor;
        room->actors = m.actors;
        state = ClientState::InRoom;
        asked.reset();
        replaying = true;
        nextViewIndex = 1;
        goneViews.clear();
        const bool created = createdPending;
        createdPending = false;
        if (created) Raise([](RoomCallbacks& c) { c.OnCreatedRoom(); });
        Raise([](RoomCallbacks& c) { c.OnJoinedRoom(); });
    }
    void On(ReplayDoneMsg&, double) { replaying = false; }
    // Carries the room operation over to another server without the game noticing: the state stays
    // Joining, the transport is swapped, and the operation is sent again once the new transport is
    // up. If it cannot be followed, the game gets the failure callback of the operation it asked
    // for.
    void On(RedirectMsg& m, double now) {
        if (state != ClientState::Joining || !asked || redirecting)
            return Refuse("a redirect while no room operation is under way");
        // Goes through On(OpFailedMsg) so local and server failures are reported alike. firstOp is
        // read before asked is cleared, and the state is already Connected, so a listener may ask
        // for another room from its callback.
        const auto fail = [&](const char* why) {
            state = ClientState::Connected;
            OpFailedMsg f{static_cast<uint8_t>(asked->firstOp), code::kServerFull, why};
            asked.reset();
            On(f, now);
        };
        if (!redirects) return fail("this game cannot follow the room to another server");
        // The count goes up before the test: the first, second and third redirects are followed,
        // and the fourth fails.
        if (++asked->redirects > 3) return fail("sent from server to server too often");
        // The new connection is started before the old one is given up, so a failure here leaves
        // the client connected to the server it was on.
        std::unique_ptr<RoomTransport> next = redirects(m.address);
        if (!next || !next->Connect()) return fail("the room's server cannot be reached");
        Log::Line(LogLevel::Info, "room client: the room is on ", m.address, "; going there");
        // Nothing of the first server counts any more: what it still sends, what was queued for it.
        if (transport) transport->Disconnect(DisconnectReason::Quit);
        transport = std::move(next);
        transportUp = false;
        inbox.clear();
        for (auto& b : out) b.clear();
        outCount = {};
        asked->op = static_cast<MsgType>(m.op);
        asked->name = m.name;
        redirecting = true;
        // Restarts the connect timeout for the new server; otherwise the wait would count from the
        // first connect, which may be long ago.
        connectStarted = now;
    }
    // Hello and the operation go together to the server a redirect named.
    void SendRedirected() {
        if (asked->op == MsgType::CreateRoom) {
            CreateRoomMsg c = asked->create;
            c.name = asked->name;
            Queue(kChannelReliable, c);
        } else {
            Queue(kChannelReliable, JoinRoomMsg{asked->name});
        }
    }
    void On(OpFailedMsg& m, double) {
        auto op = static_cast<MsgType>(m.op);
        // After a redirect the server answers the rewritten operation, but the game must hear
        // about its own. A JoinRandom sent on as JoinRoom that fails there is reported through
        // OnJoinRandomFailed.
        if (asked && asked->redirects > 0 && (op == MsgType::CreateRoom || op == MsgType::JoinRoom))
            op = asked->firstOp;
        if (op != MsgType::LeaveRoom) asked.reset();
        // A failure returns to the state before the request: a failed join leaves the client
        // connected without a room, and a refused leave puts it back in the room.
        if (state == ClientState::Joining) state = ClientState::Connected;
        if (state == ClientState::Leaving) state = ClientState::InRoom;
        createdPending = false;
        const std::string message = m.message;
        const int32_t code = m.code;
        switch (op) {
            case MsgType::CreateRoom: Raise([&](RoomCallbacks& c) { c.OnCreateRoomFailed(code, message); }); break;
            case MsgType::JoinRoom: Raise([&](RoomCallbacks& c) { c.OnJoinRoomFailed(code, message); }); break;
            case MsgType::JoinRandom: Raise([&](RoomCallbacks& c) { c.OnJoinRandomFailed(code, message); }); break;
            default:
                Log::Line(LogLevel::Warning, "room client: the server refused an operation: ", code, " - ", message);
                break;
        }
    }
    // The server's confirmation of a leave. The room is cleared before listeners run, so a
    // callback can already ask for the next one.
    void On(LeftMsg&, double) {
        if (!room) return Refuse("left while in no room");
        ForgetRoom(true);
        state = ClientState::Connected;
        Raise([](RoomCallbacks& c) { c.OnLeftRoom(); });
    }
    void On(PlayerEnteredMsg& m, double) {
        if (!room) return Refuse("player entered outside a room");
        // An actor already in the list is not added twice, which keeps playerCount equal to the
        // number of different actors, though the callback is raised again.
        if (std::find(room->actors.begin(), room->actors.end(), m.actor) == room->actors.end())
            room->actors.push_back(m.actor);
        room->info.playerCount = int(room->actors.size());
        const NetPlayer p = Player(m.actor);
        Raise([&](RoomCallbacks& c) { c.OnPlayerEnteredRoom(p); });
    }
    void On(PlayerLeftMsg& m, double) {
        if (!room) return Refuse("player left outside a room");
        // Taken before the list changes, and still marked as host if no HostChangedMsg has named
        // another one yet.
        const NetPlayer p = Player(m.actor);
        std::erase(room->actors, m.actor);
        room->info.playerCount = int(room->actors.size());
        Raise([&](RoomCallbacks& c) { c.OnPlayerLeftRoom(p); });
    }
    void On(HostChangedMsg& m, double) {
        if (!room) return Refuse("host changed outside a room");
        room->host = m.actor;
        const NetPlayer p = Player(m.actor);
        Raise([&](RoomCallbacks& c) { c.OnHostSwitched(p); });
    }
    void On(InstantiateMsg& m, double) {
        if (!room) return Refuse("creation outside a room");
        const TemplateRow* row = table->Template(m.templateName);
        if (!row) return Refuse("creation of a template the table does not know");
        // A view id is owner * kViewsPerActor + index, with the index from 1 to kViewsPerActor -
        // 1. If kViewsPerActor were 1000, actor 2 could use 2001 to 2999: 2000 fails the remainder
        // test, and 3001 fails the division because it belongs to actor 3. An id already in use is
        // refused too.
        if (m.viewId / kViewsPerActor != m.owner || m.viewId % kViewsPerActor == 0 || views.count(m.viewId)) {
            return Refuse("creation under a wrong or used view id");
        }
        Object* templ = engine.FindTemplate(m.templateName);
        if (!templ) {
            Log::Line(LogLevel::Error, "room client: no template '", m.templateName, "' in this engine; object ",
                      m.viewId, " is missing here");
            // Marked as gone so that calls for it are dropped at once instead of being held until
            // they expire.
            goneViews.insert(m.viewId);
            return;
        }
        const Vector3 position = m.position;
        const Quaternion rotation(m.rotation[0], m.rotation[1], m.rotation[2], m.rotation[3]);
        // Recorded before the object is made, because code that runs while it is created may
        // already need the view's kind, which is looked up through this map.
        objectTemplates[m.viewId] = row;
        MakeObject(*templ, position, rotation, m.viewId, m.owner);
    }
    // Shared by local and remote creation. The identity is on offer through instantiating while
    // the engine clones the template; afterwards, views that did not take it are filled in and
    // registered by hand.
    Object& MakeObject(Object& templ, Vector3 position, Quaternion rotation, int32_t viewId, int32_t owner) {
        instantiating = Identity{viewId, owner};
        Object& made = engine.Instantiate(templ, position, rotation);
        // A template that starts inactive has not run its views' Awake: give the identity now.
        if (NetView* view = made.GetComponent<NetView>(); view && !view->assigned_) {
            view->viewId_ = viewId;
            view->owner_ = owner;
            view->assigned_ = true;
        }
        if (NetView* view = made.GetComponent<NetView>(); view && !view->registered_) {
            // If the id is already taken, the existing entry stays and the new view is left
            // unregistered, so SendRpc and Destroy turn it down.
            auto [it, fresh] = views.try_emplace(viewId, view);
            view->registered_ = fresh;
        }
        instantiating.reset();
        return made;
    }
    void On(DestroyMsg& m, double) {
        if (!room) return Refuse("destruction outside a room");
        auto it = views.find(m.viewId);
        // An unknown id is still noted as gone, so calls that arrive later are not held for it. A
        // scene view is not destroyed from here.
        if (it == views.end() || it->second->IsSceneView()) {
            goneViews.insert(m.viewId);
            return;
        }
        // The owner recorded here decides, not the message: an actor can remove just its own
        // objects.
        if (it->second->owner_ != m.sender) return Refuse("destruction by someone other than the owner");
        NetView* view = it->second;
        views.erase(it);
        view->registered_ = false;
        goneViews.insert(m.viewId);
        engine.Destroy(view->object());
    }
    // Validates the call against the table before it looks for the view, so whatever gets into the
    // held list has a known id and fitting, finite arguments. Deliver relies on that.
    void On(RpcMsg& m, double now) {
        if (!room) return Refuse("call outside a room");
        const CallRow* row = table->Call(m.callId);
        if (!row) return Refuse("unknown call");
        if (!CallTable::Matches(row->args, m.args) || !AllFinite(m.args)) return Refuse("call arguments");
        // A call also waits when an earlier call for the same view is still held, even if the view
        // exists by now. If A is held for view V, V appears, and then B arrives, delivering B at
        // once would run it ahead of A.
        if (views.find(m.viewId) == views.end() || HasHeld(m.viewId)) {
            if (goneViews.count(m.viewId)) {
                Log::Line(LogLevel::Debug, "room client: ", row->name, " for gone object ", m.viewId, " dropped");
                return;
            }
            Hold(std::move(m), now);
            return;
        }
        Deliver(m);
    }
    bool HasHeld(int32_t viewId) const {
        return std::any_of(held.begin(), held.end(), [viewId](const Held& h) { return h.call.viewId == viewId; });
    }
    void Hold(RpcMsg&& m, double now) {
        stats.heldCalls += 1;
        // At the limit the oldest call makes room for the newest. With a limit of 2, holding a
        // third drops the first, which counts as expired.
        if (held.size() >= settings.maxHeldCalls) {
            stats.expiredCalls += 1;
            Log::Line(LogLevel::Warning, "room client: too many calls waiting for their views; dropped one for view ",
                      held.front().call.viewId);
            held.pop_front();
        }
        held.push_back(Held{std::move(m), now});
    }
    // Delivers held calls whose view has appeared and drops those that waited longer than
    // heldCallSeconds. It stops as soon as a handler pauses dispatch, and the rest stay held with
    // their original times.
    void RetryHeld(double now) {
        for (auto it = held.begin(); it != held.end() && *queueRunning;) {
            if (views.count(it->call.viewId)) {
                // Taken out of the list before the handler runs, so a handler that clears the list
                // does not destroy the arguments it is reading.
                RpcMsg call = std::move(it->call);
                it = held.erase(it);
                Deliver(call);
                // A handler may have changed the held list (a nested leave): start over.
                it = held.begin();
            } else if (now - it->since > settings.heldCallSeconds) {
                stats.expiredCalls += 1;
                Log::Line(LogLevel::Warning, "room client: a call for view ", it->call.viewId, " waited ",
                          settings.heldCallSeconds, " s for it and was dropped");
                it = held.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Runs the handlers bound to this call on its view. Both callers have had the row checked by
    // On(RpcMsg), so the table lookup is dereferenced without a test.
    void Deliver(const RpcMsg& m) {
        auto it = views.find(m.viewId);
        if (it == views.end()) return;
        NetView& view = *it->second;
        const CallRow& row = *table->Call(m.callId);
        // The table ties each call to one kind of view, so a valid call with another view's id is
        // refused before any binding is looked at.
        if (ViewKind(view) != row.viewKind) return Refuse("call on the wrong kind of view");
        // Calls carry no send time, so handlers see 0 here; stream ticks pass on the real one.
        const NetMessageInfo info{m.sender, 0};
        // Copy the handlers: one may bind more, or destroy the view's object.
        std::vector<NetView::Handler> handlers;
        for (const auto& b : view.bindings_) {
            // Several bindings may share a name with different signatures. Each one that fits the
            // arguments runs, in the order it was bound.
            if (b.name == row.name && CallTable::Matches(b.signature, m.args)) handlers.push_back(b.handler);
        }
        if (handlers.empty()) {
            stats.unhandledCalls += 1;
            Log::Line(LogLevel::Warning, "room client: no handler of ", row.name, " on view ", m.viewId);
            return;
        }
        for (auto& h : handlers) h(m.args, info);
    }
    void On(StreamMsg& m, double) {
        if (!room) return;
        auto it = views.find(m.viewId);
        // A tick for an unknown view is dropped without being held or counted: later ticks bring
        // fresher values.
        if (it == views.end() || it->second->IsSceneView()) return;
        NetView& view = *it->second;
        // The sender must be the owner known here, and an object of this device takes no ticks,
        // since its own state is the source.
        if (view.owner_ != m.sender || view.IsMine()) return Refuse("stream tick of an object its sender does not own");
        const TemplateRow* row = TemplateOf(view);
        if (!row || !CallTable::Matches(row->stream, m.values) || !AllFinite(m.values)) return Refuse("stream values");
        if (!view.observer_) return;
        NetStream stream(false, m.values);
        view.observer_(stream, NetMessageInfo{m.sender, m.sendTime});
    }
    // What a client sends never comes back from the server.
    template <typename T>
    void On(T&, double) {
        Refuse("a message the server never sends");
    }
    void Refuse(const char* why) {
        stats.refusedMessages += 1;
        Log::Line(LogLevel::Warning, "room client: dropped a message from the server: ", why);
    }

    // ---- views ----
    const TemplateRow* TemplateOf(const NetView& view) const {
        if (view.IsSceneView() || !table) return nullptr;
        auto it = objectTemplates.find(view.viewId_);
        return it == objectTemplates.end() ? nullptr : it->second;
    }
    // The kind comes from the table's scene view list for scene views and from the template's row
    // for objects. An empty string means no row was found.
    std::string ViewKind(const NetView& view) const {
        if (!table) return {};
        if (view.IsSceneView()) {
            const SceneViewSpec* s = table->SceneView(view.sceneViewId);
            return s ? s->viewKind : std::string();
        }
        const TemplateRow* t = TemplateOf(view);
        return t ? t->viewKind : std::string();
    }
    std::unordered_map<int32_t, const TemplateRow*> objectTemplates;  // object view id -> its template

    // ---- the frame ----
    void Frame() {
        const double now = Now();
        if (pendingDisconnect) {
            const DisconnectCause cause = *pendingDisconnect;
            // Cleared before the callback because Connect refuses to start while it is set. A
            // listener can thus reconnect from OnDisconnected, and the new transport is serviced
            // in this same pass.
            pendingDisconnect.reset();
            Log::Line(LogLevel::Info, "room client: disconnected (", DisconnectCauseName(cause), ")");
            Raise([cause](RoomCallbacks& c) { c.OnDisconnected(cause); });
        }
        if (!transport) return;
        events.clear();
        transport->Service(now, events);
        for (const TransportEvent& ev : events) {
            // An earlier event may have dropped the connection; the remaining events belong to it
            // and are skipped.
            if (!transport) break;
            switch (ev.kind) {
                case TransportEvent::Kind::Connected:
                    transportUp = true;
                    Queue(kChannelReliable, HelloMsg{kProtocolVersion, gameVersionRef()});
                    if (redirecting && asked) SendRedirected();
                    // Sent at once instead of at the next send tick, since the server's welcome
                    // depends on the hello arriving.
                    SendAll();
                    break;
                case TransportEvent::Kind::Packet: Receive(ev, now); break;
                case TransportEvent::Kind::Disconnected:
                    // What arrived before the close still counts (a refusal's code, for instance).
                    if (*queueRunning) Dispatch(now);
                    // A server that never answered is a failed connect, whatever the transport says.
                    Drop(state == ClientState::Connecting || redirecting ? DisconnectCause::ConnectTimeout
                                                                         : CauseOf(ev.reason));
                    break;
            }
        }
        // A drop in this pass is reported in this pass, so the game does not wait another frame
        // for it.
        if (!transport) return FrameAfterDrop();
        // Covers the transport's connect and the wait for WelcomeMsg together, for a first connect
        // and for a redirect.
        if ((state == ClientState::Connecting || redirecting) && now - connectStarted > settings.connectTimeout) {
            Log::Line(LogLevel::Warning, "room client: no answer from the server within ", settings.connectTimeout,
                      " s");
            Drop(DisconnectCause::ConnectTimeout);
            return FrameAfterDrop();
        }
        // Left out during a redirect, which has the connect timeout; the welcome of the new server
        // restarts requestStarted.
        if ((state == ClientState::Joining || state == ClientState::Leaving) && !redirecting &&
            now - requestStarted > settings.roomRequestTimeout) {
            // A server that welcomes but never answers a room request is as good as none.
            Log::Line(LogLevel::Warning, "room client: no answer to the room request within ",
                      settings.roomRequestTimeout, " s");
            Drop(DisconnectCause::ConnectTimeout);
            return FrameAfterDrop();
        }
        clock.Update(now);
        // Before Dispatch, so a load that has just finished lets the waiting messages through in
        // this pass.
        UpdateLoading(now);
        if (*queueRunning) Dispatch(now);
        if (!transport) return FrameAfterDrop();
        if (IsReady() && now >= nextPing) {
            // The clock is read again because handlers may have used up time since the pass began,
            // and the ping is sent right away: waiting for the send tick would lengthen the
            // measured round trip.
            Queue(kChannelClock, PingMsg{Now()});
            SendOut(kChannelClock);
            pingsSent += 1;
            // The count has already gone up. Pings 1 to 4 schedule the next one 0.1 s later, and
            // from the fifth on the gap is pingInterval.
            nextPing = now + (pingsSent < kQuickPings ? kQuickPingInterval : settings.pingInterval);
        }
        if (state == ClientState::InRoom && now >= nextStreamTick) {
            WriteStreams();
            // Steps from the planned time so that late frames do not lower the rate. At 20 per
            // second, a tick planned for 10.00 and written at 10.02 plans the next for 10.05.
            // After a stall until 10.30 the result is 10.30, so missed ticks are skipped and not
            // sent in a burst.
            nextStreamTick = std::max(nextStreamTick + 1.0 / settings.streamRate, now);
        }
        if (now >= nextSend) {
            SendAll();
            // The same pacing as for streams. Ticks written just above go out here when both are
            // due.
            nextSend = std::max(nextSend + 1.0 / settings.sendRate, now);
        }
    }
    void FrameAfterDrop() {
        if (pendingDisconnect) {
            const DisconnectCause cause = *pendingDisconnect;
            pendingDisconnect.reset();
            Log::Line(LogLevel::Info, "room client: disconnected (", DisconnectCauseName(cause), ")");
            Raise([cause](RoomCallbacks& c) { c.OnDisconnected(cause); });
        }
    }
    // True when a welcomed connection is in use: connected, joining, in a room or leaving. During
    // a redirect it is false, although the state reads Joining.
    bool IsReady() const {
        return state != ClientState::Disconnected && state != ClientState::Connecting && !redirecting;
    }
    // Asks the observer of each own object for its values and queues one tick per object. All
    // ticks of a pass carry the same server time, so receivers can place them at the same moment.
    void WriteStreams() {
        const double sendTime = clock.ServerTime(Now());
        std::vector<NetView*> mine;
        for (auto& [id, view] : views) {
            if (!view->IsSceneView() && view->IsMine() && view->observer_) mine.push_back(view);
        }
        // Map order is arbitrary; ticks go out in view order so runs repeat.
        std::sort(mine.begin(), mine.end(), [](NetView* a, NetView* b) { return a->viewId_ < b->viewId_; });
        for (NetView* view : mine) {
            const TemplateRow* row = TemplateOf(*view);
            if (!row || row->stream.empty()) continue;
            NetArgs values;
            NetStream stream(true, values);
            view->observer_(stream, NetMessageInfo{room ? room->localActor : 0, sendTime});
            // An observer that wrote nothing skips this tick, which is not an error.
            if (values.empty()) continue;
            // The receiving side refuses a tick with a wrong signature or a non-finite value, so
            // it is stopped here, where the log can name the view and the expected signature.
            if (!CallTable::Matches(row->stream, values) || !AllFinite(values) || !StringsFit(values)) {
                Log::Line(LogLevel::Error, "room client: the stream of view ", view->viewId_, " does not fit ",
                          CallTable::SignatureText(row->stream), "; tick not sent");
                continue;
            }
            Queue(kChannelStream, StreamMsg{0, view->viewId_, sendTime, std::move(values)});
        }
    }
    void UpdateLoading(double now) {
        if (!loading) return;
        // The scene is replaced at the end of the frame that asked (or the next, when asked between
        // frames); dispatch resumes once it has run a whole frame, so its first-frame handlers ran.
        const bool there = engine.activeSceneName() == loading->scene && engine.frameCount() > loading->frame + 1;
        // The timeout ends the pause even without the scene, because a load that fails would
        // otherwise hold the room's messages back for good.
        if (there || now - loading->since > settings.levelLoadTimeout) {
            if (!there)
                Log::Line(LogLevel::Warning, "room client: scene '", loading->scene,
                          "' did not load; dispatch resumes");
            loading.reset();
            *queueRunning = true;
        }
    }
    // Points at the client's gameVersion. It is read when the hello is built, so a version set
    // before that moment counts.
    std::string* gameVersionPtr = nullptr;
    const std::string& gameVersionRef() const { return *gameVersionPtr; }
};

// ---- the public operations --------------------------------------------------------------------

RoomClient::RoomClient(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {
    // Impl reads both members through pointers into this object, so the client has to stay at its
    // address for as long as it lives.
    impl_->queueRunning = &isDispatching;
    impl_->gameVersionPtr = &gameVersion;
}

// Says goodbye to the server and marks the views as unregistered, but leaves their objects alone.
// No listener is called.
RoomClient::~RoomClient() {
    if (impl_->transport) impl_->transport->Disconnect(DisconnectReason::Quit);
    for (auto& [id, view] : impl_->views) view->registered_ = false;
}

// Has to run before Connect. One bad value replaces the whole set of settings with the defaults,
// not just that value.
void RoomClient::Setup(const CallTable& table, TransportFactory factory, RoomClientSettings settings) {
    const std::string problem = settings.Check();
    if (!problem.empty()) {
        Log::Line(LogLevel::Error, "room client settings: ", problem, "; the defaults are used");
        settings = RoomClientSettings{};
    }
    impl_->table = &table;
    impl_->factory = std::move(factory);
    impl_->settings = settings;
}

// Without a factory a redirect is not followed, and the room request fails with kServerFull.
void RoomClient::SetRedirects(RedirectFactory redirects) { impl_->redirects = std::move(redirects); }

const CallTable* RoomClient::table() const { return impl_->table; }
// Tells whether a transport can be made, not whether a server answers.
bool RoomClient::HasServer() const { return bool(impl_->factory); }
RoomClientSettings& RoomClient::settings() { return impl_->settings; }
const RoomClientStats& RoomClient::stats() const { return impl_->stats; }
ClientState RoomClient::state() const { return impl_->state; }
const ServerClock& RoomClient::serverClock() const { return impl_->clock; }

// True means that the attempt has started; OnConnected follows after the welcome. A failure to
// start returns false and also sets pendingDisconnect, so the game hears OnDisconnected from the
// next Frame just as for a later timeout. The exception is a call while connected, or with a
// disconnect still to report: that returns false and changes nothing.
bool RoomClient::Connect() {
    Impl& s = *impl_;
    if (s.state != ClientState::Disconnected || s.pendingDisconnect) return false;
    if (!s.table || !s.factory) {
        Log::Error("room client: no room server is set up; cannot connect");
        s.pendingDisconnect = DisconnectCause::ConnectTimeout;
        return false;
    }
    s.transport = s.factory();
    if (!s.transport || !s.transport->Connect()) {
        Log::Error("room client: the connection could not start");
        s.transport.reset();
        s.pendingDisconnect = DisconnectCause::ConnectTimeout;
        return false;
    }
    s.state = ClientState::Connecting;
    s.malformedHere = 0;
    s.transportUp = false;
    s.connectStarted = s.Now();
    s.clock.Reset();
    // Both schedules restart from now; left-over times of an earlier connection would have no
    // meaning for this one.
    s.nextSend = s.nextStreamTick = s.Now();
    return true;
}

void RoomClient::Disconnect() {
    Impl& s = *impl_;
    if (s.state == ClientState::Disconnected) return;
    // Sends what is queued first, since Drop clears the buffers. OnDisconnected comes from the
    // next Frame and not from inside this call.
    s.SendAll();
    s.Drop(DisconnectCause::ByClient);
}

bool RoomClient::IsConnected() const { return impl_->state != ClientState::Disconnected; }
bool RoomClient::IsReady() const { return impl_->IsReady(); }

// True means the request is queued, not that the room exists. The answer is OnCreatedRoom followed
// by OnJoinedRoom, or OnCreateRoomFailed. The state changes at once, so a second request before
// the answer is refused.
bool RoomClient::CreateRoom(const std::string& name, const RoomOptions& options) {
    Impl& s = *impl_;
    if (s.state != ClientState::Connected) {
        Log::Warning("room client: CreateRoom needs a connection and no room");
        return false;
    }
    if (name.empty() || name.size() > kMaxStringBytes || options.maxPlayers < 1 || options.maxPlayers > 16) {
        Log::Warning("room client: CreateRoom wants a name of 1..64 bytes and 1..16 players");
        return false;
    }
    s.Queue(kChannelReliable, CreateRoomMsg{name, options.maxPlayers, options.isVisible});
    s.state = ClientState::Joining;
    s.requestStarted = s.Now();
    // Keeps the options as well as the name, because a redirect may require the create to be sent
    // again to another server.
    s.asked = Impl::Asked{MsgType::CreateRoom, CreateRoomMsg{name, options.maxPlayers, options.isVisible},
                          MsgType::CreateRoom, name, 0};
    return true;
}

bool RoomClient::JoinRoom(const std::string& name) {
    Impl& s = *impl_;
    if (s.state != ClientState::Connected) {
        Log::Warning("room client: JoinRoom needs a connection and no room");
        return false;
    }
    if (name.empty() || name.size() > kMaxStringBytes) {
        Log::Warning("room client: JoinRoom wants a name of 1..64 bytes");
        return false;
    }
    s.Queue(kChannelReliable, JoinRoomMsg{name});
    s.state = ClientState::Joining;
    s.requestStarted = s.Now();
    // The create part stays at its defaults: SendRedirected reads it for a create alone.
    s.asked = Impl::Asked{MsgType::JoinRoom, {}, MsgType::JoinRoom, name, 0};
    return true;
}

bool RoomClient::JoinRandomRoom() {
    Impl& s = *impl_;
    if (s.state != ClientState::Connected) {
        Log::Warning("room client: JoinRandomRoom needs a connection and no room");
        return false;
    }
    s.Queue(kChannelReliable, JoinRandomMsg{});
    s.state = ClientState::Joining;
    s.requestStarted = s.Now();
    // There is no name to keep yet; a redirect fills in the one the server picked.
    s.asked = Impl::Asked{MsgType::JoinRandom, {}, MsgType::JoinRandom, {}, 0};
    return true;
}

bool RoomClient::LeaveRoom(bool) {
    Impl& s = *impl_;
    if (s.state != ClientState::InRoom) return false;
    // The room and its objects stay until the server confirms. Meanwhile InRoom still answers
    // true, while SendRpc and Instantiate refuse because the state is no longer InRoom.
    s.Queue(kChannelReliable, LeaveRoomMsg{});
    s.state = ClientState::Leaving;
    s.requestStarted = s.Now();
    return true;
}

bool RoomClient::InRoom() const {
    const Impl& s = *impl_;
    // The simulated state counts just while there is no connection at all; from Connect on, the
    // real room decides.
    if (s.state == ClientState::Disconnected && !s.transport) return s.simInRoom;
    return s.room.has_value();
}

bool RoomClient::IsHost() const {
    const Impl& s = *impl_;
    // Being host offline needs both flags, so a simulated host outside a room is no host.
    if (s.state == ClientState::Disconnected && !s.transport) return s.simInRoom && s.simHost;
    return s.room && s.room->host == s.room->localActor;
}

void RoomClient::SimulateRoomState(bool inRoom, bool isHost) {
    impl_->simInRoom = inRoom;
    impl_->simHost = isHost;
}

// Points into the room held here: valid until the room is left, dropped or replaced, with
// playerCount kept current as players come and go.
const RoomInfo* RoomClient::CurrentRoom() const { return impl_->room ? &impl_->room->info : nullptr; }
int32_t RoomClient::HostActor() const { return impl_->room ? impl_->room->host : 0; }
int32_t RoomClient::LocalActor() const { return impl_->room ? impl_->room->localActor : 0; }
// Outside a room this is actor 0 with both flags false.
NetPlayer RoomClient::LocalPlayer() const { return impl_->Player(LocalActor()); }

std::vector<NetPlayer> RoomClient::PlayerList() const {
    std::vector<NetPlayer> out;
    if (impl_->room) {
        // In the order the server listed them at the join, with later arrivals at the end.
        for (int32_t a : impl_->room->actors) out.push_back(impl_->Player(a));
    }
    return out;
}

// Creates the object here at once, without waiting for the server, and queues the message that
// creates it on the other devices. Null means nothing was made or sent and no view id was used up.
Object* RoomClient::Instantiate(std::string_view templateName, Vector3 position, Quaternion rotation) {
    Impl& s = *impl_;
    const std::string name(templateName);
    if (!s.room || s.state != ClientState::InRoom) {
        Log::Line(LogLevel::Warning, "room client: Instantiate('", name, "') outside a room");
        return nullptr;
    }
    const TemplateRow* row = s.table->Template(name);
    if (!row) {
        Log::Line(LogLevel::Error, "room client: '", name, "' is not a networked template of the call table");
        return nullptr;
    }
    // The table decides who may create a template; one marked for the host is refused on other
    // devices.
    if (row->creator == CallSender::Host && !IsHost()) {
        Log::Line(LogLevel::Warning, "room client: only the room host creates '", name, "'");
        return nullptr;
    }
    Object* templ = s.engine.FindTemplate(name);
    if (!templ) {
        Log::Line(LogLevel::Error, "room client: no template '", name, "' is registered with the engine");
        return nullptr;
    }
    const bool finite = std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) &&
                        std::isfinite(rotation.x) && std::isfinite(rotation.y) && std::isfinite(rotation.z) &&
                        std::isfinite(rotation.w);
    // The last index is kViewsPerActor - 1: one more would give an id that belongs to the next
    // actor. Indices are not reused after a Destroy, so the limit counts creations during one stay
    // in the room.
    if (!finite || s.nextViewIndex >= kViewsPerActor) {
        Log::Line(LogLevel::Error, "room client: Instantiate('", name, "') with a non-finite pose or too many objects");
        return nullptr;
    }
    // Each actor numbers within its own range, so two devices cannot pick the same id without
    // asking the server. Actor 3's first object gets 3 * kViewsPerActor + 1.
    const int32_t viewId = s.room->localActor * kViewsPerActor + s.nextViewIndex++;
    s.objectTemplates[viewId] = row;
    // The clone's creation handlers run now; they must see this engine as the current one even
    // when another device's engine is current (a test driving two engines).
    Engine::Scope scope(s.engine);
    Object& made = s.MakeObject(*templ, position, rotation, viewId, s.room->localActor);
    // Queued after the clone's creation handlers have run, so calls they send come ahead of it.
    // Receivers hold those until the view exists.
    s.Queue(kChannelReliable,
            InstantiateMsg{
                0, s.room->localActor, viewId, name, position, {rotation.x, rotation.y, rotation.z, rotation.w}});
    return &made;
}

bool RoomClient::Destroy(Object& object) {
    Impl& s = *impl_;
    NetView* view = object.GetComponent<NetView>();
    // False without a log line for objects that are not networked; the caller can still destroy
    // those through the engine.
    if (!view || view->IsSceneView() || !view->registered_) return false;
    if (!view->IsMine()) {
        Log::Line(LogLevel::Warning, "room client: object ", view->viewId_, " is not this device's to destroy");
        return false;
    }
    // Queued while the view is intact, as its id is needed for the message and for the bookkeeping
    // below.
    s.Queue(kChannelReliable, DestroyMsg{0, 0, view->viewId_});
    s.views.erase(view->viewId_);
    view->registered_ = false;
    // Calls from others may still be on their way; with the id noted, they are dropped instead of
    // being held until they expire.
    s.goneViews.insert(view->viewId_);
    s.engine.Destroy(object);
    return true;
}

// Clamped to the range Check demands, which also keeps 1.0 / sendRate finite. The new rate counts
// from the next scheduled send on.
void RoomClient::SetSendRate(int perSecond) { impl_->settings.sendRate = std::clamp(perSecond, 1, 1000); }
void RoomClient::SetStreamRate(int perSecond) { impl_->settings.streamRate = std::clamp(perSecond, 1, 1000); }
int RoomClient::SendRate() const { return impl_->settings.sendRate; }
int RoomClient::StreamRate() const { return impl_->settings.streamRate; }
// Sends right away without moving the regular schedule, so the next send tick comes when it was
// due anyway.
void RoomClient::SendNow() { impl_->SendAll(); }

// Pauses dispatch until the scene is running, so messages about its objects do not reach the old
// scene. Stream ticks are thrown away during the pause and other messages queue up. UpdateLoading
// ends the pause; for an unknown scene nothing is paused.
bool RoomClient::LoadSceneHoldingMessages(std::string_view sceneName) {
    Impl& s = *impl_;
    if (!s.engine.HasScene(sceneName)) {
        Log::Line(LogLevel::Error, "room client: LoadSceneHoldingMessages of unknown scene '", std::string(sceneName),
                  "'");
        return false;
    }
    isDispatching = false;
    s.loading = Impl::Loading{std::string(sceneName), s.engine.frameCount(), s.Now()};
    s.engine.LoadScene(sceneName);
    return true;
}

// Server time as the clock estimates it; between a connect and the first pongs it rests on the
// welcome's single value.
double RoomClient::Time() const { return impl_->clock.ServerTime(impl_->Now()); }

void RoomClient::AddListener(RoomCallbacks& target, const Component* owner) {
    // A target is listed once. Adding it again replaces its owner and moves it to the end of the
    // calling order.
    RemoveListener(target);
    impl_->targets.push_back(Impl::Target{&target, owner ? owner->handle() : ObjectHandle{}, owner != nullptr});
}

void RoomClient::RemoveListener(RoomCallbacks& target) {
    std::erase_if(impl_->targets, [&](const Impl::Target& t) { return t.target == &target; });
}

// Runs one full Frame; all network work and most callbacks happen inside it, so handlers do not
// run in the middle of the engine's own frame.
void RoomClient::BetweenFrames() { impl_->Frame(); }

void RoomClient::OnObjectDestroyed(Object& object) {
    const ObjectHandle h = object.handle();
    // Raise would skip these anyway, but the entry has to go so that the list does not grow with
    // dead owners. Listeners without an owner stay until RemoveListener.
    std::erase_if(impl_->targets, [h](const Impl::Target& t) { return t.hasOwner && t.owner == h; });
}

void RoomClient::RegisterView(NetView& view) {
    Impl& s = *impl_;
    const int32_t id = view.ViewId();
    // 0 means the view has no identity yet; MakeObject registers such a view once it has assigned
    // one.
    if (id == 0) return;
    // Registering the same view twice is harmless. A different view under a used id is turned
    // away, and the first one keeps its place.
    auto [it, fresh] = s.views.try_emplace(id, &view);
    if (!fresh && it->second != &view) {
        Log::Line(LogLevel::Error, "room client: two views with id ", id, "; the second is not networked");
        return;
    }
    view.registered_ = true;
}

void RoomClient::UnregisterView(NetView& view) {
    Impl& s = *impl_;
    auto it = s.views.find(view.ViewId());
    // The pointer is compared as well as the id, so a rejected duplicate does not remove the view
    // that holds the id.
    if (it != s.views.end() && it->second == &view) s.views.erase(it);
    view.registered_ = false;
}

// Reads the identity without using it up, since MakeObject clears it. False means no networked
// creation is under way.
bool RoomClient::TakePendingIdentity(int32_t& viewId, int32_t& owner) {
    if (!impl_->instantiating) return false;
    viewId = impl_->instantiating->viewId;
    owner = impl_->instantiating->owner;
    return true;
}

// Checks a call against the table and queues it; no handler is run here. The checks cover what
// On(RpcMsg) and Deliver would refuse at the other end, so a mistake shows up in the sender's log.
bool RoomClient::SendRpc(NetView& view, std::string_view name, CallTarget target, NetArgs args) {
    Impl& s = *impl_;
    if (!s.room || s.state != ClientState::InRoom || !view.registered_) {
        Log::Line(LogLevel::Warning, "room client: ", std::string(name),
                  " not sent: not in a room or the view is not networked");
        return false;
    }
    const auto id = s.table->FindCall(name);
    if (!id) {
        Log::Line(LogLevel::Error, "room client: ", std::string(name), " is not in the call table");
        return false;
    }
    const CallRow& row = *s.table->Call(*id);
    const char* problem = nullptr;
    // The chain stops at the first problem, so one reason is logged. Its order matters little to
    // the result, as any of them keeps the call from being sent.
    if (row.target != target) problem = "its target is not the table's";
    else if (s.ViewKind(view) != row.viewKind) problem = "it is not a call of this view";
    else if (!CallTable::Matches(row.args, args)) problem = "its arguments do not fit the signature";
    else if (!AllFinite(args)) problem = "an argument is not finite";
    else if (!StringsFit(args)) problem = "a string is longer than 64 bytes";
    else if (row.sender == CallSender::Host && !IsHost()) problem = "only the room host sends it";
    else if (row.sender == CallSender::Owner && !view.IsMine()) problem = "only the view's owner sends it";
    if (problem) {
        Log::Line(LogLevel::Error, "room client: ", row.name, " not sent: ", problem);
        return false;
    }
    s.Queue(kChannelReliable, RpcMsg{0, 0, view.ViewId(), *id, static_cast<uint8_t>(target), std::move(args)});
    return true;
}

}  // namespace swerve::net
