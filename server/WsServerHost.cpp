/*
 * Accepts WebSocket connections, bounds them in number, size and silence, and carries packets
 * between them and the room server. A session starts in Accepted, upgrades in Handshake, is
 * announced with OnConnect, and then reads one message at a time into OnPacket. The room server
 * answers through Send and Disconnect, which find the session in the shared `peers` map and feed
 * its queue; Pump writes that queue out one message at a time. Finish ends a session and gives its
 * connection count back. No lock or strand guards the shared state, so the io_context and the room
 * server must run on one thread.
 */
#include "server/WsServerHost.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <optional>
#include <vector>

#include "protocol/WireCodec.h"

namespace swerve::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using net::DisconnectReason;

namespace {
// Settings are fractional seconds while the steady clock counts whole ticks, so the cast cuts off
// what is finer than a tick.
std::chrono::steady_clock::duration Seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}
// The key this door counts its connections per address by; an IPv6 address folds into 32 bits.
uint32_t AddressKey(const asio::ip::address& a) {
    // An IPv4 client that arrives on an IPv6 socket in mapped form gets the same key as over plain
    // IPv4, so both ways in count toward one limit.
    if (a.is_v4()) return htonl(a.to_v4().to_uint());
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return htonl(asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).to_uint());
    // Each of the 16 bytes is mixed in turn, so their order matters. The key serves only the
    // counts here; the room server groups by the address text.
    uint32_t key = 2166136261u;
    for (unsigned char b : a.to_v6().to_bytes()) key = (key ^ b) * 16777619u;
    return key;
}
// Messages a host refuses before the room server sees them (text, empty, an unknown channel)
// before the connection goes: the room server's own limit for malformed packets.
constexpr int kMaxRefusedMessages = 3;
}  // namespace

struct Session;

// Every session holds this by shared_ptr, so handlers that run after the host is destroyed still
// find valid memory and can read `dead`. The references to the io_context and the room server are
// not kept alive that way, hence the check of `dead` before they are used.
struct WsServerHost::Impl : std::enable_shared_from_this<Impl> {
    Impl(asio::io_context& ctx, RoomServer& r, std::function<double()> clock, RoomServer::LogFn logFn)
        : io(ctx), rooms(r), now(std::move(clock)), log(std::move(logFn)), acceptor(ctx), retry(ctx) {}

    asio::io_context& io;
    RoomServer& rooms;
    std::function<double()> now;
    RoomServer::LogFn log;
    WsHostSettings settings;
    tcp::acceptor acceptor;
    asio::steady_timer retry;
    uint16_t port = 0;
    bool dead = false;  // the host is gone: handlers that still run touch nothing
    PeerId nextId = 1;
    // Goes up in Accepted and down in Finish, together with the `perAddress` entry; the two must
    // change in step.
    size_t connections = 0;  // every socket we hold, handshakes included
    std::unordered_map<uint32_t, size_t> perAddress;
    std::unordered_map<PeerId, std::shared_ptr<Session>> peers;  // known to the room server

    void Log(int level, const std::string& line) {
        if (log) log(level, line);
    }
    void Accept();
    void Accepted(tcp::socket socket);
};

// One connection. The map `peers` holds it only while the room server knows it; otherwise the
// handlers of its pending operations keep it alive, so each of them captures shared_from_this().
struct Session : std::enable_shared_from_this<Session> {
    Session(std::shared_ptr<WsServerHost::Impl> h, tcp::socket socket, uint32_t key, std::string ipText,
            std::string text)
        : host(std::move(h)),
          ws(std::move(socket)),
          addressKey(key),
          ip(std::move(ipText)),
          addressText(std::move(text)) {}

    std::shared_ptr<WsServerHost::Impl> host;
    websocket::stream<beast::tcp_stream> ws;
    uint32_t addressKey;
    std::string ip;  // as the room server groups peers by address (ENet's the same way)
    std::string addressText;
    PeerId id = 0;
    bool open = false;       // the handshake is done and the room server knows the peer
    bool forgotten = false;  // the room server has let the peer go (it asked, or we told it)
    // Set once and never cleared: from then on nothing more is queued and no new read starts,
    // though what already waits may still go out.
    bool closing = false;
    // The socket is closed and the counts are given back; handlers that complete later must do
    // nothing.
    bool finished = false;
    DisconnectReason closeReason = DisconnectReason::Timeout;
    int refused = 0;
    beast::flat_buffer in;
    std::deque<std::vector<uint8_t>> reliable;
    std::optional<std::vector<uint8_t>> stream;  // only the newest stream packet waits
    // The message being written. It is a member because async_write only refers to the bytes,
    // which must stay in place until its handler runs.
    std::vector<uint8_t> writing;
    bool writeBusy = false;
    // Bytes in `reliable` and `stream` together, without the message in `writing`.
    size_t queuedBytes = 0;

