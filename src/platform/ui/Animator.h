// Animator: a small state machine that UI animations hang on. The game fires named triggers and
// asks which state is playing; the drawing later animates by state name and time in state.
//
// A trigger stays set until a transition takes it or ResetTrigger clears it. Transitions are
// taken after the frame's updates (in LateUpdate), so a trigger set in any Update of the frame
// plays from that frame on. A transition with an empty `from` leaves any state.
// Deactivating the object returns it to defaultState with no trigger set, as it is drawn fresh
// the next time it shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Engine.h"

namespace swerve {

class Animator : public ComponentT<Animator> {
public:
    std::string defaultState = "Idle";

    // Declares a trigger and where it leads. Declaring triggers up front keeps SetTrigger from
    // allocating the first time it is fired in a rally.
    void AddTransition(std::string trigger, std::string toState, std::string fromState = {});

    void SetTrigger(std::string_view trigger);
    void ResetTrigger(std::string_view trigger);
    bool GetTrigger(std::string_view trigger) const;
    // How often SetTrigger was called with this name since creation.
    int TriggerCount(std::string_view trigger) const;

    // Jumps to a state at once.
    void Play(std::string_view state);
    const std::string& currentState() const { return state_; }
    bool IsInState(std::string_view state) const { return state_ == state; }
    // Seconds of game time spent in the current state.
    float stateTime() const { return stateTime_; }

    void Awake() override { Play(defaultState); }
    void LateUpdate() override;
    void OnDisable() override;

private:
    struct Trigger {
        std::string name;
        bool set = false;
        int count = 0;
    };
    struct Transition {
        std::string trigger;
        std::string from;
        std::string to;
    };

    Trigger& FindOrAdd(std::string_view name);
    const Trigger* Find(std::string_view name) const;

    std::vector<Trigger> triggers_;
    std::vector<Transition> transitions_;
    std::string state_;
    float stateTime_ = 0.0f;
};

}  // namespace swerve
