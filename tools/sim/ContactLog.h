// ContactLog: how this device's copy of a networked match's ball moved, for laying it beside the
// other device's log: the ball at the end of every physics step and at every racket and wall
// contact, one JSON line each. Times are seconds of the machine's monotonic clock, which every
// process on the machine shares, so two players' logs line up without trusting either device's
// estimate of the server's clock (that estimate is part of what is being measured).
//
//   {"role":"host","fixedDeltaTime":0.02}
//   {"delayMs":42}                                      the match's measured delay, when it changes
//   {"t":812.345678,"clock":812.351,"ball":1001,"hits":3,"p":[x,y,z],"v":[x,y,z]}    end of a step
//   {"t":812.351234,"ball":1001,"contact":"wall","mine":false,"hitsBefore":3,"hits":3,
//    "p":[x,y,z],"vArrival":[x,y,z]}                                               a contact
//
// "clock" is this device's estimate of the room server's clock for that instant (the server's
// clock is the machine's monotonic one, so clock - t is the estimate's error).
// "p" of a contact is the ball's centre where it touched, "vArrival" its velocity just before;
// "mine" is true for this device's own racket. A step line's hits are those this copy knew during
// the step (a contact within it may have changed them).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/math/Vector3.h"

namespace swerve {

class BallCtrl;
struct Collision;

class ContactLog final : public EngineSystem {
public:
    // Writes to out (not owned); joins the engine's systems until destroyed.
    ContactLog(Engine& engine, std::FILE* out);
    ~ContactLog() override;
    ContactLog(const ContactLog&) = delete;
    ContactLog& operator=(const ContactLog&) = delete;

    // After each frame, with the monotonic time of the clock reading that frame ran on: gives the
    // frame's steps and contacts their times and writes them out.
    void EndFrame(double frameMonotonicSeconds);

    void FixedStep(float dt) override;

private:
    struct Entry {
        double fixedTime = 0;  // the end of the step, in game time
        float intoStep = -1;   // a contact: seconds into the step; a step end: -1
        int32_t ball = 0;
        int hitsBefore = 0, hits = 0;
        bool racket = false, mine = false;
        Vector3 p, v;
    };
    void Follow(BallCtrl& ball);
    void OnContact(BallCtrl& ball, const Collision& c);

    Engine& engine_;
    std::FILE* out_;
    std::vector<Entry> pending_;
    Ref<BallCtrl> followed_;
    uint64_t subscription_ = 0;
    bool roleWritten_ = false;
    int64_t delayMs_ = 0;
};

}  // namespace swerve