    std::string Name() const {
        return "websocket peer " + std::to_string(id & ~kWebSocketPeerBit) + " (" + addressText + ")";
    }

    void Handshake() {
        // The lowest layer's timer bounds the upgrade request (a half-open or slow socket goes);
        // after it, the stream's own time-outs (idle time, pings) take over.
        beast::get_lowest_layer(ws).expires_after(Seconds(host->settings.handshakeSeconds));
        // The limit covers the channel byte too. Beast fails the read with message_too_big beyond
        // it, which OnRead turns into reason malformed.
        ws.read_message_max(2 * net::kMaxPacketBytes);
        ws.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(beast::http::field::server, "swerve-server"); }));
        // Until OnHandshake puts the session into `peers`, this capture is all that owns it.
        ws.async_accept([self = shared_from_this()](beast::error_code ec) { self->OnHandshake(ec); });
    }

    void OnHandshake(beast::error_code ec) {
        if (host->dead) return;
        if (ec) {
            host->Log(3, "websocket from " + addressText + ": no handshake (" + ec.message() + ")");
            Finish(DisconnectReason::Timeout);
            return;
        }
        // The socket's own timer must be off before the stream's time-outs are set, or it would
        // still cut the connection once the handshake time is over.
        beast::get_lowest_layer(ws).expires_never();
        websocket::stream_base::timeout t;
        t.handshake_timeout = Seconds(host->settings.handshakeSeconds);
        t.idle_timeout = Seconds(host->settings.idleSeconds);
        t.keep_alive_pings = true;
        ws.set_option(t);
        ws.binary(true);
        id = kWebSocketPeerBit | host->nextId++;
        // Keeps the counter out of the marker bit: after 0x7fffffff the next value would be
        // 0x80000000, so it starts again at 1.
        if (host->nextId >= kWebSocketPeerBit) host->nextId = 1;
        // `open` and the map entry come before OnConnect, because the room server may call Send or
        // Disconnect from inside it, and those need both to reach this session.
        open = true;
        host->peers[id] = shared_from_this();
        // Over its address's limits the room server closes it at once (reason flood).
        if (!host->rooms.OnConnect(id, ip, host->now()) || closing) return;
        Read();
    }

    void Read() {
        ws.async_read(in, [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (host->dead || finished) return;
        if (ec) {
            // Whatever is neither a proper close nor an oversized message counts as a time-out. An
            // aborted operation stays out of the log, since closing our own socket causes it.
            DisconnectReason reason = DisconnectReason::Timeout;
            if (ec == websocket::error::closed) {
                reason = DisconnectReason::Quit;
            } else if (ec == websocket::error::message_too_big) {
                host->Log(1,
                          Name() + ": a message above " + std::to_string(2 * net::kMaxPacketBytes) + " bytes; closed");
                reason = DisconnectReason::Malformed;
            } else if (ec != asio::error::operation_aborted) {
                host->Log(3, Name() + ": " + ec.message());
            }
            Finish(reason);
            return;
        }
        if (closing) return;  // the close in progress reads what is left
        const auto data = in.cdata();
        const auto* bytes = static_cast<const uint8_t*>(data.data());
        const size_t size = data.size();
        // The size is tested before the first byte is looked at, so an empty message is never
        // indexed.
        if (!ws.got_binary() || size == 0 || bytes[0] >= net::kChannelCount) {
            host->Log(1, Name() + ": dropped a message that is " +
                             (!ws.got_binary() ? std::string("text")
                              : size == 0      ? std::string("empty")
                                               : "for channel " + std::to_string(bytes[0])));
            in.consume(size);
            // The count is never reset, so the third refused message of a connection closes it
            // however many good ones came between.
            if (++refused >= kMaxRefusedMessages) {
                // Here the room server did not ask for the close, so it has to be told; after a
                // Disconnect from its side `forgotten` already prevents that.
                TellRooms(DisconnectReason::Malformed);
                Close(DisconnectReason::Malformed);
                return;
            }
            Read();
            return;
        }
        // The channel byte is cut off, so a message of that byte alone arrives as an empty packet.
        // The span points into `in`, which is why consume() comes after the call.
        host->rooms.OnPacket(id, bytes[0], {bytes + 1, size - 1}, host->now());
        in.consume(size);
        // OnPacket may have led to Disconnect on this very peer, in which case no further read may
        // start.
        if (!closing) Read();
    }

    // The room server learns that the peer is gone, once.
    void TellRooms(DisconnectReason reason) {
        if (!open || forgotten) return;
        // Marked and erased before the call, so anything the room server sends to this id
        // meanwhile finds no session. The erase may drop the map's reference; the caller's handler
        // still holds one.
        forgotten = true;
        host->peers.erase(id);
        host->rooms.OnDisconnect(id, reason, host->now());
    }

    void Queue(uint8_t channel, std::span<const uint8_t> packet) {
        if (!open || closing) return;
        std::vector<uint8_t> message(packet.size() + 1);
        message[0] = channel;
        std::copy(packet.begin(), packet.end(), message.begin() + 1);
        queuedBytes += message.size();
        // With 300 bytes waiting and a newer tick of 200, the sum goes up by 200 and down by 300.
        // The clock channel has no such slot and queues with the reliable one.
        if (channel == net::kChannelStream) {
            if (stream) queuedBytes -= stream->size();
            stream = std::move(message);
        } else {
            reliable.push_back(std::move(message));
        }
        if (queuedBytes > host->settings.maxQueuedBytes) {
            host->Log(
                1, Name() + ": " + std::to_string(queuedBytes) + " bytes wait to be written; it does not read, closed");
            // Called from inside the room server's flush: it hears of the peer once that is over.
            closing = true;
            reliable.clear();
            stream.reset();
            queuedBytes = 0;
            asio::post(host->io, [self = shared_from_this()] {
                if (self->host->dead) return;
                self->TellRooms(DisconnectReason::Timeout);
                self->Drop();
            });
            return;
        }
        Pump();
    }

    // Beast allows one write at a time, so `writeBusy` turns further calls away and the write's
    // handler calls again. Reliable messages go first; the stream packet waits until none is left,
    // and a pending close until both are empty.
    void Pump() {
        if (writeBusy || finished) return;
        if (!reliable.empty()) {
            writing = std::move(reliable.front());
            reliable.pop_front();
        } else if (stream) {
            writing = std::move(*stream);
            stream.reset();
        } else {
            if (closing && open) SendClose();
            return;
        }
        queuedBytes -= writing.size();
        writeBusy = true;
        ws.async_write(asio::buffer(writing), [self = shared_from_this()](beast::error_code ec, size_t) {
            self->writeBusy = false;
            if (self->host->dead || self->finished) return;
            if (ec) {
                self->host->Log(3, self->Name() + ": write failed (" + ec.message() + ")");
                self->TellRooms(DisconnectReason::Timeout);
                self->Finish(DisconnectReason::Timeout);
                return;
            }
            self->Pump();
        });
    }

    // After what is queued (a refusal's code arrives before the close).
    void Close(DisconnectReason reason) {
        if (closing) return;
        closing = true;
        closeReason = reason;
        Pump();
    }

    bool closeSent = false;
    // Reached only from Pump with no write in progress, since a close may not overlap a write.
    // Pump can come by again while the close runs, so `closeSent` lets it start once.
    void SendClose() {
        if (closeSent) return;
        closeSent = true;
        websocket::close_reason why(static_cast<websocket::close_code>(4000 + static_cast<unsigned>(closeReason)),
                                    net::DisconnectReasonName(closeReason));
        ws.async_close(why, [self = shared_from_this()](beast::error_code) {
            if (self->host->dead) return;
            self->Finish(self->closeReason);
        });
    }

    // Without a close frame: the peer is not reading anyway.
    void Drop() {
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws).close();
        Finish(DisconnectReason::Timeout);
    }

    // Read, write and close handlers can all end here for one connection; only the first has an
    // effect, so the counts drop once. Closing the socket makes the remaining operations complete,
    // and they stop at `finished`.
    void Finish(DisconnectReason reason) {
        if (finished) return;
        TellRooms(reason);
        finished = true;
        reliable.clear();
        stream.reset();
        beast::get_lowest_layer(ws).close();
        host->connections -= 1;
        auto it = host->perAddress.find(addressKey);
        if (it != host->perAddress.end() && --it->second == 0) host->perAddress.erase(it);
    }
};

