// The game's side of the online service against the real service core in the test's process, on
// the virtual clock: the worker runs by hand (Answer), so each case decides when the service
// answers and what fails. Each case is a fault the game must not make: a cloud read wiping a
// match just played, an upload after a failed read, a lost write, an absurd record driving the
// rating, a dead leaderboard button, an interstitial hammering the service or showing over the
// match, a stale statistics panel, a test build writing to production.
#include <gtest/gtest.h>

#include "ui/ResultPanel.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/local/LocalCloudBackend.h"
#include "locale/LanguageSetting.h"
#include "match/MatchRecord.h"
#include "platform/services/CloudBackend.h"
#include "platform/services/CloudClient.h"
#include "platform/services/CloudWorker.h"
#include "platform/services/SaveRecord.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Screen.h"
#include "run/BannerAd.h"
#include "run/GameManager.h"
#include "run/GameServices.h"
#include "run/InterstitialAd.h"
#include "run/MatchSummary.h"
#include "run/PlayerCloud.h"
#include "run/SaveSync.h"
#include "support/LobbyFixture.h"
#include "support/TempDir.h"

namespace swerve::test {
namespace {

using cloud::CloudClient;
using cloud::CloudRequest;
using cloud::CloudWorker;
using cloud::ICloudBackend;
using cloud::LocalCloudBackend;
using cloud::Reply;
using cloud::SaveRecord;
using nlohmann::json;

// The service with a hand on every request: what was asked, when, and a fault to answer instead.
class FaultyBackend final : public ICloudBackend {
public:
    struct Seen {
        std::string method;
        std::string path;
        double at;
        int status;
    };
    FaultyBackend(LocalCloudBackend& real, const VirtualClock& clock) : real_(real), clock_(clock) {}
    Reply Call(const CloudRequest& r) override {
        std::optional<Reply> injected = fault ? fault(r) : std::nullopt;
        Reply reply = injected ? *injected : real_.Call(r);
        seen.push_back({r.method, r.path, clock_.Now(), reply.status});
        return reply;
    }
    std::string LeaderboardPageUrl() override { return "http://service.test/leaderboards"; }
    std::string Describe() const override { return "the test's service"; }

    int Count(const std::string& method, const std::string& pathPart) const {
        return int(std::count_if(seen.begin(), seen.end(), [&](const Seen& s) {
            return s.method == method && s.path.find(pathPart) != std::string::npos;
        }));
    }
    std::vector<double> Times(const std::string& method, const std::string& pathPart) const {
        std::vector<double> out;
        for (const Seen& s : seen)
            if (s.method == method && s.path.find(pathPart) != std::string::npos) out.push_back(s.at);
        return out;
    }

    std::function<std::optional<Reply>(const CloudRequest&)> fault;
    std::vector<Seen> seen;

private:
    LocalCloudBackend& real_;
    const VirtualClock& clock_;
};

Reply Unavailable() { return cloud::ErrorReply(503, "storage_unavailable", "down for the test"); }

// The service's clock: the test's virtual one, plus whatever a case skips ahead (a month without
// playing) without running the game through it.
cloud::CloudSettings VirtualSettings(const VirtualClock& clock, const int64_t& skippedMs) {
    cloud::CloudSettings s;
    s.now = [&clock, &skippedMs] { return int64_t(1'800'000'000'000) + skippedMs + int64_t(clock.Now() * 1000.0); };
    return s;
}

class CloudGameTest : public LobbyFixture {
protected:
    CloudGameTest()
        : local("sqlite:" + (dir / "service.sqlite").string(), dir / "page.html", VirtualSettings(clock, skippedMs)),
          backend(local, clock),
          worker(backend, CloudWorker::Mode::Manual) {
        std::filesystem::create_directories(dir / "game");
        OpenStore();
        MakeClient(false);
        engine->AddSystem(worker);
    }
    ~CloudGameTest() override {
        engine.reset();  // its components' requests must not outlive the worker and the client
    }

    // A returning player: no first-run language panel over the lobby's buttons.
    void OpenLobby() {
        prefs().SetString(GameManager::SAVESTR_NICKNAME, "Tester");
        LobbyFixture::OpenLobby();
    }

    void MakeClient(bool testBuild) {
        engine->Provide<cloud::CloudClient>(nullptr);
        client = std::make_unique<CloudClient>(dir / "game", worker, testBuild);
        engine->Provide<cloud::CloudClient>(client.get());
    }

    // An account for this installation's device key, as another device of the same player would
    // have made it; `signInHere` also signs the game in with it (a sign-in kept from an earlier run).
    std::string Account(bool signInHere) {
        cloud::CloudService& s = local.service();
        const Reply code = s.SignInDevice(json{{"deviceKey", client->DeviceKey()}});
        const Reply tokens = s.ExchangeCode(json{{"code", code.body["code"]}});
        uid = tokens.body["uid"];
        otherDeviceToken = tokens.body["token"];
        if (signInHere) {
            const Reply mine =
                s.ExchangeCode(json{{"code", s.SignInDevice(json{{"deviceKey", client->DeviceKey()}}).body["code"]}});
            client->SetUser(mine.body["uid"], mine.body["token"], mine.body["refreshToken"]);
        }
        return uid;
    }
    void PutCloud(const SaveRecord& r) {
        ASSERT_TRUE(local.service()
                        .Replace(otherDeviceToken, "users/" + uid + "/save", json::parse(r.Json()), std::nullopt)
                        .ok());
    }
    std::optional<SaveRecord> CloudRecord() {
        const Reply r = local.service().Read(otherDeviceToken, "users/" + uid + "/save");
        if (!r.ok()) return std::nullopt;
        return SaveRecord::Parse(r.body["value"].dump());
    }
    SaveRecord Prefs() {
        PrefStore& p = prefs();
        return {p.GetInt("WinCnt", 0), p.GetInt("DefeatCnt", 0), p.GetInt("MMR", 100), p.GetInt("WinStreak", 0),
                p.GetInt("AIBoostCnt", 0)};
    }
    void SetPrefs(const SaveRecord& r) {
        prefs().SetInt("WinCnt", r.winCnt);
        prefs().SetInt("DefeatCnt", r.defeatCnt);
        prefs().SetInt("MMR", r.mmr);
        prefs().SetInt("WinStreak", r.winningStreak);
        prefs().SetInt("AIBoostCnt", r.difficBoost);
    }

