/*
 * Signs the run in to the cloud service with two chained requests, posts the player's scores and
 * opens the leaderboard page. Requests run as jobs on the client's worker, and what has to reach
 * the components comes back in the completion a job returns. A sign-in made for the leaderboard
 * continues into a sequence that waits for PlayerCloud's save, queues the score posts and then
 * queues the page request, relying on the worker's order. The signed-in state belongs to the
 * client, while the record of posted scores belongs to this component.
 */
#include "run/GameServices.h"

#include "platform/core/Log.h"
#include "platform/device/IUrlOpener.h"
#include "platform/prefs/PrefStore.h"
#include "platform/services/CloudClient.h"
#include "run/GameManager.h"
#include "run/PlayerCloud.h"
#include "run/ResourceManager.h"

namespace swerve {

using cloud::CloudClient;
using cloud::CloudWorker;
using cloud::ICloudBackend;
using cloud::Reply;
using nlohmann::json;

namespace {
struct GamesClientRun {
    bool isInit = false;
};
}  // namespace

bool& GameServices::isInit() { return Engine::Current().State<GamesClientRun>().isInit; }

void GameServices::Awake() {
    if (!isInit()) {
        // The client needs no set-up beyond what the application gave the engine.
        isInit() = true;
    }
    // Run-wide set-up happens once, but each new component posts the scores again.
    isReportScore = false;
}

bool GameServices::IsAuth() const {
    const CloudClient* client = engine().Service<cloud::CloudClient>();
    // Without a client the player counts as signed out, which also stops the leaderboard and the
    // score posts.
    return client && client->GamesSignedIn();
}

std::string GameServices::FlagCode(int flagIdx) {
    const ResourceManager* resources = Engine::HasCurrent() ? Engine::Current().Service<ResourceManager>() : nullptr;
    if (!resources) return {};
    const std::string& name = resources->GetFlag(flagIdx).name();
    // The length test comes first because the index is counted from the end. For "001_IN" the size
    // is 6, index 3 is '_' and the result is "IN"; "001_in" passes here but fails the
    // capital-letter test below.
    if (name.size() < 3 || name[name.size() - 3] != '_') return {};
    const char a = name[name.size() - 2], b = name[name.size() - 1];
    if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return {};
    return name.substr(name.size() - 2);
}

void GameServices::OnLogin(SignInStateByComp state) {
    CloudClient* client = engine().Service<cloud::CloudClient>();
    if (!client) return;
    if (IsAuth()) {
        if (state == SignInStateByComp::ShowLeaderBoard) OnShowLeaderBoard();
        return;
    }
    // The lobby may be destroyed while the requests run, so the job carries a Ref and the
    // completions check it before use.
    Ref<GameServices> self = this;
    // Step 1, the game-services side: the device key buys a single-use code.
    client->worker().Submit([client, self, state](ICloudBackend& backend) -> CloudWorker::Completion {
        const Reply games = client->CallAnonymous(
            backend, {"POST", "auth/device", json{{"deviceKey", client->DeviceKey()}}, {}, {}, {}});
        // A missing code falls back to a null json value, which is not a string, so it fails here
        // just as a code of the wrong type does.
        if (!games.ok() || !games.body.value("code", json()).is_string()) {
            Log::Line(LogLevel::Warning, "sign-in: the game services did not sign in: ", games.body.dump());
            return [self] {
                if (GameServices* m = self.Get()) m->OnAuthChanged.Invoke();
            };
        }
        // This is what IsAuth reports, and it is set before step 2: if step 2 fails, the game
        // services still count as signed in, but no account is set and this press does not open
        // the leaderboard.
        client->SetGamesSignedIn(true);
        // Step 2, the authentication side: the code buys the account's user id and tokens.
        const Reply auth =
            client->CallAnonymous(backend, {"POST", "auth/token", json{{"code", games.body["code"]}}, {}, {}, {}});
        // All three strings are required before SetUser, so an incomplete reply never replaces the
        // stored account with a partial one.
        const bool ok = auth.ok() && auth.body.value("uid", json()).is_string() &&
                        auth.body.value("token", json()).is_string() &&
                        auth.body.value("refreshToken", json()).is_string();
        if (ok) {
            client->SetUser(auth.body["uid"], auth.body["token"], auth.body["refreshToken"]);
        } else {
            Log::Line(LogLevel::Warning, "sign-in: the account did not sign in: ", auth.body.dump());
        }
        return [self, ok, state] {
            // The account is the run's, not the lobby's: the cloud save hears of it either way.
            if (ok) {
                // Told before the leaderboard sequence starts, since that sequence asks
                // PlayerCloud at once whether its save has settled.
                PlayerCloud* playerCloud = Engine::HasCurrent() ? Engine::Current().Service<PlayerCloud>() : nullptr;
                if (playerCloud) playerCloud->OnSignedIn();
            }
            GameServices* m = self.Get();
            if (!m) return;
            m->OnAuthChanged.Invoke();
            if (ok && state == SignInStateByComp::ShowLeaderBoard) m->OnShowLeaderBoard();
        };
    });
}

void GameServices::OnLogOut() {
    CloudClient* client = engine().Service<cloud::CloudClient>();
    if (!client) return;
    // IsAuth is false from here on, so the next OnLogin goes through both steps again.
    client->SetGamesSignedIn(false);
    OnAuthChanged.Invoke();
}

void GameServices::OnShowLeaderBoard() {
    if (!IsAuth()) return;
    // A second press during the wait replaces the first sequence, so the two do not both go on to
    // open the page.
    StopSequence(showSequence);
    showSequence = StartSequence(ShowLeaderBoardWhenSettled());
}

Sequence GameServices::ShowLeaderBoardWhenSettled() {
    // The wins board takes no more wins than the cloud record holds: the record goes first.
    const double until = engine().realTime() + SETTLE_WAIT_SECONDS;
    for (;;) {
        PlayerCloud* playerCloud = engine().Service<PlayerCloud>();
        // Without a PlayerCloud there is nothing to wait for. The deadline is in real time: a wait
        // begun at 50 s ends by the first frame at or after 60 s, settled or not.
        if (!playerCloud || playerCloud->IsSaveSettled() || engine().realTime() >= until) break;
        co_await NextFrame();
    }
    // The player may have signed out during the wait.
    if (!IsAuth()) co_return;
    if (!isReportScore) ReportScore();
    CloudClient* client = engine().Service<cloud::CloudClient>();
    if (!client) co_return;
    // Behind the score posts on the one worker: the page shows them.
    client->worker().Submit([uid = client->Uid()](ICloudBackend& backend) -> CloudWorker::Completion {
        std::string url = backend.LeaderboardPageUrl();
        // The service's page marks the player's own row and rank.
        if (!uid.empty() && url.rfind("http", 0) == 0) url += "?me=" + uid;
        return [url] {
            if (url.empty()) return;
            // No component at hand: the lobby may have gone by the time the page's address comes.
            IUrlOpener* opener = IUrlOpener::Active();
            if (!opener || !opener->OpenURL(url))
                Log::Line(LogLevel::Info, "leaderboards: ", url, " (no browser to open it)");
        };
    });
}

void GameServices::ReportScore() {
    CloudClient* client = engine().Service<cloud::CloudClient>();
    if (!IsAuth() || !client) return;
    const PrefStore& prefs = engine().prefs();
    const GameManager* gm = engine().Service<GameManager>();
    // Name and flag come from the live profile, with the saved preferences as the fallback when
    // there is no manager; the three scores come from the preferences in both cases.
    const std::string name = gm ? gm->GetMyProfileData().nickname : prefs.GetString(GameManager::SAVESTR_NICKNAME, "");
    const std::string flag = FlagCode(gm ? gm->GetMyProfileData().flagIdx : prefs.GetInt(GameManager::SAVESTR_FLAG, 0));
    const std::pair<const char*, int> scores[] = {
        {leaderboard, prefs.GetInt(GameManager::SAVESTR_MULTI_SCORE, 0)},
        {leaderboard_2, prefs.GetInt(GameManager::SAVESTR_MULTI_WIN, 0)},
        {leaderboard_3, prefs.GetInt(GameManager::SAVESTR_MULTI_COMBO, 0)},
    };
    for (const auto& [board, value] : scores) {
        json body{{"value", value}, {"name", name}, {"flag", flag}};
        std::string path = std::string("leaderboards/") + board + "/scores";
        // Path and body are captured by copy because they are locals of one loop pass and the job
        // may run after it. Each board has its own job, so a refused post is logged and the others
        // still go out.
        client->worker().Submit([client, path, body](ICloudBackend& backend) -> CloudWorker::Completion {
            const Reply r = client->CallAsUser(backend, {"POST", path, body, {}, {}, {}});
            if (!r.ok()) Log::Line(LogLevel::Info, "leaderboards: ", path, " not taken: ", r.body.dump());
            return {};
        });
    }
    // Marks the posts as queued, not as accepted; a later press on the same component goes on to
    // the page without posting again.
    isReportScore = true;
}

}  // namespace swerve
