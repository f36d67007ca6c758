/*
 * Relays messages between the members of game rooms, checking what clients send against a call
 * table, rate limits and ownership rules first. A packet is decoded in OnPacket, each message goes
 * through Handle to the On overload for its type, and that handler updates the room and queues
 * replies and relays per peer and channel. Queued bytes leave when a packet fills, when Flush runs
 * or when the peer is closed. Peers, rooms and address counts live in Impl and refer to each
 * other, so Join, Leave, Close and Forget must keep them in step. With a placement set, some room
 * operations wait for its answer, which comes back through Place.
 */
#include "server/RoomServer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>

namespace swerve::server {

using namespace swerve::net;

// Names a cause for the log and the status line. The switch has no default label, so a compiler
// that checks enum switches can point at a new cause without a name. Count marks the end of the
// enum and gets "?" like a value out of range.
const char* DropCauseName(DropCause cause) {
    switch (cause) {
        case DropCause::Malformed: return "malformed";
        case DropCause::Oversized: return "oversized";
        case DropCause::Flood: return "flood";
        case DropCause::Protocol: return "protocol";
        case DropCause::Forbidden: return "forbidden";
        case DropCause::Template: return "template";
        case DropCause::NotFinite: return "nonfinite";
        case DropCause::Count: break;
    }
    return "?";
}

// Returns the text of the first setting found wrong, or an empty string when the settings pass.
std::string ServerSettings::Check() const {
    if (maxRooms == 0) return "maxRooms must be at least 1";
    // Written as !(x > 0) rather than x <= 0 so that NaN is refused too. The decay time is a
    // divisor in FadeStrikes, and a negative stream age would give std::clamp a lower bound above
    // its upper one.
    if (!(strikeDecaySeconds > 0) || !(maxStreamAge >= 0))
        return "strikeDecaySeconds must be above 0, maxStreamAge at least 0";
    if (maxPeersPerAddress == 0 || maxRoomsPerAddress == 0) return "per-address limits must be at least 1";
    if (!(privateCodeSeconds > 0) || !(startGraceSeconds > 0))
        return "privateCodeSeconds and startGraceSeconds must be above 0";
    for (double r : {messageRate, streamRate, byteRate, roomOpRate, pingRate, failedJoinRate, hostCallRate,
                     serverFailedJoinRate, connectRate}) {
        if (!(r > 0)) return "every rate must be above 0";
    }
    for (double b : {messageBurst, streamBurst, byteBurst, roomOpBurst, pingBurst, failedJoinBurst, hostCallBurst,
                     serverFailedJoinBurst, connectBurst}) {
        // Most takes cost one token, and a bucket never holds more than its burst. With a burst of
        // 0.5 such a take would fail for ever.
        if (!(b >= 1)) return "every burst must be at least 1";
    }
    if (maxMalformed < 1 || maxViolations < 1 || maxFloodDrops < 1) return "strike limits must be at least 1";
    return {};
}

namespace {

// A token bucket: it starts full, gains rate tokens per second up to burst, and pays for what is
// let through. With rate 2 and burst 5, an empty bucket holds 3 tokens after 1.5 seconds and 5
// after 10.
struct Bucket {
    double rate = 1, burst = 1, tokens = 1, last = 0;
    void Init(double r, double b, double now) {
        rate = r;
        burst = b;
        tokens = b;
        last = now;
    }
    void Refill(double now) {
        // A time that is equal or earlier changes nothing, so a clock stepping back neither takes
        // tokens away nor grants the same interval twice.
        if (now > last) {
            tokens = std::min(burst, tokens + (now - last) * rate);
            last = now;
        }
    }
    bool Take(double now, double cost = 1) {
        Refill(now);
        // A refused take costs nothing: the tokens stay and go on growing towards the next try.
        if (tokens < cost) return false;
        tokens -= cost;
        return true;
    }
};

// Accepts 1 to kMaxStringBytes bytes without control characters. That also bars the newline, which
// Key puts between version and name.
bool ValidRoomName(std::string_view name) {
    if (name.empty() || name.size() > kMaxStringBytes) return false;
    // The unsigned type matters: as signed char, bytes from 0x80 up would be negative, fall below
    // 0x20 and make UTF-8 names invalid.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// Looks for NaN and infinity alone; the length of the quaternion is not tested.
bool FiniteRotation(const std::array<float, 4>& q) {
    return std::all_of(q.begin(), q.end(), [](float f) { return std::isfinite(f); });
}

}  // namespace

// The server's whole state and logic. The table, link and stats are held by reference and must
// outlive it. References to a Peer stay good while other peers come and go, because an
// unordered_map does not move its elements, but they die when Close or Forget erases that peer.
struct RoomServer::Impl {
    const CallTable& table;
    ServerLink& link;
    ServerSettings settings;
    LogFn log;
    ServerStats& stats;

    struct Room;
    // One connection, from OnConnect until Forget. Its buckets and strikes last for the whole
    // connection, while the actor number and the counts of calls, templates and objects belong to
    // one room stay and are reset in Join.
    struct Peer {
        PeerId id = 0;
        std::string address;
        enum class State { AwaitHello, Lobby, InRoom } state = State::AwaitHello;
        std::string gameVersion;
        // Not owned, and null outside a room. Leave clears it before the room can be destroyed.
        Room* room = nullptr;
        int32_t actor = 0;
        Bucket messages, streams, bytes, roomOps, pings, hostCalls, failedJoins;
        // Strikes, fading with time (see strikeDecaySeconds).
        double malformed = 0, violations = 0, floodDrops = 0;
        // The time up to which the strikes have already been faded.
        double strikesAt = 0;
        bool placing = false;  // a room operation waits for the placement's answer
        std::map<std::pair<int32_t, uint8_t>, uint16_t> callCounts;  // (view, call) this room stay
        // Counts creations during the room stay. Destroying an object does not lower it, unlike
        // the objects count below, which follows the live ones.
        std::map<std::string, uint16_t, std::less<>> templateCounts;
        size_t objects = 0;
        // Encoded messages waiting per channel, with outCount holding how many are in each buffer.
        // SendOut resets both together.
        std::array<std::vector<uint8_t>, kChannelCount> out;
        std::array<size_t, kChannelCount> outCount{};
        bool queued = false;  // listed in `queued` below
    };
    struct Object {
        int32_t owner = 0;
        // Points into the call table, which is why the table has to outlive the rooms.
        const TemplateRow* row = nullptr;
    };
    // A message replayed to those who join later: an object's creation or a buffered call. The
    // sender and view id are kept beside it so that entries can be removed when the member leaves
    // or the object goes.
    struct CacheEntry {
        uint32_t seq = 0;
        int32_t sender = 0;
        int32_t viewId = 0;
        Message message;
    };
    // Owned by roomsByKey and kept while it has at least one member. The joining order of members
    // matters: the front is the host and the back is the newest.
    struct Room {
        uint64_t order = 0;  // creation order: join random takes the oldest
        std::string key;
        std::string name;
        std::string gameVersion;
        uint8_t maxPlayers = 2;
        bool visible = true;
        // Closed to newcomers. Join sets it when the last seat is taken, and Leave clears it again
        // if the game has not started.
        bool sealed = false;
        bool started = false;  // the member whose join filled it has made a call (the game's start)
        // The actor whose join last filled the room; its first accepted call marks the start.
        int32_t filler = 0;
        double createdAt = 0, filledAt = 0;
        std::string creatorAddress;
        std::vector<std::pair<int32_t, PeerId>> members;  // (actor, peer) in joining order
        // Goes up with each join and is never reused within a room, so a view id prefix or a
        // cached sender cannot pass to a later member.
        int32_t nextActor = 1;
        int32_t host = 0;
        // Numbers the events of the room in one common order. It starts at 1, which lets
        // CheckInvariants use 0 as the value before the first entry.
        uint32_t nextSeq = 1;
        std::map<int32_t, Object> objects;
        std::vector<CacheEntry> cache;  // in sequence order
    };

