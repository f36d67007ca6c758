/*
 * Carries room packets over one WebSocket with Boost.Beast. Handlers run only while Flush, Service
 * or Disconnect turns io_, on the caller's thread, so the flags and queues they share need no
 * lock. Connect chains name lookup, TCP connect and upgrade; the last step opens the stream and
 * starts Read and Pump, which then keep themselves going. Each message is one channel byte
 * followed by the packet. What arrives gathers in events_ until Service hands it over.
 */
#include "platform/net/WebSocketTransport.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <optional>

#include "platform/core/Log.h"
#include "protocol/WireCodec.h"

namespace swerve::net {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

class BeastClient final : public RoomTransport {
public:
    explicit BeastClient(ServerAddress address) : address_(std::move(address)), resolver_(io_), ws_(io_) {}
    // Handlers still pending are destroyed unrun together with io_, so none of them reaches this
    // object through its captured pointer afterwards.
    ~BeastClient() override {
        closed_ = true;
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    bool Connect() override {
        if (address_.secure) {
            Log::Error("room client: this build speaks ws:// only");
            return false;
        }
        // Connecting and the upgrade together within the client's own connect time-out; the
        // stream's keep-alive pings then notice a server that went away.
        beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(8));
        resolver_.async_resolve(
            address_.host, std::to_string(address_.port),
            [this](beast::error_code ec, const tcp::resolver::results_type& r) {
                if (ec) return Fail("cannot resolve " + address_.host + " (" + ec.message() + ")");
                beast::get_lowest_layer(ws_).async_connect(r, [this](beast::error_code e, const tcp::endpoint&) {
                    if (e) return Fail("cannot connect (" + e.message() + ")");
                    // Small packets go out at once instead of being held back to be merged. A
                    // failure to set this is not checked, since the connection works without it.
                    beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), e);
                    ws_.async_handshake(
                        address_.host + ":" + std::to_string(address_.port), address_.path,
                        [this](beast::error_code h) {
                            if (h) return Fail("no WebSocket upgrade (" + h.message() + ")");
                            // From here the WebSocket stream's own timeouts take over; the TCP
                            // stream's deadline has to be off or it would cut the open connection.
                            beast::get_lowest_layer(ws_).expires_never();
                            websocket::stream_base::timeout t;
                            t.handshake_timeout = std::chrono::seconds(5);
                            t.idle_timeout = std::chrono::seconds(8);
                            t.keep_alive_pings = true;
                            ws_.set_option(t);
                            ws_.binary(true);
                            // The extra byte is the channel number in front of the packet.
                            ws_.read_message_max(2 * kMaxPacketBytes + 1);
                            // Must be set before Pump, which does nothing while the stream is not
                            // open. Messages queued during connecting go out with that first call.
                            open_ = true;
                            events_.push_back({TransportEvent::Kind::Connected, 0, {}, DisconnectReason::Timeout});
                            Read();
                            Pump();
                        });
                });
            });
        return true;
    }

    void Send(uint8_t channel, std::span<const uint8_t> packet) override {
        // The channel is checked because it becomes the first byte on the wire: the packet 10 20
        // on channel 0 is sent as 00 10 20.
        if (closed_ || channel >= kChannelCount) return;
        std::vector<uint8_t> message(packet.size() + 1);
        message[0] = channel;
        std::copy(packet.begin(), packet.end(), message.begin() + 1);
        if (channel == kChannelStream) {
            // Only the newest stream packet waits; one not yet sent is replaced, so a slow link
            // skips old states instead of falling behind. Packets of the other channels queue up
            // in order.
            stream_ = std::move(message);
        } else {
            reliable_.push_back(std::move(message));
        }
        Pump();
    }

    void Flush() override { io_.poll(); }

    void Disconnect(DisconnectReason reason) override {
        if (closed_) return;
        // Set first, so that Closed() reports no event for a close the caller asked for. Pump does
        // not look at this flag and goes on emptying the queue below.
        closed_ = true;
        if (!open_) return;
        // What is queued, then the close with the reason, for a moment at most.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while ((writing_ || !reliable_.empty()) && std::chrono::steady_clock::now() < until)
            io_.run_one_for(std::chrono::milliseconds(10));
        bool done = false;
        // The reason travels as a close code of 4000 plus its value, the reverse of what Read()
        // decodes. The wait for the close shares the 200 ms with the queue.
        ws_.async_close(websocket::close_reason(static_cast<websocket::close_code>(4000 + unsigned(reason))),
                        [&done](beast::error_code) { done = true; });
        while (!done && std::chrono::steady_clock::now() < until) io_.run_one_for(std::chrono::milliseconds(10));
    }

    void Service(double, std::vector<TransportEvent>& events) override {
        io_.poll();
        for (auto& e : events_) events.push_back(std::move(e));
        events_.clear();
    }

