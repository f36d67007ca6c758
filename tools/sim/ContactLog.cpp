/*
 * Samples the match's current ball at the end of a fixed step and at contacts inside one, and
 * prints the samples as JSON lines. A sample knows only game time, so it waits in pending_ until
 * EndFrame brings the clock reading that places it on the machine's time. FixedStep also keeps the
 * contact subscription on the current ball, so a ball's contacts are heard only once a step has
 * sampled it. EndFrame has to follow each engine frame.
 */
#include "ContactLog.h"

#include "ball/BallCtrl.h"
#include "match/GameCtrl.h"
#include "platform/net/NetView.h"
#include "platform/net/RoomClient.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "racket/RacketCtrl.h"

namespace swerve {
namespace {

int32_t ViewOf(const BallCtrl& ball) {
    const auto* view = ball.object().GetComponent<net::NetView>();
    return view ? view->ViewId() : 0;
}

}  // namespace

ContactLog::ContactLog(Engine& engine, std::FILE* out) : engine_(engine), out_(out) {
    // After the physics: a step is logged where the physics left the ball.
    PhysicsSystem::Of(engine);
    engine.AddSystem(*this);
}

ContactLog::~ContactLog() {
    engine_.RemoveSystem(*this);
    Engine::Scope scope(engine_);
    // The callback holds this, so a ball that outlives the log must let go of it.
    if (BallCtrl* b = followed_.Get()) b->OnContact.Unsubscribe(subscription_);
}

void ContactLog::Follow(BallCtrl& ball) {
    // FixedStep calls this every step; without the early return each call would subscribe again
    // and one contact would be logged several times.
    if (followed_.Get() == &ball) return;
    if (BallCtrl* old = followed_.Get()) old->OnContact.Unsubscribe(subscription_);
    followed_ = Ref<BallCtrl>(&ball);
    BallCtrl* self = &ball;
    subscription_ = ball.OnContact.Subscribe([this, self](const Collision& c) { OnContact(*self, c); });
}

void ContactLog::FixedStep(float) {
    GameCtrl* game = engine_.FindObjectOfType<GameCtrl>();
    BallCtrl* ball = game ? game->NowBall() : nullptr;
    if (!ball || !ball->object().activeInHierarchy()) return;
    if (!roleWritten_) {
        std::fprintf(out_, "{\"role\":\"%s\",\"fixedDeltaTime\":%g}\n",
                     game->Role() == MatchRole::Host    ? "host"
                     : game->Role() == MatchRole::Guest ? "guest"
                                                        : "computer",
                     double(engine_.fixedDeltaTime));
        roleWritten_ = true;
    }
    // Role and delay lines go straight to out_ while samples wait, so a delay line stands ahead of
    // its whole frame's samples, even those of earlier steps.
    if (game->NetworkDelayMs() != delayMs_) {
        delayMs_ = game->NetworkDelayMs();
        std::fprintf(out_, "{\"delayMs\":%lld}\n", static_cast<long long>(delayMs_));
    }
    Follow(*ball);
    Entry e;
    e.fixedTime = engine_.timeAsDouble();
    e.ball = ViewOf(*ball);
    e.hits = e.hitsBefore = ball->HitCount();
    e.p = ball->Body() ? ball->Body()->position() : ball->object().position();
    e.v = ball->Velocity();
    pending_.push_back(e);
}

void ContactLog::OnContact(BallCtrl& ball, const Collision& c) {
    // The time of a contact is counted from the start of a step, so one raised outside a step
    // could not be placed.
    if (!engine_.inFixedStep()) return;
    Entry e;
    e.fixedTime = engine_.timeAsDouble();
    e.intoStep = c.time;
    e.ball = ViewOf(ball);
    const RacketCtrl* racket = c.gameObject ? c.gameObject->GetComponent<RacketCtrl>() : nullptr;
    e.racket = racket != nullptr;
    e.mine = racket && racket->isMine;
    e.hits = ball.HitCount();
    // Only the striker's own racket counts a hit at the contact; the other's decision comes later.
    e.hitsBefore = e.mine ? e.hits - 1 : e.hits;
    e.p = ball.Body() ? ball.Body()->position() : ball.object().position();
    e.v = c.arrivalVelocity;
    pending_.push_back(e);
}

void ContactLog::EndFrame(double frameMonotonic) {
    // A role or delay line is followed by a sample in the same step, so this return leaves neither
    // unflushed.
    if (pending_.empty()) return;
    // The frame ran at game time G on a clock read at frameMonotonic; a step ending at game time f
    // is the state of f - G seconds before that (the steps catch up with the frame's clock).
    const double g = engine_.timeAsDouble();
    const double dt = engine_.fixedDeltaTime;
    const double server = net::RoomClient::Of(engine_).Time();
    for (const Entry& e : pending_) {
        // With g 50.010, a step that ended at 50.000 is 10 ms older than the frame: 812.350
        // becomes 812.340.
        const double end = frameMonotonic - (g - e.fixedTime);
        if (e.intoStep < 0) {
            std::fprintf(
                out_,
                "{\"t\":%.6f,\"clock\":%.6f,\"ball\":%d,\"hits\":%d,\"p\":[%.5f,%.5f,%.5f],\"v\":[%.5f,%.5f,%.5f]}\n",
                end, server - (g - e.fixedTime), e.ball, e.hits, double(e.p.x), double(e.p.y), double(e.p.z),
                double(e.v.x), double(e.v.y), double(e.v.z));
        } else {
            // The contact's time counts from the step's start: end 812.340, dt 0.02 and intoStep
            // 0.005 give 812.325. Whatever has no RacketCtrl is logged as a wall.
            std::fprintf(out_,
                         "{\"t\":%.6f,\"ball\":%d,\"contact\":\"%s\",\"mine\":%s,\"hitsBefore\":%d,\"hits\":%d,"
                         "\"p\":[%.5f,%.5f,%.5f],\"vArrival\":[%.5f,%.5f,%.5f]}\n",
                         end - dt + double(e.intoStep), e.ball, e.racket ? "racket" : "wall", e.mine ? "true" : "false",
                         e.hitsBefore, e.hits, double(e.p.x), double(e.p.y), double(e.p.z), double(e.v.x),
                         double(e.v.y), double(e.v.z));
        }
    }
    pending_.clear();
    std::fflush(out_);
}

}  // namespace swerve
