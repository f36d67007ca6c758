// FastCast<T>(p): dynamic_cast<T*>(p) for the engine's lookups of components and systems, with
// the answer remembered per most-derived type.
//
// dynamic_cast walks the class hierarchy's type information on every call; a cross-cast to a
// handler interface (a component asked whether it takes drags) costs hundreds of instructions, and
// the frame asks the same few questions of the same few types thousands of times a second. For one
// most-derived type the distance from the complete object to its T part never changes, so it is
// worked out once per (type, T) and thread and read back with two loads and a compare.
//
// Same answers as dynamic_cast in every case (null for "not a T", ambiguous or private bases
// included); a table that fills up falls back to dynamic_cast.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace swerve {

namespace detail {
struct FastCastEntry {
    const std::type_info* type;  // null: a free slot
    std::ptrdiff_t offset;       // from the complete object to its T part, or kFastCastNone
};
inline constexpr std::ptrdiff_t kFastCastNone = PTRDIFF_MIN;
inline constexpr size_t kFastCastSlots = 64;  // distinct component types asked about one T

// One table per target type (cv-qualifiers dropped) and thread: zero-initialised, so it needs no
// guard on first use.
template <typename T>
struct FastCastTable {
    static thread_local FastCastEntry slots[kFastCastSlots];
};
template <typename T>
thread_local FastCastEntry FastCastTable<T>::slots[kFastCastSlots];
}  // namespace detail

template <typename T, typename Base>
T* FastCast(Base* p) {
    static_assert(std::is_polymorphic_v<Base>, "FastCast needs a polymorphic base");
    if (!p) return nullptr;
    using Plain = std::remove_cv_t<T>;
    using Byte = std::conditional_t<std::is_const_v<Base>, const char, char>;
    const std::type_info* type = &typeid(*p);
    Byte* top = static_cast<Byte*>(dynamic_cast<std::conditional_t<std::is_const_v<Base>, const void, void>*>(p));
    detail::FastCastEntry* slots = detail::FastCastTable<Plain>::slots;
    size_t i = (reinterpret_cast<uintptr_t>(type) >> 4) % detail::kFastCastSlots;
    for (size_t probe = 0; probe < detail::kFastCastSlots; ++probe, i = (i + 1) % detail::kFastCastSlots) {
        detail::FastCastEntry& e = slots[i];
        if (e.type == type) {
            return e.offset == detail::kFastCastNone ? nullptr : reinterpret_cast<T*>(top + e.offset);
        }
        if (!e.type) {
            T* cast = dynamic_cast<T*>(p);
            e.offset = cast ? reinterpret_cast<Byte*>(const_cast<Plain*>(cast)) - top : detail::kFastCastNone;
            e.type = type;
            return cast;
        }
    }
    return dynamic_cast<T*>(p);
}

}  // namespace swerve
