// SequenceScheduler: the engine's running timed sequences. Each has a record in a slot pool; a
// handle carries the slot's generation, so stopping an ended sequence is harmless. A record waits
// for one phase of the frame, and the records due in a phase resume in the order they started.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/Handle.h"
#include "platform/core/Sequence.h"

namespace swerve {

class Component;
class Engine;
class SequenceScheduler;

namespace detail {
struct SequenceRecord {
    SequenceScheduler* scheduler = nullptr;
    Sequence::Handle root;
    std::coroutine_handle<> current;  // the innermost suspended coroutine
    const Component* owner = nullptr;
    WaitKind kind = WaitKind::None;
    double wake = 0;
    uint64_t stamp = 0;  // frame or fixed step in which the wait began
    uint32_t generation = 1;
    bool live = false;
    bool running = false;
    bool stopRequested = false;
};
}  // namespace detail

class SequenceScheduler {
public:
    // Reads the engine's clock and frame counters; the engine owns the scheduler.
    explicit SequenceScheduler(const Engine& engine);
    ~SequenceScheduler();
    SequenceScheduler(const SequenceScheduler&) = delete;
    SequenceScheduler& operator=(const SequenceScheduler&) = delete;

    // Runs the sequence at once up to its first wait. The caller has checked that the owner may
    // run sequences.
    SequenceHandle Start(const Component& owner, Sequence::Handle sequence);
    void Stop(SequenceHandle handle);
    bool IsRunning(SequenceHandle handle) const;
    void StopOwnedBy(const Component& owner);
    size_t RunningCount() const;
    // Resumes the sequences due in this phase of the frame.
    void ResumeWaiting(WaitKind phase);
    // Ended records become reusable; called between steps, never while resuming.
    void ReleaseEnded();
    // Ends every sequence and frees the pool.
    void Clear();

    // From the awaitables: the suspended coroutine now waits for `kind`.
    void RegisterWait(detail::SequenceRecord& record, std::coroutine_handle<> current, WaitKind kind, double seconds);

private:
    void Resume(uint32_t index);
    void Free(uint32_t index);

    const Engine& engine_;
    std::vector<detail::SequenceRecord*> records_;  // slot pool; index 0 unused
    std::vector<uint32_t> freeRecords_;
    std::vector<uint32_t> order_;  // live records in start order
    bool orderDirty_ = false;
    bool inEndOfFrame_ = false;
};

}  // namespace swerve