    std::unordered_map<PeerId, Peer> peers;
    // The peers with something waiting to go out: a flush touches these, not every connection (a
    // loaded server flushes thousands of times a second, each time for a few of its peers).
    std::vector<PeerId> queued, flushing;
    // Owns the rooms. roomsByOrder points at the same ones, so an entry has to be added to and
    // removed from both.
    std::map<std::string, std::unique_ptr<Room>, std::less<>> roomsByKey;
    std::map<uint64_t, Room*> roomsByOrder;
    uint64_t nextRoomOrder = 1;
    RoomPlacement* placement = nullptr;
    // What the connections from one address share. The entry outlives a single connection, so
    // reconnecting does not refill the connects bucket.
    struct Address {
        size_t peers = 0, rooms = 0;
        Bucket connects;
    };
    std::unordered_map<std::string, Address> addresses;
    // Failed joins by name across the whole server, spent alongside the peer's own bucket.
    Bucket serverFailedJoins;

    Impl(const CallTable& t, ServerLink& l, ServerSettings s, LogFn lg, ServerStats& st)
        : table(t), link(l), settings(s), log(std::move(lg)), stats(st) {}

    template <typename... Args>
    void Log(int level, const Args&... args) {
        // Leaves before the text is put together, so without a log function the arguments are not
        // formatted.
        if (!log) return;
        std::ostringstream line;
        (line << ... << args);
        log(level, line.str());
    }

    // ---- sending ----
    void Queue(Peer& peer, uint8_t channel, const Message& m) {
        // The message is encoded straight onto the waiting buffer, and the old size marks where it
        // starts in case it has to be cut off again. Suppose 1,000 bytes wait and the message adds
        // 300, over a limit of 1,200: the first 1,000 go out now and the 300 open the next packet.
        auto& buf = peer.out[channel];
        const size_t before = buf.size();
        Encode(m, buf);
        if (buf.size() > kMaxPacketBytes || peer.outCount[channel] + 1 > kMaxMessagesPerPacket) {
            // Send what was there, start the next packet with this message.
            std::vector<uint8_t> tail(buf.begin() + static_cast<std::ptrdiff_t>(before), buf.end());
            buf.resize(before);
            SendOut(peer, channel);
            buf = std::move(tail);
        }
        // After a split SendOut has set the count to 0, so this makes it 1 for the message carried
        // over.
        peer.outCount[channel] += 1;
        stats.messagesOut += 1;
        // The flag keeps a peer from being listed twice, however many messages it is sent before
        // the next flush.
        if (!peer.queued) {
            peer.queued = true;
            queued.push_back(peer.id);
        }
    }
    void SendOut(Peer& peer, uint8_t channel) {
        auto& buf = peer.out[channel];
        // Flush and Close call this for every channel, so an empty buffer must not become an empty
        // packet.
        if (buf.empty()) return;
        link.Send(peer.id, channel, buf);
        stats.packetsOut += 1;
        buf.clear();
        peer.outCount[channel] = 0;
    }
    void Flush() {
        // Swapping first means a peer queued while this loop runs goes into the other list and
        // waits for the next flush, rather than changing the list being walked. Both vectors keep
        // their capacity.
        flushing.swap(queued);
        for (PeerId id : flushing) {
            Peer* peer = PeerOf(id);
            if (!peer) continue;  // gone since; its buffers went with it
            peer->queued = false;
            for (uint8_t ch = 0; ch < kChannelCount; ++ch) SendOut(*peer, ch);
        }
        flushing.clear();
    }
    Peer* PeerOf(PeerId id) {
        auto it = peers.find(id);
        return it == peers.end() ? nullptr : &it->second;
    }
    // Passing 0 as `except` leaves nobody out, which relies on no connection having the id 0.
    void QueueToMembers(Room& room, const Message& m, PeerId except, uint8_t channel = kChannelReliable) {
        for (auto& [actor, pid] : room.members) {
            if (pid == except) continue;
            if (Peer* p = PeerOf(pid)) Queue(*p, channel, m);
        }
    }

