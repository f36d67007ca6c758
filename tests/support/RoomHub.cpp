/*
 * Carries packets between in-memory clients and a real room server through two queues sorted by
 * delivery time: one in the hub for everything bound for the server, and one in each link for its
 * client. A client's Transport and the server's Sink only stamp and queue what they send. Control
 * moves when a transport's Service runs Pump, which hands due traffic to the server, whose answers
 * go through Sink into the links, and then Service empties its own link's queue. The hub and the
 * transport share each link, which has separate flags for the client's end and the server's.
 */
#include "support/RoomHub.h"

#include <algorithm>
#include <cmath>

namespace swerve::net {

using server::PeerId;

struct RoomHub::Link {
    uint32_t id = 0;
    bool connectedAtServer = false;
    bool closed = false;  // by either side; nothing more travels
    bool cut = false;
    double cutAt = 0;
    // Events waiting for the client, by delivery time (then by order sent).
    std::multimap<std::pair<double, uint64_t>, TransportEvent> toClient;
    // Latest due time stamped per channel, used as the floor for the next packet on it.
    std::array<double, kChannelCount> lastToClient{};
    std::array<double, kChannelCount> lastToServer{};
};

struct RoomHub::ToServer {
    uint32_t link = 0;
    int kind = 0;  // 0 connect, 1 packet, 2 disconnect (quit)
    uint8_t channel = 0;
    std::vector<uint8_t> bytes;
};

// The server's side of every link.
class RoomHub::Sink final : public server::ServerLink {
public:
    explicit Sink(RoomHub& hub) : hub_(hub) {}
    void Send(PeerId peer, uint8_t channel, std::span<const uint8_t> packet) override {
        auto it = hub_.links_.find(peer);
        if (it == hub_.links_.end() || it->second->closed) return;
        Link& link = *it->second;
        bool lost = false;
        const double delay = hub_.Delay(channel, lost);
        if (lost) return;
        double at = hub_.clock_.Now() + delay;
        // Jitter may not reorder a channel: a packet due at 1.12 holds back a later one drawn for
        // 1.06 until 1.12 too, and the rising order_ in the key then keeps them in sending order.
        if (channel != kChannelClock) at = std::max(at, link.lastToClient[channel]);
        link.lastToClient[channel] = at;
        TransportEvent ev;
        ev.kind = TransportEvent::Kind::Packet;
        ev.channel = channel;
        ev.data.assign(packet.begin(), packet.end());
        link.toClient.emplace(std::make_pair(at, hub_.order_++), std::move(ev));
    }
    void Disconnect(PeerId peer, DisconnectReason reason) override {
        auto it = hub_.links_.find(peer);
        if (it == hub_.links_.end() || it->second->closed) return;
        Link& link = *it->second;
        // After everything already on its way, as a transport's orderly close would.
        double at = hub_.clock_.Now() + hub_.settings_.delay;
        for (double t : link.lastToClient) at = std::max(at, t);
        TransportEvent ev;
        ev.kind = TransportEvent::Kind::Disconnected;
        ev.reason = reason;
        link.toClient.emplace(std::make_pair(at, hub_.order_++), std::move(ev));
        // Cleared at once, though the client learns later: from here Pump drops what the client
        // still has under way and does not report its leaving.
        link.connectedAtServer = false;
    }

private:
    RoomHub& hub_;
};

class RoomHub::Transport final : public RoomTransport {
public:
    Transport(RoomHub& hub, std::shared_ptr<Link> link) : hub_(hub), link_(std::move(link)) {}
    ~Transport() override {
        // Dropping an open transport counts as quitting. This uses the hub, so the hub must still
        // be alive.
        if (!link_->closed) Disconnect(DisconnectReason::Quit);
    }
    bool Connect() override {
        if (!hub_.accepting_) return true;  // never answered: the client's own timeout decides
        const double now = hub_.clock_.Now();
        // The server hears of the connection after one delay and the client after two, a full
        // round trip: with 0.05 at time 1.00, that is 1.05 and 1.10.
        hub_.ToServerLater(now + hub_.settings_.delay, link_->id, 0, 0, {});
        TransportEvent ev;
        ev.kind = TransportEvent::Kind::Connected;
        link_->toClient.emplace(std::make_pair(now + 2 * hub_.settings_.delay, hub_.order_++), std::move(ev));
        return true;
    }
    void Send(uint8_t channel, std::span<const uint8_t> packet) override {
        if (link_->closed || link_->cut || channel >= kChannelCount) return;
        bool lost = false;
        const double delay = hub_.Delay(channel, lost);
        if (lost) return;
        double at = hub_.clock_.Now() + delay;
        if (channel != kChannelClock) at = std::max(at, link_->lastToServer[channel]);
        link_->lastToServer[channel] = at;
        hub_.ToServerLater(at, link_->id, 1, channel, packet);
    }
    void Flush() override {}
    void Disconnect(DisconnectReason) override {
        if (link_->closed) return;
        link_->closed = true;
        link_->toClient.clear();
        // A cut link cannot carry the notice; the server finds out through the timeout in Pump.
        if (!link_->cut) {
            double at = hub_.clock_.Now() + hub_.settings_.delay;
            // The notice queues behind earlier packets: with a reliable packet due at 3.30,
            // quitting at 3.00 with a delay of 0.05 arrives at 3.30, not 3.05.
            for (double t : link_->lastToServer) at = std::max(at, t);
            hub_.ToServerLater(at, link_->id, 2, 0, {});
        }
    }
    void Service(double, std::vector<TransportEvent>& events) override {
        // Pumping first lets an answer with no delay reach the client in this same call.
        hub_.Pump();
        if (link_->closed) return;
        const double now = hub_.clock_.Now();
        if (link_->cut) {
            if (now >= link_->cutAt + hub_.settings_.peerTimeout) {
                link_->closed = true;
                TransportEvent ev;
                ev.kind = TransportEvent::Kind::Disconnected;
                ev.reason = DisconnectReason::Timeout;
                events.push_back(std::move(ev));
            }
            return;
        }
        while (!link_->toClient.empty() && link_->toClient.begin()->first.first <= now) {
            TransportEvent ev = std::move(link_->toClient.begin()->second);
            link_->toClient.erase(link_->toClient.begin());
            const bool last = ev.kind == TransportEvent::Kind::Disconnected;
            events.push_back(std::move(ev));
            if (last) {
                link_->closed = true;
                link_->toClient.clear();
                break;
            }
        }
    }

private:
    RoomHub& hub_;
    std::shared_ptr<Link> link_;
};

// Member order matters: the server is built from the sink and settings_, and is destroyed before
// the sink it refers to.
RoomHub::RoomHub(const CallTable& table, const Clock& clock, HubSettings settings)
    : clock_(clock),
      settings_(settings),
      sink_(std::make_unique<Sink>(*this)),
      server_(std::make_unique<server::RoomServer>(table, *sink_, settings_.server)),
      rng_(settings_.seed * 0x9E3779B97F4A7C15ull + 1) {}

// Defined here because Sink is an incomplete type in the header.
RoomHub::~RoomHub() = default;

// The link's id is also its peer id at the server, and a reconnect gets a fresh one. The factory
// captures the hub, so it must not be called after the hub is gone.
TransportFactory RoomHub::Factory() {
    return [this]() -> std::unique_ptr<RoomTransport> {
        auto link = std::make_shared<Link>();
        link->id = nextLink_++;
        links_[link->id] = link;
        return std::make_unique<Transport>(*this, link);
    };
}

double RoomHub::Delay(uint8_t channel, bool& lost) {
    // splitmix64: small, seedable, and the same on every platform.
    auto next = [this] {
        uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        // The top 53 bits give a value from 0 up to but excluding 1, so a loss of 1 hits every
        // packet.
        return double((z ^ (z >> 31)) >> 11) / double(1ull << 53);
    };
    double delay = settings_.delay;
    // A draw of 0.25 becomes -0.5, so a delay of 0.05 with jitter 0.02 gives 0.04.
    if (settings_.jitter > 0) delay += (2 * next() - 1) * settings_.jitter;
    delay = std::max(0.0, delay);
    lost = false;
    if (settings_.loss > 0 && next() < settings_.loss) {
        if (channel == kChannelReliable) delay += settings_.retransmitDelay;
        else lost = true;
    }
    return delay;
}

void RoomHub::ToServerLater(double at, uint32_t link, int kind, uint8_t channel, std::span<const uint8_t> bytes) {
    // The bytes are copied because delivery may come long after the caller's span has ended.
    toServer_.emplace(std::make_pair(at, order_++), ToServer{link, kind, channel, {bytes.begin(), bytes.end()}});
}

void RoomHub::Pump() {
    const double now = clock_.Now();
    while (!toServer_.empty() && toServer_.begin()->first.first <= now) {
        ToServer t = std::move(toServer_.begin()->second);
        toServer_.erase(toServer_.begin());
        auto it = links_.find(t.link);
        // A client that quits and is destroyed before its connect request arrives may already be
        // forgotten; its queued entries are skipped.
        if (it == links_.end()) continue;
        Link& link = *it->second;
        switch (t.kind) {
            case 0:
                link.connectedAtServer = true;
                server_->OnConnect(t.link, "127.0.0.1", now);
                break;
            case 1:
                if (link.connectedAtServer) server_->OnPacket(t.link, t.channel, t.bytes, now);
                break;
            case 2:
                // The flag keeps the server from hearing of the same departure twice, after its
                // own Disconnect or a timeout.
                if (link.connectedAtServer) server_->OnDisconnect(t.link, DisconnectReason::Quit, now);
                link.connectedAtServer = false;
                break;
        }
    }
    for (auto it = links_.begin(); it != links_.end();) {
        Link& link = *it->second;
        if (link.cut && link.connectedAtServer && now >= link.cutAt + settings_.peerTimeout) {
            link.connectedAtServer = false;
            // Answers the server sends from here go through Sink, which looks links up but never
            // adds or erases one, so the iterator stays valid.
            server_->OnDisconnect(link.id, DisconnectReason::Timeout, now);
        }
        // A link both sides have let go of is forgotten.
        if (link.closed && !link.connectedAtServer && it->second.use_count() == 1) {
            it = links_.erase(it);
        } else {
            ++it;
        }
    }
    server_->Flush();
}

void RoomHub::CutAll() {
    const double now = clock_.Now();
    for (auto& [id, link] : links_) {
        if (link->closed || link->cut) continue;
        link->cut = true;
        link->cutAt = now;
        // Only traffic towards the client is discarded; packets already queued for the server
        // still arrive.
        link->toClient.clear();
    }
}

// Judged by the client's end: a link counts from its creation, even before Connect, and a cut one
// until its transport reports the timeout.
size_t RoomHub::OpenLinks() const {
    return size_t(std::count_if(links_.begin(), links_.end(), [](const auto& l) { return !l.second->closed; }));
}

}  // namespace swerve::net
