#include "platform/core/SequenceScheduler.h"

#include <algorithm>
#include <cassert>

#include "platform/core/Engine.h"

namespace swerve {

SequenceScheduler::SequenceScheduler(const Engine& engine) : engine_(engine) { records_.push_back(nullptr); }

SequenceScheduler::~SequenceScheduler() { Clear(); }

void SequenceScheduler::Clear() {
    for (uint32_t i = 1; i < records_.size(); ++i) {
        if (records_[i]->live) Free(i);
        delete records_[i];
    }
    records_.resize(1);
    freeRecords_.clear();
    order_.clear();
    for (auto& bucket : buckets_) bucket.clear();
    deferred_.clear();
    orderDirty_ = false;
}

SequenceScheduler::Bucket SequenceScheduler::BucketOf(WaitKind kind) {
    switch (kind) {
        case WaitKind::FixedStep: return FixedStepBucket;
        case WaitKind::NextFrame:
        case WaitKind::GameTime:
        case WaitKind::RealTime: return FrameBucket;
        case WaitKind::EndOfFrame: return EndOfFrameBucket;
        default: return NoBucket;
    }
}

SequenceHandle SequenceScheduler::Start(const Component& owner, Sequence::Handle h) {
    uint32_t index;
    if (!freeRecords_.empty()) {
        index = freeRecords_.back();
        freeRecords_.pop_back();
    } else {
        index = uint32_t(records_.size());
        records_.push_back(new detail::SequenceRecord());
    }
    detail::SequenceRecord& r = *records_[index];
    r.scheduler = this;
    r.root = h;
    r.current = h;
    r.owner = &owner;
    r.kind = WaitKind::None;
    r.live = true;
    r.running = false;
    r.stopRequested = false;
    r.serial = ++nextSerial_;
    r.index = index;
    h.promise().record = &r;
    order_.push_back(index);
    const SequenceHandle handle{index, r.generation};
    Resume(index);
    return handle;
}

void SequenceScheduler::Resume(uint32_t index) {
    detail::SequenceRecord& r = *records_[index];
    r.kind = WaitKind::None;
    r.running = true;
    r.current.resume();
    r.running = false;
    if (r.stopRequested || r.root.done()) Free(index);
}

void SequenceScheduler::Free(uint32_t index) {
    detail::SequenceRecord& r = *records_[index];
    if (!r.live) return;
    r.live = false;
    if (r.root) r.root.destroy();  // destroys any child frames it holds
    r.root = {};
    r.current = {};
    r.owner = nullptr;
    r.generation = r.generation + 1 == 0 ? 1 : r.generation + 1;
    orderDirty_ = true;
}

void SequenceScheduler::Stop(SequenceHandle handle) {
    if (handle.index == 0 || handle.index >= records_.size()) return;
    detail::SequenceRecord& r = *records_[handle.index];
    if (!r.live || r.generation != handle.generation) return;  // already ended: harmless
    if (r.running) {
        r.stopRequested = true;  // a sequence stopping itself ends at its next wait
        return;
    }
    Free(handle.index);
}

bool SequenceScheduler::IsRunning(SequenceHandle handle) const {
    if (handle.index == 0 || handle.index >= records_.size()) return false;
    const detail::SequenceRecord& r = *records_[handle.index];
    return r.live && r.generation == handle.generation && !r.stopRequested;
}

void SequenceScheduler::StopOwnedBy(const Component& owner) {
    for (uint32_t index : order_) {
        detail::SequenceRecord& r = *records_[index];
        if (r.live && r.owner == &owner) Stop(SequenceHandle{index, r.generation});
    }
}

size_t SequenceScheduler::RunningCount() const {
    size_t n = 0;
    for (uint32_t index : order_) n += records_[index]->live && !records_[index]->stopRequested ? 1 : 0;
    return n;
}

void SequenceScheduler::ReleaseEnded() {
    if (!orderDirty_) return;
    // Only now, once they have left the start order: a new sequence never shares an index with an
    // old entry still listed there.
    std::erase_if(order_, [this](uint32_t i) {
        if (records_[i]->live) return false;
        freeRecords_.push_back(i);
        return true;
    });
    orderDirty_ = false;
}

void SequenceScheduler::RegisterWait(detail::SequenceRecord& r, std::coroutine_handle<> current, WaitKind kind,
                                     double seconds) {
    r.current = current;
    r.kind = kind;
    Bucket b;
    // A wait begun in a step never ends in that same step.
    switch (kind) {
        case WaitKind::FixedStep:
            r.stamp = engine_.fixedStepCount();
            b = FixedStepBucket;
            break;
        case WaitKind::NextFrame:
            r.stamp = engine_.frameCount();
            b = FrameBucket;
            break;
        // From the step's own time inside a fixed step, so a wait begun at a contact is timed from it.
        case WaitKind::GameTime:
            r.wake = engine_.timeAsDouble() + seconds;
            r.stamp = engine_.frameCount();
            b = FrameBucket;
            break;
        case WaitKind::RealTime:
            r.wake = engine_.realTime() + seconds;
            r.stamp = engine_.frameCount();
            b = FrameBucket;
            break;
        case WaitKind::EndOfFrame:
            r.stamp = inEndOfFrame_ ? engine_.frameCount() : engine_.frameCount() - 1;
            b = EndOfFrameBucket;
            break;
        default: r.stamp = engine_.frameCount(); return;
    }
    const uint32_t token = ++r.waitToken;
    // Most waits come from the sequence the pass is resuming, for the same phase again.
    if (b == passing_ && r.index == resuming_) {
        againToken_ = token;
        return;
    }
    Enqueue(b, {r.serial, r.index, token});
}

void SequenceScheduler::Enqueue(Bucket b, Waiter w) {
    if (b == passing_) {
        deferred_.push_back(w);
        return;
    }
    // Mostly near the end: the sequences that wait most often started first, but few wait at once.
    std::vector<Waiter>& bucket = buckets_[b];
    size_t at = bucket.size();
    while (at > 0 && bucket[at - 1].serial > w.serial) --at;
    bucket.insert(bucket.begin() + std::ptrdiff_t(at), w);
}

template <WaitKind Phase>
void SequenceScheduler::Pass(std::vector<Waiter>& kept) {
    const uint64_t frame = engine_.frameCount();
    const uint64_t fixedStep = engine_.fixedStepCount();
    const double gameTime = engine_.timeAsDouble() + kTimeEpsilon;
    const double realTime = engine_.realTime() + kTimeEpsilon;
    const size_t count = scratch_.size();
    for (size_t i = 0; i < count; ++i) {
        const Waiter w = scratch_[i];
        detail::SequenceRecord& r = *records_[w.index];
        if (!r.live || r.waitToken != w.token) continue;  // stopped, or waiting on something newer
        bool due;
        if constexpr (Phase == WaitKind::FixedStep) {
            due = r.kind == Phase && r.stamp < fixedStep;
        } else if constexpr (Phase == WaitKind::EndOfFrame) {
            due = r.kind == Phase && r.stamp < frame;
        } else {
            // The tolerance absorbs the rounding of summed frame times, as the fixed steps do:
            // a 0.05 s wait at 60 frames per second ends after three frames, not four.
            due = r.stamp < frame &&
                  (r.kind == WaitKind::NextFrame || (r.kind == WaitKind::GameTime && gameTime >= r.wake) ||
                   (r.kind == WaitKind::RealTime && realTime >= r.wake));
        }
        // Disabled owners go on; deactivated ones were stopped already.
        if (!due || r.running) {
            kept.push_back(w);
            continue;
        }
        resuming_ = w.index;
        againToken_ = 0;
        Resume(w.index);
        if (againToken_ != 0) kept.push_back({w.serial, w.index, againToken_});
    }
}

void SequenceScheduler::ResumeWaiting(WaitKind phase) {
    const Bucket b = BucketOf(phase);
    if (b == NoBucket || buckets_[b].empty()) return;
    inEndOfFrame_ = phase == WaitKind::EndOfFrame;
    passing_ = b;
    // The waiters as the pass begins; the ones not yet due go back in order, and sequences started
    // while resuming wait for the next pass.
    scratch_.swap(buckets_[b]);
    std::vector<Waiter>& kept = buckets_[b];
    kept.clear();
    switch (phase) {
        case WaitKind::FixedStep: Pass<WaitKind::FixedStep>(kept); break;
        case WaitKind::EndOfFrame: Pass<WaitKind::EndOfFrame>(kept); break;
        default: Pass<WaitKind::NextFrame>(kept); break;
    }
    resuming_ = 0;
    passing_ = NoBucket;
    inEndOfFrame_ = false;
    // Every one started after all that were waiting, each at its start: in order at the end.
    assert(std::is_sorted(deferred_.begin(), deferred_.end(),
                          [](const Waiter& x, const Waiter& y) { return x.serial < y.serial; }));
    if (!deferred_.empty()) {
        kept.insert(kept.end(), deferred_.begin(), deferred_.end());
        deferred_.clear();
    }
    scratch_.clear();
}

}  // namespace swerve
