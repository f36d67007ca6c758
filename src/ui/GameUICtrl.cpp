#include "ui/GameUICtrl.h"

#include <algorithm>

#include "locale/LanguageSetting.h"
#include "platform/core/DataError.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/math/NumberFormat.h"
#include "platform/prefs/PrefStore.h"
#include "platform/render/Camera.h"
#include "platform/render/SceneView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "run/GameManager.h"
#include "run/ResourceManager.h"
#include "ui/Nickname.h"
#include "ui/ProfileUI.h"

namespace swerve {

void GameUICtrl::Awake() {
    // Room for the longest texts up front: a score change during a rally must not allocate.
    sb.reserve(64);
    // These reserve the label strings themselves, since assigning sb to them copies characters
    // into their own buffers.
    if (Text* t = scoreText.Get()) t->text.reserve(64);
    if (Text* t = comboText.Get()) t->text.reserve(16);
    ApplyLanguage();
    SetProfiles();
    SetLife();
    if (Object* combo = engine().Get(comboImgObj)) comboAnim = combo->GetComponent<Animator>();
}

void GameUICtrl::SetProfiles() {
    GameManager* gm = engine().Service<GameManager>();
    UserInfo own = gm ? gm->GetMyProfileData() : UserInfo();
    if (own.nickname.empty()) {
        // The lobby hands the profile over as it opens; a match started straight from the command
        // line has had no lobby, but the player's name and flag are in the store all the same. The
        // manager takes them too, so whatever else asks for the profile this run agrees with the
        // screen.
        own.nickname = Nickname::FromStore(engine().prefs().GetString(GameManager::SAVESTR_NICKNAME, ""));
        own.flagIdx = engine().prefs().GetInt(GameManager::SAVESTR_FLAG, 0);
        if (own.nickname.empty()) {
            // A first run that went straight to a match: the player gets the name the lobby would
            // have given, so the versus panel and the band are not blank, and the lobby after the
            // match is no longer a first run (its language panel would open under the results).
            // Drawn from a copy of the shared generator: the match's own draws find it untouched,
            // and a run with a given seed names the player alike every time.
            Random names = engine().random();
            own.nickname = Nickname::Drawn(names);
            engine().prefs().SetString(GameManager::SAVESTR_NICKNAME, own.nickname);
        }
        if (gm) gm->SetProfileData(own.nickname, own.flagIdx);
    }
    if (ProfileUI* p = myProfileUI.Get()) p->SetProfile(own.nickname, own.flagIdx);
    if (!isMulti) return;
    if (ProfileUI* p = vsMyProfileUI.Get()) p->SetProfile(own.nickname, own.flagIdx);
    UserInfo enemy;
    if (isAI) {
        if (ResourceManager* res = engine().Service<ResourceManager>()) enemy = res->GetRandUserInfo();
    } else if (gm) {
        enemy = gm->GetEnemyProfileData();
    }
    if (ProfileUI* p = vsEnemyProfileUI.Get()) p->SetProfile(enemy.nickname, enemy.flagIdx);
    if (ProfileUI* p = enemyProfileUI.Get()) p->SetProfile(enemy.nickname, enemy.flagIdx);
}

// Adds one entry to out for each Image found, so a container with a picture of its own counts as a
// life too. An icon that is already switched off is left out.
void GameUICtrl::CollectLifeIcons(ObjectHandle parentHandle, std::vector<ObjectHandle>& out) {
    Object* parent = engine().Get(parentHandle);
    if (!parent || !parent->activeSelf()) return;
    // Depth first, the parent itself included; inactive branches are skipped.
    for (Image* image : parent->GetComponents<Image>()) {
        (void)image;
        out.push_back(parent->handle());
    }
    for (ObjectHandle child : parent->children()) CollectLifeIcons(child, out);
}

// Rebuilds both lists from the icons that are active now. It does not switch lost icons back on,
// so those stay out of the count.
void GameUICtrl::SetLife() {
    lifeImgObjs.clear();
    enemyLifeImgObjs.clear();
    CollectLifeIcons(lifeParentObj, lifeImgObjs);
    if (isMulti) CollectLifeIcons(enemyLifeParentObj, enemyLifeImgObjs);
}

// Takes the last icon in hierarchy order from the side that lost the point. Without an opponent's
// side the player's own list is used whatever isGetPoint says. A call with no icons left does
// nothing.
void GameUICtrl::OnDecreasePoint(bool isGetPoint) {
    std::vector<ObjectHandle>& list = (isGetPoint && isMulti) ? enemyLifeImgObjs : lifeImgObjs;
    if (list.empty()) return;
    SetObjectActive(list.back(), false);
    list.pop_back();
}

// With the caption "Score" and 120 points the label reads "Score : <color=#fff000>120</color>", so
// only the number is coloured. Clearing sb keeps its storage for the next change.
void GameUICtrl::OnChangeScore(int score) {
    sb.clear();
    sb += scoreCaption;
    sb += " : <color=#fff000>";
    sb += std::to_string(score);
    sb += "</color>";
    if (Text* t = scoreText.Get()) t->text = sb;
}

void GameUICtrl::OnCombo(int idx) {
    sb.clear();
    sb += "x";
    sb += std::to_string(idx);
    SetObjectActive(comboImgObj, true);
    if (Text* t = comboText.Get()) t->text = sb;
    if (comboAnim) comboAnim->SetTrigger("Combo");
}

void GameUICtrl::OnDisableCombo() { SetObjectActive(comboImgObj, false); }

// Shows the picture for curve level 0, 1 or 2 and ignores other levels. While a fade is running
// only the picture and the timer change, and the running NoticeCurve carries on from the full
// time.
void GameUICtrl::OnNotice(int curveLv) {
    if (curveLv < 0 || curveLv > 2) return;
    if (Image* img = curveImg.Get()) {
        img->sprite = curveSprite[size_t(curveLv)];
        // The pictures differ in width, so the rectangle takes the width of the new one; its
        // height stays.
        if (RectTransform* rect = img->object().GetComponent<RectTransform>()) {
            rect->sizeDelta.x = float(img->sprite.width());
        }
    }
    if (noticeTimer <= 0) {
        // After the timer reaches zero the fade still waits one step before it ends; a notice in
        // that wait must not leave it running beside the new one, or both would count down.
        StopSequence(noticeSequence);
        noticeTimer = NOTICE_SECONDS;
        noticeSequence = StartSequence(NoticeCurve());
    }
    // For a fade already under way this refill is what extends it.
    noticeTimer = NOTICE_SECONDS;
}

// Counts noticeTimer down in fixed steps, and OnNotice may refill it between them. The opacity is
// half the remaining seconds: the first step leaves 1.45 and shows 0.725, and 0.5 seconds left
// show 0.25.
Sequence GameUICtrl::NoticeCurve() {
    while (noticeTimer > 0) {
        noticeTimer -= NOTICE_STEP;
        // In floats, thirty steps of 0.05 leave 1.5 a hair above zero, so one more step goes
        // below it: the picture is clear then, not negatively opaque.
        if (Image* img = curveImg.Get()) img->color.a = std::max(0.0f, noticeTimer * 0.5f);
        co_await WaitRealtime(NOTICE_STEP);
    }
    if (Image* img = curveImg.Get()) img->color.a = 0;
}

void GameUICtrl::OnGameEnd(bool isWin) {
    SetObjectActive(isWin ? winObj : defeatObj, true);
    SetObjectActive(pauseButtonObj, false);  // nothing left to pause
}

// Without a banner neither the tally nor the flash is shown. A point that comes while the previous
// banner is still up restarts the animation from its beginning.
void GameUICtrl::OnPoint(bool isGetPoint, int won, int lost) {
    Text* banner = pointBanner.Get();
    if (!banner) return;
    sb.clear();
    sb += std::to_string(won);
    sb += " : ";
    sb += std::to_string(lost);
    banner->text = sb;
    StopSequence(pointSequence);
    pointSequence = StartSequence(ShowPoint(isGetPoint ? wonColor : lostColor));
}

Sequence GameUICtrl::ShowPoint(Color color) {
    // Real time: the game is frozen for the point's pause while this plays.
    Text* banner = pointBanner.Get();
    Image* flash = pointFlash.Get();
    banner->color = color;
    banner->object().SetActive(true);
    const double start = engine().realTime();
    for (;;) {
        const double t = engine().realTime() - start;
        if (flash) flash->color = color.WithAlpha(t < FLASH_SECONDS ? float(0.35 * (1.0 - t / FLASH_SECONDS)) : 0.0f);
        // The banner pops in a little larger and settles, then fades over its last third.
        const float settle = float(std::min(1.0, t / 0.15));
        banner->object().localScale = Vector3(1.25f - 0.25f * settle, 1.25f - 0.25f * settle, 1);
        const double fadeFrom = BANNER_SECONDS * 2.0 / 3.0;
        banner->color.a =
            t < fadeFrom ? 1.0f : float(std::max(0.0, 1.0 - (t - fadeFrom) / (BANNER_SECONDS - fadeFrom)));
        if (t >= BANNER_SECONDS) break;
        co_await NextFrame();
    }
    if (flash) flash->color.a = 0;
    banner->object().SetActive(false);
}

void GameUICtrl::ShowScorePopup(int points, Vector3 world) {
    (void)world;
    if (scorePopups.empty() || points <= 0) return;
    if (engine().frameCount() == lastPopupFrame && nextPopup > 0) {
        // One more score of the same frame: the pop-up on its way shows the sum.
        Text* popup = scorePopups[(nextPopup - 1) % scorePopups.size()].Get();
        lastPopupPoints += points;
        if (popup) popup->text = "+" + std::to_string(lastPopupPoints);
        return;
    }
    const size_t i = nextPopup++ % scorePopups.size();
    Text* popup = scorePopups[i].Get();
    if (!popup) return;
    lastPopupFrame = engine().frameCount();
    lastPopupPoints = points;
    popup->text = "+" + std::to_string(points);
    if (popupSequences.size() < scorePopups.size()) popupSequences.resize(scorePopups.size());
    StopSequence(popupSequences[i]);
    popupSequences[i] = StartSequence(FloatPopup(scorePopups[i], popupOrigin));
}

Sequence GameUICtrl::FloatPopup(Ref<Text> popupRef, Vector2 from) {
    Text* popup = popupRef.Get();
    RectTransform* rt = popup ? popup->object().GetComponent<RectTransform>() : nullptr;
    if (!rt) co_return;
    popup->object().SetActive(true);
    const double start = engine().realTime();
    for (;;) {
        const double t = std::min(POPUP_SECONDS, engine().realTime() - start);
        const float f = float(t / POPUP_SECONDS);
        rt->anchoredPosition = from + Vector2(0, popupRise * f);
        popup->color.a = 1.0f - f * f;
        if (t >= POPUP_SECONDS) break;
        co_await NextFrame();
    }
    popup->object().SetActive(false);
}

void GameUICtrl::DisableVersusObj() { SetObjectActive(vsObj, false); }

void GameUICtrl::SetActiveJoystickObj(bool flag) { SetObjectActive(joystickCanvas, flag); }

// Changes only what is visible: the button and the panel are never both shown by this call.
void GameUICtrl::ShowPausePanel(bool show) {
    SetObjectActive(pausePanelObj, show);
    SetObjectActive(pauseButtonObj, !show);
}

void GameUICtrl::ApplyLanguage() {
    const LanguageByComp language = LanguageSetting::StoredLanguage(engine().prefs());
    std::map<std::string, std::string> texts;
    try {
        texts = LanguageSetting::ReadTexts(language, LanguageSetting::MatchTextKeys());
    } catch (const DataError& error) {
        Log::Line(LogLevel::Error, "GameUICtrl: the match screen keeps its English texts: ", error.what());
        return;
    }
    const auto label = [this](ObjectHandle h) -> Text* {
        Object* o = engine().Get(h);
        return o ? o->GetComponent<Text>() : nullptr;
    };
    const auto set = [](Text* t, const std::string& text) {
        if (t) t->text = text;
    };
    scoreCaption = texts.at(LanguageSetting::KEY_MATCH_SCORE);
    set(scoreText.Get(), scoreCaption + " : 0");
    set(label(readyObj), texts.at(LanguageSetting::KEY_MATCH_READY));
    set(label(winObj), texts.at(LanguageSetting::KEY_MATCH_WIN));
    set(label(defeatObj), texts.at(LanguageSetting::KEY_MATCH_DEFEAT));
    set(pauseTitleText.Get(), texts.at(LanguageSetting::KEY_PAUSE_TITLE));
    set(resumeText.Get(), texts.at(LanguageSetting::KEY_PAUSE_RESUME));
    set(forfeitText.Get(), texts.at(LanguageSetting::KEY_PAUSE_FORFEIT));
    std::string hint = texts.at(LanguageSetting::KEY_MATCH_FIRST_HINT);
    for (size_t at = 0; (at = hint.find("\\n", at)) != std::string::npos;) hint.replace(at, 2, "\n");
    set(firstHintText.Get(), hint);
}

// A handle that finds no object is ignored, which lets callers skip their own checks.
void GameUICtrl::SetObjectActive(ObjectHandle h, bool active) {
    if (Object* o = engine().Get(h)) o->SetActive(active);
}

}  // namespace swerve
