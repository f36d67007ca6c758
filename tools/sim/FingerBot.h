// FingerBot: computer players for the simulator and the tests. They play only through pointer
// events, as a finger would: a touch-down when the serve is fired, drags every frame, a touch-up
// when the point is decided. What they know of the game is what a player sees: where the ball
// and the own racket are.
#pragma once

#include <memory>
#include <string_view>

#include "platform/core/Engine.h"
#include "platform/math/Vector2.h"

namespace swerve {

class GameCtrl;

class FingerBot {
public:
    virtual ~FingerBot() = default;
    // Called once per frame before Engine::Frame(); queues this frame's pointer events.
    void Frame(Engine& engine);
    static std::unique_ptr<FingerBot> Make(std::string_view kind);  // idle | tracker | curver; null otherwise

protected:
    // Where the racket's target should be, in world x/y; nothing to move there.
    virtual bool Aim(GameCtrl& game, Vector2& target) = 0;

private:
    Ref<GameCtrl> game_;  // looked up again only when the match screen changes
    bool down_ = false;
    Vector2 touchPoint_;  // screen pixels of the touch-down
    Vector2 base_;        // the racket's x/y at the touch-down
    Vector2 finger_;
};

class IdleBot final : public FingerBot {
protected:
    bool Aim(GameCtrl&, Vector2&) override { return false; }
};

// Keeps the racket on the ball's line, as a person does: it sees the ball a reaction time late
// and its finger has a top speed.
class TrackerBot : public FingerBot {
public:
    static constexpr int REACTION_FRAMES = 9;     // 0.15 s at 60 frames per second
    static constexpr float FINGER_SPEED = 0.12f;  // world units of target travel per frame

protected:
    bool Aim(GameCtrl& game, Vector2& target) override;

private:
    Vector2 seen_[REACTION_FRAMES];
    int seenCount_ = 0;
    int seenHead_ = 0;
    ObjectHandle ball_;
    Vector2 aim_;
};

// Tracks, and swipes sideways just before the ball arrives, to curve it, at either end.
class CurverBot final : public TrackerBot {
public:
    static constexpr float SWIPE = 0.4f;   // world units the target jumps sideways at the hit
    static constexpr int LEAD_FRAMES = 3;  // frames before the contact the swipe begins
    static constexpr int PULL_FRAMES = 4;  // before those, frames of drawing back from a wall

protected:
    bool Aim(GameCtrl& game, Vector2& target) override;

private:
    int swipeFrames_ = 0;
    float swipeSign_ = 1;
};

}  // namespace swerve
