// GameServices: the lobby's game-services sign-in and the three leaderboards. Signing in
// is two steps against the online service: this installation's device key buys a single-use code
// (the game-services side), and the code buys the user id and tokens of the account that keys the
// cloud save (the authentication side). The leaderboard view is the service's page of all boards,
// opened with the platform's URL opener.
//
// One per lobby screen. A press of the leaderboard button while already signed in goes straight to
// the boards (otherwise the button would be dead for the rest of the run).
#pragma once

#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Event.h"
#include "platform/services/CloudCall.h"
#include "run/GameTypes.h"

namespace swerve {

class GameServices : public ComponentT<GameServices> {
public:
    // The leaderboards' ids on the service: best score, wins, best combo.
    static constexpr const char* leaderboard = cloud::BOARD_BEST_SCORE;
    static constexpr const char* leaderboard_2 = cloud::BOARD_WINS;
    static constexpr const char* leaderboard_3 = cloud::BOARD_BEST_COMBO;
    // How long the leaderboard waits for the cloud record to settle before it posts anyway (the
    // wins board holds no more than the cloud record's wins).
    static constexpr double SETTLE_WAIT_SECONDS = 10.0;

    // The client has been set up in this run (the current engine's).
    static bool& isInit();
    bool isReportScore = false;

    // The game-services side has signed this run in.
    bool IsAuth() const;

    // The game-services button: signs in, then does what the button stands for.
    void OnLogin(SignInStateByComp state);
    // Signs out of the game services; the account of the cloud save stays signed in.
    void OnLogOut();

    // Raised after each finished or failed sign-in, and after a sign-out (the lobby's buttons).
    Event<> OnAuthChanged;

    void Awake() override;

    // The flag's two-letter country code for the boards, from the flag picture's name ("001_IN"),
    // or "" for a flag without one.
    static std::string FlagCode(int flagIdx);

private:
    void OnShowLeaderBoard();
    void ReportScore();
    Sequence ShowLeaderBoardWhenSettled();
    SequenceHandle showSequence;
};

}  // namespace swerve