    // A match against the computer recorded as the match controller records it; `killed`: the
    // run ends right after the counters are committed, before anything else hears of the match.
    void RecordMatch(bool win, bool killed = false) {
        PlayerCloud* fm = engine->Service<PlayerCloud>();
        skippedMs += 60'000;  // a match takes time, and the service may hold a record to that pace
        MatchRecord::Upload upload = [fm] { fm->UploadDataToDB(); };
        MatchRecord::SendEventLogs send = [fm](const std::string& n, const std::vector<EventParameter>& p) {
            fm->SendEventLogs(n, p);
        };
        if (killed) upload = nullptr, send = nullptr;
        MatchRecord record(prefs(), engine->random(), "1.0", upload, send);
        MatchRecord::Match m;
        m.isWin = win;
        m.elapsedMilliseconds = 30'000;
        m.score = 500;
        m.maxComboCnt = 3;
        record.SaveGameData(m);
    }

    // The service answers everything sent so far; the answers are handed over in the next frames.
    void Answer() {
        worker.RunQueued();
        Step();
    }
    // Answers and polls until nothing is left in flight (or `seconds` of virtual time pass).
    // A finished read waits for the poller, so quiet means two polls in a row with nothing sent.
    void Settle(double seconds = 30) {
        const double end = clock.Now() + seconds;
        for (int quiet = 0; quiet < 2 && clock.Now() < end;) {
            Answer();
            RunFor(PlayerCloud::POLL_SECONDS + 0.05);
            quiet = worker.Outstanding() == 0 ? quiet + 1 : 0;
        }
        Answer();
    }

    // The next run over the same data folder and preferences: a new engine and client, the sign-in
    // kept from this one.
    void Restart() {
        engine.reset();
        engine = std::make_unique<Engine>(&clock);
        OpenStore();
        RegisterScenes(*engine);
        engine->SetResources(&resources);
        engine->Provide<IAudioBackend>(&audio);
        engine->Provide<IUrlOpener>(&urls);
        engine->AddSystem(worker);
        client.reset();
        MakeClient(false);
    }
    bool Owed() { return SaveSync::Owed(prefs(), uid); }
    // The preference store on its file, read afresh: a restart sees what was committed, no more.
    void OpenStore() {
        engine->SetPrefs(nullptr);
        store.reset();
        std::filesystem::create_directories(dir / "prefs");
        store = std::make_unique<PrefStore>(PrefStore::Open(dir / "prefs"));
        engine->SetPrefs(store.get());
    }

