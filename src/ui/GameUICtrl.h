// GameUICtrl: the match screen's display. It shows the score line, the combo badge, a notice
// picture for each successful curve that fades out on real time, both sides' life icons, the
// versus panel with the profiles, the ready sign, the win or defeat sign and the joystick's
// canvas. It holds no rules of play: the match controller drives it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/ui/Sprite.h"

namespace swerve {

class Animator;
class Image;
class Text;

class ProfileUI;

class GameUICtrl : public ComponentT<GameUICtrl> {
public:
    static constexpr float NOTICE_SECONDS = 1.5f;
    static constexpr float NOTICE_STEP = 0.05f;  // real time

    std::string sb;  // reused to build the score and combo texts
    Ref<Text> scoreText;
    ObjectHandle comboImgObj;
    Ref<Text> comboText;
    Ref<Image> curveImg;
    std::array<Sprite, 3> curveSprite;
    ObjectHandle vsObj;
    ObjectHandle readyObj;
    ObjectHandle winObj;
    ObjectHandle defeatObj;
    ObjectHandle lifeParentObj;
    ObjectHandle enemyLifeParentObj;
    Ref<ProfileUI> vsMyProfileUI;
    Ref<ProfileUI> vsEnemyProfileUI;
    Ref<ProfileUI> myProfileUI;
    Ref<ProfileUI> enemyProfileUI;
    ObjectHandle joystickCanvas;
    // The pause button and the panel it opens; the panel's texts come from the text table.
    ObjectHandle pauseButtonObj;
    ObjectHandle pausePanelObj;
    Ref<Text> pauseTitleText;
    Ref<Text> resumeText;
    Ref<Text> forfeitText;
    bool isMulti = true;
    float noticeTimer = 0;

    bool IsAI() const { return isAI; }
    void SetIsAI(bool v) { isAI = v; }
    const std::vector<ObjectHandle>& LifeImgObjs() const { return lifeImgObjs; }
    const std::vector<ObjectHandle>& EnemyLifeImgObjs() const { return enemyLifeImgObjs; }

    void SetProfiles();
    void SetLife();
    void OnChangeScore(int score);
    void OnCombo(int idx);
    void OnDisableCombo();
    void OnNotice(int curveLv);
    void OnDecreasePoint(bool isGetPoint);
    void OnGameEnd(bool isWin);
    void DisableVersusObj();
    void SetActiveJoystickObj(bool flag);
    void ShowPausePanel(bool show);
    // Writes the texts of the stored language into the score line, the signs and the pause
    // panel. A text table without them is logged and the English texts stay.
    void ApplyLanguage();
    const std::string& ScoreCaption() const { return scoreCaption; }

    void Awake() override;

private:
    Sequence NoticeCurve();
    void SetObjectActive(ObjectHandle h, bool active);
    void CollectLifeIcons(ObjectHandle parent, std::vector<ObjectHandle>& out);

    std::vector<ObjectHandle> lifeImgObjs;
    std::vector<ObjectHandle> enemyLifeImgObjs;
    Animator* comboAnim = nullptr;
    bool isAI = false;
    std::string scoreCaption = "Score";
    SequenceHandle noticeSequence;
};

}  // namespace swerve
