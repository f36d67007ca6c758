#include "FingerBot.h"

#include <algorithm>
#include <cmath>

#include "ball/BallCtrl.h"
#include "match/GameCtrl.h"
#include "platform/render/Camera.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Screen.h"
#include "racket/Joystick.h"
#include "racket/RacketCtrl.h"
#include "run/OptionManager.h"

namespace swerve {

std::unique_ptr<FingerBot> FingerBot::Make(std::string_view kind) {
    if (kind == "idle") return std::make_unique<IdleBot>();
    if (kind == "tracker") return std::make_unique<TrackerBot>();
    if (kind == "curver") return std::make_unique<CurverBot>();
    return nullptr;
}

void FingerBot::Frame(Engine& engine) {
    Engine::Scope scope(engine);  // the options and the event system it reads are the engine's
    if (!game_) game_ = engine.FindObjectOfType<GameCtrl>();
    GameCtrl* game = game_.Get();
    RacketCtrl* racket = game ? game->MyRacket() : nullptr;
    Joystick* stick = game ? game->joystick.Get() : nullptr;
    EventSystem* events = EventSystem::current();
    if (!racket || !stick || !events) return;
    const bool rally = racket->ControlFlag() || racket->IsHit();
    if (!rally) {
        if (down_) events->PointerUp(finger_);
        down_ = false;
        return;
    }
    Vector2 target;
    const bool aims = Aim(*game, target);
    if (!down_) {
        if (!aims) return;
        const Screen& screen = Screen::Current();
        touchPoint_ = Vector2(float(screen.width()) * 0.5f, float(screen.height()) * 0.3f);
        const Vector3 p = racket->object().position();
        base_ = Vector2(p.x, p.y);
        finger_ = touchPoint_;
        events->PointerDown(finger_);
        down_ = true;
        return;
    }
    if (!aims) return;
    // Invert the drag chain: racket offset = Position × sensitivity, Position = converted drag / maxRange.
    const float sensitivity = OptionManager::sensitivity();
    const float s = sensitivity > 0 ? sensitivity : 1.0f;
    // On the guest of a networked match the camera looks from the other end: screen-right is world -x.
    const float k = (racket->IsAIBattle() || racket->IsHost()) ? 1.0f : -1.0f;
    const Vector2 position((target.x - base_.x) / s * k, (target.y - base_.y) / s);
    const Vector2 factor = stick->ResolutCollectValue();
    const Vector2 pixels(position.x * stick->maxRange / factor.x, position.y * stick->maxRange / factor.y);
    finger_ = touchPoint_ + pixels;
    events->PointerMove(finger_);
}

bool TrackerBot::Aim(GameCtrl& game, Vector2& target) {
    BallCtrl* ball = game.NowBall();
    if (!ball) return false;
    const Vector3 p = ball->object().position();
    if (!(ball->handle() == ball_)) {
        // A new round: the eye starts on the served ball, the finger where the racket is.
        ball_ = ball->handle();
        seenCount_ = 0;
        const Vector3 r = game.MyRacket()->object().position();
        aim_ = Vector2(r.x, r.y);
    }
    seen_[seenHead_] = Vector2(p.x, p.y);
    seenHead_ = (seenHead_ + 1) % REACTION_FRAMES;
    if (seenCount_ < REACTION_FRAMES) ++seenCount_;
    // The oldest sight is what the player reacts to now.
    const Vector2 late = seenCount_ < REACTION_FRAMES ? seen_[0] : seen_[seenHead_];
    const Vector2 step = late - aim_;
    const float length = step.Magnitude();
    aim_ = length <= FINGER_SPEED ? late : aim_ + step * (FINGER_SPEED / length);
    target = aim_;
    return true;
}

bool CurverBot::Aim(GameCtrl& game, Vector2& target) {
    if (!TrackerBot::Aim(game, target)) return false;
    BallCtrl* ball = game.NowBall();
    RacketCtrl* racket = game.MyRacket();
    const float dz = ball->object().position().z - racket->FirstZ();
    const float vz = ball->Velocity().z;
    // The ball comes towards this racket from either end (the guest's stands at +z); it touches
    // about a ball's size before its centre reaches the racket's plane.
    const bool coming = dz * vz < 0;
    const float framesToContact = coming ? (std::fabs(dz) - ball->BallRadius()) / (std::fabs(vz) / 60.0f) : 1e9f;
    // The finger aims where the racket can go: a target past the reach would swallow the swipe,
    // and a ball that runs along a wall keeps the tracker's aim there.
    const float reach = racket->maxMoveValue;
    target.x = std::clamp(target.x, -reach, reach);
    target.y = std::clamp(target.y, -reach, reach);
    // A few frames before the ball meets the racket, jerk the target sideways, towards the middle:
    // the racket moves fast (a curve is graded by its recent speed) and the ball still lands on it.
    // The racket needs a frame to take the drag and another for its measurement to see it.
    // A ball that runs along a side wall, beyond the racket's reach, is the exception: a swipe
    // towards the middle would bend it into that wall, where the curve does nothing, and two
    // players who return everything would rally there at full speed for ever. There the racket
    // draws back from the wall first and swipes out towards it, which bends the ball off it.
    const float bx = ball->object().position().x;
    const bool alongWall = std::fabs(bx) >= reach;
    if (alongWall && swipeFrames_ == 0 && framesToContact <= LEAD_FRAMES + PULL_FRAMES &&
        framesToContact > LEAD_FRAMES) {
        target.x = (bx > 0 ? 1.0f : -1.0f) * (reach - SWIPE);
    }
    if (swipeFrames_ == 0 && framesToContact <= LEAD_FRAMES && framesToContact > 0) {
        swipeFrames_ = LEAD_FRAMES + 1;
        swipeSign_ = alongWall ? (bx > 0 ? 1.0f : -1.0f) : (target.x > 0 ? -1.0f : 1.0f);
    }
    if (swipeFrames_ > 0) {
        --swipeFrames_;
        target.x += swipeSign_ * SWIPE;
    }
    return true;
}

}  // namespace swerve
