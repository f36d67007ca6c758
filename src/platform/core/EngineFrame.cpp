// The frame loop: the order in which one frame runs its steps (see Engine.h).
#include <algorithm>

#include "platform/core/Engine.h"

namespace swerve {

// Advances the clocks once per Frame() and takes components and systems through fixed steps,
// input, update, late update and between-frames work. RunStarts moves components that are ready
// from the start queue into the phase lists, from which RunPhase calls their handlers. A walk
// leaves null gaps instead of erasing, and ProcessDestroys closes them between steps, when it also
// frees what the handlers destroyed.
void Engine::RunPhase(Phase phase) {
    const auto k = static_cast<size_t>(phase);
    std::vector<Component*>& list = phases_[k];
    const uint8_t defaultRan = uint8_t(1u << k);
    // New components join next frame; destroyed ones are null until the step ends.
    const size_t count = list.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = list[i];
        if (!c || !c->started_ || !c->enabled_ || c->destroyed_ || !c->object_->activeInHierarchy()) continue;
        switch (phase) {
            case Phase::Fixed: c->FixedUpdate(); break;
            case Phase::Update: c->Update(); break;
            case Phase::Late: c->LateUpdate(); break;
        }
        // A component whose bit for this phase is set once its handler returns is dropped from the
        // list; for Late, phase 2, that is bit 4. Its entry becomes null so that the indices of
        // this walk stay valid.
        if (c->noFrameHandlers_ & defaultRan) {
            list[i] = nullptr;
            phasesHaveGaps_ = true;
        }
    }
}

void Engine::RunStarts() {
    if (!startsDirty_ || pendingStart_.empty()) return;
    // Cleared before the loop, because a Start() that wakes or enables a component sets it again
    // and the next RunStarts must then look.
    startsDirty_ = false;
    // Components enabled later keep waiting; the others start in creation order.
    size_t i = 0;
    while (i < pendingStart_.size()) {
        Component* c = pendingStart_[i];
        if (c->destroyed_) {
            pendingStart_.erase(pendingStart_.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (c->enabled_ && c->object_->activeInHierarchy()) {
            // Out of the queue before Start() runs: the handler may append to pendingStart_, and i
            // must already point at the next one waiting.
            pendingStart_.erase(pendingStart_.begin() + std::ptrdiff_t(i));
            c->started_ = true;
            JoinPhases(*c);
            c->Start();
            continue;
        }
        ++i;
    }
}

void Engine::Frame() {
    Scope scope(*this);
    const double now = clock_->Now();
    double dt = now - lastClock_;
    lastClock_ = now;
    if (dt < 0) dt = 0;
    realTime_ += dt;
    unscaledDeltaTime_ = dt;
    deltaTime_ = std::min(dt, double(maximumDeltaTime)) * timeScale_;
    gameTime_ += deltaTime_;
    ++frameCount_;

    ProcessDestroys();  // destroyed between frames (by a test or the network) is gone before any step
    RunStarts();
    // Step times are multiples of the step count, so rounding does not add up. With steps of 0.02
    // and game time at 0.05, steps 1 and 2 run and step 3 waits for 0.06.
    while (double(fixedSteps_ + 1) * fixedDeltaTime <= gameTime_ + kTimeEpsilon) {
        ++fixedSteps_;
        fixedTime_ = double(fixedSteps_) * fixedDeltaTime;
        inFixedStep_ = true;
        RunPhase(Phase::Fixed);
        for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->FixedStep(fixedDeltaTime);
        sequences_.ResumeWaiting(WaitKind::FixedStep);
        inFixedStep_ = false;
        ProcessDestroys();
        RunStarts();
    }

    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->ProcessInput();
    ProcessDestroys();

    RunStarts();
    RunPhase(Phase::Update);
    sequences_.ResumeWaiting(WaitKind::NextFrame);
    delayedCalls_.RunDue(*this);
    ProcessDestroys();

    RunPhase(Phase::Late);
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->Render();
    sequences_.ResumeWaiting(WaitKind::EndOfFrame);
    ProcessDestroys();

    sceneLoader_.EndOfFrame(unscaledDeltaTime_, backgroundLoadSeconds);
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->BetweenFrames();
    ProcessDestroys();
}

}  // namespace swerve
