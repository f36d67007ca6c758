// The browser's WebSocket behind the room client's transport (src/platform/net/WebSocketTransport.h).
// The browser calls back between frames, on the page's one thread; the callbacks only queue what
// happened, and Service hands it to the room client in order.
#include "platform/net/WebSocketTransport.h"

#include <emscripten/websocket.h>

#include <optional>

#include "platform/core/Log.h"
#include "protocol/WireCodec.h"

namespace swerve::net {

namespace {

// Above this much waiting in the browser's buffer, the state stream holds its packets back.
constexpr size_t kStreamHoldBytes = 2048;

class BrowserWebSocket final : public RoomTransport {
public:
    explicit BrowserWebSocket(ServerAddress address) : address_(std::move(address)) {}
    ~BrowserWebSocket() override { Close(DisconnectReason::Quit); }

    bool Connect() override {
        if (!emscripten_websocket_is_supported()) {
            Log::Error("room client: this browser has no WebSocket");
            return false;
        }
        const std::string url = address_.Url();
        EmscriptenWebSocketCreateAttributes attributes;
        emscripten_websocket_init_create_attributes(&attributes);
        attributes.url = url.c_str();
        attributes.protocols = nullptr;
        attributes.createOnMainThread = EM_TRUE;
        const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
        if (socket <= 0) {
            Log::Line(LogLevel::Error, "room client: the browser refused the address ", url);
            return false;
        }
        socket_ = socket;
        emscripten_websocket_set_onopen_callback(socket_, this, OnOpen);
        emscripten_websocket_set_onmessage_callback(socket_, this, OnMessage);
        emscripten_websocket_set_onclose_callback(socket_, this, OnClose);
        emscripten_websocket_set_onerror_callback(socket_, this, OnError);
        return true;
    }

    void Send(uint8_t channel, std::span<const uint8_t> packet) override {
        if (!open_ || channel >= kChannelCount) return;
        std::vector<uint8_t> message(packet.size() + 1);
        message[0] = channel;
        std::copy(packet.begin(), packet.end(), message.begin() + 1);
        if (channel == kChannelStream) {
            heldStream_ = std::move(message);  // a tick not yet gone is worth less than this one
            SendHeldStream();
            return;
        }
        Write(message);
    }

    void Flush() override { SendHeldStream(); }

    void Disconnect(DisconnectReason reason) override { Close(reason); }

    void Service(double, std::vector<TransportEvent>& events) override {
        SendHeldStream();
        for (auto& e : arrived_) events.push_back(std::move(e));
        arrived_.clear();
    }

private:
    void Write(const std::vector<uint8_t>& message) {
        if (emscripten_websocket_send_binary(socket_, const_cast<uint8_t*>(message.data()), uint32_t(message.size())) !=
            EMSCRIPTEN_RESULT_SUCCESS) {
            Log::Warning("room client: the browser would not send on the WebSocket");
        }
    }

    void SendHeldStream() {
        if (!open_ || !heldStream_) return;
        unsigned long long waiting = 0;
        emscripten_websocket_get_buffered_amount(socket_, &waiting);
        if (waiting > kStreamHoldBytes) return;
        Write(*heldStream_);
        heldStream_.reset();
    }

    void Close(DisconnectReason reason) {
        if (socket_ <= 0) return;
        // The application's own close codes are 4000 and up; the server answers with its own.
        if (open_) emscripten_websocket_close(socket_, uint16_t(4000 + unsigned(reason)), DisconnectReasonName(reason));
        emscripten_websocket_delete(socket_);  // no callback reaches this object after it
        socket_ = 0;
        open_ = false;
        heldStream_.reset();
    }

    void Closed(DisconnectReason reason) {
        if (socket_ <= 0) return;
        TransportEvent e;
        e.kind = TransportEvent::Kind::Disconnected;
        e.reason = reason;
        arrived_.push_back(std::move(e));
        emscripten_websocket_delete(socket_);
        socket_ = 0;
        open_ = false;
        heldStream_.reset();
    }

    static EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void* self) {
        auto* t = static_cast<BrowserWebSocket*>(self);
        t->open_ = true;
        t->arrived_.push_back({TransportEvent::Kind::Connected, 0, {}, DisconnectReason::Timeout});
        return EM_TRUE;
    }

    static EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void* self) {
        auto* t = static_cast<BrowserWebSocket*>(self);
        // What the codec could never take is dropped here; the rest is the room client's to judge.
        if (e->isText || e->numBytes < 2 || e->data[0] >= kChannelCount || e->numBytes > 2 * kMaxPacketBytes + 1) {
            Log::Line(LogLevel::Warning, "room client: dropped a WebSocket message (",
                      e->isText ? "text" : "not a packet", ", ", e->numBytes, " bytes)");
            return EM_TRUE;
        }
        TransportEvent p;
        p.kind = TransportEvent::Kind::Packet;
        p.channel = e->data[0];
        p.data.assign(e->data + 1, e->data + e->numBytes);
        t->arrived_.push_back(std::move(p));
        return EM_TRUE;
    }

    static EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* e, void* self) {
        auto* t = static_cast<BrowserWebSocket*>(self);
        // 4000 + the server's reason; anything else (a lost connection, 1006) reads as a time-out.
        DisconnectReason reason = DisconnectReason::Timeout;
        if (e->code >= 4000 && e->code <= 4000 + unsigned(DisconnectReason::Malformed))
            reason = static_cast<DisconnectReason>(e->code - 4000);
        t->Closed(reason);
        return EM_TRUE;
    }

    static EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent*, void* self) {
        // A close event follows an error; a socket that never opened gets none in some browsers.
        auto* t = static_cast<BrowserWebSocket*>(self);
        if (!t->open_) t->Closed(DisconnectReason::Timeout);
        return EM_TRUE;
    }

    ServerAddress address_;
    EMSCRIPTEN_WEBSOCKET_T socket_ = 0;
    bool open_ = false;
    std::optional<std::vector<uint8_t>> heldStream_;
    std::vector<TransportEvent> arrived_;
};

}  // namespace

TransportFactory WebSocketTransport::Factory(ServerAddress address) {
    return [address]() -> std::unique_ptr<RoomTransport> { return std::make_unique<BrowserWebSocket>(address); };
}

}  // namespace swerve::net
