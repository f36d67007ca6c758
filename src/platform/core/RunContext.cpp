/*
 * Numbers slots from 0; the atomic increment keeps concurrent calls distinct.
 */
#include "platform/core/RunContext.h"

#include <atomic>

namespace swerve::detail {

size_t NextTypeSlot() {
    static std::atomic<size_t> next{0};
    return next++;
}

}  // namespace swerve::detail
