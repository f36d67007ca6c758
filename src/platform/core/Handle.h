// Handles: an object is referred to by an index into the engine's object table and the generation
// of that slot. A destroyed object's slot gets a new generation, so an old handle reads as "no
// longer exists" instead of dangling. The zero handle is "none".
#pragma once

#include <cstdint>
#include <functional>

namespace swerve {

struct ObjectHandle {
    uint32_t index = 0;
    uint32_t generation = 0;

    explicit operator bool() const { return index != 0; }
    friend bool operator==(ObjectHandle, ObjectHandle) = default;
};

// A stopped or finished sequence's handle stays safe to stop again.
struct SequenceHandle {
    uint32_t index = 0;
    uint32_t generation = 0;

    explicit operator bool() const { return index != 0; }
    friend bool operator==(SequenceHandle, SequenceHandle) = default;
};

}  // namespace swerve

template <>
struct std::hash<swerve::ObjectHandle> {
    size_t operator()(swerve::ObjectHandle h) const noexcept {
        return std::hash<uint64_t>{}((uint64_t(h.generation) << 32) | h.index);
    }
};
