// CFXType: the two kinds of hit effect, each with its own pool.
#pragma once

#include <cstdint>

namespace swerve {

enum class CFXType : int32_t {
    Wall = 0,
    Racket = 1,
};

}  // namespace swerve
