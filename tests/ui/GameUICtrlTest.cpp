// The match screen's display: score and combo texts, the curve notice's fade on real time, and
// the life icons. A small display is built by hand; one test reads the real match screen.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "match/GameCtrl.h"
#include "platform/prefs/PrefStore.h"
#include "platform/render/Camera.h"
#include "platform/render/SceneView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "racket/RacketCtrl.h"
#include "run/ResourceManager.h"
#include "support/EngineFixture.h"
#include "support/MatchFixture.h"
#include "ui/GameUICtrl.h"
#include "ui/ProfileUI.h"

namespace swerve::test {
namespace {

class GameUICtrlTest : public EngineFixture {
protected:
    // Frames of 1/4096 s: every sum of them is exact, so a 0.05 s wait ends within a quarter of a
    // millisecond after it was due and thirty of them drift by under 2 ms.
    static constexpr double kTick = 1.0 / 4096;

    GameUICtrlTest() {
        canvas = &engine->CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<RectTransform>();
    }

    Object& Element(const char* name, Object* parent) {
        Object& o = engine->CreateObject(name, parent ? parent : canvas);
        o.AddComponent<RectTransform>();
        return o;
    }
    Object& Icon(const char* name, Object& parent) {
        Object& o = Element(name, &parent);
        o.AddComponent<Image>();
        return o;
    }
    // Three icons a side unless the caller lays the rows out itself before the display exists.
    void ThreeIcons(Object& row) {
        Icon("Life0", row);
        Icon("Life1", row);
        Icon("Life2", row);
    }

    template <typename Layout>
    GameUICtrl& MakeDisplay(bool isMulti, Layout&& layout) {
        scoreText = Element("ScoreText", nullptr).AddComponent<Text>();
        scoreText->text = "Score : 0";
        combo = &Element("ComboImg", nullptr);
        combo->AddComponent<Image>();
        combo->AddComponent<Animator>()->AddTransition("Combo", "Pop");
        comboText = Element("ComboText", combo).AddComponent<Text>();
        combo->SetActive(false);
        Object& notice = Element("CurveNotice", nullptr);
        notice.GetComponent<RectTransform>()->sizeDelta = Vector2(600, 160);
        noticeImg = notice.AddComponent<Image>();
        noticeImg->color = Color(0.2f, 0.4f, 0.6f, 0);
        myLife = &Element("MyLife", nullptr);
        enemyLife = &Element("EnemyLife", nullptr);
        layout(*myLife, *enemyLife);
        Object& o = Element("GameUICtrl", nullptr);
        return *o.AddComponent<GameUICtrl>([&](GameUICtrl& ui) {
            ui.isMulti = isMulti;
            ui.scoreText = scoreText;
            ui.comboImgObj = combo->handle();
            ui.comboText = comboText;
            ui.curveImg = noticeImg;
            ui.curveSprite = {Sprite("curve", "UI/notice_curve.png", 520, 150),
                              Sprite("power_curve", "UI/notice_power_curve.png", 600, 150),
                              Sprite("super_curve", "UI/notice_super_curve.png", 640, 150)};
            ui.lifeParentObj = myLife->handle();
            ui.enemyLifeParentObj = enemyLife->handle();
        });
    }
    GameUICtrl& MakeDisplay(bool isMulti = true) {
        return MakeDisplay(isMulti, [this](Object& mine, Object& theirs) {
            ThreeIcons(mine);
            ThreeIcons(theirs);
        });
    }

    // Runs frames of kTick until `seconds` of real time have passed since `from`.
    void RunTo(double from, double seconds) {
        while (clock.Now() < from + seconds) Step(kTick);
    }
    float Alpha() const { return noticeImg->color.a; }
    static float FadeAlpha(int steps) { return (1.5f - 0.05f * float(steps)) * 0.5f; }

    std::vector<std::string> Names(const std::vector<ObjectHandle>& list) const {
        std::vector<std::string> out;
        out.reserve(list.size());
        for (ObjectHandle h : list) out.push_back(engine->Get(h)->name());
        return out;
    }