// One accept is pending at a time, and each handler starts the next. A closed acceptor ends the
// chain, also when the retry timer fires after StopAccepting: that accept fails and returns at the
// first check.
void WsServerHost::Impl::Accept() {
    acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        if (self->dead || !self->acceptor.is_open() || ec == asio::error::operation_aborted) return;
        if (ec) {
            // Out of descriptors, most likely: waiting a moment keeps this from spinning.
            self->Log(1, "websocket: accept failed (" + ec.message() + "); again in 100 ms");
            self->retry.expires_after(std::chrono::milliseconds(100));
            self->retry.async_wait([self](beast::error_code e) {
                if (!e && !self->dead) self->Accept();
            });
            return;
        }
        self->Accepted(std::move(socket));
        self->Accept();
    });
}

void WsServerHost::Impl::Accepted(tcp::socket socket) {
    beast::error_code ec;
    const tcp::endpoint remote = socket.remote_endpoint(ec);
    if (ec) return;  // gone already
    const uint32_t key = AddressKey(remote.address());
    // The lookup creates an entry of 0 for a new address, so a refusal has to remove it again or
    // the map would grow with every refused address.
    size_t& fromThere = perAddress[key];
    if (connections >= settings.maxConnections || fromThere >= settings.maxPerAddress) {
        Log(fromThere >= settings.maxPerAddress ? 3 : 1,
            "websocket from " + remote.address().to_string() + ": refused (" +
                (fromThere >= settings.maxPerAddress ? "too many from that address" : "the server holds its maximum") +
                ")");
        if (fromThere == 0) perAddress.erase(key);
        socket.close(ec);
        return;
    }
    ++fromThere;
    ++connections;
    // Turns off the delay that gathers small writes, which would hold back ticks. A failure of
    // either option is ignored, as the connection works without it.
    socket.set_option(tcp::no_delay(true), ec);
    socket.set_option(asio::socket_base::send_buffer_size(settings.socketSendBuffer), ec);
    // Unwraps a mapped IPv4 address, so that its text equals the plain IPv4 form the room server
    // groups by.
    const asio::ip::address a =
        remote.address().is_v6() && remote.address().to_v6().is_v4_mapped()
            ? asio::ip::address(asio::ip::make_address_v4(asio::ip::v4_mapped, remote.address().to_v6()))
            : remote.address();
    auto session = std::make_shared<Session>(shared_from_this(), std::move(socket), key, a.to_string(),
                                             a.to_string() + ":" + std::to_string(remote.port()));
    session->Handshake();
}

