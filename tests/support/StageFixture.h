// StageFixture: a small match stage built by hand around one ball, so that tests can fire the ball
// at a racket, a wall or a zone and compare what it did at every contact with a computation done
// by hand.
//
// The stage, in world units (x right, y up, z along the stage):
//   - four side walls (layer Wall, tag "Wall") whose inner faces stand at x = ±kHalfWidth and
//     y = ±kHalfHeight, kLength long;
//   - the player's racket at z = -kRacketZ (isMine, sends the ball towards +z) and the opponent's
//     at z = +kRacketZ (sends it towards -z), both on layer Racket with a BoxCollider;
//   - the scoring zones behind them: "EnemyZone" tagged "WinZone" at +kZoneZ, "MyZone" tagged
//     "DefeatZone" at -kZoneZ;
//   - a match controller without templates (it creates no rackets or balls of its own) that
//     collects the score and the combo, an effect pool and a sound player on a recording backend.
// A "SingleWall" and extra boxes are added by the tests that need them.
//
// Contacts: two probes sit on the ball, one before and one after BallCtrl in component order, so
// each ContactRecord holds the ball's state and the velocity just before and just after BallCtrl
// answered the contact. Frames are one fixed step long, so one Step is one physics step.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "ball/BallCtrl.h"
#include "ball/BallSphere.h"
#include "ball/DrawBallLine.h"
#include "ball/GuideLine.h"
#include "fx/CFX.h"
#include "fx/ObjPooler.h"
#include "fx/SFXManager.h"
#include "match/GameCtrl.h"
#include "match/GameLayers.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/RecordingAudioBackend.h"
#include "platform/net/Network.h"
#include "platform/physics/Collider.h"
#include "platform/render/MeshRenderer.h"
#include "racket/RacketCtrl.h"
#include "run/OptionManager.h"
#include "scenes/SceneTuning.h"
#include "scenes/TuningTable.h"
#include "support/EngineFixture.h"

