/*
 * Moves between named states when triggers fire. SetTrigger only marks a trigger; LateUpdate later
 * matches the marked ones against the transitions in declaration order and calls Play, which each
 * state change goes through and which restarts the state's clock.
 */
#include "platform/ui/Animator.h"

#include <utility>

namespace swerve {

void Animator::AddTransition(std::string trigger, std::string toState, std::string fromState) {
    // Must run before the name is moved into the transition.
    FindOrAdd(trigger);
    transitions_.push_back({std::move(trigger), std::move(fromState), std::move(toState)});
}

Animator::Trigger& Animator::FindOrAdd(std::string_view name) {
    for (Trigger& t : triggers_) {
        if (t.name == name) return t;
    }
    // Growing the vector can move its entries, so a returned reference holds only until the next
    // add.
    triggers_.push_back({std::string(name), false, 0});
    return triggers_.back();
}

const Animator::Trigger* Animator::Find(std::string_view name) const {
    for (const Trigger& t : triggers_) {
        if (t.name == name) return &t;
    }
    return nullptr;
}

void Animator::SetTrigger(std::string_view trigger) {
    Trigger& t = FindOrAdd(trigger);
    t.set = true;
    // Firing twice before LateUpdate leaves one set trigger but adds 2 to the count.
    ++t.count;
}

void Animator::ResetTrigger(std::string_view trigger) {
    for (Trigger& t : triggers_) {
        if (t.name == trigger) t.set = false;
    }
}

bool Animator::GetTrigger(std::string_view trigger) const {
    const Trigger* t = Find(trigger);
    return t && t->set;
}

int Animator::TriggerCount(std::string_view trigger) const {
    const Trigger* t = Find(trigger);
    return t ? t->count : 0;
}

void Animator::Play(std::string_view state) {
    state_.assign(state);
    stateTime_ = 0.0f;
}

void Animator::LateUpdate() {
    // Time is added before the switch, so a state entered below ends this frame at 0.
    stateTime_ += engine().deltaTime();
    // One transition per frame, the first declared that applies.
    for (const Transition& tr : transitions_) {
        if (!tr.from.empty() && tr.from != state_) continue;
        for (Trigger& t : triggers_) {
            if (t.set && t.name == tr.trigger) {
                // Only the trigger taken is cleared; others stay set for later frames.
                t.set = false;
                Play(tr.to);
                return;
            }
        }
    }
}

void Animator::OnDisable() {
    for (Trigger& t : triggers_) t.set = false;
    Play(defaultState);
}

}  // namespace swerve
