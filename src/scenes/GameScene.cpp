#include "scenes/GameScene.h"

#include <string>

#include "ai/AIDifficulty.h"
#include "ai/RacketAI.h"
#include "ball/BallCtrl.h"
#include "ball/BallShadow.h"
#include "ball/BallSphere.h"
#include "ball/DrawBallLine.h"
#include "ball/GuideLine.h"
#include "fx/CFX.h"
#include "fx/CameraShake.h"
#include "fx/ObjPooler.h"
#include "fx/PointBurst.h"
#include "fx/WallEffect.h"
#include "match/CameraResolution.h"
#include "match/GameCtrl.h"
#include "match/GameLayers.h"
#include "match/StageSizeBuilder.h"
#include "net/BallLink.h"
#include "net/MatchCallback.h"
#include "net/MatchLink.h"
#include "net/RacketLink.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/net/NetView.h"
#include "platform/physics/Collider.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/SceneView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "protocol/GameCallTable.h"
#include "racket/DragHint.h"
#include "racket/Joystick.h"
#include "racket/RacketCtrl.h"
#include "racket/TouchUI.h"
#include "scenes/SceneTuning.h"
#include "scenes/Scenes.h"
#include "scenes/Widgets.h"
#include "ui/GameUICtrl.h"
#include "ui/ProfileUI.h"