    TempDir dir{"cloud-game"};
    std::unique_ptr<PrefStore> store;
    int64_t skippedMs = 0;
    LocalCloudBackend local;
    FaultyBackend backend;
    CloudWorker worker;
    std::unique_ptr<CloudClient> client;
    std::string uid;
    std::string otherDeviceToken;
};

const SaveRecord CLOUD{12, 3, 140, 2, 1};
const SaveRecord LOCAL_BEFORE{1, 1, 95, 0, 0};

// ---- reading the record ------------------------------------------------------------------------

TEST_F(CloudGameTest, ARecordReadAtStartFillsANewInstallAndRedrawsTheStatistics) {
    Account(true);
    PutCloud(CLOUD);
    OpenLobby();
    Answer();
    EXPECT_EQ(Prefs(), SaveRecord{}) << "handed over by the poller, not at once";
    RunFor(PlayerCloud::POLL_SECONDS);
    EXPECT_EQ(Prefs(), CLOUD);
    EXPECT_NE(TextOf("MultiWinOrLoseTxt").find(">12<"), std::string::npos) << TextOf("MultiWinOrLoseTxt");
    EXPECT_EQ(backend.Count("PUT", "/save"), 0) << "nothing recorded: nothing to write back";
    EXPECT_TRUE(engine->Service<PlayerCloud>()->IsSaveSettled());
}

TEST_F(CloudGameTest, WithoutACloudRecordTheLocalCountersGoUpAsTheyAreAndEachMatchWritesExactlyTheFiveCounters) {
    Account(true);
    SetPrefs(LOCAL_BEFORE);
    OpenLobby();
    Settle();
    EXPECT_EQ(Prefs(), LOCAL_BEFORE);
    EXPECT_EQ(CloudRecord(), std::optional<SaveRecord>(LOCAL_BEFORE))
        << "what was played before the first sign-in is kept there too";
    RecordMatch(true);
    Settle();
    ASSERT_TRUE(CloudRecord());
    EXPECT_EQ(*CloudRecord(), Prefs());
    const json stored = json::parse(engine->Service<PlayerCloud>()->json());
    EXPECT_EQ(stored.size(), 5u);
    for (const char* key : {"winCnt", "defeatCnt", "mmr", "winningStreak", "difficBoost"})
        EXPECT_TRUE(stored.at(key).is_number_integer()) << key;
}

TEST_F(CloudGameTest, AReadLandingAfterAMatchWasRecordedKeepsTheMatchAndUploadsOverTheRevisionRead) {
    Account(true);
    PutCloud(CLOUD);
    OpenLobby();  // the read is sent, the service has not answered yet
    RecordMatch(true);
    const SaveRecord afterMatch = Prefs();
    EXPECT_EQ(afterMatch, (SaveRecord{1, 0, 114, 1, 0}));
    EXPECT_EQ(backend.Count("PUT", "/save"), 0) << "no write before the read has come back";
    Settle();
    // A device that never synced played its match on top of the cloud's: 12 + 1 wins, the rating
    // 140 + 14, this device's streak.
    const SaveRecord merged{13, 3, 154, 1, 0};
    EXPECT_EQ(Prefs(), merged) << "the cloud read must not wipe the match";
    ASSERT_TRUE(CloudRecord());
    EXPECT_EQ(*CloudRecord(), merged);
    EXPECT_FALSE(Owed());
}

TEST_F(CloudGameTest, AFailedReadIsRetriedWithGrowingGapsAndNeverAnsweredByAnUpload) {
    Account(true);
    PutCloud(CLOUD);
    int failures = 3;
    backend.fault = [&](const CloudRequest& r) -> std::optional<Reply> {
        if (r.method == "GET" && r.path.find("/save") != std::string::npos && failures-- > 0) return Unavailable();
        return std::nullopt;
    };
    OpenLobby();
    RecordMatch(false);
    for (int i = 0; i < 10; ++i) Settle(10);
    EXPECT_EQ(backend.Count("PUT", "/save") > 0, true) << "the owed write goes once the read has come back";
    const auto reads = backend.Times("GET", "/save");
    ASSERT_GE(reads.size(), 4u);
    // The tries wait for the poller, so the first two gaps may come out alike; they never shrink.
    EXPECT_GE(reads[2] - reads[1], reads[1] - reads[0] - 0.5);
    EXPECT_GT(reads[3] - reads[2], reads[2] - reads[1]);
    // Every write came after the read that succeeded.
    double firstGoodRead = 1e9;
    for (const auto& s : backend.seen)
        if (s.method == "GET" && s.path.find("/save") != std::string::npos && s.status == 200)
            firstGoodRead = std::min(firstGoodRead, s.at);
    for (const auto& s : backend.seen)
        if (s.method == "PUT") {
            EXPECT_GE(s.at, firstGoodRead);
        }
}

TEST_F(CloudGameTest, AnOutOfRangeRecordIsDroppedAndNeverDrivesTheRating) {
    struct Case {
        const char* name;
        const char* body;
    };
    const Case cases[] = {
        {"rating below the floor", R"({"winCnt":1,"defeatCnt":1,"mmr":5,"winningStreak":0,"difficBoost":0})"},
        {"negative wins", R"({"winCnt":-4,"defeatCnt":1,"mmr":120,"winningStreak":0,"difficBoost":0})"},
        {"absurd boost", R"({"winCnt":1,"defeatCnt":1,"mmr":120,"winningStreak":0,"difficBoost":5000})"},
        {"a count as text", R"({"winCnt":"9","defeatCnt":1,"mmr":120,"winningStreak":0,"difficBoost":0})"},
        {"a member missing", R"({"winCnt":9,"defeatCnt":1,"mmr":120,"winningStreak":0})"},
    };
    Account(true);
    SetPrefs(LOCAL_BEFORE);
    OpenLobby();
    Settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written behind the service's rules, as an old or broken client might have left it.
        local.service().store().Write("users/" + uid + "/save", c.body, std::nullopt, 0);
        engine->Service<PlayerCloud>()->OnSignedIn();
        Settle();
        EXPECT_EQ(Prefs(), LOCAL_BEFORE);
    }
}

// ---- signing in ----------------------------------------------------------------------------------

TEST_F(CloudGameTest, ASignInLaterInTheRunReadsBeforeItWritesAndSoDoesASecondUser) {
    Account(false);  // the player's record from another device
    PutCloud(CLOUD);
    OpenLobby();
    Settle();
    EXPECT_EQ(backend.Count("GET", "data/") + backend.Count("PUT", "data/"), 0)
        << "signed out: nothing to read or write";
    Tap("LeaderboardBtn");
    Settle();
    EXPECT_EQ(client->Uid(), uid);
    EXPECT_EQ(Prefs(), CLOUD) << "the record read at the sign-in";
    EXPECT_EQ(backend.Count("PUT", "/save"), 0);

    // Another player on the same phone: a new account, read before any write of theirs.
    cloud::CloudService& s = local.service();
    const Reply other =
        s.ExchangeCode(json{{"code", s.SignInDevice(json{{"deviceKey", std::string(64, 'b')}}).body["code"]}});
    const std::string otherUid = other.body["uid"];
    ASSERT_TRUE(s.Replace(other.body["token"], "users/" + otherUid + "/save",
                          json::parse(SaveRecord{40, 2, 300, 0, 0}.Json()), std::nullopt)
                    .ok());
    client->SetUser(otherUid, other.body["token"], other.body["refreshToken"]);
    engine->Service<PlayerCloud>()->OnSignedIn();
    RecordMatch(true);
    Settle();
    const auto firstRead = backend.Times("GET", otherUid).front();
    const auto writes = backend.Times("PUT", otherUid);
    ASSERT_FALSE(writes.empty());
    EXPECT_GT(writes.front(), firstRead);
}

TEST_F(CloudGameTest, TheLeaderboardButtonSignsInReportsAndOpensTheBoardsAndStillWorksOnceSignedIn) {
    prefs().SetInt("BestMultiScore", 0);
    OpenLobby();
    EXPECT_FALSE(Shown("SignOutBtn"));
    Tap("LeaderboardBtn");
    Settle();
    ASSERT_EQ(urls.urls.size(), 1u);
    const std::string me = client->Uid();
    ASSERT_FALSE(me.empty());
    EXPECT_EQ(urls.urls[0], "http://service.test/leaderboards?me=" + me) << "the page marks the player's own row";
    EXPECT_EQ(backend.Count("POST", "/scores"), 3);
    EXPECT_TRUE(local.service().Top(GameServices::leaderboard, 10).body["entries"].empty())
        << "no best score reports 0, which no board shows";
    EXPECT_TRUE(Shown("SignOutBtn"));

    Tap("LeaderboardBtn");  // signed in already: straight to the boards
    Settle();
    EXPECT_EQ(urls.urls.size(), 2u);
    EXPECT_EQ(backend.Count("POST", "auth/device"), 1);
    EXPECT_EQ(backend.Count("POST", "/scores"), 3) << "reported once per lobby screen";

    Tap("SignOutBtn");
    EXPECT_FALSE(Shown("SignOutBtn"));
    EXPECT_FALSE(client->Uid().empty()) << "the cloud save's account stays signed in";
    Tap("LeaderboardBtn");
    Settle();
    EXPECT_EQ(backend.Count("POST", "auth/device"), 2) << "after a sign-out the press signs in again";
    EXPECT_EQ(urls.urls.size(), 3u);
}

TEST_F(CloudGameTest, AFailedSignInReportsNothingAndOpensNothing) {
    backend.fault = [](const CloudRequest& r) -> std::optional<Reply> {
        if (r.path == "auth/device")
            return Reply{cloud::STATUS_UNREACHABLE, json{{"error", {{"code", "unreachable"}}}}};
        return std::nullopt;
    };
    OpenLobby();
    Tap("LeaderboardBtn");
    Settle();
    EXPECT_TRUE(urls.urls.empty());
    EXPECT_EQ(backend.Count("POST", "/scores"), 0);
    EXPECT_EQ(backend.Count("POST", "auth/token"), 0);
    EXPECT_TRUE(client->Uid().empty());
}

// ---- uploads that fail ---------------------------------------------------------------------------

TEST_F(CloudGameTest, AFailedUploadIsKeptAndRetriedInTheRun) {
    Account(true);
    OpenLobby();
    Settle();
    int failures = 2;
    backend.fault = [&](const CloudRequest& r) -> std::optional<Reply> {
        if (r.method == "PUT" && failures-- > 0) return Unavailable();
        return std::nullopt;
    };
    RecordMatch(true);
    Answer();
    EXPECT_TRUE(Owed());
    for (int i = 0; i < 10 && Owed(); ++i) Settle(5);
    EXPECT_FALSE(Owed());
    EXPECT_EQ(*CloudRecord(), Prefs());
    EXPECT_EQ(backend.Count("PUT", "/save"), 3);
}

// A service that holds the record to the pace of play refuses a record that rose too fast; the
// matches stay owed and go up once it takes them, and nothing here is taken back.
TEST_F(CloudGameTest, ARecordRefusedAsTooFastStaysOwedAndGoesUpLater) {
    Account(true);
    OpenLobby();
    Settle();
    int refusals = 3;
    backend.fault = [&](const CloudRequest& r) -> std::optional<Reply> {
        if (r.method == "PUT" && refusals-- > 0)
            return cloud::ErrorReply(422, "too_fast", "wins and defeats rose too fast");
        return std::nullopt;
    };
    RecordMatch(true);
    RecordMatch(false);
    Settle();
    const SaveRecord played = Prefs();
    EXPECT_TRUE(Owed());
    for (int i = 0; i < 5 && Owed(); ++i) {
        RunFor(PlayerCloud::RETRY_MAX_SECONDS);
        Settle();
    }
    EXPECT_FALSE(Owed());
    EXPECT_EQ(Prefs(), played);
    EXPECT_EQ(CloudRecord(), std::optional<SaveRecord>(played));
}

TEST_F(CloudGameTest, AnUploadThatFailedBeforeAQuitGoesOutAtTheNextStart) {
    Account(true);
    OpenLobby();
    Settle();
    backend.fault = [](const CloudRequest& r) -> std::optional<Reply> {
        if (r.method == "PUT") return Reply{cloud::STATUS_UNREACHABLE, json{{"error", {{"code", "unreachable"}}}}};
        return std::nullopt;
    };
    RecordMatch(true);
    RecordMatch(true);
    Settle();
    const SaveRecord played = Prefs();
    ASSERT_NE(CloudRecord(), std::optional<SaveRecord>(played));

    // The next run: a new engine and client over the same data folder and preferences.
    backend.fault = nullptr;
    Restart();
    EXPECT_EQ(Prefs(), played);
    EXPECT_EQ(client->Uid(), uid) << "the sign-in is kept between runs";
    EXPECT_TRUE(Owed()) << "the owed write is kept between runs";
    OpenLobby();
    Settle();
    EXPECT_EQ(CloudRecord(), std::optional<SaveRecord>(played));
    EXPECT_FALSE(Owed());
}

// ---- nothing recorded here is lost ----------------------------------------------------------------

// A player synced with the cloud plays one more match, and the run ends at the worst moment: right
// after the counters were committed, or with its other files damaged or odd. The next start signs
// in with the service up and must keep the match and send it up.
TEST_F(CloudGameTest, AMatchCommittedJustBeforeAKillOrADamagedOutboxIsKeptAndSentAtTheNextStart) {
    struct Case {
        const char* name;
        bool killedAfterCommit;                                    // nothing after the counters' commit ran
        std::function<void(const std::filesystem::path&)> damage;  // done to the outbox before the restart
    };
    const auto cutShort = [](const std::filesystem::path& f) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(f, ec);
        std::filesystem::resize_file(f, ec ? 0 : size / 2, ec);
    };
    const auto pipe = [](const std::filesystem::path& f) {
        std::filesystem::remove(f);
        ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
    };
    const auto zero = [](const std::filesystem::path& f) {
        std::filesystem::remove(f);
        std::filesystem::create_symlink("/dev/zero", f);
    };
    const Case cases[] = {
        {"killed between the commit and the upload", true, nullptr},
        {"the upload failed and the outbox was cut short", false, cutShort},
        {"the outbox is a named pipe", false, pipe},
        {"the outbox is a link to /dev/zero", false, zero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPrefs(SaveRecord{});
        prefs().DeleteKey(SaveSync::SYNCED_KEY);
        prefs().DeleteKey(SaveSync::SENT_KEY);
        Restart();
        Account(true);
        PutCloud(CLOUD);
        OpenLobby();
        Settle();
        ASSERT_EQ(Prefs(), CLOUD);
        ASSERT_FALSE(Owed());
        backend.fault = [](const CloudRequest& r) -> std::optional<Reply> {
            if (r.method == "PUT") return Reply{cloud::STATUS_UNREACHABLE, json{{"error", {{"code", "unreachable"}}}}};
            return std::nullopt;
        };
        RecordMatch(false, c.killedAfterCommit);
        if (!c.killedAfterCommit) Settle();
        const SaveRecord played = Prefs();
        ASSERT_EQ(played.defeatCnt, CLOUD.defeatCnt + 1);
        backend.fault = nullptr;
        client.reset();  // the files as the run left them; then the damage
        const auto outbox = dir / "game" / "cloud-outbox.json";
        if (!std::filesystem::exists(outbox)) std::ofstream(outbox) << R"({"batches":[]})";
        if (c.damage) c.damage(outbox);
        Restart();
        OpenLobby();
        Settle();
        EXPECT_EQ(Prefs(), played);
        EXPECT_EQ(CloudRecord(), std::optional<SaveRecord>(played));
        EXPECT_FALSE(Owed());
        std::filesystem::remove_all(dir / "game");
        std::filesystem::create_directories(dir / "game");
    }
}

// The service took the upload but its answer never arrived (lost, or the run was killed while it
// was on its way); another match follows. The record is recognised as this device's own: the
// matches are not counted twice.
TEST_F(CloudGameTest, AnUploadWhoseAnswerWasLostIsNotCountedTwice) {
    Account(true);
    PutCloud(CLOUD);
    OpenLobby();
    Settle();
    backend.fault = [&](const CloudRequest& r) -> std::optional<Reply> {
        if (r.method != "PUT") return std::nullopt;
        local.Call(r);  // stored, but the answer is lost
        return Reply{cloud::STATUS_UNREACHABLE, json{{"error", {{"code", "unreachable"}}}}};
    };
    RecordMatch(true);
    Answer();
    const SaveRecord first = Prefs();
    ASSERT_EQ(CloudRecord(), std::optional<SaveRecord>(first));
    backend.fault = nullptr;
    RecordMatch(true, /*killed=*/true);
    const SaveRecord second = Prefs();
    Restart();
    OpenLobby();
    Settle();
    EXPECT_EQ(Prefs(), second);
    EXPECT_EQ(CloudRecord(), std::optional<SaveRecord>(second));
}

// Two devices of one player, each playing while the other's matches wait in the cloud: every
// match of both ends up on both, whichever syncs first.
TEST_F(CloudGameTest, MatchesOfAnotherDeviceAndOfThisOneAddUp) {
    Account(true);
    PutCloud(CLOUD);  // 12 wins, 3 defeats, 140
    OpenLobby();
    Settle();
    ASSERT_EQ(Prefs(), CLOUD);
    // This device loses its connection and plays two matches; meanwhile the other device wins 5
    // and loses 1 (its rating 140 -> 190).
    backend.fault = [](const CloudRequest& r) -> std::optional<Reply> {
        if (r.path.find("/save") != std::string::npos) return Unavailable();
        return std::nullopt;
    };
    RecordMatch(true);
    RecordMatch(false);
    Settle();
    const SaveRecord here = Prefs();
    ASSERT_EQ(here.winCnt, 13);
    ASSERT_EQ(here.defeatCnt, 4);
    skippedMs += int64_t{10} * 60'000;
    PutCloud({17, 4, 190, 0, 1});
    backend.fault = nullptr;
    engine->Service<PlayerCloud>()->OnSignedIn();
    Settle();
    const SaveRecord merged{18, 5, 190 + (here.mmr - CLOUD.mmr), here.winningStreak, here.difficBoost};
    EXPECT_EQ(Prefs(), merged);
    EXPECT_EQ(CloudRecord(), std::optional<SaveRecord>(merged));
}

// Signed in, two matches synced; then a month without playing: the refresh token lapses while the
// game runs. Three matches are played signed out. The leaderboard button signs in again (it does
// not just open the boards for nobody), and the three matches go up instead of being replaced by
// the cloud's older record.
TEST_F(CloudGameTest, MatchesPlayedWhileTheSignInLapsedSurviveTheNextSignIn) {
    OpenLobby();
    Tap("LeaderboardBtn");
    Settle();
    uid = client->Uid();
    ASSERT_FALSE(uid.empty());
    RecordMatch(true);
    RecordMatch(true);
    Settle();
    ASSERT_FALSE(Owed());

    skippedMs += 31LL * 24 * 3'600'000;  // the access and the refresh token are both out of date
    RecordMatch(false);                  // its upload finds the sign-in gone
    Settle();
    EXPECT_TRUE(client->Uid().empty()) << "the service no longer knows the sign-in";
    RecordMatch(false);
    RecordMatch(true);
    Settle();
    const SaveRecord played = Prefs();
    EXPECT_EQ(played.winCnt + played.defeatCnt, 5);
    EXPECT_TRUE(Owed());

    const int signInsBefore = backend.Count("POST", "auth/device");
    Tap("LeaderboardBtn");
    Settle();
    EXPECT_EQ(backend.Count("POST", "auth/device"), signInsBefore + 1) << "the button signs in again";
    EXPECT_EQ(client->Uid(), uid) << "the same player";
    EXPECT_EQ(Prefs(), played) << "the sign-in must not wipe the matches played meanwhile";
    // The record as this player's own token reads it.
    cloud::CloudService& s = local.service();
    const Reply mine =
        s.ExchangeCode(json{{"code", s.SignInDevice(json{{"deviceKey", client->DeviceKey()}}).body["code"]}});
    const Reply cloudNow = s.Read(mine.body["token"], "users/" + uid + "/save");
    ASSERT_TRUE(cloudNow.ok()) << cloudNow.body.dump();
    EXPECT_EQ(SaveRecord::Parse(cloudNow.body["value"].dump()), std::optional<SaveRecord>(played));
    EXPECT_FALSE(Owed());
}

// ---- events ----------------------------------------------------------------------------------------

TEST_F(CloudGameTest, EventsWaitOnDiskWhileTheServiceIsDownAndArriveOnceWithTheirSixParameters) {
    Account(true);
    auto events = std::make_unique<cloud::CloudAnalytics>(analytics, *client);
    engine->Provide<IAnalytics>(events.get());
    OpenLobby();
    Settle();
    bool down = true, answerLost = false;
    backend.fault = [&](const CloudRequest& r) -> std::optional<Reply> {
        if (r.path != "events") return std::nullopt;
        if (down) return Reply{cloud::STATUS_UNREACHABLE, json{{"error", {{"code", "unreachable"}}}}};
        if (answerLost) {
            answerLost = false;
            local.Call(r);  // stored, but the answer never comes back
            return Reply{cloud::STATUS_UNREACHABLE, json{{"error", {{"code", "unreachable"}}}}};
        }
        return std::nullopt;
    };
    RecordMatch(true);
    RecordMatch(false);
    for (int i = 0; i < 5; ++i) Settle(10);
    EXPECT_GE(client->UnsentEvents(), 2u);
    const int triesWhileDown = backend.Count("POST", "events");
    EXPECT_LT(triesWhileDown, 10) << "backs off instead of sending every poll";

    // The next run, over the same data folder: the events are still there and go out once, even
    // though the first answer is lost and the batch is sent again.
    down = false;
    answerLost = true;
    engine->Provide<IAnalytics>(&analytics);
    events.reset();
    Restart();
    events = std::make_unique<cloud::CloudAnalytics>(analytics, *client);
    engine->Provide<IAnalytics>(events.get());
    OpenLobby();
    for (int i = 0; i < 5 && client->UnsentEvents() > 0; ++i) Settle(60);
    EXPECT_EQ(client->UnsentEvents(), 0u);
    std::vector<cloud::StoredEvent> matches;
    for (const auto& e : local.service().store().EventsOf(uid))
        if (e.name.find("_ai_") != std::string::npos) matches.push_back(e);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].name, "ver1.0_ai_win");
    EXPECT_EQ(matches[1].name, "ver1.0_ai_defeat");
    ASSERT_EQ(matches[1].params.size(), 6u);
    EXPECT_EQ(matches[1].params[1].name, "defeat_cnt");
    EXPECT_EQ(matches[1].params[1].longValue, std::optional<int64_t>(1));
    EXPECT_EQ(matches[1].params[5].type, "string");
    engine->Provide<IAnalytics>(&analytics);  // the engine outlives this case's analytics
}

