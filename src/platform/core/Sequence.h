// Timed sequences: routines that run across frames, written as C++20 coroutines.
//
//   Sequence GameCtrl::RoundStartProcess() {
//       co_await WaitRealtime(2.0f);   // real time: runs through a pause at time scale 0
//       co_await WaitSeconds(1.5f);    // game time: never ends at time scale 0
//       co_await NextFrame();
//       co_await Child();              // runs another sequence to its end, then goes on
//   }
//   roundHandle = StartSequence(RoundStartProcess());   // runs at once up to its first wait
//
// A sequence belongs to the component that started it: deactivating or destroying the component's
// object ends it. Stopping by handle is safe at any time, also after the sequence has ended.
// Coroutine frames come from a size-class free list, so starting sequences during a rally does
// not touch the heap once the lists are warm.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace swerve {

class Engine;

enum class WaitKind : uint8_t { None, NextFrame, GameTime, RealTime, EndOfFrame, FixedStep };

namespace detail {
void* AllocateFrame(size_t size);
void FreeFrame(void* frame, size_t size);
struct SequenceRecord;
}  // namespace detail

class Sequence {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        detail::SequenceRecord* record = nullptr;  // the running sequence this frame belongs to
        std::coroutine_handle<> continuation;      // the parent waiting for this child, if any

        Sequence get_return_object() { return Sequence(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        static void* operator new(size_t size) { return detail::AllocateFrame(size); }
        static void operator delete(void* frame, size_t size) { detail::FreeFrame(frame, size); }
    };

    Sequence() = default;
    explicit Sequence(Handle h) : handle_(h) {}
    Sequence(Sequence&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Sequence& operator=(Sequence&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() { Reset(); }

    Handle Release() { return std::exchange(handle_, {}); }
    bool Valid() const { return bool(handle_); }

    // co_await on a sequence inside another runs it as a child of the same running sequence.
    struct ChildAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept;
        void await_resume() const noexcept {}
    };
    ChildAwaiter operator co_await() & noexcept { return {handle_}; }
    ChildAwaiter operator co_await() && noexcept { return {handle_}; }

private:
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

// The awaitables. Each registers the suspended coroutine with its engine's scheduler.
struct WaitAwaiter {
    WaitKind kind;
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const;
    void await_resume() const noexcept {}
};

// Waits `seconds` of game time (scaled; stops at time scale 0). Always at least one frame.
inline WaitAwaiter WaitSeconds(double seconds) { return {WaitKind::GameTime, seconds}; }
// Waits `seconds` of real time, whatever the time scale. Always at least one frame.
inline WaitAwaiter WaitRealtime(double seconds) { return {WaitKind::RealTime, seconds}; }
// Resumes after the updates of the next frame.
inline WaitAwaiter NextFrame() { return {WaitKind::NextFrame, 0.0}; }
// Resumes after this frame's late updates and rendering.
inline WaitAwaiter EndOfFrame() { return {WaitKind::EndOfFrame, 0.0}; }
// Resumes after the next physics step and its contact handlers.
inline WaitAwaiter NextFixedStep() { return {WaitKind::FixedStep, 0.0}; }

}  // namespace swerve
