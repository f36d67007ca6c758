/*
 * Runs the lobby around a profile held in two places, the preference store and the game manager.
 * Start repairs or creates the stored nickname, pushes it to the manager and builds the flag grid.
 * Later edits go through SubmitNickname, which writes both, while the flag image and name label
 * are filled from the manager alone, in UpdateProfile. Notices run as a single replaceable
 * sequence on one label.
 */
#include "ui/LobbyUICtrl.h"

#include <algorithm>
#include <cstdint>

#include "platform/core/Log.h"
#include "platform/core/Utf8.h"
#include "platform/math/NumberFormat.h"
#include "platform/prefs/PrefStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "run/GameManager.h"
#include "run/ResourceManager.h"
#include "ui/FlagImage.h"
#include "ui/Nickname.h"
#include "ui/SelectGameState.h"

namespace swerve {

namespace {
// Kept in the engine's state and not in the component, so a later lobby of the same run sees the
// value the first one cleared.
struct FirstLoad {
    bool isFirstLoad = true;
};
}  // namespace

bool& LobbyUICtrl::isFirstLoad() { return Engine::Current().State<FirstLoad>().isFirstLoad; }

namespace {

bool IsWhiteSpace(uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

// ---- the profile ---------------------------------------------------------------------------

bool LobbyUICtrl::IsFirstRun() {
    // A stored name that cleans down to nothing counts as a first run too, not just a missing one.
    return Nickname::FromStore(Engine::Current().prefs().GetString(GameManager::SAVESTR_NICKNAME)).empty();
}

std::string LobbyUICtrl::GetNickname() const {
    return Nickname::FromStore(engine().prefs().GetString(GameManager::SAVESTR_NICKNAME, ""));
}

std::string LobbyUICtrl::GetRandNickname() {
    sb.clear();
    sb += "Player";
    sb += FormatD(engine().random().Range(0, 1000), 4);
    return sb;
}

// Notes the byte where the first visible character starts and the byte after the last one, then
// cuts once. For " a b " that is 1 and 4, giving "a b": inner spaces stay. Text of white space
// alone gives an empty string.
std::string LobbyUICtrl::TrimWhiteSpace(std::string_view text) {
    size_t begin = 0, end = 0, i = 0;
    bool any = false;
    while (i < text.size()) {
        const utf8::Char c = utf8::Decode(text, i);
        if (!IsWhiteSpace(c.code)) {
            if (!any) begin = i;
            any = true;
            end = i + c.length;
        }
        i += c.length;
    }
    return any ? std::string(text.substr(begin, end - begin)) : std::string();
}

bool LobbyUICtrl::InputNickname(InputField& empNickIF) {
    std::string nickname = Nickname::Clean(empNickIF.text());
    // The length is taken after cleaning, so stripped characters do not count against the limit. A
    // character outside the basic plane takes two units: six such emoji make 12 and are refused.
    if (nickname.empty() || InputField::Utf16Length(nickname) > NICKNAME_MAX_UNITS) return false;
    SubmitNickname(std::move(nickname));
    return true;
}

void LobbyUICtrl::SubmitNickname(std::string nickname) {
    // The store is written first because the move on the next line gives the string away.
    engine().prefs().SetString(GameManager::SAVESTR_NICKNAME, nickname);
    if (GameManager* gm = gameMgr.Get()) gm->SetProfileNickname(std::move(nickname));
}

void LobbyUICtrl::UpdateProfile() {
    GameManager* gm = gameMgr.Get();
    if (!gm) return;
    const UserInfo me = gm->GetMyProfileData();
    if (Image* image = flagImg.Get()) {
        const ResourceManager* resources = engine().Service<ResourceManager>();
        const bool valid = resources && me.flagIdx >= 0 && size_t(me.flagIdx) < resources->FlagSpriteList().size();
        if (valid) {
            image->sprite = resources->GetFlag(me.flagIdx);
        } else {
            // Only a flag list that failed to load gets here; ResourceManager has logged why.
            image->sprite = Sprite();
        }
    }
    if (Text* label = nick_displayTxt.Get()) {
        label->supportRichText = false;  // a typed "<size=999>" is a name, not a tag
        label->text = me.nickname;
    }
}

void LobbyUICtrl::LoadScene(SelectGameState& empGS) {
    if (GameManager* gm = gameMgr.Get()) gm->ChangeGameState(empGS.gameState);
}

void LobbyUICtrl::OnClickFlag(FlagImage& clicked, int idx) {
    // The old selection is cleared before the new one is marked. In the other order, pressing the
    // selected flag again would leave it with the plain background.
    if (FlagImage* previous = nowSelectedFlagImg.Get()) {
        if (Image* bg = previous->bgImg.Get()) bg->sprite = flag_bgSprite;
    }
    nowSelectedFlagImg = &clicked;
    if (Image* bg = clicked.bgImg.Get()) bg->sprite = flag_selectBgSprite;
    clicked.OnClick(idx);
}

void LobbyUICtrl::BuildFlagGrid() {
    Object* grid = engine().Get(flag_gridPanObj);
    Object* templ = engine().Get(flag_btnTemplate);
    const ResourceManager* resources = engine().Service<ResourceManager>();
    if (!grid || !templ || !resources) {
        Log::Error("LobbyUICtrl: the flag grid needs its panel, its button template and the resource manager");
        return;
    }
    const int stored = engine().prefs().GetInt(GameManager::SAVESTR_FLAG, 0);
    const std::vector<Sprite>& flags = resources->FlagSpriteList();
    for (size_t i = 0; i < flags.size(); ++i) {
        const int idx = int(i);
        Object& clone = engine().Instantiate(*templ, grid);
        FlagImage* flag = clone.GetComponent<FlagImage>();
        Button* button = flag ? flag->btn.Get() : nullptr;
        if (!button) {
            // Every clone comes from the same template, so the rest would fail alike; the loop
            // stops after one error.
            Log::Error("LobbyUICtrl: the flag button template needs a FlagImage with its button");
            engine().Destroy(clone);
            return;
        }
        if (Image* picture = button->image()) picture->sprite = flags[i];
        // The handler keeps a Ref and looks the flag up at each press, so it does not rely on a
        // raw pointer to the clone.
        Ref<FlagImage> self = flag;
        button->onClick.Subscribe([this, self, idx] {
            if (FlagImage* f = self.Get()) OnClickFlag(*f, idx);
        });
        // Marks the saved flag as the grid is built. A stored index beyond the list matches no
        // button, and nothing is selected.
        if (idx == stored) {
            if (Image* bg = flag->bgImg.Get()) bg->sprite = flag_selectBgSprite;
            nowSelectedFlagImg = flag;
            flag->OnClick(idx);
        }
    }
}

// ---- notices -------------------------------------------------------------------------------

void LobbyUICtrl::NoticeErr(std::string str, float seconds) {
    // Two running fades would both write the label's colour, so the old one ends first.
    StopSequence(noticeSequence);
    noticeSequence = StartSequence(Notice(std::move(str), seconds));
}

Sequence LobbyUICtrl::Notice(std::string str, float seconds) {
    Text* label = errNoticeTxt.Get();
    if (!label) co_return;
    float time = seconds;
    const Color color = label->color;
    label->text = std::move(str);
    while (time > 0.0f) {
        // The label may have gone while the sequence waited, so it is fetched again on each pass.
        if ((label = errNoticeTxt.Get()) == nullptr) co_return;
        // Opacity is capped at 1, so only the last second fades: a 5 second notice stays solid for
        // about 4.
        label->color = Color(color.r, color.g, color.b, std::min(time, 1.0f));
        // Resumed after each fixed step, so this is the fixed step's length from the second pass on.
        time -= engine().deltaTime();
        co_await NextFixedStep();
    }
}

// ---- lifecycle -----------------------------------------------------------------------------

void LobbyUICtrl::Start() {
    gameMgr = engine().Service<GameManager>();
    GameManager* gm = gameMgr.Get();
    // Subscribed before the nickname is pushed below, so a change event raised by that push
    // already reaches the display.
    if (gm) profileSubscription = gm->OnChangeUserProfile.Subscribe([this] { UpdateProfile(); });

    // The store holds whatever a tool or a damaged save left; the name goes back cleaned and cut.
    const std::string stored = engine().prefs().GetString(GameManager::SAVESTR_NICKNAME, "");
    if (const std::string cleaned = Nickname::FromStore(stored); cleaned != stored && !stored.empty()) {
        Log::Line(LogLevel::Warning, "LobbyUICtrl: the stored nickname (", stored.size(),
                  " bytes) is not a valid nickname; using \"", cleaned, "\"");
        // A name with nothing left after cleaning is not written back; the first-run branch below
        // replaces it with a generated one.
        if (!cleaned.empty()) engine().prefs().SetString(GameManager::SAVESTR_NICKNAME, cleaned);
    }
    if (IsFirstRun()) {
        engine().prefs().SetString(GameManager::SAVESTR_NICKNAME, GetRandNickname());
        if (Object* languagePanel = engine().Get(selectLangObj)) languagePanel->SetActive(true);
    }
    // Must follow the repair and the first-run branch, so that the manager receives the final
    // name.
    if (gm) gm->SetProfileNickname(GetNickname());

    BuildFlagGrid();

    // The flag is read before it is cleared: the first lobby of a run hides this panel, and later
    // ones show it.
    if (Object* startPanel = engine().Get(startGamePanObj)) startPanel->SetActive(!isFirstLoad());
    isFirstLoad() = false;

    // The store has logged the cause; the player learns it here, once per stretch of failures.
    if (engine().prefs().TakeSaveProblemNotice()) NoticeErr(saveProblemNotice, SAVE_PROBLEM_NOTICE_SECONDS);
}

void LobbyUICtrl::OnDestroy() {
    // The handler captures this lobby, so it must be removed before the lobby goes, or a later
    // profile change would call into a destroyed object.
    if (GameManager* gm = gameMgr.Get()) gm->OnChangeUserProfile.Unsubscribe(profileSubscription);
    profileSubscription = 0;
}

void LobbyUICtrl::RemapReferences(const CloneMap& map) {
    errNoticeTxt.Remap(map);
    nick_inputField.Remap(map);
    nick_displayTxt.Remap(map);
    flagImg.Remap(map);
    nowSelectedFlagImg.Remap(map);
    selectLangObj = map.Map(selectLangObj);
    flag_gridPanObj = map.Map(flag_gridPanObj);
    startGamePanObj = map.Map(startGamePanObj);
}

}  // namespace swerve
