// EngineFixture: a fresh engine on a virtual clock, with helpers to run it for a while.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/core/Engine.h"

namespace swerve::test {

class EngineFixture : public ::testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    EngineFixture() : engine(std::make_unique<Engine>(&clock)) {}

    // One frame of `dt` seconds of real time.
    void Step(double dt = kFrame) {
        clock.Advance(dt);
        engine->Frame();
    }
    void RunFor(double seconds, double dt = kFrame) {
        const double end = clock.Now() + seconds - 1e-9;
        while (clock.Now() < end) Step(dt);
    }
    // Runs frames until pred() holds; false when it did not within `timeout` seconds of real time.
    bool RunUntil(const std::function<bool()>& pred, double timeout = 60.0, double dt = kFrame) {
        const double end = clock.Now() + timeout;
        while (!pred()) {
            if (clock.Now() >= end) return false;
            Step(dt);
        }
        return true;
    }

    VirtualClock clock;
    std::unique_ptr<Engine> engine;
};

}  // namespace swerve::test