// ---- test builds -----------------------------------------------------------------------------------

TEST_F(CloudGameTest, ATestBuildNeverWritesToAProductionService) {
    backend.fault = [](const CloudRequest& r) -> std::optional<Reply> {
        if (r.path == "info") return Reply{200, json{{"service", "swerve-cloud"}, {"production", true}}};
        return std::nullopt;
    };
    MakeClient(true);
    Account(true);
    PutCloud(CLOUD);
    OpenLobby();
    Settle();
    EXPECT_EQ(Prefs(), CLOUD) << "reads still go";
    RecordMatch(false);
    Tap("LeaderboardBtn");
    Settle();
    for (const auto& s : backend.seen) {
        const bool write = s.method != "GET" && s.path.rfind("auth/", 0) != 0;
        EXPECT_FALSE(write && s.status != 403) << s.method << " " << s.path << " reached the service";
    }
    EXPECT_EQ(*CloudRecord(), CLOUD);
    EXPECT_TRUE(local.service().Top(GameServices::leaderboard, 10).body["entries"].empty());
}

// ---- the interstitial ------------------------------------------------------------------------------

TEST_F(CloudGameTest, AnInterstitialAfterADefeatShowsTheTestCreativeAndNoneAfterAWin) {
    // Opened as the game does it (the lobby fixture's opening turns test mode off).
    engine->State<GameManager::ForcedTestMode>().on = true;
    prefs().SetString(GameManager::SAVESTR_NICKNAME, "Tester");
    Open(GameManager::SCENE_LOBBY);
    Step();
    GameManager::gameState() = GameState::GameWin;
    engine->LoadScene(GameManager::SCENE_LOBBY);
    Step();
    Settle();
    EXPECT_EQ(backend.Count("GET", "ads/test-interstitial"), 0);
    GameManager::gameState() = GameState::GameDefeat;
    engine->LoadScene(GameManager::SCENE_LOBBY);
    Step();
    Settle();
    EXPECT_EQ(backend.Count("GET", "ads/test-interstitial"), 1);
    EXPECT_EQ(backend.Count("GET", "ads/test-banner"), 1) << "the banner: once for the run";
    ASSERT_TRUE(Shown("Interstitial"));
    EXPECT_EQ(TextOf("Text", Named("Creative")), "Test ad");
    Tap("CloseBtn");
    EXPECT_FALSE(Shown("Interstitial"));
}

