// Two devices of a networked match in one process: each an engine with its own store, sound,
// analytics and room client, meeting through the in-memory room hub; one virtual clock drives both
// engines and the hub, so a run is the same every time.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FingerBot.h"
#include "ball/BallCtrl.h"
#include "match/GameCtrl.h"
#include "net/MatchMgr.h"
#include "platform/audio/RecordingAudioBackend.h"
#include "platform/core/Clock.h"
#include "platform/core/Engine.h"
#include "platform/net/NetView.h"
#include "platform/net/RoomClient.h"
#include "platform/prefs/PrefStore.h"
#include "platform/resources/Resources.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Text.h"
#include "protocol/GameCallTable.h"
#include "racket/RacketCtrl.h"
#include "run/GameManager.h"
#include "scenes/Scenes.h"
#include "support/RoomHub.h"

namespace swerve::test {

struct MatchDevice : net::RoomCallbacks {
    MatchDevice(VirtualClock& clock, net::RoomHub& hub, uint32_t seed, const std::string& botKind = "idle") {
        engine = std::make_unique<Engine>(&clock);
        engine->SetPrefs(&prefs);
        engine->SetResources(&resources);
        engine->Provide<IAudioBackend>(&audio);
        engine->Provide<IAnalytics>(&analytics);
        engine->random().InitState(seed);
        RegisterScenes(*engine);
        Engine::Scope scope(*engine);
        client().Setup(GameCallTable(), hub.Factory());
        client().AddListener(*this);
        bot = FingerBot::Make(botKind);
    }
    ~MatchDevice() override { Kill(); }
    // As a killed process: gone without a word to the room.
    void Kill() {
        if (!engine) return;
        client().RemoveListener(*this);
        engine.reset();
    }

    net::RoomClient& client() { return net::RoomClient::Of(*engine); }
    void Frame() {
        if (!engine) return;  // killed
        if (bot) bot->Frame(*engine);
        engine->Frame();
    }
    GameCtrl* Game() const {
        Engine::Scope scope(*engine);
        return engine->FindObjectOfType<GameCtrl>();
    }
    BallCtrl* Ball() const {
        Engine::Scope scope(*engine);  // a reference resolves through its own engine
        GameCtrl* g = engine->FindObjectOfType<GameCtrl>();
        return g ? g->NowBall() : nullptr;
    }
    GameManager* Manager() const {
        Engine::Scope scope(*engine);
        return engine->Service<GameManager>();
    }
    bool InMatch() const { return engine->activeSceneName() == GameManager::SCENE_MULTI; }
    // The lobby's notice line and the text it should show for a notice key.
    std::pair<std::string, std::string> LobbyNotice(const char* key) const;

    void OnConnected() override { connected = true; }
    void OnJoinedRoom() override { joined = true; }
    void OnDisconnected(net::DisconnectCause) override { connected = false; }

    VirtualClock* clockRef = nullptr;
    Resources resources{SWERVE_SOURCE_DIR "/resources"};
    PrefStore prefs = PrefStore::InMemory();
    RecordingAudioBackend audio;
    RecordingAnalytics analytics;
    std::unique_ptr<FingerBot> bot;
    std::unique_ptr<Engine> engine;
    bool connected = false;
    bool joined = false;
};

// What one device saw of a match, written from the host's side so that both devices' records
// compare equal when they agree: each round's launch, and the lives after each point.
struct MatchRecordOfDevice {
    struct Round {
        int32_t ballView = 0;
        Vector3 launch;  // the ball's velocity right after the serve
        bool launched = false;
    };
    std::vector<Round> rounds;
    std::vector<std::pair<int, int>> lives;  // host's, guest's
    int maxBallsAtOnce = 0;
};

inline std::pair<std::string, std::string> MatchDevice::LobbyNotice(const char* key) const {
    Engine::Scope scope(*engine);
    const MatchMgr* mm = engine->FindObjectOfType<MatchMgr>();
    std::string shown;
    for (Text* t : engine->FindObjectsOfType<Text>(true)) {
        if (t->object().name() == "ErrNoticeTxt") shown = t->text;
    }
    return {shown, mm ? mm->MatchmakingText(key) : std::string("(no lobby)")};
}

// Host and guest with their hub, frames interleaved on the one clock.
struct MatchPair {
    explicit MatchPair(net::HubSettings settings = {}, const std::string& hostBot = "idle",
                       const std::string& guestBot = "idle", uint32_t seed = 7)
        : hub(GameCallTable(), clock, settings),
          host(clock, hub, seed, hostBot),
          guest(clock, hub, seed * 31 + 1, guestBot) {}