private:
    void Fail(const std::string& why) {
        Log::Line(LogLevel::Warning, "room client: ", address_.Url(), ": ", why);
        Closed(DisconnectReason::Timeout);
    }

    // Reading and writing can both fail when the link ends; gone_ lets only the first through, so
    // at most one Disconnected event is queued.
    void Closed(DisconnectReason reason) {
        if (gone_) return;
        gone_ = true;
        open_ = false;
        if (!closed_) events_.push_back({TransportEvent::Kind::Disconnected, 0, {}, reason});
        closed_ = true;
    }

    void Read() {
        ws_.async_read(in_, [this](beast::error_code ec, size_t) {
            if (ec) {
                DisconnectReason reason = DisconnectReason::Timeout;
                const auto code = ws_.reason().code;
                // Only a close frame with a code in the range of the known reasons is decoded; an
                // ordinary close such as 1000, or a broken link, counts as Timeout.
                if (ec == websocket::error::closed && code >= 4000 &&
                    code <= 4000 + unsigned(DisconnectReason::Malformed))
                    reason = static_cast<DisconnectReason>(code - 4000);
                Closed(reason);
                return;
            }
            const auto data = in_.cdata();
            const auto* bytes = static_cast<const uint8_t*>(data.data());
            if (ws_.got_binary() && data.size() >= 2 && bytes[0] < kChannelCount) {
                TransportEvent p;
                p.kind = TransportEvent::Kind::Packet;
                p.channel = bytes[0];
                p.data.assign(bytes + 1, bytes + data.size());
                events_.push_back(std::move(p));
            } else {
                Log::Line(LogLevel::Warning, "room client: dropped a WebSocket message that is not a packet (",
                          data.size(), " bytes)");
            }
            // Without this the next message would be appended to the one just handled.
            in_.consume(data.size());
            Read();
        });
    }

    // Starts the next write if none is under way, as the stream allows one at a time; each
    // completed write calls this again until nothing waits. Stream data goes only when the
    // reliable queue is empty.
    void Pump() {
        if (!open_ || writing_ || gone_) return;
        if (!reliable_.empty()) {
            out_ = std::move(reliable_.front());
            reliable_.pop_front();
        } else if (stream_) {
            out_ = std::move(*stream_);
            stream_.reset();
        } else {
            return;
        }
        writing_ = true;
        ws_.async_write(asio::buffer(out_), [this](beast::error_code ec, size_t) {
            writing_ = false;
            if (ec) {
                Closed(DisconnectReason::Timeout);
                return;
            }
            Pump();
        });
    }

    ServerAddress address_;
    // Declared before resolver_ and ws_, which are built on it and must be destroyed before it.
    asio::io_context io_;
    tcp::resolver resolver_;
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer in_;
    std::deque<std::vector<uint8_t>> reliable_;
    std::optional<std::vector<uint8_t>> stream_;
    // The bytes being written, kept here because they must stay in place until the write
    // completes.
    std::vector<uint8_t> out_;
    std::vector<TransportEvent> events_;
    bool open_ = false, writing_ = false, closed_ = false, gone_ = false;
};

}  // namespace

TransportFactory WebSocketTransport::Factory(ServerAddress address) {
    // The address is copied, not moved, into each transport, so the factory can be called again
    // for a new connection.
    return [address = std::move(address)]() -> std::unique_ptr<RoomTransport> {
        return std::make_unique<BeastClient>(address);
    };
}

}  // namespace swerve::net