// After a defeat the interstitial fits the match just lost, with the shipped creatives in the
// player's language: a player beaten by a person is asked back online, not told about the
// computer. The match's end sets what the lobby reads here (the match and pause tests see it).
TEST_F(CloudGameTest, TheInterstitialAfterADefeatFitsTheKindOfMatchLost) {
    std::vector<cloud::HouseAd> shipped;
    for (const json& a : json::parse(std::ifstream(resources.Root() / "Ads" / "house_ads.json"))) {
        std::string texts, why;
        ASSERT_TRUE(cloud::CloudService::CreativeTexts(a, texts, why)) << why;
        for (int l = 1; l < LANGUAGE_COUNT; ++l) {
            const std::string code(LanguageColumnName(LanguageByComp(l)));
            EXPECT_FALSE(json::parse(texts).value(code, "").empty()) << a["unit"] << " has no " << code << " text";
        }
        shipped.push_back({a["unit"], a["text"], a["picture"], a["link"], texts});
    }
    local.service().store().ReplaceAds(shipped);
    const auto creativeOf = [&](const std::string& unit) {
        for (const cloud::HouseAd& ad : shipped)
            if (ad.unit == unit) return json::parse(ad.texts).value("ger", "");
        return std::string();
    };
    prefs().SetInt(GameManager::SAVESTR_LANGUAGE, int(LanguageByComp::ger));
    OpenLobby();
    Settle();
    const struct {
        bool networked;
        std::string unit;
    } cases[] = {{true, InterstitialAd::ProductionOnlineInterstitialUnit()},
                 {false, InterstitialAd::ProductionInterstitialUnit()},
                 {true, InterstitialAd::ProductionOnlineInterstitialUnit()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        const int before = backend.Count("GET", "ads/" + c.unit);
        GameManager::lastMatchNetworked() = c.networked;
        GameManager::gameState() = GameState::GameDefeat;
        engine->LoadScene(GameManager::SCENE_LOBBY);
        Step();
        Settle();
        EXPECT_EQ(backend.Count("GET", "ads/" + c.unit), before + 1);
        ASSERT_TRUE(Shown("Interstitial"));
        const std::string expected = creativeOf(c.unit);
        ASSERT_FALSE(expected.empty()) << "the shipped creative has a German text";
        EXPECT_EQ(TextOf("Text", Named("Creative")), expected);
        Tap("CloseBtn");
    }
    EXPECT_NE(creativeOf(InterstitialAd::ProductionOnlineInterstitialUnit()),
              creativeOf(InterstitialAd::ProductionInterstitialUnit()));
}

// In a window wider than the portrait picture the ad's dim layer covers the whole window below
// the banner, the bars beside the picture included, not only the picture.
TEST_F(CloudGameTest, TheInterstitialDimsTheWholeWindowBelowTheBanner) {
    auto wide = std::make_unique<Screen>(1600, 900);
    engine->State<GameManager::ForcedTestMode>().on = true;
    prefs().SetString(GameManager::SAVESTR_NICKNAME, "Tester");
    Open(GameManager::SCENE_LOBBY);
    Step();
    GameManager::gameState() = GameState::GameDefeat;
    engine->LoadScene(GameManager::SCENE_LOBBY);
    Step();
    Settle();
    ASSERT_TRUE(Shown("Interstitial"));
    const float strip = Canvas::ReservedTop(*engine);
    ASSERT_GT(strip, 0.0f) << "the banner shows";
    const Rect dim = Must("Dim", Named("InterstitialDim")).GetComponent<RectTransform>()->ScreenRect();
    EXPECT_NEAR(dim.x, 0.0f, 0.5f);
    EXPECT_NEAR(dim.y, 0.0f, 0.5f);
    EXPECT_NEAR(dim.width, 1600.0f, 0.5f);
    EXPECT_NEAR(dim.height, 900.0f - strip, 0.5f);
    const Rect picture = Must("Creative").GetComponent<RectTransform>()->ScreenRect();
    EXPECT_LT(picture.width, 1600.0f * 0.5f) << "the ad itself keeps the portrait picture's size";
    Tap("CloseBtn");
    EXPECT_EQ(engine->FindObject("InterstitialDim"), nullptr) << "the dim layer goes with the ad";
}

// After a lost match the interstitial comes over the results panel: the panel waits under it,
// out of reach of taps while the ad is up, and is still there for the player once it is closed.
TEST_F(CloudGameTest, TheResultsOfALostMatchWaitUnderTheInterstitialUntilItIsClosed) {
    engine->State<GameManager::ForcedTestMode>().on = true;
    prefs().SetString(GameManager::SAVESTR_NICKNAME, "Tester");
    Open(GameManager::SCENE_LOBBY);
    Step();
    MatchSummary& summary = engine->State<MatchSummary>();
    summary = MatchSummary{};
    summary.pending = true;
    summary.score = 30;
    summary.ratingBefore = 100;
    summary.ratingAfter = 92;
    GameManager::gameState() = GameState::GameDefeat;
    engine->LoadScene(GameManager::SCENE_LOBBY);
    Step();
    Settle();
    ASSERT_TRUE(Shown("Interstitial"));
    ASSERT_TRUE(Shown("ResultPanel"));
    Tap("ResultOkBtn", Named("ResultPanel"));
    EXPECT_TRUE(Shown("ResultPanel")) << "a tap on the ad reached the panel under it";
    Tap("CloseBtn");
    EXPECT_FALSE(Shown("Interstitial"));
    ASSERT_TRUE(Shown("ResultPanel"));
    EXPECT_EQ(Named("Value", Named("Rating"))->GetComponent<Text>()->color, ResultPanel::LOSS_COLOR) << "92 is a fall";
    Tap("ResultOkBtn", Named("ResultPanel"));
    EXPECT_FALSE(Shown("ResultPanel"));

    // Escape closes the interstitial first, as its close button would, then the results.
    summary.pending = true;
    engine->LoadScene(GameManager::SCENE_LOBBY);
    Step();
    Settle();
    ASSERT_TRUE(Shown("Interstitial"));
    EventSystem::FindOrCreate(*engine).Back();
    Step();
    EXPECT_FALSE(Shown("Interstitial"));
    EXPECT_TRUE(Shown("ResultPanel"));
    EventSystem::FindOrCreate(*engine).Back();
    Step();
    EXPECT_FALSE(Shown("ResultPanel"));
}

TEST_F(CloudGameTest, AFailingInterstitialIsRetriedAFewTimesWithGrowingGaps) {
    backend.fault = [](const CloudRequest& r) -> std::optional<Reply> {
        if (r.path.rfind("ads/", 0) == 0)
            return Reply{cloud::STATUS_UNREACHABLE, json{{"error", {{"code", "unreachable"}}}}};
        return std::nullopt;
    };
    OpenLobby();
    GameManager::gameState() = GameState::GameDefeat;
    engine->LoadScene(GameManager::SCENE_LOBBY);
    Step();
    for (int i = 0; i < 40; ++i) {
        Answer();
        RunFor(1);
    }
    const auto tries = backend.Times("GET", "ads/interstitial");
    ASSERT_EQ(tries.size(), size_t(1 + InterstitialAd::MAX_RETRIES));
    for (size_t i = 2; i < tries.size(); ++i) EXPECT_GT(tries[i] - tries[i - 1], tries[i - 1] - tries[i - 2]);
}

TEST_F(CloudGameTest, AnInterstitialThatLoadsAfterTheLobbyHasGoneIsNotShownOverTheMatch) {
    OpenLobby();
    engine->Service<GameManager>()->isTestMode = true;
    GameManager::gameState() = GameState::GameDefeat;
    engine->LoadScene(GameManager::SCENE_LOBBY);
    Step();
    ASSERT_EQ(worker.Outstanding() > 0, true);
    engine->Service<GameManager>()->ChangeGameState(GameState::PlayMulti);
    ASSERT_TRUE(RunUntil([&] { return engine->activeSceneName() == GameManager::SCENE_MULTI; }, 30));
    Answer();
    RunFor(1);
    EXPECT_EQ(engine->FindObject("Interstitial"), nullptr);
}

// A house creative with texts in other languages shows the player's, and follows a change of
// language made in the lobby; a language it has no text for gets its own text.
TEST_F(CloudGameTest, TheBannerShowsTheCreativeInThePlayersLanguageAndFollowsAChange) {
    local.service().store().ReplaceAds(
        {{BannerAd::ProductionBannerUnit(), "Play online", "", "", R"({"ger":"Online spielen","kor":"온라인 대전"})"}});
    prefs().SetInt(GameManager::SAVESTR_LANGUAGE, int(LanguageByComp::ger));
    OpenLobby();
    Settle();
    BannerAd* ads = engine->Service<BannerAd>();
    ASSERT_NE(ads, nullptr);
    EXPECT_EQ(ads->CreativeText(), "Online spielen");
    EXPECT_EQ(TextOf("Text", Named("Banner")), "Online spielen");
    for (const auto& [language, text] :
         {std::pair{LanguageByComp::kor, "온라인 대전"}, std::pair{LanguageByComp::tha, "Play online"}}) {
        prefs().SetInt(GameManager::SAVESTR_LANGUAGE, int(language));
        RunFor(1.0);
        EXPECT_EQ(TextOf("Text", Named("Banner")), text);
    }
}

TEST(AdRequest, NamesTheBuildsTwoTestDevices) {
    const auto query = AdRequest::Query("d1");
    std::string devices;
    for (const auto& [k, v] : query)
        if (k == "testDevices") devices = v;
    EXPECT_EQ(std::count(devices.begin(), devices.end(), ','), 1) << devices;
    EXPECT_EQ(BannerAd::TestDevices().size(), 2u);
}

}  // namespace
}  // namespace swerve::test
