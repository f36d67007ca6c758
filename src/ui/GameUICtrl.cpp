#include "ui/GameUICtrl.h"

#include <algorithm>

#include "run/GameManager.h"
#include "locale/ResourceManager.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "ui/ProfileUI.h"

namespace swerve {

void GameUICtrl::Awake() {
    // Room for the longest texts up front: a score change during a rally must not allocate.
    sb.reserve(64);
    if (Text* t = scoreText.Get()) t->text.reserve(64);
    if (Text* t = comboText.Get()) t->text.reserve(16);
    SetProfiles();
    SetLife();
    if (Object* combo = engine().Get(comboImgObj)) comboAnim = combo->GetComponent<Animator>();
}

void GameUICtrl::SetProfiles() {
    GameManager* gm = GameManager::GetInstance();
    const UserInfo own = gm ? gm->GetMyProfileData() : UserInfo();
    if (ProfileUI* p = myProfileUI.Get()) p->SetProfile(own.nickname, own.flagIdx);
    if (!isMulti) return;
    if (ProfileUI* p = vsMyProfileUI.Get()) p->SetProfile(own.nickname, own.flagIdx);
    UserInfo enemy;
    if (isAI) {
        if (ResourceManager* res = ResourceManager::GetInstance()) enemy = res->GetRandUserInfo();
    } else if (gm) {
        enemy = gm->GetEnemyProfileData();
    }
    if (ProfileUI* p = vsEnemyProfileUI.Get()) p->SetProfile(enemy.nickname, enemy.flagIdx);
    if (ProfileUI* p = enemyProfileUI.Get()) p->SetProfile(enemy.nickname, enemy.flagIdx);
}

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

void GameUICtrl::SetLife() {
    lifeImgObjs.clear();
    enemyLifeImgObjs.clear();
    CollectLifeIcons(lifeParentObj, lifeImgObjs);
    if (isMulti) CollectLifeIcons(enemyLifeParentObj, enemyLifeImgObjs);
}

void GameUICtrl::OnDecreasePoint(bool isGetPoint) {
    std::vector<ObjectHandle>& list = (isGetPoint && isMulti) ? enemyLifeImgObjs : lifeImgObjs;
    if (list.empty()) return;
    SetObjectActive(list.back(), false);
    list.pop_back();
}

void GameUICtrl::OnChangeScore(int score) {
    sb.clear();
    sb += "Score : <color=#fff000>";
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

void GameUICtrl::OnNotice(int curveLv) {
    if (curveLv < 0 || curveLv > 2) return;
    if (Image* img = curveImg.Get()) {
        img->sprite = curveSprite[size_t(curveLv)];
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
    noticeTimer = NOTICE_SECONDS;
}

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

void GameUICtrl::OnGameEnd(bool isWin) { SetObjectActive(isWin ? winObj : defeatObj, true); }

void GameUICtrl::DisableVersusObj() { SetObjectActive(vsObj, false); }

void GameUICtrl::SetActiveJoystickObj(bool flag) { SetObjectActive(joystickCanvas, flag); }

void GameUICtrl::SetObjectActive(ObjectHandle h, bool active) {
    if (Object* o = engine().Get(h)) o->SetActive(active);
}

}  // namespace swerve