    Object* canvas = nullptr;
    Text* scoreText = nullptr;
    Object* combo = nullptr;
    Text* comboText = nullptr;
    Image* noticeImg = nullptr;
    Object* myLife = nullptr;
    Object* enemyLife = nullptr;
};

// ---- texts ----------------------------------------------------------------------------------

TEST_F(GameUICtrlTest, ScoreAndComboTextsAreBuiltAfreshEachTime) {
    GameUICtrl& ui = MakeDisplay();
    Animator* anim = combo->GetComponent<Animator>();

    ui.OnChangeScore(10);
    EXPECT_EQ(scoreText->text, "Score : <color=#fff000>10</color>");
    ui.OnCombo(3);
    EXPECT_EQ(comboText->text, "x3");
    EXPECT_TRUE(combo->activeSelf());
    EXPECT_EQ(anim->TriggerCount("Combo"), 1);
    ui.OnChangeScore(12345);
    EXPECT_EQ(scoreText->text, "Score : <color=#fff000>12345</color>");
    ui.OnCombo(12);
    EXPECT_EQ(comboText->text, "x12");
    EXPECT_EQ(anim->TriggerCount("Combo"), 2);
    ui.OnChangeScore(0);
    EXPECT_EQ(scoreText->text, "Score : <color=#fff000>0</color>");
    EXPECT_EQ(scoreText->StrippedText(), "Score : 0");

    ui.OnDisableCombo();
    EXPECT_FALSE(combo->activeSelf());
    ui.OnCombo(1);
    EXPECT_TRUE(combo->activeSelf());
    EXPECT_EQ(comboText->text, "x1");
    Step();
    EXPECT_TRUE(anim->IsInState("Pop")) << "the trigger fired while the badge was showing";
}

// ---- curve notice ---------------------------------------------------------------------------

TEST_F(GameUICtrlTest, NoticeShowsItsPictureAndFadesOverOneAndAHalfSecondsOfRealTime) {
    for (const float timeScale : {1.0f, 0.0f}) {
        SCOPED_TRACE(timeScale);
        engine->SetTimeScale(timeScale);
        GameUICtrl& ui = MakeDisplay();
        Step(kTick);
        ui.OnNotice(1);
        const double t0 = clock.Now();
        EXPECT_EQ(noticeImg->sprite.name(), "power_curve");
        EXPECT_EQ(noticeImg->object().GetComponent<RectTransform>()->sizeDelta, Vector2(600, 160));
        EXPECT_FLOAT_EQ(Alpha(), FadeAlpha(1)) << "the first step runs at once";
        // That first step runs inside OnNotice, which then puts the timer back to 1.5: the
        // second step shows the same alpha, and from there it drops by 0.025 every 0.05 s.
        float lowest = Alpha();
        for (int k = 0; k < 30; ++k) {
            RunTo(t0, 0.05 * k + 0.025);  // halfway between two steps
            EXPECT_NEAR(Alpha(), FadeAlpha(k < 1 ? 1 : k), 1e-5f) << "at " << 0.05 * k + 0.025 << " s";
            lowest = std::min(lowest, Alpha());
        }
        RunTo(t0, 1.5 + 0.01);
        EXPECT_NEAR(Alpha(), 0.0f, 1e-6f) << "clear 1.5 s after the notice";
        RunTo(t0, 1.56);
        EXPECT_EQ(Alpha(), 0.0f);
        EXPECT_GE(lowest, 0.0f);
        RunTo(t0, 1.65);
        EXPECT_LE(ui.noticeTimer, 0.0f);
        EXPECT_EQ(engine->RunningSequenceCount(), 0u) << "the fade has ended";
        EXPECT_EQ(Alpha(), 0.0f);
        EXPECT_TRUE(noticeImg->color == Color(0.2f, 0.4f, 0.6f, 0)) << "only the alpha fades";
        engine->Destroy(ui.object());
        Step(kTick);
        engine->SetTimeScale(1);
    }
}

TEST_F(GameUICtrlTest, ASecondNoticeReplacesThePictureAtOnceAndRestartsTheOneFade) {
    GameUICtrl& ui = MakeDisplay();
    Step(kTick);
    ui.OnNotice(0);
    const double t0 = clock.Now();
    RunTo(t0, 0.5);
    ui.OnNotice(2);
    const double t1 = clock.Now();
    EXPECT_EQ(noticeImg->sprite.name(), "super_curve");
    EXPECT_EQ(noticeImg->object().GetComponent<RectTransform>()->sizeDelta, Vector2(640, 160));
    EXPECT_EQ(ui.noticeTimer, 1.5f);
    EXPECT_EQ(engine->RunningSequenceCount(), 1u);
    // The running fade carries on from the top: one step of 0.05 per 0.05 s, not two.
    RunTo(t1, 0.06);
    EXPECT_NEAR(Alpha(), FadeAlpha(1), 0.026f);
    RunTo(t1, 0.5);
    EXPECT_NEAR(Alpha(), FadeAlpha(10), 0.026f);
    RunTo(t1, 1.4);
    EXPECT_GT(Alpha(), 0.0f) << "still showing 1.4 s after the second notice";
    RunTo(t1, 1.56);
    EXPECT_NEAR(Alpha(), 0.0f, 1e-6f);
    RunTo(t1, 1.65);
    EXPECT_EQ(engine->RunningSequenceCount(), 0u);
}

TEST_F(GameUICtrlTest, ANoticeInTheFadesLastStepStartsOneFullFade) {
    GameUICtrl& ui = MakeDisplay();
    Step(kTick);
    ui.OnNotice(0);
    // The timer reaches zero at the last step; the fade then waits one more step before ending,
    // and a notice in that wait starts a new fade.
    ASSERT_TRUE(RunUntil([&] { return ui.noticeTimer <= 0; }, 2.0, kTick));
    ui.OnNotice(1);
    const double t1 = clock.Now();
    RunTo(t1, 0.775);  // fifteen steps since the notice: two at 1.45, then one per 0.05 s
    EXPECT_NEAR(ui.noticeTimer, 1.5f - 0.05f * 15, 1e-4f) << "counted down by one fade only";
    EXPECT_NEAR(Alpha(), FadeAlpha(15), 1e-4f);
    RunTo(t1, 1.45);
    EXPECT_GT(Alpha(), 0.0f);
    RunTo(t1, 1.7);
    EXPECT_EQ(Alpha(), 0.0f);
    EXPECT_EQ(engine->RunningSequenceCount(), 0u);
}

TEST_F(GameUICtrlTest, SettingTheTimerToZeroEndsTheFadeAtItsNextStep) {
    GameUICtrl& ui = MakeDisplay();
    Step(kTick);
    ui.OnNotice(2);
    const double t0 = clock.Now();
    RunTo(t0, 0.3);
    ASSERT_GT(Alpha(), 0.5f);
    ui.noticeTimer = 0;
    const double t1 = clock.Now();
    RunTo(t1, 0.051);
    EXPECT_EQ(Alpha(), 0.0f);
    EXPECT_EQ(engine->RunningSequenceCount(), 0u);
}

// ---- life icons -----------------------------------------------------------------------------

TEST_F(GameUICtrlTest, LifeIconsAreTakenDepthFirstAndLostFromTheLast) {
    // Mine: an icon with a nested icon, an inactive branch, then one more. Theirs: three.
    GameUICtrl& ui = MakeDisplay(true, [this](Object& mine, Object& theirs) {
        Object& a = Icon("A", mine);
        Icon("A1", a);
        Object& hidden = Icon("Hidden", mine);
        Icon("HiddenChild", hidden);
        hidden.SetActive(false);
        Icon("C", mine);
        ThreeIcons(theirs);
    });
    ASSERT_EQ(Names(ui.LifeImgObjs()), (std::vector<std::string>{"A", "A1", "C"}));
    ASSERT_EQ(Names(ui.EnemyLifeImgObjs()), (std::vector<std::string>{"Life0", "Life1", "Life2"}));

    const char* lostInOrder[] = {"C", "A1", "A"};
    for (const char* name : lostInOrder) {
        Object* icon = engine->FindObject(name);
        ASSERT_NE(icon, nullptr);
        ui.OnDecreasePoint(false);
        EXPECT_FALSE(icon->activeSelf()) << name;
    }
    EXPECT_TRUE(ui.LifeImgObjs().empty());
    ui.OnDecreasePoint(false);  // nothing left to lose

    ui.OnDecreasePoint(true);
    EXPECT_EQ(Names(ui.EnemyLifeImgObjs()), (std::vector<std::string>{"Life0", "Life1"}));
    EXPECT_FALSE(engine->Get(enemyLife->children()[2])->activeSelf());
}

TEST_F(GameUICtrlTest, OneSidedDisplayTakesEveryLostPointFromThePlayer) {
    GameUICtrl& ui = MakeDisplay(false);
    EXPECT_TRUE(ui.EnemyLifeImgObjs().empty()) << "the opponent's icons are not collected";
    ui.OnDecreasePoint(true);
    EXPECT_EQ(Names(ui.LifeImgObjs()), (std::vector<std::string>{"Life0", "Life1"}));
    EXPECT_FALSE(engine->Get(myLife->children()[2])->activeSelf());
    for (ObjectHandle h : enemyLife->children()) EXPECT_TRUE(engine->Get(h)->activeSelf());
}

// ---- in the match screen --------------------------------------------------------------------

class GameUIMatchTest : public MatchFixture {};

TEST_F(GameUIMatchTest, ScoreLineKeepsTheScenesTextUntilTheFirstScore) {
    GameCtrl& game = OpenMatch();
    const Text* score = engine->FindObject("ScoreText")->GetComponent<Text>();
    EXPECT_EQ(score->text, "Score : 0");
    game.AddScore(10);
    EXPECT_EQ(score->text, "Score : <color=#fff000>10</color>");
    game.AddScore(10);
    EXPECT_EQ(score->text, "Score : <color=#fff000>20</color>");
}

// The player's own profile on the match screen: handed over by the lobby, or read from the store
// when the match was opened with no lobby before it (the game's --scene game).
TEST_F(GameUIMatchTest, OwnProfileComesFromTheLobbyOrElseFromTheStore) {
    struct Case {
        const char* what;
        const char* stored;
        int storedFlag;
        const char* handed;  // by the lobby, or null for a match opened straight
        int handedFlag;
        const char* shown;
        int shownFlag;
    };
    const Case cases[] = {
        {"straight, from the store", "Ada", 7, nullptr, 0, "Ada", 7},
        {"straight, a damaged store cleaned and cut", "\x01 Bartholomew the Long", 12, nullptr, 0, "Bartholome", 12},
        {"the lobby's profile wins over the store", "Ada", 7, "Bob", 3, "Bob", 3},
        {"ten wide letters, kept whole",
         "\xEF\xBC\xB7\xEF\xBC\xB7\xEF\xBC\xB7\xEF\xBC\xB7\xEF\xBC\xB7\xEF\xBC\xB7\xEF\xBC\xB7"
         "\xEF\xBC\xB7\xEF\xBC\xB7\xEF\xBC\xB7",
         2, nullptr, 0,
         "\xEF\xBC\xB7\xEF\xBC\xB7\xEF\xBC\xB7\xEF\xBC\xB7\xEF\xBC\xB7\xEF\xBC\xB7\xEF\xBC\xB7\xEF\xBC\xB7"
         "\xEF\xBC\xB7\xEF\xBC\xB7",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine->prefs().SetString(GameManager::SAVESTR_NICKNAME, c.stored);
        engine->prefs().SetInt(GameManager::SAVESTR_FLAG, c.storedFlag);
        if (c.handed) {
            Open(GameManager::SCENE_LOBBY);
            Step();  // the lobby's first frame hands the stored profile over
            ASSERT_NE(engine->Service<GameManager>(), nullptr);
            engine->Service<GameManager>()->SetProfileData(c.handed, c.handedFlag);
        }
        OpenMatch();
        const Sprite& flag = engine->Service<ResourceManager>()->GetFlag(c.shownFlag);
        ASSERT_TRUE(flag);
        for (const char* name : {"MyProfile", "VsMyProfile"}) {
            const Object* profile = engine->FindObject(name);
            ASSERT_NE(profile, nullptr) << name;
            const ProfileUI* ui = profile->GetComponent<ProfileUI>();
            EXPECT_EQ(ui->nickNameTxt->text, c.shown) << name;
            EXPECT_TRUE(ui->nickNameTxt->shrinkToOneLine) << name << ": a wide name would wrap under the flag";
            EXPECT_EQ(ui->propImage->sprite, flag) << name;
        }
        EXPECT_EQ(engine->Service<GameManager>()->GetMyProfileData().nickname, c.shown)
            << "the rest of the run sees the profile the screen shows";
        engine->Destroy(*engine->FindObject("GameManager"));  // the next case starts a run afresh
        Step();
    }
}

}  // namespace
}  // namespace swerve::test

namespace swerve::test {
namespace {

Object& Must(Engine& engine, const char* name) {
    if (Object* o = engine.FindObject(name)) return *o;
    for (RectTransform* rt : engine.FindObjectsOfType<RectTransform>(true)) {
        if (rt->object().name() == name) return rt->object();  // a hidden sign
    }
    throw std::runtime_error(std::string("no ") + name);
}

// Where a world point shows on the screen, through the match's camera.
Vector2 OnScreen(Vector3 world) {
    const CameraView v = MakeCameraView(*Camera::main(), Screen::Current().width(), Screen::Current().height());
    const Vector3 ndc = v.viewProjection.MultiplyPoint(world);
    return {float(v.viewport.x) + (ndc.x + 1) * 0.5f * float(v.viewport.width),
            float(v.viewport.y) + (ndc.y + 1) * 0.5f * float(v.viewport.height)};
}

// The screen rectangle of a square of half-size `half` across the stage at depth z.
Rect Across(float z, float half) {
    const Vector2 a = OnScreen(Vector3(-half, -half, z)), b = OnScreen(Vector3(half, half, z));
    return Rect::MinMax(Vector2(std::min(a.x, b.x), std::min(a.y, b.y)),
                        Vector2(std::max(a.x, b.x), std::max(a.y, b.y)));
}

bool Overlap(const Rect& a, const Rect& b) {
    return a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
}

// The signs and pop-ups stand where the ball's path and the player's racket are never drawn: the
// player's hitting plane (where the racket and the ball meet) and the far end (where the computer
// serves), whatever the window's shape.
TEST_F(GameUIMatchTest, SignsAndScorePopupsNeverCoverTheBallsPathOrThePlayersRacket) {
    for (const auto& [w, h] : {std::pair{1080, 1920}, std::pair{1600, 900}, std::pair{1280, 1024}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const Screen screen(w, h);  // the cameras fit their viewport to it as the match screen is built
        GameCtrl& game = OpenMatch();
        RacketCtrl* mine = game.MyRacket();
        ASSERT_NE(mine, nullptr);
        const float plane = mine->object().position().z;
        const float halfStage = 1.6f;
        const Rect playerPlane = Across(plane, halfStage);
        const Rect farEnd = Across(Must(*engine, "FarEnd").position().z, halfStage);
        for (const char* sign : {"Ready", "PointBanner", "Win", "Defeat"}) {
            const Rect r = Must(*engine, sign).GetComponent<RectTransform>()->ScreenRect();
            EXPECT_FALSE(Overlap(r, playerPlane)) << sign << " over the player's plane";
            EXPECT_FALSE(Overlap(r, farEnd)) << sign << " over the far end";
        }
        // A curve's hit scores twice in one frame: one pop-up shows the sum; the next frame's score
        // gets a pop-up of its own.
        GameUICtrl& ui = *engine->FindObjectOfType<GameUICtrl>();
        const Vector3 atRacket = mine->object().position();
        ui.ShowScorePopup(10, atRacket);
        ui.ShowScorePopup(40, atRacket);
        std::vector<const Text*> shown;
        for (Text* t : engine->FindObjectsOfType<Text>()) {
            if (t->object().name().rfind("ScorePopup", 0) == 0 && t->object().activeInHierarchy()) shown.push_back(t);
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]->text, "+50");
        for (int frame = 0; frame < 60; ++frame) {
            for (Text* t : engine->FindObjectsOfType<Text>()) {
                if (t->object().name().rfind("ScorePopup", 0) != 0 || !t->object().activeInHierarchy()) continue;
                EXPECT_FALSE(Overlap(t->object().GetComponent<RectTransform>()->ScreenRect(), playerPlane))
                    << "a pop-up over the player's plane at frame " << frame;
            }
            if (frame == 5) ui.ShowScorePopup(10, atRacket);
            Step();
        }
    }
}

}  // namespace
}  // namespace swerve::test