    // ---- dropping and closing ----
    void FadeStrikes(Peer& peer, double now) {
        if (now <= peer.strikesAt) return;
        // One strike of each kind fades per strikeDecaySeconds, in fractions. With a decay of 10,
        // a peer heard from after 25 seconds loses 2.5 from each count, down to 0 at the lowest.
        const double fade = (now - peer.strikesAt) / settings.strikeDecaySeconds;
        peer.strikesAt = now;
        for (double* strikes : {&peer.malformed, &peer.violations, &peer.floodDrops})
            *strikes = std::max(0.0, *strikes - fade);
    }
    // Counted, logged, and no strike: what an honest peer sends when loss and resends reorder
    // its traffic (a tick of an object whose creation is still being resent, or already gone).
    void DropQuietly(Peer& peer, DropCause cause, std::string_view why) {
        stats.dropped[static_cast<size_t>(cause)] += 1;
        Log(3, "peer ", peer.id, ": dropped (", DropCauseName(cause), ", no strike): ", why);
    }
    // Counts the drop and adds a strike, and closes the connection when the limit for that kind is
    // reached. The peer may be erased on return, so callers must not touch it afterwards; the
    // handlers return straight away. Malformed and oversized input share one count, floods have
    // their own, and the other causes count as violations.
    void Drop(Peer& peer, DropCause cause, std::string_view why) {
        stats.dropped[static_cast<size_t>(cause)] += 1;
        Log(3, "peer ", peer.id, ": dropped (", DropCauseName(cause), "): ", why);
        switch (cause) {
            case DropCause::Malformed:
            case DropCause::Oversized:
                if (++peer.malformed >= settings.maxMalformed) Close(peer.id, DisconnectReason::Malformed);
                break;
            case DropCause::Flood:
                if (++peer.floodDrops >= settings.maxFloodDrops) Close(peer.id, DisconnectReason::Flood);
                break;
            default:
                if (++peer.violations >= settings.maxViolations) Close(peer.id, DisconnectReason::Protocol);
                break;
        }
    }
    // Ends a connection from this side. The order matters: leaving the room needs the peer record,
    // the last packets need its buffers, and only then is it forgotten.
    void Close(PeerId id, DisconnectReason reason) {
        Peer* peer = PeerOf(id);
        if (!peer) return;
        Log(2, "peer ", id, ": disconnected (", DisconnectReasonName(reason), ")");
        stats.disconnects[static_cast<size_t>(reason)] += 1;
        if (peer->room) Leave(*peer, false);
        // Whatever was queued for it still goes out first (a refusal's code, for instance).
        for (uint8_t ch = 0; ch < kChannelCount; ++ch) SendOut(*peer, ch);
        // Forgotten before the link is told, so if the link answers by calling OnDisconnect, no
        // peer is found there and the disconnect is not counted twice.
        Forget(id);
        link.Disconnect(id, reason);
    }
    // Erases the peer's record and its place in the address count. The peer must have left its
    // room already, or the room would keep a member without a connection.
    void Forget(PeerId id) {
        auto it = peers.find(id);
        if (it == peers.end()) return;
        if (auto a = addresses.find(it->second.address); a != addresses.end() && a->second.peers > 0)
            a->second.peers -= 1;
        peers.erase(it);
        // Keep the table bounded: forget addresses with nothing open whose connection bucket has refilled.
        if (addresses.size() > 100000) {
            for (auto a = addresses.begin(); a != addresses.end();) {
                a->second.connects.Refill(a->second.connects.last);
                const bool idle = a->second.peers == 0 && a->second.rooms == 0 &&
                                  a->second.connects.tokens >= a->second.connects.burst;
                a = idle ? addresses.erase(a) : std::next(a);
            }
        }
    }
    // Tells the client that the operation `op` was refused and why. Unlike Drop it adds no strike.
    void Fail(Peer& peer, MsgType op, int32_t code, std::string message) {
        Log(3, "peer ", peer.id, ": refused (", code, "): ", message);
        Queue(peer, kChannelReliable, OpFailedMsg{static_cast<uint8_t>(op), code, std::move(message)});
    }

    // ---- rooms ----
    static std::string Key(std::string_view version, std::string_view name) {
        // The same room name under two game versions gives two different keys, so players of
        // different versions do not meet. Version "1.2" and name "abc" give "1.2", a newline, then
        // "abc".
        std::string key(version);
        key += '\n';
        key += name;
        return key;
    }
    // Seats a peer that the caller has already found fit to enter; nothing is checked here. The
    // joiner gets the member list, then the cached messages, then the end of the replay, while the
    // others hear of its arrival.
    void Join(Peer& peer, Room& room, double now) {
        const int32_t actor = room.nextActor++;
        room.members.emplace_back(actor, peer.id);
        // No host yet means this is the room's creator, the first to join.
        if (room.host == 0) room.host = actor;
        // Taking the last seat seals the room and starts the wait for the game's first call. If a
        // member leaves before that, the next join to fill the room comes through here again with
        // a new time and filler.
        if (room.members.size() == room.maxPlayers && !room.started) {
            // The placement hears of it once per sealing and for visible rooms alone, since
            // private ones are not handed out at random.
            if (!room.sealed && placement && room.visible) placement->RoomSealed(room.gameVersion, room.name);
            room.sealed = true;
            room.filledAt = now;
            room.filler = actor;
        }
        peer.state = Peer::State::InRoom;
        peer.room = &room;
        peer.actor = actor;
        // Limits per member count from zero in each room, so a peer that left another room starts
        // afresh.
        peer.callCounts.clear();
        peer.templateCounts.clear();
        peer.objects = 0;
        JoinedMsg joined{room.name, room.maxPlayers, room.visible, actor, room.host, {}};
        for (auto& [a, pid] : room.members) joined.actors.push_back(a);
        Queue(peer, kChannelReliable, joined);
        // The cache is in sequence order, so a newcomer sees an object created before the buffered
        // calls made on it.
        for (const CacheEntry& e : room.cache) Queue(peer, kChannelReliable, e.message);
        Queue(peer, kChannelReliable, ReplayDoneMsg{});
        QueueToMembers(room, PlayerEnteredMsg{room.nextSeq++, actor}, peer.id);
        Log(2, "peer ", peer.id, ": joined room '", room.name, "' as actor ", actor);
    }
    // Takes the object out together with its creation and any buffered calls on it. Otherwise a
    // later joiner would be sent messages about a view that no longer exists.
    void RemoveObject(Room& room, int32_t viewId) {
        room.objects.erase(viewId);
        std::erase_if(room.cache, [viewId](const CacheEntry& e) { return e.viewId == viewId; });
    }
    // `notify`: tell the leaver (a requested leave); a closed connection hears nothing.
    void Leave(Peer& peer, bool notify) {
        // Takes the peer out of its room and returns it to the lobby; peer.room must not be null.
        // The peer record itself stays, but the room may be destroyed, so callers must not use a
        // reference to it afterwards.
        Room& room = *peer.room;
        const int32_t actor = peer.actor;
        std::erase_if(room.members, [&](const auto& m) { return m.second == peer.id; });
        peer.room = nullptr;
        peer.actor = 0;
        peer.state = Peer::State::Lobby;
        if (notify) Queue(peer, kChannelReliable, LeftMsg{});
        Log(2, "peer ", peer.id, ": left room '", room.name, "'");
        // The last member is gone, so the room ends here. The count goes back to the address that
        // created it, which may not be the address of the one leaving.
        if (room.members.empty()) {
            if (placement) placement->RoomClosed(room.gameVersion, room.name);
            if (auto a = addresses.find(room.creatorAddress); a != addresses.end() && a->second.rooms > 0)
                a->second.rooms -= 1;
            // Erasing from roomsByKey destroys the room, so this index, which needs room.order,
            // goes first and the function returns right after.
            roomsByOrder.erase(room.order);
            roomsByKey.erase(room.key);
            return;
        }
        // Gone before the game began: the seat is free again, for the friend with the code or the
        // next random player.
        if (!room.started) room.sealed = false;
        QueueToMembers(room, PlayerLeftMsg{room.nextSeq++, actor}, 0);
        // The ids are gathered first because RemoveObject erases from the map this loop walks.
        std::vector<int32_t> gone;
        for (auto& [viewId, obj] : room.objects) {
            if (obj.owner == actor) gone.push_back(viewId);
        }
        for (int32_t viewId : gone) {
            RemoveObject(room, viewId);
            QueueToMembers(room, DestroyMsg{room.nextSeq++, actor, viewId}, 0);
        }
        // Catches the buffered calls the leaver made on views that stay, such as scene views;
        // those on its own objects went with the objects.
        std::erase_if(room.cache, [actor](const CacheEntry& e) { return e.sender == actor; });
        if (room.host == actor) {
            // Members stand in joining order, so the longest present takes over. If actor 1 hosts
            // 2 and 3 and leaves, 2 becomes host.
            room.host = room.members.front().first;
            QueueToMembers(room, HostChangedMsg{room.nextSeq++, room.host}, 0);
        }
    }
    // Only a visible room of two seats, as the game's random flow makes: a room of more seats
    // that nothing fills would hold random players for ever.
    Room* FindRandom(const std::string& version) {
        // The map is sorted by creation order, so the first match is the oldest waiting room.
        for (auto& [order, room] : roomsByOrder) {
            if (room->gameVersion == version && room->visible && room->maxPlayers == 2 && !room->sealed &&
                room->members.size() < room->maxPlayers) {
                return room;
            }
        }
        return nullptr;
    }

