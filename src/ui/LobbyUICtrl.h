// LobbyUICtrl: the lobby screen's controller. It gives a new player a generated nickname and
// opens the language choice, lets the player rename and pick a national flag from a grid, keeps
// the profile display (flag image, nickname label) in step with the game manager's profile, shows
// short fading notices on the notice line (matchmaking's errors), and lets buttons change the game
// state.
//
// The profile lives in the game manager; the lobby keeps it in the preference store under
// "Nickname" and "FlagIdx" and pushes it to the manager each time the lobby starts.
//
// Sections: editor values / the profile / notices / lifecycle.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Engine.h"
#include "platform/core/Event.h"
#include "platform/ui/Sprite.h"
#include "ui/Nickname.h"

namespace swerve {

class FlagImage;
class GameManager;
class Image;
class InputField;
class SelectGameState;
class Text;

class LobbyUICtrl : public ComponentT<LobbyUICtrl> {
public:
    // Nicknames are at most this many UTF-16 units once cleaned and trimmed (see Nickname.h).
    static constexpr size_t NICKNAME_MAX_UNITS = Nickname::MAX_UNITS;
    // The notice fades from full opacity over this many seconds of fixed steps.
    static constexpr float NOTICE_SECONDS = 1.0f;
    // The notice that progress cannot be saved stays longer: it matters more than a failed tap.
    static constexpr float SAVE_PROBLEM_NOTICE_SECONDS = 5.0f;

    // ---- editor values ----
    std::string sb;  // the random nickname is built here
    // Shown once when the preference store cannot write its file (read-only folder, full disk).
    std::string saveProblemNotice = "Progress cannot be saved: the data folder is read-only or full";
    Ref<Text> errNoticeTxt;
    Ref<InputField> nick_inputField;  // read by no operation here: InputNickname gets its field passed
    Ref<Text> nick_displayTxt;
    Ref<Image> flagImg;
    ObjectHandle selectLangObj;     // the language panel, opened for a new player
    ObjectHandle flag_gridPanObj;   // parent of the flag buttons
    ObjectHandle flag_btnTemplate;  // a template carrying a FlagImage, cloned once per flag
    Sprite flag_bgSprite;
    Sprite flag_selectBgSprite;
    ObjectHandle startGamePanObj;

    // True when the application starts; the first lobby of a run clears it. The current engine's.
    static bool& isFirstLoad();
    // A new player: no nickname stored yet.
    static bool IsFirstRun();

    // ---- the profile ----
    // The stored nickname, cleaned and cut as Nickname::FromStore does, or "".
    std::string GetNickname() const;
    // "Player" and a draw from 0..999 as four digits: Player0000 to Player0999.
    std::string GetRandNickname();
    // The field's text cleaned of hidden characters and trimmed (Nickname::Clean), submitted when
    // it is 1 to 10 UTF-16 units long. False when it was not taken: the stored nickname stays, and
    // the lobby tells the player why (NICKNA_REFUSED).
    bool InputNickname(InputField& empNickIF);
    void SubmitNickname(std::string nickname);
    // The display follows the game manager's profile.
    void UpdateProfile();
    // The game manager's ChangeGameState with the button's state.
    void LoadScene(SelectGameState& empGS);
    // A flag button was pressed: move the selection to it and store the flag.
    void OnClickFlag(FlagImage& clicked, int idx);
    FlagImage* SelectedFlag() const { return nowSelectedFlagImg.Get(); }

    // Leading and trailing white space off UTF-8 text: the ASCII blanks and controls 9-13 and the
    // Unicode space separators (no-break, ideographic, ...). Bytes that are not UTF-8 stay.
    static std::string TrimWhiteSpace(std::string_view text);

    // ---- notices ----
    // Shows str on the notice line, fading out over about a second; replaces a fading notice.
    void NoticeErr(std::string str, float seconds = NOTICE_SECONDS);

    // ---- lifecycle ----
    void Start() override;
    void OnDestroy() override;
    void RemapReferences(const CloneMap& map) override;

private:
    Sequence Notice(std::string str, float seconds);
    void BuildFlagGrid();

    Ref<GameManager> gameMgr;
    SequenceHandle noticeSequence;
    Ref<FlagImage> nowSelectedFlagImg;
    SubscriptionId profileSubscription = 0;
};

}  // namespace swerve
