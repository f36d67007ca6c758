// DelayFilter: the host's estimate of the one-way delay from its pings. A ping travels on the
// reliable channel, so one that was lost arrives a retransmission later (at least a round trip),
// and a packet lost just before it holds it back as well. Those samples are outliers, not the
// delay: an average lets each one pull the estimate up by a quarter of the retransmission time,
// while the median of the last few ignores them as long as most pings arrive at their first try.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace swerve {

class DelayFilter {
public:
    static constexpr size_t kWindow = 5;

    // Adds a sample (milliseconds) and returns the estimate: the median of the samples kept, the
    // lower middle one while their count is even, so the first two pings do not wait for a third.
    int64_t Add(int64_t ms) {
        samples_[next_] = ms;
        next_ = (next_ + 1) % kWindow;
        if (count_ < kWindow) ++count_;
        std::array<int64_t, kWindow> sorted = samples_;
        for (size_t i = 1; i < count_; ++i) {  // five values at most: an insertion sort
            for (size_t j = i; j > 0 && sorted[j - 1] > sorted[j]; --j) std::swap(sorted[j - 1], sorted[j]);
        }
        return sorted[(count_ - 1) / 2];
    }
    size_t Count() const { return count_; }

private:
    std::array<int64_t, kWindow> samples_{};
    size_t next_ = 0;
    size_t count_ = 0;
};

}  // namespace swerve