    static constexpr double FRAME = 1.0 / 60.0;
    void Frame() {
        clock.Advance(FRAME);
        host.Frame();
        guest.Frame();
        Note(host, hostSeen, true);
        Note(guest, guestSeen, false);
    }
    void Note(MatchDevice& d, MatchRecordOfDevice& r, bool isHost) {
        if (!d.engine) return;
        Engine::Scope scope(*d.engine);
        GameCtrl* g = d.engine->FindObjectOfType<GameCtrl>();
        if (!g || g->isAIBattle) return;
        r.maxBallsAtOnce = std::max(r.maxBallsAtOnce, int(d.engine->FindObjectsOfType<BallCtrl>().size()));
        const std::pair<int, int> lives =
            isHost ? std::make_pair(g->MyLife(), g->EnemyLife()) : std::make_pair(g->EnemyLife(), g->MyLife());
        if (r.lives.empty() || r.lives.back() != lives) r.lives.push_back(lives);
        BallCtrl* b = g->NowBall();
        auto* view = b ? b->object().GetComponent<net::NetView>() : nullptr;
        if (!view) return;
        if (r.rounds.empty() || r.rounds.back().ballView != view->ViewId())
            r.rounds.push_back({view->ViewId(), {}, false});
        MatchRecordOfDevice::Round& round = r.rounds.back();
        if (!round.launched && b->Launch().SqrMagnitude() > 0) {
            round.launch = b->Launch();
            round.launched = true;
        }
    }
    // Distance between the host's and the guest's copy of the ball, while both move and both know
    // the same racket hits: for a delay after each hit the other device cannot know of it yet.
    std::optional<float> BallGap() {
        Engine::Scope hs(*host.engine);
        GameCtrl* hg = host.engine->FindObjectOfType<GameCtrl>();
        BallCtrl* hb = hg ? hg->NowBall() : nullptr;
        if (!hb || host.engine->timeScale() == 0.0f || hb->Velocity().SqrMagnitude() == 0) return std::nullopt;
        const Vector3 hp = hb->object().position();
        const int32_t view = hb->object().GetComponent<net::NetView>()->ViewId();
        const int hits = hb->HitCount();
        Engine::Scope gs(*guest.engine);
        GameCtrl* gg = guest.engine->FindObjectOfType<GameCtrl>();
        BallCtrl* gb = gg ? gg->NowBall() : nullptr;
        if (!gb || guest.engine->timeScale() == 0.0f || gb->object().GetComponent<net::NetView>()->ViewId() != view)
            return std::nullopt;
        if (gb->HitCount() != hits) return std::nullopt;
        return (gb->object().position() - hp).Magnitude();
    }
    bool RunUntil(const std::function<bool()>& done, double seconds) {
        for (double t = 0; t < seconds; t += FRAME) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    void RunFor(double seconds) {
        for (double t = 0; t < seconds; t += FRAME) Frame();
    }

    // Both devices in one private room, their profiles exchanged, without the lobby's screens.
    bool Meet(const std::string& room = "4321") {
        for (MatchDevice* d : {&host, &guest}) {
            Engine::Scope scope(*d->engine);
            d->client().Connect();
        }
        if (!RunUntil([&] { return host.connected && guest.connected; }, 5)) return false;
        {
            Engine::Scope scope(*host.engine);
            net::RoomOptions options;
            options.isVisible = false;
            host.client().CreateRoom(room, options);
        }
        if (!RunUntil([&] { return host.joined; }, 5)) return false;
        {
            Engine::Scope scope(*guest.engine);
            guest.client().JoinRoom(room);
        }
        return RunUntil([&] { return guest.joined; }, 5);
    }
    // Loads the match screen on a device, as matchmaking does once the profiles are exchanged.
    void LoadMatch(MatchDevice& d, const std::string& enemyNick = "Rival", int enemyFlag = 3) {
        Engine::Scope scope(*d.engine);
        GameManager::gameState() = GameState::PlayMulti;
        d.client().LoadSceneHoldingMessages(GameManager::SCENE_MULTI);
        d.Frame();
        if (GameManager* gm = d.engine->Service<GameManager>()) gm->SetEnemyProfile(UserInfo(enemyNick, enemyFlag));
    }
    bool BothServing() {
        return RunUntil([&] { return host.Ball() && guest.Ball(); }, 20);
    }

    VirtualClock clock;
    net::RoomHub hub;
    MatchDevice host;
    MatchDevice guest;
    MatchRecordOfDevice hostSeen, guestSeen;
};

}  // namespace swerve::test
