// GameUICtrl: the match screen's display. It shows the score line, the combo badge, a notice
// picture for each successful curve that fades out on real time, both sides' life icons, the
// versus panel with the profiles, the ready sign, the win or defeat sign and the joystick's
// canvas. It holds no rules of play: the match controller drives it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/math/Color.h"
#include "platform/math/Vector3.h"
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
    Ref<Text> firstHintText;  // the first serve's steering hint: what moving does
    // Feedback beyond the signs above: the points tally that shows after each point over a short
    // flash of the winner's colour, and the points of a score floating up by the ball.
    Ref<Text> pointBanner;
    Ref<Image> pointFlash;
    Color wonColor = Color(0.45f, 0.8f, 1.0f, 1);
    Color lostColor = Color(1.0f, 0.4f, 0.4f, 1);
    std::vector<Ref<Text>> scorePopups;       // used in turn; their parent's lower-left is the origin
    Vector2 popupOrigin = Vector2(640, 290);  // where they start rising, in their parent's units
    float popupRise = 60;                     // how far they rise over their life, in those units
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
    // After a point: "won : lost" in the colour of the side that took it, over a flash.
    void OnPoint(bool isGetPoint, int won, int lost);
    // "+points" rising from popupOrigin. Points scored in one frame (a curve's hit and its bonus)
    // show as one sum; later ones rise behind the earlier, which are higher by then. `world` (the
    // ball) is not where it shows: a pop-up there would cover the ball and the player's racket.
    void ShowScorePopup(int points, Vector3 world);
    static constexpr double BANNER_SECONDS = 1.4;  // real time, like the point's pause
    static constexpr double FLASH_SECONDS = 0.35;
    static constexpr double POPUP_SECONDS = 0.8;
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
    Sequence ShowPoint(Color color);
    Sequence FloatPopup(Ref<Text> popup, Vector2 from);
    void SetObjectActive(ObjectHandle h, bool active);
    void CollectLifeIcons(ObjectHandle parent, std::vector<ObjectHandle>& out);

    std::vector<ObjectHandle> lifeImgObjs;
    std::vector<ObjectHandle> enemyLifeImgObjs;
    Animator* comboAnim = nullptr;
    bool isAI = false;
    std::string scoreCaption = "Score";
    SequenceHandle noticeSequence;
    SequenceHandle pointSequence;
    std::vector<SequenceHandle> popupSequences;
    size_t nextPopup = 0;
    uint64_t lastPopupFrame = ~uint64_t{0};
    int lastPopupPoints = 0;
};

}  // namespace swerve
