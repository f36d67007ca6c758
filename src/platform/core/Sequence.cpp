// The coroutine side of timed sequences: how a frame hands over to its child or parent, how a
// wait reaches the scheduler, and the pool the frames come from.
#include "platform/core/Sequence.h"

#include <exception>

#include "platform/core/Log.h"
#include "platform/core/SequenceScheduler.h"

namespace swerve {

void Sequence::promise_type::unhandled_exception() {
    // No exception crosses a frame: the sequence ends and the frame goes on.
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Line(LogLevel::Error, "a timed sequence ended with an error: ", e.what());
    } catch (...) {
        Log::Error("a timed sequence ended with an unknown error");
    }
}

std::coroutine_handle<> Sequence::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& promise = h.promise();
    if (promise.continuation) {
        promise.record->current = promise.continuation;
        return promise.continuation;
    }
    return std::noop_coroutine();
}

std::coroutine_handle<> Sequence::ChildAwaiter::await_suspend(Handle parent) noexcept {
    auto& childPromise = child.promise();
    childPromise.record = parent.promise().record;
    childPromise.continuation = parent;
    childPromise.record->current = child;
    return child;
}

void WaitAwaiter::await_suspend(Sequence::Handle h) const {
    detail::SequenceRecord* r = h.promise().record;
    r->scheduler->RegisterWait(*r, h, kind, seconds);
}

namespace detail {
// Size classes of 64 bytes up to 4 KiB; larger frames go to the heap directly.
namespace {
constexpr size_t kClass = 64;
constexpr size_t kClasses = 64;
struct FreeNode {
    FreeNode* next;
};
FreeNode*& FreeList(size_t cls) {
    static FreeNode* lists[kClasses] = {};
    return lists[cls];
}
}  // namespace

void* AllocateFrame(size_t size) {
    const size_t cls = (size + kClass - 1) / kClass;
    if (cls >= kClasses) return ::operator new(size);
    FreeNode*& head = FreeList(cls);
    if (head) {
        FreeNode* node = head;
        head = node->next;
        return node;
    }
    return ::operator new(cls* kClass);
}

void FreeFrame(void* frame, size_t size) {
    const size_t cls = (size + kClass - 1) / kClass;
    if (cls >= kClasses) {
        ::operator delete(frame);
        return;
    }
    auto* node = static_cast<FreeNode*>(frame);
    node->next = FreeList(cls);
    FreeList(cls) = node;
}
}  // namespace detail

}  // namespace swerve