    // ---- messages ----
    // What a room's own clock decides, looked at whenever one of its members is heard from (the
    // game pings every second): a start that never came, a private code past its time.
    // True when the peer is still there.
    bool RoomTimers(Peer& peer, double now) {
        Room* room = peer.room;
        if (!room) return true;
        // The fill time counts until the filler's first call. With a grace of 20 seconds and a
        // room filled at 100, the first message from a member after 120 sends the newest member
        // back to the lobby, and Leave unseals the room.
        if (room->sealed && !room->started && room->members.size() == room->maxPlayers &&
            now - room->filledAt > settings.startGraceSeconds) {
            const PeerId newest = room->members.back().second;
            Log(2, "room '", room->name, "': no start ", settings.startGraceSeconds,
                " s after it filled; its newest member goes");
            if (Peer* p = PeerOf(newest)) Leave(*p, true);
            if (newest == peer.id) return true;
        }
        // The member is looked up afresh because the step above may have changed its room. A
        // sealed private room does not expire, but one just unsealed can do so at once if its code
        // is old enough.
        if (peer.room && !peer.room->visible && !peer.room->sealed &&
            now - peer.room->createdAt > settings.privateCodeSeconds) {
            Room& r = *peer.room;
            Log(2, "room '", r.name, "': its code has expired");
            // The ids are copied because Leave removes from r.members, and the last call destroys
            // the room itself.
            std::vector<PeerId> members;
            for (auto& [actor, pid] : r.members) members.push_back(pid);
            for (PeerId pid : members) {
                if (Peer* p = PeerOf(pid)) Leave(*p, true);
            }
        }
        return true;
    }

    // The gate that each decoded message passes: direction, channel, rate, then hello, and after
    // that the handler for its type. The peer may be gone on return, so OnPacket looks it up
    // again.
    void Handle(Peer& peer, uint8_t channel, Message& m, double now) {
        // Fading comes first so that a strike given below is added to what is left now, not to old
        // strikes. The timers come next and may move the peer to the lobby, so the handlers see
        // its state after that.
        FadeStrikes(peer, now);
        RoomTimers(peer, now);
        const MsgType type = TypeOf(m);
        if (!SentByClient(type)) return Drop(peer, DropCause::Malformed, "a server message from a client");
        const uint8_t wantChannel = type == MsgType::Stream ? kChannelStream
                                    : type == MsgType::Ping ? kChannelClock
                                                            : kChannelReliable;
        if (channel != wantChannel) return Drop(peer, DropCause::Protocol, "message on the wrong channel");
        // Streams and pings have budgets of their own, so a burst of either cannot use up the
        // tokens for calls and room operations.
        Bucket& bucket = type == MsgType::Stream ? peer.streams : type == MsgType::Ping ? peer.pings : peer.messages;
        if (!bucket.Take(now)) return Drop(peer, DropCause::Flood, "message rate");
        if (peer.state == Peer::State::AwaitHello) {
            auto* hello = std::get_if<HelloMsg>(&m);
            if (!hello) return Drop(peer, DropCause::Protocol, "message before hello");
            // A different protocol ends the connection at once, without going through the strike
            // count.
            if (hello->protocol != kProtocolVersion) {
                Log(2, "peer ", peer.id, ": protocol ", int(hello->protocol), " is not ", int(kProtocolVersion));
                return Close(peer.id, DisconnectReason::Protocol);
            }
            peer.gameVersion = hello->gameVersion;
            peer.state = Peer::State::Lobby;
            Queue(peer, kChannelReliable, WelcomeMsg{kProtocolVersion, now});
            return;
        }
        // Overload resolution picks the handler by message type. The template overload further
        // down takes the types without a handler of their own, which the visit needs in order to
        // compile.
        std::visit([&](auto& msg) { On(peer, msg, now); }, m);
    }

