// Random: the game's one seedable generator, xorshift-128 on four 32-bit words.
//
// Both peers of a networked match seed it alike and must then make the same draws in the same
// order, so every method documents how many draws it makes:
//   - Range(int lo, int hi): lo included, hi excluded; ONE draw, or NONE when hi <= lo (returns lo);
//   - Range(float lo, float hi): both ends included; always one draw, even when lo == hi;
//   - Value(): 0..1, both ends included; one draw.
// DrawCount() counts draws over the generator's life (InitState and SetState leave it alone), so a
// test can show that an empty range drew nothing.
#pragma once

#include <cstdint>

namespace swerve {

class Random {
public:
    struct State {
        uint32_t x = 0;
        uint32_t y = 0;
        uint32_t z = 0;
        uint32_t w = 0;
        friend bool operator==(const State&, const State&) = default;
    };

    Random() { InitState(0); }
    explicit Random(uint32_t seed) { InitState(seed); }

    // Seeds the four words from one value (each the previous times 1812433253 plus 1, wrapping).
    void InitState(uint32_t seed);

    // The raw 32-bit draw every other method is built on.
    uint32_t NextUInt();

    int Range(int lo, int hi);
    float Range(float lo, float hi);
    float Value();

    State GetState() const { return state_; }
    void SetState(State state) { state_ = state; }

    uint64_t DrawCount() const { return drawCount_; }

private:
    State state_;
    uint64_t drawCount_ = 0;
};

}  // namespace swerve