WsServerHost::WsServerHost(asio::io_context& io, RoomServer& rooms, std::function<double()> now, RoomServer::LogFn log)
    : impl_(std::make_shared<Impl>(io, rooms, std::move(now), std::move(log))) {}

WsServerHost::~WsServerHost() {
    // Must come first: closing sockets does not run their handlers here but later from the
    // io_context, when the room server may be gone.
    impl_->dead = true;
    beast::error_code ec;
    impl_->acceptor.close(ec);
    // The timer's cancel() throws when it cannot cancel, which a destructor must not pass on; its
    // handler sees `dead` either way.
    try {
        impl_->retry.cancel();
    } catch (const boost::system::system_error&) {
    }
    for (auto& [id, s] : impl_->peers) beast::get_lowest_layer(s->ws).close();
    // Sessions hold the Impl and this map holds sessions; clearing it breaks that circle so both
    // can be freed.
    impl_->peers.clear();
}

bool WsServerHost::Start(const WsHostSettings& settings, std::string& error) {
    // Stored before the first accept, since Accepted and every session read their limits from this
    // copy.
    impl_->settings = settings;
    beast::error_code ec;
    const auto address = asio::ip::make_address(settings.bind, ec);
    if (ec) {
        error = "--bind wants an IP address, not '" + settings.bind + "'";
        return false;
    }
    const tcp::endpoint at(address, settings.port);
    auto& a = impl_->acceptor;
    // Each step runs only if the one before succeeded, so `ec` keeps the first failure for the
    // message.
    a.open(at.protocol(), ec);
    if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(at, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen for websockets on " + settings.bind + ":" + std::to_string(settings.port) + " (" +
                ec.message() + "; in use? try --ws-port 0)";
        return false;
    }
    // Asked from the socket rather than taken from the settings, because with port 0 the system
    // chooses it.
    impl_->port = a.local_endpoint(ec).port();
    impl_->Accept();
    return true;
}

uint16_t WsServerHost::port() const { return impl_->port; }
size_t WsServerHost::ConnectionCount() const { return impl_->connections; }

void WsServerHost::StopAccepting() {
    beast::error_code ec;
    impl_->acceptor.close(ec);
}

// A peer that is unknown or already let go is passed over silently.
void WsServerHost::Send(PeerId peer, uint8_t channel, std::span<const uint8_t> packet) {
    auto it = impl_->peers.find(peer);
    if (it != impl_->peers.end()) it->second->Queue(channel, packet);
}

void WsServerHost::Disconnect(PeerId peer, DisconnectReason reason) {
    auto it = impl_->peers.find(peer);
    if (it == impl_->peers.end()) return;
    // Keeps the session alive past the erase. What was queued before is still written, then the
    // close frame carries `reason`.
    std::shared_ptr<Session> s = it->second;
    s->forgotten = true;  // the room server let it go itself
    impl_->peers.erase(it);
    s->Close(reason);
}

}  // namespace swerve::server
