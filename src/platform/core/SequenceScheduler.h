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
    uint64_t stamp = 0;      // frame or fixed step in which the wait began
    uint64_t serial = 0;     // start order among all sequences the scheduler ran
    uint32_t waitToken = 0;  // counts the waits begun: a bucket entry of an older wait is stale
    uint32_t index = 0;      // its slot in the scheduler's pool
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
    SequenceHandle Start(const Component& owner, Sequence::Handle h);
    void Stop(SequenceHandle handle);
    bool IsRunning(SequenceHandle handle) const;
    void StopOwnedBy(const Component& owner);
    size_t RunningCount() const;
    // Resumes the sequences due in this phase of the frame.
    void ResumeWaiting(WaitKind phase);
    // Ended records become reusable; called between steps, never while resuming.
    void ReleaseEnded();
    bool HasEnded() const { return orderDirty_; }
    // Ends every sequence and frees the pool.
    void Clear();

    // From the awaitables: the suspended coroutine now waits for `kind`.
    void RegisterWait(detail::SequenceRecord& record, std::coroutine_handle<> current, WaitKind kind, double seconds);

private:
    // The records waiting for one phase of the frame, in start order, so a phase looks only at
    // its own sequences instead of every live one.
    enum Bucket : uint8_t { FixedStepBucket, FrameBucket, EndOfFrameBucket, BucketCount, NoBucket = BucketCount };
    struct Waiter {
        uint64_t serial;
        uint32_t index;
        uint32_t token;
    };
    static Bucket BucketOf(WaitKind kind);
    // Out of line, so that the common wait (for the phase being passed, again) stays short.
    [[gnu::noinline]] void Enqueue(Bucket b, Waiter w);
    template <WaitKind Phase>
    void Pass(std::vector<Waiter>& kept);
    void Resume(uint32_t index);
    void Free(uint32_t index);

    const Engine& engine_;
    std::vector<detail::SequenceRecord*> records_;  // slot pool; index 0 unused
    std::vector<uint32_t> freeRecords_;
    std::vector<uint32_t> order_;  // live records in start order
    std::vector<Waiter> buckets_[BucketCount];
    // While a bucket's waiters resume, a resumed one that waits for the same phase again keeps its
    // place; sequences started meanwhile that wait for it gather here, newest last, and join the
    // bucket's end after the pass (due at the next one at the earliest).
    std::vector<Waiter> deferred_;
    std::vector<Waiter> scratch_;
    Bucket passing_ = NoBucket;
    uint32_t resuming_ = 0;    // the record whose resume the pass is in, 0 for none
    uint32_t againToken_ = 0;  // nonzero: it waits for this phase again, with this token
    uint64_t nextSerial_ = 0;
    bool orderDirty_ = false;
    bool inEndOfFrame_ = false;
};

}  // namespace swerve