namespace swerve {

namespace {

// ---- 3D stage -------------------------------------------------------------------------------

Object& Box(Engine& engine, const char* name, Vector3 position, Vector3 scale, int layer, const char* tag) {
    // The scale is also the box's size in the world, since the collider is added without a size of
    // its own. Callers that need a trigger, such as Zone, switch that on afterwards.
    Object& o = engine.CreateObject(name);
    o.localPosition = position;
    o.localScale = scale;
    o.SetLayer(layer);
    o.SetTag(tag);
    o.AddComponent<BoxCollider>();
    return o;
}

// Colours of the stage (the player's racket's are the widgets' MY_RACKET_*).
const Color WALL_COLOR(0.55f, 0.75f, 1.0f, 0.16f);
const Color FAR_END_COLOR(0.04f, 0.2f, 0.13f, 1.0f);
const Color DEPTH_RING_COLOR(0.95f, 0.97f, 1.0f, 0.85f);
const Color HIT_PLANE_COLOR(0.6f, 0.7f, 1.0f, 0.5f);
const Color BALL_MARK_COLOR(0.3f, 0.9f, 1.0f, 0.9f);

Object& Wall(Engine& engine, const char* name, Vector3 position, Vector3 scale) {
    return Box(engine, name, position, scale, GameLayers::Wall, "Wall");
}

// What the player sees of a wall: glass from the far end back past the camera, so the tunnel
// fills the portrait picture above and below the play. It has no collider; the walls of play are
// the stage pieces above.
Object& WallLook(Engine& engine, const char* name, Vector3 position, Vector3 scale, Object& parent) {
    // Hung under parent, so position and scale are in the parent's space. The material has to be
    // marked transparent for the low alpha of WALL_COLOR (0.16) to show as glass.
    Object& o = engine.CreateObject(name, &parent);
    o.localPosition = position;
    o.localScale = scale;
    auto* mr = o.AddComponent<MeshRenderer>();
    mr->material.shader = "wall";
    mr->material.transparent = true;
    mr->material.SetColor(WALL_COLOR);
    return o;
}

Object& Marker(Engine& engine, const char* name, MeshKind mesh, const char* shader, Vector3 position, Vector3 scale,
               Color color, Object* parent = nullptr) {
    // With no parent the marker stands at the top level of the scene. It gets no collider, so it
    // cannot affect the ball's flight.
    Object& o = engine.CreateObject(name, parent);
    o.localPosition = position;
    o.localScale = scale;
    auto* mr = o.AddComponent<MeshRenderer>();
    mr->mesh = mesh;
    mr->material.shader = shader;
    mr->material.SetColor(color);
    return o;
}

Object& Zone(Engine& engine, const char* name, const char* tag, float z, const MatchTuning::Zone& t) {
    // The tuning holds half the side, so a halfSize of 3 gives a box 6 wide and 6 high. As a
    // trigger it notices the ball without bouncing it.
    const float half = t.halfSize;
    Object& o = Box(engine, name, Vector3(0, 0, z), Vector3(2 * half, 2 * half, t.depth), GameLayers::Zone, tag);
    o.GetComponent<BoxCollider>()->isTrigger = true;
    return o;
}

Object& RacketTemplate(Engine& engine, const char* name, float z, bool isMine, const MatchTuning& t,
                       bool networked = false) {
    Object& o = engine.CreateTemplate(name);
    // The view first: a networked racket knows whose it is when its controller is created.
    if (networked) {
        o.AddComponent<net::NetView>();
        o.AddComponent<RacketLink>();
    }
    o.localPosition = Vector3(0, 0, z);
    o.localScale = Vector3(t.racketShape.width, t.racketShape.height, t.racketShape.thickness);
    o.SetLayer(GameLayers::Racket);
    o.SetTag("Racket");
    o.AddComponent<BoxCollider>();
    auto* mr = o.AddComponent<MeshRenderer>();
    mr->material.shader = "racket";
    mr->material.transparent = true;
    if (isMine) mr->material.SetColor(BallCtrl::FRESNEL_COLOR, widgets::MY_RACKET_RIM);
    auto* racket = o.AddComponent<RacketCtrl>();
    racket->isMine = isMine;
    racket->myColor = widgets::MY_RACKET_BODY;
    racket->SetTuning(t.racket);
    if (networked) {
        engine.RegisterTemplate(name, o);
        return o;
    }
    if (isMine) return o;
    // The opponent's racket waits for the start sequence to enable it.
    racket->SetEnabled(false);
    // The computer's reach: a trigger in front of its face where it tries its curves. Local units
    // of the racket, whose scale is its size.
    const Vector3 scale = o.localScale;
    const float reach = t.ai.reachHalfSize, depth = t.ai.reachDepth;
    auto* reachBox = o.AddComponent<BoxCollider>([&](BoxCollider& b) {
        b.isTrigger = true;
        b.size = Vector3(2 * reach / scale.x, 2 * reach / scale.y, depth / scale.z);
        b.center = Vector3(0, 0, -(depth / 2) / scale.z * (z > 0 ? 1.0f : -1.0f));
    });
    auto* ai = o.AddComponent<RacketAI>([&](RacketAI& a) {
        a.racketCtrl = racket;
        a.tryCurveCollider = reachBox;
    });
    o.AddComponent<AIDifficulty>([&](AIDifficulty& d) { d.racketAI = ai; });
    return o;
}

Object& BallTemplate(Engine& engine, const MatchTuning& t, const char* name = "Ball", bool networked = false) {
    Object& o = engine.CreateTemplate(name);
    if (networked) o.AddComponent<net::NetView>();
    o.SetLayer(GameLayers::Ball);
    o.SetTag("Ball");
    const float diameter = t.ballShape.diameter;
    auto* collider = o.AddComponent<SphereCollider>();
    collider->radius = diameter * 0.5f;
    o.AddComponent<Rigidbody>();
    o.AddComponent<AudioSource>();
    auto* trail = o.AddComponent<TrailRenderer>();
    trail->startWidth = diameter * 0.8f;
    trail->time = 0.18f;
    auto* ball = o.AddComponent<BallCtrl>();
    ball->SetTuning(t.ball);
    ball->isHost = false;
    ball->isAIBattle = true;
    if (networked) o.AddComponent<BallLink>();

    Object& sphere = engine.CreateObject("Sphere", &o);
    sphere.localScale = Vector3(diameter, diameter, diameter);
    auto* mr = sphere.AddComponent<MeshRenderer>();
    mr->mesh = MeshKind::Sphere;
    mr->material.shader = "ball";
    mr->material.SetColor(Color(1, 1, 1, 1));
    mr->material.SetColor(BallCtrl::FRESNEL_COLOR, Color(0.3f, 0.85f, 1.0f, 1.0f));
    sphere.AddComponent<BallSphere>()->ballCtrl = ball;
    o.AddComponent<DrawBallLine>();
    if (networked) engine.RegisterTemplate(name, o);
    return o;
}

ObjPooler& EffectPool(Engine& engine) {
    // The pool is an ordinary scene object, but the two effects are templates that it copies from.
    // It keeps pointers to their CFX components, so both templates must stay alive as long as the
    // pool does.
    Object& poolObject = engine.CreateObject("ObjPooler");
    auto* pool = poolObject.AddComponent<ObjPooler>();
    Object& racketFx = engine.CreateTemplate("HitRacketCFX");
    racketFx.AddComponent<MeshRenderer>()->material.shader = "spark";
    pool->hitRacketCfx = racketFx.AddComponent<CFX>();
    Object& wallFx = engine.CreateTemplate("HitWallCFX");
    wallFx.AddComponent<MeshRenderer>()->material.shader = "ripple";
    pool->hitWallCfx = wallFx.AddComponent<CFX>();
    return *pool;
}

// ---- UI -------------------------------------------------------------------------------------

// The kit's pieces, in the argument order this screen's calls were written in.
Object& UiObject(Engine& engine, const char* name, Object& parent, Vector2 anchor, Vector2 position, Vector2 size) {
    return WidgetKit(engine).UiObject(name, parent, anchor, position, size);
}

Text& Label(Engine& engine, const char* name, Object& parent, Vector2 anchor, Vector2 position, Vector2 size,
            std::string text, int fontSize) {
    return WidgetKit(engine).Label(name, parent, anchor, position, size, fontSize, TextAnchor::MiddleCenter,
                                   std::move(text));
}

Image& Picture(Engine& engine, const char* name, Object& parent, Vector2 anchor, Vector2 position, Vector2 size,
               Color color) {
    return WidgetKit(engine).Picture(name, parent, anchor, position, size, color);
}

ProfileUI& Profile(Engine& engine, const char* name, Object& parent, Vector2 anchor, Vector2 position, float scale) {
    Object& o = UiObject(engine, name, parent, anchor, position, Vector2(420 * scale, 110 * scale));
    auto* profile = o.AddComponent<ProfileUI>();
    Image& flag = Picture(engine, "Flag", o, Vector2(0, 0.5f), Vector2(60 * scale, 0), Vector2(96 * scale, 64 * scale),
                          Color(1, 1, 1, 1));
    Text& nick = Label(engine, "Nickname", o, Vector2(0, 0.5f), Vector2(260 * scale, 0),
                       Vector2(300 * scale, 80 * scale), "", int(44 * scale));
    profile->propImage = &flag;
    profile->nickNameTxt = &nick;
    return *profile;
}

Object& LifeIcons(Engine& engine, const char* name, Object& parent, Vector2 anchor, Vector2 position, Color color) {
    // Under the hearts, their outlines: a lost heart leaves its outline, so the lives a side
    // started with stay readable. A row of its own, outside the hearts' row, which the display
    // counts as the lives.
    Object& outlines =
        UiObject(engine, (std::string(name) + "Outline").c_str(), parent, anchor, position, Vector2(220, 60));
    for (int i = 0; i < 3; ++i) {
        std::string icon = "LifeOutline" + std::to_string(i);
        Image& img = Picture(engine, icon.c_str(), outlines, Vector2(0.5f, 0.5f), Vector2(float(i - 1) * 70.0f, 0),
                             Vector2(52, 52), color.WithAlpha(0.8f));
        img.sprite = UiSprite("life_outline", 52, 52);
        img.raycastTarget = false;
    }
    Object& row = UiObject(engine, name, parent, anchor, position, Vector2(220, 60));
    for (int i = 0; i < 3; ++i) {
        std::string icon = "Life" + std::to_string(i);
        Image& img = Picture(engine, icon.c_str(), row, Vector2(0.5f, 0.5f), Vector2(float(i - 1) * 70.0f, 0),
                             Vector2(52, 52), color);
        img.sprite = UiSprite("life", 52, 52);
    }
    return row;
}

// The pause panel over everything, the joystick included: a dimmed screen that takes every press,
// a title and two buttons. It opens hidden.
Object& PausePanel(Engine& engine, GameUICtrl& ui, Button*& resume, Button*& forfeit) {
    WidgetKit kit(engine);
    Object& canvas = kit.RootCanvas("PauseCanvas", 3);
    Object& panel = kit.Stretched("PausePanel", canvas);
    panel.AddComponent<Image>()->color = widgets::DIM;
    Object& window = kit.UiObject("Window", panel, widgets::CENTER, Vector2(0, 0), Vector2(860, 640));
    window.AddComponent<Image>()->color = widgets::PANEL;
    Text& title = kit.Label("Title", window, widgets::CENTER, Vector2(0, 200), Vector2(800, 130), 80,
                            TextAnchor::MiddleCenter, "Paused");
    title.color = widgets::TITLE_TEXT;
    ui.pauseTitleText = &title;
    resume = &kit.MakeButton("ResumeBtn", window, widgets::CENTER, Vector2(0, 20), Vector2(640, 140), widgets::CONFIRM);
    Text& resumeCaption = kit.Caption(resume->object(), 56);
    resumeCaption.text = "Resume";
    ui.resumeText = &resumeCaption;
    forfeit =
        &kit.MakeButton("ForfeitBtn", window, widgets::CENTER, Vector2(0, -170), Vector2(640, 140), widgets::CANCEL);
    Text& forfeitCaption = kit.Caption(forfeit->object(), 56);
    forfeitCaption.text = "Forfeit";
    ui.forfeitText = &forfeitCaption;
    panel.SetActive(false);
    ui.pausePanelObj = panel.handle();
    return panel;
}

// Reference pixels above the picture's centre where READY, the point tally and WIN or DEFEAT
// stand: above the far end's top edge (about +330) and the player's hitting plane's (about +375),
// below the opponent's band (from +770).
constexpr float SIGN_Y = 570;

GameUICtrl& Display(Engine& engine, Object& canvas) {
    Object& o = engine.CreateObject("GameUICtrl", &canvas);
    o.AddComponent<RectTransform>()->Stretch();
    auto* ui = o.AddComponent<GameUICtrl>();
    // Shade under the two bands of text, so they read over the tunnel's near floor and ceiling.
    Picture(engine, "TopBand", o, Vector2(0.5f, 1), Vector2(0, -95), Vector2(1080, 190),
            Color(0.01f, 0.02f, 0.05f, 0.55f));
    Picture(engine, "BottomBand", o, Vector2(0.5f, 0), Vector2(0, 170), Vector2(1080, 340),
            Color(0.01f, 0.02f, 0.05f, 0.55f));
    // The player's side is the band below the stage, the opponent's the band above it: the score
    // and the combo stand over the player's own name.
    ui->scoreText = &Label(engine, "ScoreText", o, Vector2(0, 0), Vector2(450, 250), Vector2(780, 90), "Score : 0", 60);
    ui->scoreText->alignment = TextAnchor::MiddleLeft;

    Object& combo = UiObject(engine, "ComboImg", o, Vector2(1, 0), Vector2(-170, 250), Vector2(220, 90));
    auto* badge = combo.AddComponent<Image>();
    badge->color = Color(0.75f, 0.2f, 0.85f, 0.9f);
    badge->raycastTarget = false;  // touches fall through to the touch area
    combo.AddComponent<Animator>()->AddTransition("Combo", "Pop");
    ui->comboText = &Label(engine, "ComboText", combo, Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(200, 80), "x0", 52);
    combo.SetActive(false);
    ui->comboImgObj = combo.handle();

    Image& notice =
        Picture(engine, "CurveNotice", o, Vector2(0.5f, 0.5f), Vector2(0, 420), Vector2(600, 160), Color(1, 1, 1, 0));
    ui->curveImg = &notice;
    ui->curveSprite = {Sprite("curve", "UI/notice_curve.png", 520, 150),
                       Sprite("power_curve", "UI/notice_power_curve.png", 600, 150),
                       Sprite("super_curve", "UI/notice_super_curve.png", 640, 150)};

    Object& vs = UiObject(engine, "VersusPanel", o, Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(1000, 700));
    auto* vsBack = vs.AddComponent<Image>();
    vsBack->color = Color(0.05f, 0.05f, 0.12f, 0.85f);
    vsBack->raycastTarget = false;
    ui->vsMyProfileUI = &Profile(engine, "VsMyProfile", vs, Vector2(0.5f, 0.5f), Vector2(0, -200), 1.3f);
    Label(engine, "Versus", vs, Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(300, 140), "VS", 110);
    ui->vsEnemyProfileUI = &Profile(engine, "VsEnemyProfile", vs, Vector2(0.5f, 0.5f), Vector2(0, 200), 1.3f);
    ui->vsObj = vs.handle();

    // The signs stand above the far end, under the ceiling's glass, where neither the ball nor a
    // racket is ever drawn: the computer's serve, the player's racket and the ball at the player's
    // plane all show below it.
    Text& ready = Label(engine, "Ready", o, Vector2(0.5f, 0.5f), Vector2(0, SIGN_Y), Vector2(1000, 160), "READY", 110);
    ready.object().SetActive(false);
    ui->readyObj = ready.object().handle();
    // As wide as the picture: the longest words of some languages ("NIEDERLAGE") take it.
    Text& win = Label(engine, "Win", o, Vector2(0.5f, 0.5f), Vector2(0, SIGN_Y), Vector2(1060, 200), "WIN", 160);
    win.color = widgets::WIN_TEXT;
    win.object().SetActive(false);
    ui->winObj = win.object().handle();
    Text& defeat =
        Label(engine, "Defeat", o, Vector2(0.5f, 0.5f), Vector2(0, SIGN_Y), Vector2(1060, 200), "DEFEAT", 160);
    defeat.color = Color(0.9f, 0.25f, 0.3f, 1);
    defeat.object().SetActive(false);
    ui->defeatObj = defeat.object().handle();

    // Point feedback: a flash over everything the display shows, the tally above the play, and
    // a few score pop-ups used in turn.
    Image& flash =
        Picture(engine, "PointFlash", o, Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(1080, 1920), Color(1, 1, 1, 0));
    ui->pointFlash = &flash;
    Text& banner = Label(engine, "PointBanner", o, Vector2(0.5f, 0.5f), Vector2(0, SIGN_Y), Vector2(800, 220), "", 170);
    banner.object().SetActive(false);
    ui->pointBanner = &banner;
    // The score's pop-ups rise beside the score line, in the player's band, which the ball and the
    // player's racket never reach.
    ui->popupOrigin = Vector2(640, 290);
    for (int i = 0; i < 4; ++i) {
        const std::string name = "ScorePopup" + std::to_string(i);
        Text& popup = Label(engine, name.c_str(), o, Vector2(0, 0), Vector2(0, 0), Vector2(300, 90), "", 64);
        popup.color = Color(1.0f, 0.94f, 0.0f, 1);
        popup.text.reserve(16);
        popup.object().SetActive(false);
        ui->scorePopups.push_back(&popup);
    }

    ui->lifeParentObj = LifeIcons(engine, "MyLife", o, Vector2(1, 0), Vector2(-150, 120), widgets::MY_SIDE).handle();
    ui->enemyLifeParentObj =
        LifeIcons(engine, "EnemyLife", o, Vector2(1, 1), Vector2(-150, -95), widgets::ENEMY_SIDE).handle();
    ui->myProfileUI = &Profile(engine, "MyProfile", o, Vector2(0, 0), Vector2(240, 120), 0.9f);
    ui->enemyProfileUI = &Profile(engine, "EnemyProfile", o, Vector2(0, 1), Vector2(240, -95), 0.9f);

    // Small, between the opponent's name and hearts, where no rally is played.
    Button& pause = WidgetKit(engine).IconButton("PauseBtn", o, widgets::TOP, Vector2(0, -95), Vector2(96, 96),
                                                 Color(1, 1, 1, 0.22f), "II", 52);
    ui->pauseButtonObj = pause.object().handle();
    return *ui;
}

}  // namespace

void BuildGameScene(Engine& engine) {
    GameLayers::Declare(engine);
    // How the match's materials are shaded.
    DeclareLook(engine, "wall", SurfaceLook::RingedGlass);
    DeclareLook(engine, "racket", SurfaceLook::GlowingEdges);
    DeclareLook(engine, "ball", SurfaceLook::RimLit);
    DeclareLook(engine, "guide", SurfaceLook::Ribbon);
    DeclareLook(engine, "spark", SurfaceLook::Spark);
    DeclareLook(engine, "ripple", SurfaceLook::Ripple);
    DeclareLook(engine, "end", SurfaceLook::Grid);
    DeclareLook(engine, "spot", SurfaceLook::SoftDisc);
    CreatePersistentObjects(engine);
    const MatchTuning t = MatchTuning::Read();

    Object& cam = engine.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.localPosition = Vector3(0, t.camera.y, t.camera.z);
    cam.localRotation = Quaternion::Euler(t.camera.pitch, 0, 0);
    cam.AddComponent<Camera>()->fieldOfView = t.camera.fieldOfView;
    cam.AddComponent<CameraResolution>();
    auto* shake = cam.AddComponent<CameraShake>();

    // The stage: four walls along z, the zones behind the rackets.
    const float w = t.stage.halfWidth, h = t.stage.halfHeight;
    const float th = t.stage.wallThickness, len = t.stage.baseLength;
    Object& left = Wall(engine, "WallLeft", Vector3(-w - th / 2, 0, 0), Vector3(th, 2 * h + 2 * th, len));
    Object& right = Wall(engine, "WallRight", Vector3(w + th / 2, 0, 0), Vector3(th, 2 * h + 2 * th, len));
    Object& top = Wall(engine, "WallTop", Vector3(0, h + th / 2, 0), Vector3(2 * w, th, len));
    Object& bottom = Wall(engine, "WallBottom", Vector3(0, -h - th / 2, 0), Vector3(2 * w, th, len));
    Object& enemyZone = Zone(engine, "EnemyZone", "WinZone", t.zone.z, t.zone);
    Object& myZone = Zone(engine, "MyZone", "DefeatZone", -t.zone.z, t.zone);

    Object& stage = engine.CreateObject("StageSizeBuilder");
    auto* ssb = stage.AddComponent<StageSizeBuilder>();
    ssb->SetTuning(t.stage);
    ssb->setPosTrs = {enemyZone.handle(), myZone.handle()};
    ssb->setScaleTrs = {left.handle(), right.handle(), top.handle(), bottom.handle()};

    // What is seen of the stage. The walls are lengthened by stageSize in all, half at each end.
    // These looks belong to the camera's end of the stage (open behind it, closed far ahead), so
    // they hang under one object that the guest of a networked match turns with its camera.
    Object& endLooks = engine.CreateObject("EndLooks");
    const float farEnd = (len + t.stage.stageSize) * 0.5f;
    const float nearEnd = t.camera.z - 1.0f;
    const float lookLength = farEnd - nearEnd, lookZ = (farEnd + nearEnd) * 0.5f;
    WallLook(engine, "WallLookLeft", Vector3(-w - th / 2, 0, lookZ), Vector3(th, 2 * h + 2 * th, lookLength), endLooks);
    WallLook(engine, "WallLookRight", Vector3(w + th / 2, 0, lookZ), Vector3(th, 2 * h + 2 * th, lookLength), endLooks);
    WallLook(engine, "WallLookTop", Vector3(0, h + th / 2, lookZ), Vector3(2 * w, th, lookLength), endLooks);
    WallLook(engine, "WallLookBottom", Vector3(0, -h - th / 2, lookZ), Vector3(2 * w, th, lookLength), endLooks);
    // The far end is closed in a colour of its own, so it never reads as a racket's frame.
    Marker(engine, "FarEnd", MeshKind::Cube, "end", Vector3(0, 0, farEnd + th / 2),
           Vector3(2 * w + 2 * th, 2 * h + 2 * th, th), FAR_END_COLOR, &endLooks);
    // The wall effect: faint motes on the glass drifting towards the player, so the tunnel reads
    // as deep even while nothing moves.
    Object& wallFx = engine.CreateObject("WallCFX", &endLooks);
    wallFx.localPosition = Vector3(0, 0, lookZ);
    wallFx.AddComponent<ParticleSystem>([&](ParticleSystem& ps) {
        ps.maxParticles = 90;
        ps.lifetime = 8.0f;
        ps.boxSize = Vector3(2 * w - 0.04f, 2 * h - 0.04f, lookLength);
        ps.velocity = Vector3(0, 0, -1.2f);
        ps.size = 0.035f;
        ps.color = Color(0.6f, 0.8f, 1.0f, 0.45f);
        ps.onSideFaces = true;
    });
    wallFx.AddComponent<WallEffect>();
    // A ring round the walls where the player's racket meets the ball: when the depth ring reaches
    // it, the ball is there.
    const float myPlane = ssb->Outward(t.racketShape.myZ);
    Marker(engine, "HitPlane", MeshKind::Ring, "guide", Vector3(0, -h, myPlane), Vector3(2 * w, 2 * h, 1),
           HIT_PLANE_COLOR, &endLooks);

    Object& guideObject = engine.CreateObject("GuideLine");
    guideObject.localPosition = Vector3(0, t.guide.y, 0);
    guideObject.localScale = Vector3(2 * w, 2 * h, 1);
    auto* guideRenderer = guideObject.AddComponent<MeshRenderer>();
    guideRenderer->mesh = MeshKind::Ring;
    guideRenderer->material.shader = "guide";
    guideRenderer->material.SetColor(DEPTH_RING_COLOR);
    auto* guide = guideObject.AddComponent<GuideLine>();

    Object& shadowObject = engine.CreateObject("BallShadow");
    auto* shadow = shadowObject.AddComponent<BallShadow>();
    shadow->guide = guide;
    shadow->halfWidth = w;
    shadow->halfHeight = h;
    shadow->ballDiameter = t.ballShape.diameter;
    const Quaternion lying = Quaternion::Euler(90, 0, 0), standing = Quaternion::Euler(0, 90, 0);
    const struct {
        const char* name;
        Quaternion turn;
        Color color;
    } spots[BallShadow::SURFACE_COUNT] = {
        {"FloorSpot", lying, Color(0.0f, 0.0f, 0.03f, 0.85f)},
        {"CeilingSpot", lying, BALL_MARK_COLOR},
        {"LeftSpot", standing, BALL_MARK_COLOR},
        {"RightSpot", standing, BALL_MARK_COLOR},
    };
    for (int i = 0; i < BallShadow::SURFACE_COUNT; ++i) {
        Object& spot = Marker(engine, spots[i].name, MeshKind::Quad, "spot", Vector3(0, 0, 0), Vector3(1, 1, 1),
                              spots[i].color, &shadowObject);
        spot.localRotation = spots[i].turn;
        spot.SetActive(false);
        shadow->spots[size_t(i)] = spot.handle();
        shadow->strongestAlpha[size_t(i)] = spots[i].color.a;
    }

    Object& myTemplate = RacketTemplate(engine, "MyRacket", t.racketShape.myZ, true, t);
    Object& aiTemplate = RacketTemplate(engine, "AIRacket", t.racketShape.enemyZ, false, t);
    Object& ballTemplate = BallTemplate(engine, t);
    // A networked match's rackets and balls, made through the room: where and whose is decided there.
    RacketTemplate(engine, "Racket", t.racketShape.myZ, true, t, true);
    BallTemplate(engine, t, "MultiBall", true);
    ObjPooler& pool = EffectPool(engine);
    // Sparks where a point is decided, in the colour of the side that took it.
    Object& burstObject = engine.CreateObject("PointBurst");
    auto* pointBurst = burstObject.AddComponent<PointBurst>();
    const struct {
        const char* name;
        Color color;
        ObjectHandle PointBurst::*field;
    } bursts[] = {
        {"PointWonBurst", widgets::MY_SIDE, &PointBurst::wonBurst},
        {"PointLostBurst", Color(1.0f, 0.35f, 0.3f, 1), &PointBurst::lostBurst},
    };
    for (const auto& b : bursts) {
        Object& o = engine.CreateObject(b.name);
        auto* mr = o.AddComponent<MeshRenderer>();
        mr->material.shader = "spark";
        mr->material.SetColor(b.color);
        o.SetActive(false);
        pointBurst->*b.field = o.handle();
    }

    // The UI: the touch area under everything, the display, the joystick on top.
    EventSystem::FindOrCreate(engine);
    Object& touchCanvas = engine.CreateObject("TouchCanvas");
    touchCanvas.AddComponent<Canvas>()->sortingOrder = 0;
    touchCanvas.AddComponent<RectTransform>();
    Object& touchArea = engine.CreateObject("TouchArea", &touchCanvas);
    touchArea.AddComponent<RectTransform>()->Stretch();
    touchArea.AddComponent<Image>()->color = Color(0, 0, 0, 0);
    auto* touch = touchArea.AddComponent<TouchUI>();

    Object& joystickCanvas = engine.CreateObject("JoystickCanvas");
    // Under the display: the stick shows wherever the finger is, and the texts stay readable.
    joystickCanvas.AddComponent<Canvas>()->sortingOrder = 1;
    joystickCanvas.AddComponent<RectTransform>();
    Joystick* joystick =
        &WidgetKit(engine).FloatingJoystick("Joystick", joystickCanvas, Vector2(540, 360), *touch, t.joystick);

    // The controller's creation must run before the display's: the display reads isAI then.
    Object& controller = engine.CreateObject("GameCtrl");
    controller.AddComponent<net::NetView>([](net::NetView& v) { v.sceneViewId = kGameCtrlViewId; });
    // The wire before the match: the match asks it what this match is when it wakes.
    controller.AddComponent<MatchLink>();
    auto* game = controller.AddComponent<GameCtrl>();
    controller.AddComponent<MatchCallback>()->gameCtrl = game;
    // The lobby's matchmaking view goes with the lobby; the other player's profile can still be
    // on its way when this screen replaces it, so the match screen answers for that view too.
    Object& lateProfile = engine.CreateObject("LateProfile");
    lateProfile.AddComponent<net::NetView>([](net::NetView& v) { v.sceneViewId = kMatchMgrViewId; });
    game->lateProfileView = lateProfile.handle();
    Object& hudCanvas = engine.CreateObject("GameCanvas");
    hudCanvas.AddComponent<Canvas>()->sortingOrder = 2;
    hudCanvas.AddComponent<RectTransform>();
    GameUICtrl& ui = Display(engine, hudCanvas);
    ui.joystickCanvas = joystickCanvas.handle();
    Button* resume = nullptr;
    Button* forfeit = nullptr;
    PausePanel(engine, ui, resume, forfeit);
    Ref<GameCtrl> match = game;
    resume->onClick.Subscribe([match] {
        if (GameCtrl* g = match.Get()) g->Resume();
    });
    forfeit->onClick.Subscribe([match] {
        if (GameCtrl* g = match.Get()) g->Forfeit();
    });
    if (Object* pause = engine.Get(ui.pauseButtonObj)) {
        pause->GetComponent<Button>()->onClick.Subscribe([match] {
            if (GameCtrl* g = match.Get()) g->Pause();
        });
    }

    // How to steer, for a player's first match: over the lower half of the stage.
    Object& hintObject =
        UiObject(engine, "DragHint", ui.object(), Vector2(0.5f, 0.5f), Vector2(0, -430), Vector2(400, 300));
    auto* hint = hintObject.AddComponent<DragHint>();
    hint->readyObj = ui.readyObj;
    hint->touchUI = touch;
    Image& ring = Picture(engine, "DragPicture", hintObject, Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(220, 220),
                          Color(1, 1, 1, 0.55f));
    ring.sprite = UiSprite("joystick_base", 260, 260);
    Image& hintKnob = Picture(engine, "Knob", ring.object(), Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(100, 100),
                              Color(1, 1, 1, 0.9f));
    hintKnob.sprite = UiSprite("joystick_knob", 120, 120);
    hint->dragPicture = ring.object().handle();
    hint->knob = hintKnob.object().GetComponent<RectTransform>();
    Object& pointArea =
        UiObject(engine, "PointPicture", hintObject, Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(400, 300));
    Image& arrow = Picture(engine, "Pointer", pointArea, Vector2(0.5f, 0.5f), Vector2(0, 0), Vector2(130, 130),
                           Color(1, 1, 1, 0.95f));
    arrow.sprite = UiSprite("icon_pointer_on", 100, 100);
    hint->pointPicture = pointArea.handle();
    hint->pointer = arrow.object().GetComponent<RectTransform>();
    // Below the pictures, over the near floor: the words, in the player's language.
    Text& hintLine =
        Label(engine, "DragHintText", hintObject, Vector2(0.5f, 0.5f), Vector2(0, -175), Vector2(1000, 120), "", 42);
    hintLine.color = Color(1, 1, 1, 0.95f);
    hintLine.raycastTarget = false;
    hintLine.object().SetActive(false);
    hint->caption = hintLine.object().handle();
    ui.firstHintText = &hintLine;
    ui.ApplyLanguage();

    game->myRacketTemplate = myTemplate.handle();
    game->aiRacketTemplate = aiTemplate.handle();
    game->ballTemplate = ballTemplate.handle();
    game->guideLine = guide;
    game->touchUI = touch;
    game->joystick = joystick;
    game->uiCtrl = &ui;
    game->objPooler = &pool;
    game->cameraShake = shake;
    game->pointBurst = pointBurst;
    game->ssb = ssb;
    game->wallCFXTr = wallFx.handle();
    game->endLooksTr = endLooks.handle();
}

}  // namespace swerve