namespace swerve::test {

// The shipped match tuning, read once for the process.
inline const MatchTuning& ShippedMatchTuning() {
    static const MatchTuning tuning = [] {
        std::ifstream in(SWERVE_SOURCE_DIR "/resources/Data/tuning_match.csv", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return MatchTuning::From(TuningTable::Parse(MatchTuning::TABLE, text.str()));
    }();
    return tuning;
}

// The ball template's editor values: the shipped ones unless a case sets its own.
struct BallTuning : BallCtrl::Tuning {
    BallTuning() : BallCtrl::Tuning(ShippedMatchTuning().ball) {}
    Color fresnelColor = Color(0.3f, 0.85f, 1.0f, 1.0f);  // the material's starting "_fresnelColor"
};

// The ball's running values that contacts change.
struct BallState {
    float forwardSpeed = 0;
    float wallReflectPower = 0;
    int direction = 0;
    bool isCurve = false;
    int wallReflectCnt = 0;
    Vector3 curveVelo;
    bool isRacketHit = false;
    int score = 0;
    int comboCnt = 0;

    static BallState Of(const BallCtrl& ball) {
        BallState s;
        s.forwardSpeed = ball.forwardSpeed;
        s.wallReflectPower = ball.wallReflectPower;
        s.direction = ball.Direction();
        s.isCurve = ball.IsCurve();
        s.wallReflectCnt = ball.WallReflectCnt();
        s.curveVelo = ball.CurveVelo();
        s.isRacketHit = ball.IsRacketHit();
        if (const GameCtrl* game = ball.GameController()) {
            s.score = game->Score();
            s.comboCnt = game->ComboCnt();
        }
        return s;
    }
};

// One contact as the ball met it.
struct ContactRecord {
    std::string name;  // the object touched
    int layer = 0;
    Vector3 point;              // first contact point, world
    Vector3 normal;             // from the touched collider towards the ball
    Vector3 arrival;            // velocity the ball arrived with
    Vector3 outgoing;           // velocity it leaves with, as BallCtrl set it
    Vector3 racketCurveAmount;  // the touched racket's CurveAmount at the contact; zero for others
    BallState before;
    BallState after;
    double time = 0;  // game time of the physics step
};

class ContactProbe : public ComponentT<ContactProbe> {
public:
    std::vector<ContactRecord>* log = nullptr;
    bool afterBall = false;  // false: the probe in front of BallCtrl, which opens the record

    void OnCollisionEnter(const Collision& collision) override {
        const BallCtrl* ball = object().GetComponent<BallCtrl>();
        if (!log || !ball || !collision.gameObject) return;
        if (!afterBall) {
            ContactRecord r;
            r.name = collision.gameObject->name();
            r.layer = collision.gameObject->layer();
            r.point = collision.point;
            r.normal = collision.normal;
            r.arrival = collision.arrivalVelocity;
            if (const RacketCtrl* racket = collision.gameObject->GetComponent<RacketCtrl>()) {
                r.racketCurveAmount = racket->CurveAmount();
            }
            r.before = BallState::Of(*ball);
            r.time = engine().timeAsDouble();
            log->push_back(r);
            return;
        }
        if (log->empty()) return;
        ContactRecord& r = log->back();
        r.outgoing = ball->Velocity();
        r.after = BallState::Of(*ball);
    }
};

class StageFixture : public EngineFixture {
protected:
    static constexpr float kHalfWidth = 2.0f;
    static constexpr float kHalfHeight = 2.0f;
    static constexpr float kWallThickness = 0.2f;
    static constexpr float kLength = 20.0f;
    static constexpr float kRacketZ = 5.0f;
    static constexpr float kRacketSize = 1.1f;
    static constexpr float kRacketThickness = 0.1f;
    static constexpr float kZoneZ = 7.0f;
    static constexpr float kBallDiameter = 0.3f;
    static constexpr float kBallRadius = kBallDiameter * 0.5f;
    // How far in front of a surface a ball is put so that it meets the surface within one step.
    static constexpr float kGap = 0.05f;

    StageFixture() {
        Network::SetRoomState(false, false);
        engine->Provide<IAudioBackend>(&audio);
        BuildStage();
    }
    ~StageFixture() override { engine.reset(); }

    // ---- the stage ----

    Object& AddBox(const char* name, const char* tag, int layer, Vector3 position, Vector3 size,
                   bool isTrigger = false) {
        Object& o = engine->CreateObject(name);
        o.localPosition = position;
        o.localScale = size;
        o.SetLayer(layer);
        o.SetTag(tag);
        o.AddComponent<BoxCollider>([&](BoxCollider& box) { box.isTrigger = isTrigger; });
        return o;
    }
    // A wall across the stage at z that returns the ball in place of an opponent.
    Object& AddSingleWall(float z) {
        return AddBox("SingleWall", "Untagged", GameLayers::SingleWall, Vector3(0, 0, z),
                      Vector3(2 * kHalfWidth, 2 * kHalfHeight, kWallThickness));
    }
    Object& AddZone(const char* name, const char* tag, float z, float depth = 1.0f) {
        return AddBox(name, tag, GameLayers::Zone, Vector3(0, 0, z), Vector3(6, 6, depth), /*isTrigger=*/true);
    }

    // ---- the ball ----

    // Clones a ball the way the match controller does: from a template under the controller, then
    // configured with the controller, the direction and the match kind.
    BallCtrl& SpawnBall(const BallTuning& t = BallTuning(), Vector3 position = Vector3(0, 0, 0), int direction = 1,
                        bool isAIBattle = true, bool isHost = false) {
        Settle();
        Object& templ = BallTemplate(t);
        Object& clone = engine->Instantiate(templ, position, Quaternion::identity(), &game->object());
        ball = clone.GetComponent<BallCtrl>();
        ball->SetGameController(game);
        ball->SetDirection(direction);
        ball->isHost = isHost;
        ball->isAIBattle = isAIBattle;
        return *ball;
    }
    void DestroyBall() {
        if (ball) engine->Destroy(ball->object());
        ball = nullptr;
        Step(FixedStep());
    }

    void Launch(Vector3 position, Vector3 velocity) {
        ball->SetPosition(position);
        ball->Body()->SetVelocity(velocity);
    }
    // Puts the ball kGap in front of the racket's face at (x, y) offset from the racket's centre,
    // moving towards the face at the given velocity (its z must point at the racket).
    void LaunchAt(const RacketCtrl& racket, Vector2 offset, Vector3 velocity) {
        const Vector3 c = racket.object().position();
        const float side = c.z > 0 ? -1.0f : 1.0f;  // the face that looks at the stage's centre
        const float z = c.z + side * (kRacketThickness * 0.5f + kBallRadius + kGap);
        Launch(Vector3(c.x + offset.x, c.y + offset.y, z), velocity);
    }

    double FixedStep() const { return double(engine->fixedDeltaTime); }
    void StepPhysics(int steps = 1) {
        for (int i = 0; i < steps; ++i) Step(FixedStep());
    }
    // Steps until the ball has made `count` contacts in all; false if not within `seconds`.
    bool StepUntilContacts(size_t count, double seconds = 5.0) {
        return RunUntil([&] { return contacts.size() >= count; }, seconds, FixedStep());
    }

    // ---- what the ball did ----

    int ShownEffects(CFXType type) const { return ObjPooler::POOL_SIZE - pool->IdleCount(type); }
    // Whether an effect of that kind is on show exactly at the point.
    bool EffectShownAt(CFXType type, Vector3 point) const {
        for (ObjectHandle h : pool->object().children()) {
            const Object* copy = engine->Get(h);
            const CFX* cfx = copy ? copy->GetComponent<CFX>() : nullptr;
            if (!cfx || !copy->activeSelf() || cfx->CfxType() != type) continue;
            if (Vector3::ExactlyEquals(copy->position(), point)) return true;
        }
        return false;
    }
    // Names of the clips played on the ball's own source, in order.
    std::vector<std::string> BallSounds() const {
        std::vector<std::string> out;
        for (const auto& play : audio.plays) {
            if (ball && play.source == ball->object().handle()) out.push_back(play.clip.name());
        }
        return out;
    }

    // ---- hand computations ----

    // reflect(d, n) with d the arrival direction.
    static Vector3 Reflected(const ContactRecord& r) {
        const Vector3 d = r.arrival.Normalized();
        return d - r.normal * (2.0f * Vector3::Dot(d, r.normal));
    }
    // Bit-for-bit equality, printing both vectors in full when they differ.
    static testing::AssertionResult Bits(Vector3 actual, Vector3 expected) {
        if (Vector3::ExactlyEquals(actual, expected)) return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << std::setprecision(9) << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
               << expected.x << ", " << expected.y << ", " << expected.z << ")";
    }

    RecordingAudioBackend audio;
    GameCtrl* game = nullptr;
    ObjPooler* pool = nullptr;
    RacketCtrl* myRacket = nullptr;
    RacketCtrl* enemyRacket = nullptr;
    Object* enemyZone = nullptr;
    Object* myZone = nullptr;
    BallCtrl* ball = nullptr;
    std::vector<ContactRecord> contacts;

private:
    void BuildStage() {
        const float w = kHalfWidth, h = kHalfHeight, th = kWallThickness;
        AddBox("WallLeft", "Wall", GameLayers::Wall, Vector3(-w - th / 2, 0, 0), Vector3(th, 2 * h + 2 * th, kLength));
        AddBox("WallRight", "Wall", GameLayers::Wall, Vector3(w + th / 2, 0, 0), Vector3(th, 2 * h + 2 * th, kLength));
        AddBox("WallTop", "Wall", GameLayers::Wall, Vector3(0, h + th / 2, 0), Vector3(2 * w, th, kLength));
        AddBox("WallBottom", "Wall", GameLayers::Wall, Vector3(0, -h - th / 2, 0), Vector3(2 * w, th, kLength));
        enemyZone = &AddZone("EnemyZone", "WinZone", kZoneZ);
        myZone = &AddZone("MyZone", "DefeatZone", -kZoneZ);
        myRacket = &Racket("MyRacket", -kRacketZ, true);
        enemyRacket = &Racket("EnemyRacket", kRacketZ, false);

        Object& player = engine->CreateObject("SFXManager");
        player.AddComponent<AudioSource>();
        player.AddComponent<SFXManager>([](SFXManager& m) {
            m.racketHitSFXs = {AudioClip("hit_racket")};
            m.wallHitSFXs = {AudioClip("hit_wall")};
        });

        Object& poolObject = engine->CreateObject("ObjPooler");
        CFX* racketFx = engine->CreateTemplate("HitRacketCFX").AddComponent<CFX>();
        CFX* wallFx = engine->CreateTemplate("HitWallCFX").AddComponent<CFX>();
        pool = poolObject.AddComponent<ObjPooler>([&](ObjPooler& p) {
            p.hitRacketCfx = racketFx;
            p.hitWallCfx = wallFx;
        });

        Object& controller = engine->CreateObject("GameCtrl");
        game = controller.AddComponent<GameCtrl>([&](GameCtrl& g) { g.objPooler = pool; });
        // Its first frame would start rounds of its own (combo resets, serving-side draws); the
        // ball only needs it to keep score.
        game->SetEnabled(false);
    }

    RacketCtrl& Racket(const char* name, float z, bool isMine) {
        const Vector3 size(kRacketSize, kRacketSize, kRacketThickness);
        Object& o = AddBox(name, "Racket", GameLayers::Racket, Vector3(0, 0, z), size);
        o.AddComponent<MeshRenderer>();
        return *o.AddComponent<RacketCtrl>([&](RacketCtrl& r) { r.isMine = isMine; });
    }

    Object& BallTemplate(const BallTuning& t) {
        Object& o = engine->CreateTemplate("Ball");
        o.SetLayer(GameLayers::Ball);
        o.SetTag("Ball");
        o.AddComponent<SphereCollider>([](SphereCollider& s) { s.radius = kBallRadius; });
        o.AddComponent<Rigidbody>();
        o.AddComponent<AudioSource>();
        o.AddComponent<TrailRenderer>();
        o.AddComponent<ContactProbe>([&](ContactProbe& p) { p.log = &contacts; });
        auto* b = o.AddComponent<BallCtrl>([&](BallCtrl& c) { c.SetTuning(t); });
        o.AddComponent<ContactProbe>([&](ContactProbe& p) {
            p.log = &contacts;
            p.afterBall = true;
        });
        Object& sphere = engine->CreateObject("Sphere", &o);
        sphere.localScale = Vector3(kBallDiameter, kBallDiameter, kBallDiameter);
        sphere.AddComponent<MeshRenderer>()->material.SetColor(BallCtrl::FRESNEL_COLOR, t.fresnelColor);
        sphere.AddComponent<BallSphere>()->ballCtrl = b;
        return o;
    }

    // The pool fills on its first frame and the rackets' curve measurement needs a few frames of
    // positions before a standing racket reads as not moving.
    void Settle() {
        if (settled) return;
        settled = true;
        StepPhysics(5);
    }

    bool settled = false;
};

}  // namespace swerve::test
