/*
 * Keeps scheduled calls in one list, in the order they were added, and runs the due ones in that
 * order. Cancelling or running an entry only clears its live mark; RunDue erases dead entries
 * after its loop, so indices stay valid while calls schedule or cancel others.
 */
#include "platform/core/DelayedCalls.h"

#include "platform/core/Engine.h"

namespace swerve {

void DelayedCalls::Schedule(const Component& owner, ObjectHandle ownerObject, const char* name, double due,
                            uint64_t frame, std::function<void()> call) {
    entries_.push_back({&owner, ownerObject, name, due, frame, std::move(call), true});
}

void DelayedCalls::Cancel(const Component& owner, std::string_view name) {
    for (auto& entry : entries_) {
        if (entry.live && entry.owner == &owner && (name.empty() || name == entry.name)) entry.live = false;
    }
}

bool DelayedCalls::IsPending(const Component& owner, std::string_view name) const {
    for (const auto& entry : entries_) {
        // Unlike in Cancel, an empty name is no wildcard here.
        if (entry.live && entry.owner == &owner && name == entry.name) return true;
    }
    return false;
}

void DelayedCalls::RunDue(const Engine& engine) {
    const uint64_t frame = engine.frameCount();
    const double now = engine.timeAsDouble();
    // Entries added by the calls themselves lie beyond this count and wait for a later pass.
    const size_t count = entries_.size();
    for (size_t i = 0; i < count; ++i) {
        // A zero delay set in frame 10 is due at once but runs in frame 11 at the earliest.
        if (!entries_[i].live || entries_[i].frame >= frame || now + kTimeEpsilon < entries_[i].due) continue;
        entries_[i].live = false;
        if (!engine.Exists(entries_[i].ownerObject)) continue;
        // Moved out first: the call may schedule more delayed calls and grow the list.
        std::function<void()> call = std::move(entries_[i].call);
        call();
    }
    std::erase_if(entries_, [](const Entry& e) { return !e.live; });
}

}  // namespace swerve
