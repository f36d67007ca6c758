/*
 * Keeps two offsets from local to server time: Seed and AddSample set the target, and Update slews
 * the one in use towards it.
 */
#include "platform/net/ServerClock.h"

#include <cmath>

namespace swerve::net {

void ServerClock::Seed(double serverTime, double localNow) {
    if (sampled_) return;
    offset_ = target_ = serverTime - localNow;
    lastUpdate_ = localNow;
    seeded_ = true;
}

void ServerClock::AddSample(double localSend, double serverTime, double localReceive) {
    const double rtt = localReceive - localSend;
    // Written as a negation so that a NaN round trip is refused too.
    if (!(rtt >= 0) || !std::isfinite(serverTime)) return;
    // Sent at 10.0, answered with 50.0, back at 10.2: the offset is 50.0 − 10.1 = 39.9.
    samples_[next_] = Sample{rtt, serverTime - (localSend + localReceive) / 2};
    next_ = (next_ + 1) % kSamples;
    if (count_ < kSamples) ++count_;
    size_t best = 0;
    for (size_t i = 1; i < count_; ++i) {
        if (samples_[i].rtt < samples_[best].rtt) best = i;
    }
    target_ = samples_[best].offset;
    bestRtt_ = samples_[best].rtt;
    if (!sampled_ || !seeded_ || std::abs(target_ - offset_) > kJumpSeconds) {
        offset_ = target_;
        lastUpdate_ = localReceive;
    }
    sampled_ = seeded_ = true;
}

void ServerClock::Update(double localNow) {
    const double dt = localNow - lastUpdate_;
    lastUpdate_ = localNow;
    if (!(dt > 0)) return;
    const double step = kSlewRate * dt;
    const double gap = target_ - offset_;
    // With dt 0.02 the step is 0.001; a gap no larger than that closes exactly, without overshoot.
    offset_ += std::abs(gap) <= step ? gap : (gap > 0 ? step : -step);
}

}  // namespace swerve::net