    void On(Peer& peer, HelloMsg&, double) { Drop(peer, DropCause::Protocol, "a second hello"); }
    void On(Peer& peer, PingMsg& m, double now) {
        if (!std::isfinite(m.clientTime)) return Drop(peer, DropCause::NotFinite, "ping time");
        Queue(peer, kChannelClock, PongMsg{m.clientTime, now});
    }
    // The shared entry check for create, join and join random. It answers the client itself when
    // it returns false, and the caller must then return without touching the peer, which may have
    // been closed.
    bool RoomOp(Peer& peer, MsgType op, double now) {
        if (!peer.roomOps.Take(now)) {
            stats.dropped[static_cast<size_t>(DropCause::Flood)] += 1;
            Fail(peer, op, code::kRateLimited, "too many room operations");
            if (++peer.floodDrops >= settings.maxFloodDrops) Close(peer.id, DisconnectReason::Flood);
            return false;
        }
        // The token is already spent here, so operations asked for in the wrong state count
        // against the rate too.
        if (peer.state != Peer::State::Lobby) {
            Fail(peer, op, code::kNotAllowed, peer.state == Peer::State::InRoom ? "already in a room" : "not ready");
            return false;
        }
        if (peer.placing) {
            Fail(peer, op, code::kNotAllowed, "another room operation is under way");
            return false;
        }
        return true;
    }
    void AskPlacement(Peer& peer, MsgType op, std::string name, uint8_t maxPlayers = 2, bool visible = true) {
        // Set before Ask, so that an answer given from within the call finds the peer waiting.
        // While it is set, RoomOp refuses further operations; Place clears it.
        peer.placing = true;
        placement->Ask(PlacementAsk{peer.id, peer.address, op, peer.gameVersion, std::move(name), maxPlayers, visible});
    }
    // Makes a room and seats its creator. Callers have already checked the name, the key and the
    // room limit.
    void CreateHere(Peer& peer, std::string key, const std::string& name, uint8_t maxPlayers, bool visible,
                    double now) {
        auto room = std::make_unique<Room>();
        room->order = nextRoomOrder++;
        room->key = key;
        room->name = name;
        room->gameVersion = peer.gameVersion;
        room->maxPlayers = maxPlayers;
        room->visible = visible;
        room->createdAt = now;
        room->creatorAddress = peer.address;
        addresses[peer.address].rooms += 1;
        // Taken while the pointer is still at hand. The room stays where it is on the heap when
        // the pointer moves into the map, so the reference holds.
        Room& r = *room;
        roomsByOrder[r.order] = &r;
        roomsByKey.emplace(std::move(key), std::move(room));
        Queue(peer, kChannelReliable, CreatedMsg{r.name});
        Join(peer, r, now);
    }
    // The placement's answer for a peer still waiting. True when a name claimed for this server is
    // in use here (so the directory must keep it).
    bool Placed(Peer& peer, const PlacementAsk& ask, const PlacementAnswer& a, double now) {
        if (a.kind == PlacementAnswer::Kind::Redirect) {
            Queue(peer, kChannelReliable, RedirectMsg{static_cast<uint8_t>(a.op), a.address, a.name});
            Log(2, "peer ", peer.id, ": sent to ", a.address, " for room '", a.name, "'");
            return false;
        }
        if (a.kind == PlacementAnswer::Kind::Fail) {
            // A name that no server knows costs the same as a failed join decided here. On the
            // join path nothing has been taken yet when the placement is asked.
            if (ask.op == MsgType::JoinRoom && a.code == code::kNoSuchRoom) {
                peer.failedJoins.Take(now);
                serverFailedJoins.Take(now);
            }
            Fail(peer, ask.op, a.code, a.message);
            return false;
        }
        switch (ask.op) {
            case MsgType::CreateRoom: {
                std::string key = Key(peer.gameVersion, ask.name);
                // These checks were made or left open before asking, and are done again because
                // rooms may have appeared while the answer was on its way. A room already under
                // this name means the claim is in use, hence true.
                if (roomsByKey.count(key)) {
                    Fail(peer, MsgType::CreateRoom, code::kNameInUse, "a room of that name exists");
                    return true;
                }
                if (roomsByKey.size() >= settings.maxRooms) {
                    Fail(peer, MsgType::CreateRoom, code::kServerFull, "the server is full");
                    return false;
                }
                CreateHere(peer, std::move(key), ask.name, ask.maxPlayers, ask.visible, now);
                return true;
            }
            case MsgType::JoinRandom: {
                auto it = roomsByKey.find(Key(peer.gameVersion, a.name));
                Room* room = it == roomsByKey.end() ? nullptr : it->second.get();
                // The room may have filled, closed or vanished since the directory chose it.
                if (!room || !room->visible || room->sealed || room->members.size() >= room->maxPlayers) {
                    Fail(peer, MsgType::JoinRandom, code::kNoRandomRoom, "no open room");
                    return false;
                }
                Join(peer, *room, now);
                return false;
            }
            default: Fail(peer, ask.op, code::kNoSuchRoom, "no such room"); return false;
        }
    }
    void On(Peer& peer, CreateRoomMsg& m, double now) {
        if (!RoomOp(peer, MsgType::CreateRoom, now)) return;
        if (!ValidRoomName(m.name)) return Fail(peer, MsgType::CreateRoom, code::kNotAllowed, "invalid room name");
        // Counts rooms created from this address that are still open, even if their creators have
        // left them.
        Address& from = addresses[peer.address];
        if (from.rooms >= settings.maxRoomsPerAddress) {
            return Fail(peer, MsgType::CreateRoom, code::kRateLimited, "too many open rooms from this address");
        }
        std::string key = Key(peer.gameVersion, m.name);
        if (roomsByKey.count(key))
            return Fail(peer, MsgType::CreateRoom, code::kNameInUse, "a room of that name exists");
        // The directory may place the room on another server: a full server only asks it.
        if (placement) return AskPlacement(peer, MsgType::CreateRoom, m.name, m.maxPlayers, m.visible);
        if (roomsByKey.size() >= settings.maxRooms)
            return Fail(peer, MsgType::CreateRoom, code::kServerFull, "the server is full");
        CreateHere(peer, std::move(key), m.name, m.maxPlayers, m.visible, now);
    }
    void On(Peer& peer, JoinRoomMsg& m, double now) {
        if (!RoomOp(peer, MsgType::JoinRoom, now)) return;
        // Both budgets must have a failure left before the name is even looked up: a guess that
        // is not made cannot find anything.
        Bucket& failures = peer.failedJoins;
        // Refilled by hand because the budgets are only looked at here. A token is taken further
        // down, and only if the join fails, so successful joins cost nothing.
        failures.Refill(now);
        serverFailedJoins.Refill(now);
        if (failures.tokens < 1)
            return Fail(peer, MsgType::JoinRoom, code::kRateLimited, "too many failed joins; wait");
        if (serverFailedJoins.tokens < 1)
            return Fail(peer, MsgType::JoinRoom, code::kRateLimited, "too many failed joins on this server; wait");
        auto room = roomsByKey.find(Key(peer.gameVersion, m.name));
        int32_t failCode = 0;
        const char* why = "";
        if (room == roomsByKey.end() && placement) return AskPlacement(peer, MsgType::JoinRoom, m.name);
        // A private room whose code has expired is no room to one who joins by the code.
        if (room == roomsByKey.end() || (!room->second->visible && !room->second->sealed &&
                                         now - room->second->createdAt > settings.privateCodeSeconds)) {
            failCode = code::kNoSuchRoom, why = "no such room";
        } else if (room->second->members.size() >= room->second->maxPlayers)
            failCode = code::kFull, why = "the room is full";
        else if (room->second->sealed) failCode = code::kClosed, why = "the room is closed";
        // Missing, expired, full and closed rooms each cost a token from both budgets. A full room
        // is reported as full before the sealed flag is looked at, since a full room is sealed as
        // well.
        if (failCode) {
            failures.Take(now);
            serverFailedJoins.Take(now);
            return Fail(peer, MsgType::JoinRoom, failCode, why);
        }
        Join(peer, *room->second, now);
    }
    void On(Peer& peer, JoinRandomMsg&, double now) {
        if (!RoomOp(peer, MsgType::JoinRandom, now)) return;
        // One random queue for every server: the oldest waiting room may be anywhere.
        if (placement) return AskPlacement(peer, MsgType::JoinRandom, {});
        Room* room = FindRandom(peer.gameVersion);
        if (!room) return Fail(peer, MsgType::JoinRandom, code::kNoRandomRoom, "no open room");
        Join(peer, *room, now);
    }
    // Spends from the same budget as joining and creating, but running over it adds no strike
    // here, unlike in RoomOp.
    void On(Peer& peer, LeaveRoomMsg&, double now) {
        if (!peer.roomOps.Take(now)) {
            stats.dropped[static_cast<size_t>(DropCause::Flood)] += 1;
            return Fail(peer, MsgType::LeaveRoom, code::kRateLimited, "too many room operations");
        }
        if (!peer.room) return Fail(peer, MsgType::LeaveRoom, code::kNotAllowed, "not in a room");
        Leave(peer, true);
    }

