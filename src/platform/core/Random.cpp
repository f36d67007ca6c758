#include "platform/core/Random.h"

namespace swerve {

void Random::InitState(uint32_t seed) {
    constexpr uint32_t kMultiplier = 1812433253u;
    state_.x = seed;
    state_.y = state_.x * kMultiplier + 1u;
    state_.z = state_.y * kMultiplier + 1u;
    state_.w = state_.z * kMultiplier + 1u;
}

uint32_t Random::NextUInt() {
    ++drawCount_;
    const uint32_t t = state_.x ^ (state_.x << 11);
    state_.x = state_.y;
    state_.y = state_.z;
    state_.z = state_.w;
    state_.w = state_.w ^ (state_.w >> 19) ^ t ^ (t >> 8);
    return state_.w;
}

int Random::Range(int lo, int hi) {
    if (hi <= lo) return lo;
    // hi - lo can exceed INT_MAX (Range(INT_MIN, INT_MAX)); take it in 64 bits.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - static_cast<int64_t>(lo));
    const uint64_t offset = static_cast<uint64_t>(NextUInt()) % span;
    return static_cast<int>(static_cast<int64_t>(lo) + static_cast<int64_t>(offset));
}

float Random::Value() {
    // 23 bits over 2^23 - 1 steps, so both 0 and 1 can come out.
    return static_cast<float>(NextUInt() & 0x7FFFFFu) / 8388607.0f;
}

float Random::Range(float lo, float hi) {
    const float value = lo + (hi - lo) * Value();
    // Rounding of lo + (hi - lo) * 1 can land a hair outside the range; keep it inside.
    const float min = lo < hi ? lo : hi;
    const float max = lo < hi ? hi : lo;
    return value < min ? min : (value > max ? max : value);
}

}  // namespace swerve
