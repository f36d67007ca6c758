// ServerClock: this device's estimate of the room server's steady clock (seconds since the server
// started), the shared clock that both devices of a match read.
//
// Each ping sample gives an offset, server time − the local mid-point of the round trip; its error
// is at most half the round trip, so the estimate takes the sample with the lowest round trip of
// the last kSamples. The clock the game reads moves towards a new estimate by at most kSlewRate
// seconds per second, so it never runs backwards and never jumps under a moving ball; only an
// estimate more than kJumpSeconds off (the first one, or after a long stall) is taken at once.
#pragma once

#include <array>
#include <cstddef>

namespace swerve::net {

class ServerClock {
public:
    static constexpr size_t kSamples = 8;
    static constexpr double kSlewRate = 0.05;
    static constexpr double kJumpSeconds = 0.25;

    void Reset() { *this = ServerClock{}; }
    // A rough start before any ping (the server time of a greeting whose send time is unknown).
    void Seed(double serverTime, double localNow);
    // One ping: sent at `localSend`, answered with `serverTime`, back at `localReceive`.
    void AddSample(double localSend, double serverTime, double localReceive);
    // Moves the offset towards the estimate; call once a frame.
    void Update(double localNow);

    bool HasEstimate() const { return seeded_; }
    double ServerTime(double localNow) const { return localNow + offset_; }
    // The round trip of the sample the estimate rests on, seconds (0 before any sample).
    double BestRoundTrip() const { return bestRtt_; }
    double Offset() const { return offset_; }
    double TargetOffset() const { return target_; }

private:
    struct Sample {
        double rtt = 0;
        double offset = 0;
    };
    std::array<Sample, kSamples> samples_{};
    size_t count_ = 0, next_ = 0;
    double offset_ = 0, target_ = 0, bestRtt_ = 0, lastUpdate_ = 0;
    bool seeded_ = false, sampled_ = false;
};

}  // namespace swerve::net
