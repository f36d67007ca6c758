// Stopwatch: elapsed wall time in whole milliseconds, read from the engine's clock (real time, so
// it runs through pauses; a virtual clock in tests and the simulator).
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/core/Engine.h"

namespace swerve {

class Stopwatch {
public:
    void Start() {
        if (running_) return;
        running_ = true;
        startedAt_ = Now();
    }
    void Stop() {
        if (!running_) return;
        accumulated_ += Now() - startedAt_;
        running_ = false;
    }
    void Reset() {
        running_ = false;
        accumulated_ = 0;
    }
    bool IsRunning() const { return running_; }
    int64_t ElapsedMilliseconds() const {
        const double seconds = accumulated_ + (running_ ? Now() - startedAt_ : 0.0);
        return int64_t(std::floor(seconds * 1000.0 + 1e-6));
    }

private:
    static double Now() { return Engine::Current().clock().Now(); }
    bool running_ = false;
    double startedAt_ = 0;
    double accumulated_ = 0;
};

}  // namespace swerve
