// Clock: where the engine reads real time, in seconds from an arbitrary start. The game runs on the
// system's monotonic clock; tests and the simulator use a virtual clock they advance by hand, so
// "two seconds of real time" takes microseconds.
#pragma once

#include <chrono>

namespace swerve {

// Absorbs the rounding of summed frame times wherever a due time is compared with the clock.
inline constexpr double kTimeEpsilon = 1e-9;

class Clock {
public:
    virtual ~Clock() = default;
    virtual double Now() const = 0;
};

class SystemClock final : public Clock {
public:
    double Now() const override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

class VirtualClock final : public Clock {
public:
    double Now() const override { return now_; }
    void Advance(double seconds) { now_ += seconds; }
    void Set(double seconds) { now_ = seconds; }

private:
    double now_ = 0.0;
};

}  // namespace swerve
