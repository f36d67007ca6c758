// RunContext: the run-wide state of one engine, in one place. Two kinds of entries, each found by
// its C++ type:
//
//   State<T>()        a value the engine owns: made (default-constructed) on first use, destroyed
//                     with the engine after every object's destroy handler has run. The game keeps
//                     its run-long settings here (the chosen game mode, the options' values, ...),
//                     so a fresh engine starts from the defaults and two engines never share them.
//   Provide<T>(p)     an outside service the engine does not own (the sound backend, the device,
//   Service<T>()      the share sheet, ...): whoever owns it provides it and outlives the engine,
//                     or provides nullptr before it goes.
//
// A lookup is an index into a small table (the type's slot is numbered once per process), so the
// frame can read state without searching and without touching the heap.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace swerve {

namespace detail {
size_t NextTypeSlot();
template <typename T>
size_t TypeSlot() {
    static const size_t slot = NextTypeSlot();
    return slot;
}
}  // namespace detail

// The engine's one instance of a run-long component (a manager that survives scene changes), kept
// as run-wide state: State<RunInstance<SFXManager>>().instance.
template <typename T>
struct RunInstance {
    T* instance = nullptr;
};

class RunContext {
public:
    RunContext() = default;
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;
    ~RunContext() { Clear(); }

    template <typename T>
    T& State() {
        static_assert(!std::is_const_v<T> && !std::is_reference_v<T>);
        const size_t slot = detail::TypeSlot<T>();
        if (slot < values_.size() && values_[slot].value) [[likely]]
            return *static_cast<T*>(values_[slot].value);
        return Make<T>();
    }
    // Null when the state was never made.
    template <typename T>
    T* FindState() const {
        const size_t slot = detail::TypeSlot<T>();
        return slot < values_.size() ? static_cast<T*>(values_[slot].value) : nullptr;
    }
    // Replaces the state with one made from args (for a state without a default).
    template <typename T, typename... Args>
    T& Emplace(Args&&... args) {
        const size_t slot = detail::TypeSlot<T>();
        if (slot >= values_.size()) values_.resize(slot + 1);
        auto made = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = made.get();
        Drop(slot);
        values_[slot] = {made.release(), [](void* p) { delete static_cast<T*>(p); }};
        order_.push_back(slot);
        return *raw;
    }

    template <typename T>
    void Provide(T* service) {
        const size_t slot = detail::TypeSlot<T>();
        if (slot >= services_.size()) services_.resize(slot + 1, nullptr);
        services_[slot] = service;
    }
    template <typename T>
    T* Service() const {
        const size_t slot = detail::TypeSlot<T>();
        return slot < services_.size() ? static_cast<T*>(services_[slot]) : nullptr;
    }

    // Destroys the states, the latest made first (a state may use an older one as it goes).
    void Clear() {
        while (!order_.empty()) {
            const size_t slot = order_.back();
            order_.pop_back();
            Drop(slot);
        }
        services_.clear();
    }

private:
    // Out of line, so that State() stays small enough to be inlined into the frame's callers.
    template <typename T>
    [[gnu::noinline]] T& Make() {
        return Emplace<T>();
    }
    struct Entry {
        void* value = nullptr;
        void (*destroy)(void*) = nullptr;
    };
    void Drop(size_t slot) {
        Entry e = std::exchange(values_[slot], Entry{});
        if (e.value) e.destroy(e.value);
    }

    std::vector<Entry> values_;
    std::vector<size_t> order_;  // slots in the order their states were made (a replaced one twice)
    std::vector<void*> services_;
};

}  // namespace swerve
