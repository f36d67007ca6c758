// Event: a multicast callback. Raising it with no subscriber is safe. Handlers run in the order they
// were added; a handler may subscribe or unsubscribe others while the event is being raised (added
// ones wait for the next raise, removed ones are skipped).
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace swerve {

using SubscriptionId = uint64_t;

template <typename... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    SubscriptionId Subscribe(Handler handler) {
        const SubscriptionId id = ++lastId_;
        handlers_.push_back({id, std::move(handler)});
        return id;
    }

    // Removing an id that is not subscribed is harmless.
    void Unsubscribe(SubscriptionId id) {
        for (auto& entry : handlers_) {
            if (entry.id == id) {
                entry.id = 0;
                entry.handler = nullptr;
                dirty_ = true;
            }
        }
        if (depth_ == 0) Compact();
    }

    void Clear() {
        for (auto& entry : handlers_) {
            entry.id = 0;
            entry.handler = nullptr;
        }
        dirty_ = true;
        if (depth_ == 0) Compact();
    }

    void Invoke(Args... args) {
        ++depth_;
        const size_t count = handlers_.size();
        for (size_t i = 0; i < count; ++i) {
            if (handlers_[i].id != 0) handlers_[i].handler(args...);
        }
        --depth_;
        if (depth_ == 0 && dirty_) Compact();
    }

    size_t Count() const {
        size_t n = 0;
        for (const auto& entry : handlers_) n += entry.id != 0 ? 1 : 0;
        return n;
    }

private:
    struct Entry {
        SubscriptionId id;
        Handler handler;
    };

    void Compact() {
        std::erase_if(handlers_, [](const Entry& e) { return e.id == 0; });
        dirty_ = false;
    }

    std::vector<Entry> handlers_;
    SubscriptionId lastId_ = 0;
    int depth_ = 0;
    bool dirty_ = false;
};

}  // namespace swerve