    // The view an id names in the peer's room: its kind and owner, or null.
    struct ViewInfo {
        const std::string* kind;
        int32_t owner;
        const TemplateRow* row;
    };
    std::optional<ViewInfo> View(Room& room, int32_t viewId) {
        // Scene views come from the table and belong to whoever is host now, so owner-only calls
        // on them pass to the new host by themselves. They have no template row.
        if (const SceneViewSpec* s = table.SceneView(viewId)) return ViewInfo{&s->viewKind, room.host, nullptr};
        auto it = room.objects.find(viewId);
        if (it == room.objects.end()) return std::nullopt;
        return ViewInfo{&it->second.row->viewKind, it->second.owner, it->second.row};
    }

    // Creates an object for the sender. The checks come before any count or map is changed, so a
    // refused creation leaves no trace in the room.
    void On(Peer& peer, InstantiateMsg& m, double) {
        if (!peer.room) return Drop(peer, DropCause::Protocol, "create outside a room");
        Room& room = *peer.room;
        const TemplateRow* row = table.Template(m.templateName);
        if (!row) return Drop(peer, DropCause::Template, "unknown template");
        if (row->creator == CallSender::Host && peer.actor != room.host)
            return Drop(peer, DropCause::Forbidden, "only the host creates it");
        // Each actor owns the ids in its own block, except the first. If kViewsPerActor were 1000,
        // actor 3 could use 3001 to 3999, while 3000 and 4001 would be refused.
        if (m.viewId <= 0 || m.viewId / kViewsPerActor != peer.actor || m.viewId % kViewsPerActor == 0) {
            return Drop(peer, DropCause::Forbidden, "view id outside the peer's prefix");
        }
        if (room.objects.count(m.viewId)) return Drop(peer, DropCause::Forbidden, "view id in use");
        if (!std::isfinite(m.position.x) || !std::isfinite(m.position.y) || !std::isfinite(m.position.z) ||
            !FiniteRotation(m.rotation)) {
            return Drop(peer, DropCause::NotFinite, "create pose");
        }
        uint16_t& made = peer.templateCounts[row->name];
        // A limit of 0 in the table means no limit.
        if (row->maxPerMember && made >= row->maxPerMember)
            return Drop(peer, DropCause::Forbidden, "template made too often");
        if (peer.objects >= settings.maxObjectsPerPeer) return Drop(peer, DropCause::Forbidden, "too many objects");
        if (room.cache.size() >= settings.maxCachePerRoom) return Drop(peer, DropCause::Forbidden, "room cache full");
        made += 1;
        peer.objects += 1;
        // The owner and sequence are written by the server, whatever the client put there, and
        // before the message is copied into the cache, so live and replayed copies agree.
        m.owner = peer.actor;
        m.seq = room.nextSeq++;
        room.objects[m.viewId] = Object{peer.actor, row};
        room.cache.push_back(CacheEntry{m.seq, peer.actor, m.viewId, m});
        // The creator is left out because it has the object already.
        QueueToMembers(room, m, peer.id);
    }
    void On(Peer& peer, DestroyMsg& m, double) {
        if (!peer.room) return Drop(peer, DropCause::Protocol, "destroy outside a room");
        Room& room = *peer.room;
        auto it = room.objects.find(m.viewId);
        if (it == room.objects.end()) return Drop(peer, DropCause::Forbidden, "no such object");
        if (it->second.owner != peer.actor) return Drop(peer, DropCause::Forbidden, "not the owner");
        RemoveObject(room, m.viewId);
        // Frees a place under maxObjectsPerPeer; the template's own count stays as it is.
        peer.objects -= 1;
        m.sender = peer.actor;
        m.seq = room.nextSeq++;
        QueueToMembers(room, m, peer.id);
    }
    // Checks a call against its table row and then relays it. View kind and argument types are
    // tested before the sender's right to call, and nothing reaches the room until the checks have
    // passed.
    void On(Peer& peer, RpcMsg& m, double now) {
        if (!peer.room) return Drop(peer, DropCause::Protocol, "call outside a room");
        Room& room = *peer.room;
        const CallRow* row = table.Call(m.callId);
        if (!row) return Drop(peer, DropCause::Forbidden, "unknown call");
        // The client's target has to equal the one in the table, so a sender cannot widen a call,
        // for example from the host to everyone.
        if (m.target != static_cast<uint8_t>(row->target))
            return Drop(peer, DropCause::Forbidden, "target not in the table");
        auto view = View(room, m.viewId);
        if (!view) return Drop(peer, DropCause::Forbidden, "no such view");
        if (*view->kind != row->viewKind) return Drop(peer, DropCause::Forbidden, "call on the wrong kind of view");
        if (!CallTable::Matches(row->args, m.args)) return Drop(peer, DropCause::Forbidden, "signature");
        if (!AllFinite(m.args)) return Drop(peer, DropCause::NotFinite, "call argument");
        if (row->sender == CallSender::Host && peer.actor != room.host)
            return Drop(peer, DropCause::Forbidden, "host-only call");
        if (row->sender == CallSender::Owner && peer.actor != view->owner)
            return Drop(peer, DropCause::Forbidden, "owner-only call");
        // Tokens are spent just for calls that travel from another member to the host; for the
        // host's own calls the test stops before Take.
        if (row->target == CallTarget::Host && peer.actor != room.host && !peer.hostCalls.Take(now)) {
            return Drop(peer, DropCause::Flood, "calls to the host");
        }
        // Counted per view and call for this room stay. With a limit of 2, the third such call on
        // the same view is dropped, while the same call on another view has its own count.
        if (row->maxPerMember) {
            uint16_t& n = peer.callCounts[{m.viewId, m.callId}];
            if (n >= row->maxPerMember) return Drop(peer, DropCause::Forbidden, "call sent too often");
            n += 1;
        }
        const auto target = static_cast<CallTarget>(m.target);
        if (target == CallTarget::AllBuffered && room.cache.size() >= settings.maxCachePerRoom) {
            return Drop(peer, DropCause::Forbidden, "room cache full");
        }
        // The first accepted call of the member who filled the room counts as the game's start.
        // From then on the room stays sealed when someone leaves, and the start timer no longer
        // applies.
        if (room.sealed && peer.actor == room.filler) room.started = true;
        m.sender = peer.actor;
        m.seq = room.nextSeq++;
        switch (target) {
            // The sender gets its own call back as well, in the same order as the other members.
            case CallTarget::All: QueueToMembers(room, m, 0); break;
            case CallTarget::AllBuffered:
                // Cached under its view id, so it is replayed to later joiners until that object
                // is removed or the sender leaves.
                room.cache.push_back(CacheEntry{m.seq, peer.actor, m.viewId, m});
                QueueToMembers(room, m, 0);
                break;
            case CallTarget::Others: QueueToMembers(room, m, peer.id); break;
            case CallTarget::Host:
                // Only the host is sent the call, though the room's sequence number still goes up.
                for (auto& [actor, pid] : room.members) {
                    if (actor == room.host) {
                        if (Peer* h = PeerOf(pid)) Queue(*h, kChannelReliable, m);
                    }
                }
                break;
        }
    }
    // Relays an object's state from its owner. Streams carry no sequence number from here and are
    // not cached, so a later joiner gets no old ones.
    void On(Peer& peer, StreamMsg& m, double now) {
        if (!peer.room) return Drop(peer, DropCause::Protocol, "stream outside a room");
        Room& room = *peer.room;
        // The peer's own prefix, but no such object: its creation is still on its way (resent on the
        // reliable channel after a loss) or it has just gone. Anyone else's prefix is a forgery.
        auto it = room.objects.find(m.viewId);
        if (it == room.objects.end() && m.viewId / kViewsPerActor == peer.actor) {
            return DropQuietly(peer, DropCause::Forbidden, "stream of an object not (or no longer) there");
        }
        if (it == room.objects.end()) return Drop(peer, DropCause::Forbidden, "stream of no object");
        if (it->second.owner != peer.actor) return Drop(peer, DropCause::Forbidden, "stream of another's object");
        // A template with an empty stream list takes no streams, even ones without values.
        if (it->second.row->stream.empty() || !CallTable::Matches(it->second.row->stream, m.values)) {
            return Drop(peer, DropCause::Forbidden, "stream signature");
        }
        // Must come before the clamp, which would let NaN through. With a maximum age of 1 and the
        // clock at 100, a send time of 98.2 becomes 99, 99.7 stays and 100.4 becomes 100.
        if (!AllFinite(m.values) || !std::isfinite(m.sendTime)) return Drop(peer, DropCause::NotFinite, "stream value");
        // Held to the last second by the server's clock, so no receiver carries a tick by an age
        // its sender made up.
        m.sendTime = std::clamp(m.sendTime, now - settings.maxStreamAge, now);
        m.sender = peer.actor;
        QueueToMembers(room, m, peer.id, kChannelStream);
    }
    // Relayed shapes that only the server sends.
    template <typename T>
    void On(Peer& peer, T&, double) {
        Drop(peer, DropCause::Malformed, "a server message from a client");
    }

