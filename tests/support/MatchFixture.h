// MatchFixture: the game's scenes over the shipped resources, a recording audio backend, and a
// finger that plays through the same pointer events a player's touch makes.
#pragma once

#include <memory>

#include "ball/BallCtrl.h"
#include "match/GameCtrl.h"
#include "platform/audio/RecordingAudioBackend.h"
#include "platform/resources/Resources.h"
#include "platform/ui/EventSystem.h"
#include "racket/RacketCtrl.h"
#include "support/GameFixture.h"

namespace swerve::test {

// Drives the player's racket as a finger would: down, drags, up, at screen pixels (origin
// bottom-left). Events reach the game in the input phase of the next frame.
class Finger {
public:
    explicit Finger(Engine& engine) : engine_(engine) {}
    void Down(Vector2 screen) {
        position_ = screen;
        System().PointerDown(screen);
    }
    void MoveTo(Vector2 screen) {
        position_ = screen;
        System().PointerMove(screen);
    }
    void MoveBy(Vector2 delta) { MoveTo(position_ + delta); }
    void Up() { System().PointerUp(position_); }
    Vector2 position() const { return position_; }

private:
    EventSystem& System() { return EventSystem::FindOrCreate(engine_); }
    Engine& engine_;
    Vector2 position_;
};

class MatchFixture : public GameFixture {
protected:
    MatchFixture() : resources(SWERVE_SOURCE_DIR "/resources"), finger(*engine) {
        engine->SetResources(&resources);
        engine->Provide<IAudioBackend>(&audio);
    }
    ~MatchFixture() override { engine.reset(); }

    // Opens the match screen at once and runs its first frame.
    GameCtrl& OpenMatch() {
        Open(GameManager::SCENE_MULTI);
        Step();
        GameCtrl* game = engine->FindObjectOfType<GameCtrl>();
        EXPECT_NE(game, nullptr);
        return *game;
    }
    GameCtrl* Game() const { return engine->FindObjectOfType<GameCtrl>(); }
    BallCtrl* Ball() const {
        GameCtrl* g = Game();
        return g ? g->NowBall() : nullptr;
    }

    Resources resources;
    RecordingAudioBackend audio;
    Finger finger;
};

}  // namespace swerve::test