    // Returns the first broken rule as text, or an empty string. It walks the rooms, members,
    // cache entries and objects and changes nothing.
    std::string CheckInvariants() const {
        size_t inRooms = 0;
        for (const auto& [key, room] : roomsByKey) {
            if (room->members.empty()) return "room '" + room->name + "' is empty but kept";
            if (room->members.size() > room->maxPlayers) return "room '" + room->name + "' over its maximum";
            if (room->members.size() == room->maxPlayers && !room->sealed) return "a full room is not sealed";
            bool hostIn = false;
            for (auto& [actor, pid] : room->members) {
                hostIn |= actor == room->host;
                auto p = peers.find(pid);
                if (p == peers.end()) return "a member without a connection";
                // Both directions must agree: the room lists the peer, and the peer points back
                // with the same actor number.
                if (p->second.room != room.get() || p->second.actor != actor)
                    return "a member that does not know its room";
            }
            if (!hostIn) return "the host is not a member";
            if (!room->members.empty() && room->members.front().first != room->host) {
                // The host is always the oldest member: it was first, or it was passed on.
                return "the host is not the oldest member";
            }
            uint32_t last = 0;
            for (const CacheEntry& e : room->cache) {
                // Strictly rising and below nextSeq, which also rules out duplicates.
                if (e.seq <= last || e.seq >= room->nextSeq) return "cache out of sequence";
                last = e.seq;
                bool senderIn = std::any_of(room->members.begin(), room->members.end(),
                                            [&](const auto& m) { return m.first == e.sender; });
                if (!senderIn) return "a cache entry of a peer that left";
                // Cached entries may name a scene view or a living object; RemoveObject is what
                // keeps this true.
                if (!table.SceneView(e.viewId) && !room->objects.count(e.viewId))
                    return "a cache entry of a gone object";
            }
            for (const auto& [viewId, obj] : room->objects) {
                const int32_t owner = obj.owner;
                bool ownerIn = std::any_of(room->members.begin(), room->members.end(),
                                           [owner](const auto& m) { return m.first == owner; });
                if (!ownerIn) return "an object of a peer that left";
                if (viewId / kViewsPerActor != owner) return "an object outside its owner's prefix";
            }
            inRooms += room->members.size();
        }
        // Compares the totals from both sides, which finds a peer that points at a room not
        // listing it.
        size_t counted = 0;
        for (const auto& [id, peer] : peers) counted += peer.room ? 1 : 0;
        if (counted != inRooms) return "peers in rooms do not match the rooms' members";
        if (roomsByKey.size() != roomsByOrder.size()) return "room indexes differ";
        if (roomsByKey.size() > settings.maxRooms) return "more rooms than allowed";
        return {};
    }
};

RoomServer::RoomServer(const CallTable& table, ServerLink& link, ServerSettings settings, LogFn log)
    : impl_(std::make_unique<Impl>(table, link, settings, std::move(log), stats_)) {
    // The start time of 0 costs nothing: the bucket begins full, and a refill cannot lift it above
    // its burst.
    impl_->serverFailedJoins.Init(impl_->settings.serverFailedJoinRate, impl_->settings.serverFailedJoinBurst, 0);
}

RoomServer::~RoomServer() = default;

// Returns false when the address is over its limits; the peer has then already been closed and
// erased.
bool RoomServer::OnConnect(PeerId id, std::string_view address, double now) {
    // A link that reuses an id before reporting the old connection gone: the old one leaves first.
    if (impl_->PeerOf(id)) OnDisconnect(id, DisconnectReason::Timeout, now);
    const ServerSettings& s = impl_->settings;
    auto [at, fresh] = impl_->addresses.try_emplace(std::string(address));
    Impl::Address& from = at->second;
    // Only a new address gets a full bucket. A known one goes on with the tokens it has left.
    if (fresh) from.connects.Init(s.connectRate, s.connectBurst, now);
    auto& peer = impl_->peers[id];
    peer = Impl::Peer{};
    peer.id = id;
    peer.address = std::string(address);
    peer.messages.Init(s.messageRate, s.messageBurst, now);
    peer.streams.Init(s.streamRate, s.streamBurst, now);
    peer.bytes.Init(s.byteRate, s.byteBurst, now);
    peer.roomOps.Init(s.roomOpRate, s.roomOpBurst, now);
    peer.pings.Init(s.pingRate, s.pingBurst, now);
    peer.hostCalls.Init(s.hostCallRate, s.hostCallBurst, now);
    peer.failedJoins.Init(s.failedJoinRate, s.failedJoinBurst, now);
    peer.strikesAt = now;
    // Counted before the test, because Close goes through Forget, which takes the count back. With
    // a limit of 4, the fifth connection makes it 5 and is refused. That refusal takes no connect
    // token, as the count is tested first.
    from.peers += 1;
    if (from.peers > s.maxPeersPerAddress || !from.connects.Take(now)) {
        impl_->Log(2, "peer ", id, ": over the connections of its address");
        impl_->Close(id, DisconnectReason::Flood);
        return false;
    }
    impl_->Log(2, "peer ", id, ": connected");
    return true;
}

// Size and byte budget are checked before decoding, so oversized or excess packets cost little
// work. A packet that does not decode is dropped whole, with none of its messages handled.
void RoomServer::OnPacket(PeerId id, uint8_t channel, std::span<const uint8_t> packet, double now) {
    auto* peer = impl_->PeerOf(id);
    if (!peer) return;
    stats_.packetsIn += 1;
    if (packet.size() > kMaxPacketBytes) return impl_->Drop(*peer, DropCause::Oversized, "packet size");
    if (!peer->bytes.Take(now, double(packet.size()))) return impl_->Drop(*peer, DropCause::Flood, "byte rate");
    // Kept between calls so that its memory is reused instead of being allocated for each packet.
    thread_local std::vector<Message> messages;
    const DecodeError err = DecodePacket(packet, messages);
    if (err != DecodeError::None) return impl_->Drop(*peer, DropCause::Malformed, DecodeErrorName(err));
    for (Message& m : messages) {
        stats_.messagesIn += 1;
        impl_->Handle(*peer, channel, m, now);
        // A message may have closed the connection; the rest of its packet goes with it.
        peer = impl_->PeerOf(id);
        if (!peer) break;
    }
}

// For a connection the link reports as gone: the room is left and the record erased, but unlike in
// Close nothing is sent and the link is not called. An unknown id is ignored.
void RoomServer::OnDisconnect(PeerId id, DisconnectReason reason, double) {
    auto* peer = impl_->PeerOf(id);
    if (!peer) return;
    stats_.disconnects[static_cast<size_t>(reason)] += 1;
    if (peer->room) impl_->Leave(*peer, false);
    impl_->Log(2, "peer ", id, ": gone");
    impl_->Forget(id);
}

void RoomServer::Flush() { impl_->Flush(); }

void RoomServer::CloseAll(DisconnectReason reason) {
    // The ids are copied because Close erases from the map.
    std::vector<PeerId> ids;
    for (auto& [id, peer] : impl_->peers) ids.push_back(id);
    for (PeerId id : ids) impl_->Close(id, reason);
}

size_t RoomServer::RoomCount() const { return impl_->roomsByKey.size(); }
size_t RoomServer::PeerCount() const { return impl_->peers.size(); }

std::string RoomServer::StatusLine() const {
    std::ostringstream s;
    s << "rooms " << RoomCount() << ", peers " << PeerCount() << ", messages in " << stats_.messagesIn << " out "
      << stats_.messagesOut << ", dropped";
    for (size_t c = 0; c < static_cast<size_t>(DropCause::Count); ++c) {
        s << " " << DropCauseName(static_cast<DropCause>(c)) << " " << stats_.dropped[c];
    }
    return s.str();
}

std::string RoomServer::CheckInvariants() const { return impl_->CheckInvariants(); }

// With null the server works alone: creations, joins by name and random joins are then decided
// from its own rooms.
void RoomServer::SetPlacement(RoomPlacement* placement) { impl_->placement = placement; }

void RoomServer::Place(const PlacementAsk& ask, const PlacementAnswer& answer, double now) {
    auto* peer = impl_->PeerOf(ask.peer);
    bool kept = false;
    // The answer counts only if the peer is still connected, waiting and in the lobby; otherwise
    // `kept` stays false and a name claimed for it can be released below.
    if (peer && peer->placing && peer->state == Impl::Peer::State::Lobby) {
        peer->placing = false;
        kept = impl_->Placed(*peer, ask, answer, now);
    }
    // A name claimed for a peer that went away meanwhile is given back.
    if (!kept && ask.op == net::MsgType::CreateRoom && answer.kind == PlacementAnswer::Kind::Here && impl_->placement &&
        !impl_->roomsByKey.count(Impl::Key(ask.gameVersion, ask.name))) {
        impl_->placement->RoomClosed(ask.gameVersion, ask.name);
    }
}

}  // namespace swerve::server
