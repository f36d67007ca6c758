// The game's code against a real swerve-cloud on loopback, as a player's runs would meet it:
// swerve-sim signs in with the lobby's leaderboard button, plays three matches against the
// computer and quits; the service then holds the record of the preference store, the three boards
// and the six-parameter match events. A second install with an empty data folder and the same
// game-services identity gets its counters back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cloud/core/CloudStore.h"
#include "platform/prefs/PrefStore.h"
#include "platform/services/CloudBackend.h"
#include "services/CloudProcess.h"
#include "services/RawService.h"
#include "support/TempDir.h"

namespace swerve::test {
namespace {

namespace fs = std::filesystem;
using cloud::CloudRequest;
using cloud::HttpCloudBackend;
using nlohmann::json;

struct SimRun {
    int exitCode = -1;
    std::vector<json> matches;  // one object per match (--json)
    std::string errors;
};

SimRun RunSim(const std::string& url, const fs::path& dataDir, int matches, const fs::path& scratch,
              const std::string& env = "", bool signIn = true, const std::string& extra = "") {
    const fs::path err = scratch / ("sim-stderr-" + dataDir.filename().string() + ".txt");
    const std::string command = env + " timeout 120 '" SWERVE_BINARY_DIR "/swerve-sim' --cloud " + url +
                                (signIn ? " --sign-in" : "") + " --json --seed 7 --matches " + std::to_string(matches) +
                                " --data-dir '" + dataDir.string() + "' " + extra + " 2>'" + err.string() + "'";
    SimRun run;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return run;
    char line[4096];
    while (std::fgets(line, sizeof line, out)) {
        const json j = json::parse(line, nullptr, false);
        if (j.is_object()) run.matches.push_back(j);
    }
    const int status = pclose(out);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    run.errors = text.str();
    return run;
}

json ReadJson(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str(), nullptr, false);
}

TEST(CloudSimProcess, ThreeMatchesReachTheServiceAndASecondInstallGetsTheCountersBack) {
    TempDir dir("cloud-sim");
    const std::string db = "sqlite:" + (dir / "service.sqlite").string();
    std::string uid;
    json last;
    {
        CloudProcess service({"--db", db, "--rate", "0"});
        ASSERT_GT(service.port(), 0) << service.banner();
        const SimRun run = RunSim(service.url(), dir / "first", 3, dir);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        ASSERT_EQ(run.matches.size(), 3u) << run.errors;
        EXPECT_NE(run.errors.find("leaderboards at " + service.url() + "/leaderboards"), std::string::npos)
            << run.errors;
        last = run.matches.back()["prefs"];

        // The record on the service is the preference store's, read with the player's own sign-in.
        const json account = ReadJson(dir / "first" / "cloud-account.json");
        ASSERT_TRUE(account.is_object());
        uid = account["uid"];
        HttpCloudBackend http(service.url());
        const auto tokens =
            http.Call({"POST", "auth/refresh", json{{"refreshToken", account["refreshToken"]}}, {}, {}, {}});
        ASSERT_TRUE(tokens.ok()) << tokens.body.dump();
        const auto save = http.Call({"GET", "data/users/" + uid + "/save", nullptr, tokens.body["token"], {}, {}});
        ASSERT_TRUE(save.ok()) << save.body.dump();
        EXPECT_EQ(save.body["value"], (json{{"winCnt", last["WinCnt"]},
                                            {"defeatCnt", last["DefeatCnt"]},
                                            {"mmr", last["MMR"]},
                                            {"winningStreak", last["WinStreak"]},
                                            {"difficBoost", last["AIBoostCnt"]}}));

        // The boards after the press at the end: each holds the player's stored best.
        const std::pair<const char*, const char*> boards[] = {
            {"best_score", "BestMultiScore"}, {"wins", "WinCnt"}, {"best_combo", "BestMultiCombo"}};
        for (const auto& [board, key] : boards) {
            const auto top =
                http.Call({"GET", std::string("leaderboards/") + board, nullptr, {}, {}, {{"limit", "10"}}});
            ASSERT_TRUE(top.ok()) << board;
            ASSERT_EQ(top.body["entries"].size(), 1u) << board;
            EXPECT_EQ(top.body["entries"][0]["value"], last[key]) << board;
        }
    }

    // The match events, stored with their six parameters in order and type.
    {
        auto store = cloud::CloudStore::Open(db, 1);
        int matchEvents = 0;
        for (const cloud::StoredEvent& e : store->EventsOf(uid)) {
            if (e.name.find("_ai_win") == std::string::npos && e.name.find("_ai_defeat") == std::string::npos) continue;
            ++matchEvents;
            ASSERT_EQ(e.params.size(), 6u) << e.name;
            const char* names[] = {"win_cnt", "defeat_cnt", "mmr", "winning_streak", "difficult_boost", "difficult"};
            for (size_t i = 0; i < 6; ++i) {
                EXPECT_EQ(e.params[i].name, names[i]);
                EXPECT_EQ(e.params[i].type, i < 5 ? "long" : "string") << names[i];
            }
        }
        EXPECT_EQ(matchEvents, 3);
    }

    // A new install: an empty data folder but the same game-services identity (the device key).
    fs::create_directories(dir / "second");
    const json key{{"deviceKey", ReadJson(dir / "first" / "cloud-account.json")["deviceKey"]}};
    std::ofstream(dir / "second" / "cloud-account.json") << key.dump();
    {
        CloudProcess service({"--db", db, "--rate", "0"});
        ASSERT_GT(service.port(), 0) << service.banner();
        const SimRun run = RunSim(service.url(), dir / "second", 0, dir);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
    }
    PrefStore prefs = PrefStore::Open(dir / "second");
    EXPECT_EQ(prefs.GetInt("WinCnt", 0), last["WinCnt"].get<int>());
    EXPECT_EQ(prefs.GetInt("DefeatCnt", 0), last["DefeatCnt"].get<int>());
    EXPECT_EQ(prefs.GetInt("MMR", 100), last["MMR"].get<int>());
    EXPECT_EQ(prefs.GetInt("WinStreak", 0), last["WinStreak"].get<int>());
    EXPECT_EQ(prefs.GetInt("AIBoostCnt", 0), last["AIBoostCnt"].get<int>());
}

// A run killed the instant its match's counters are committed, before anything else has heard of
// the match: the next start signs in, finds the older cloud record, and keeps the match all the
// same, and sends it up.
TEST(CloudSimProcess, AKillRightAfterAMatchIsCommittedLosesNothingAtTheNextSignIn) {
    TempDir dir("cloud-sim");
    CloudProcess service({"--db", "sqlite:" + (dir / "service.sqlite").string(), "--rate", "0"});
    ASSERT_GT(service.port(), 0) << service.banner();
    const SimRun synced = RunSim(service.url(), dir / "data", 2, dir);
    ASSERT_EQ(synced.exitCode, 0) << synced.errors;
    const SimRun killed = RunSim(service.url(), dir / "data", 1, dir, "SWERVE_KILL_AT=match-committed");
    EXPECT_NE(killed.exitCode, 0) << "the hook did not kill the run";
    int played = 0;
    {
        PrefStore prefs = PrefStore::Open(dir / "data");
        played = prefs.GetInt("WinCnt", 0) + prefs.GetInt("DefeatCnt", 0);
    }
    ASSERT_EQ(played, 3) << "the killed run's match is in the store";
    const SimRun next = RunSim(service.url(), dir / "data", 0, dir);
    ASSERT_EQ(next.exitCode, 0) << next.errors;
    PrefStore prefs = PrefStore::Open(dir / "data");
    EXPECT_EQ(prefs.GetInt("WinCnt", 0) + prefs.GetInt("DefeatCnt", 0), 3) << next.errors;
    const json account = ReadJson(dir / "data" / "cloud-account.json");
    HttpCloudBackend http(service.url());
    const auto tokens =
        http.Call({"POST", "auth/refresh", json{{"refreshToken", account["refreshToken"]}}, {}, {}, {}});
    ASSERT_TRUE(tokens.ok()) << tokens.body.dump();
    const auto save = http.Call(
        {"GET", "data/users/" + account["uid"].get<std::string>() + "/save", nullptr, tokens.body["token"], {}, {}});
    ASSERT_TRUE(save.ok()) << save.body.dump();
    EXPECT_EQ(save.body["value"]["winCnt"].get<int>() + save.body["value"]["defeatCnt"].get<int>(), 3);
}

// A service that trickles its answer a byte at a time, or takes the connection and never
// answers: the run still ends within the wait it documents (10 s for the requests in flight),
// with its events kept for the next run.
TEST(CloudSimProcess, ASlowOrSilentServiceDoesNotHoldTheQuit) {
    TempDir dir("cloud-sim");
    const RawService::Mode modes[] = {RawService::Mode::Trickle, RawService::Mode::Silent};
    std::vector<std::future<void>> runs;
    for (RawService::Mode mode : modes) {
        runs.push_back(std::async(std::launch::async, [&dir, mode] {
            RawService service(mode, 100);
            const fs::path data = dir / (mode == RawService::Mode::Trickle ? "trickle" : "silent");
            const auto start = std::chrono::steady_clock::now();
            const SimRun run = RunSim(service.url(), data, 1, dir, "", /*signIn=*/false);
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_EQ(run.exitCode, 0) << run.errors;
            EXPECT_LT(took, 25.0) << run.errors;
            EXPECT_GT(service.connections(), 0) << "the run never reached the service";
            const json outbox = ReadJson(data / "cloud-outbox.json");
            ASSERT_TRUE(outbox.is_object()) << run.errors;
            EXPECT_FALSE(outbox["batches"].empty()) << "the match's event waits for the next run";
        }));
    }
    for (auto& r : runs) r.get();
}

// A small tmpfs of the test's own as the data folder, unmounted whatever the outcome. Mounting
// needs root; where it is refused the test is skipped.
class SmallDisk {
public:
    SmallDisk(const fs::path& where, const char* size) : where_(where) {
        fs::create_directories(where_);
        const std::string command =
            std::string("mount -t tmpfs -o size=") + size + " tmpfs '" + where_.string() + "' 2>/dev/null";
        mounted_ = std::system(command.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) std::system(("umount -l '" + where_.string() + "'").c_str());
    }
    bool mounted() const { return mounted_; }
    bool ReadOnly() { return std::system(("mount -o remount,ro '" + where_.string() + "'").c_str()) == 0; }

private:
    fs::path where_;
    bool mounted_ = false;
};

int Lines(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A session of 300 matches with the local service, on a disk with 1 MB: the stores and their
// journals fit, every match is saved, and the log stays short.
TEST(CloudSimProcess, ThreeHundredMatchesOnA1MBDiskAreAllSaved) {
    TempDir dir("cloud-sim");
    SmallDisk disk(dir / "disk", "1m");
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs could be mounted here (not root?)";
    const fs::path err = dir / "err.txt";
    const std::string command = "timeout 120 '" SWERVE_BINARY_DIR
                                "/swerve-sim' --cloud local --matches 300 --seed 3 --data-dir '" +
                                (dir / "disk" / "data").string() + "' >/dev/null 2>'" + err.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(err);
    const std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PrefStore prefs = PrefStore::Open(dir / "disk" / "data");
    EXPECT_EQ(prefs.GetInt("WinCnt", 0) + prefs.GetInt("DefeatCnt", 0), 300) << errors;
    EXPECT_LE(Lines(errors, "\n"), 5) << errors;

    // A disk too small for the session fills up in the middle of it: each store says so once,
    // not once a match or once a request.
    SmallDisk tiny(dir / "tiny", "300k");
    ASSERT_TRUE(tiny.mounted());
    const std::string again = "timeout 120 '" SWERVE_BINARY_DIR
                              "/swerve-sim' --cloud local --matches 300 --seed 3 --data-dir '" +
                              (dir / "tiny" / "data").string() + "' >/dev/null 2>'" + err.string() + "'";
    EXPECT_EQ(std::system(again.c_str()), 0);
    std::ifstream in2(err);
    const std::string full((std::istreambuf_iterator<char>(in2)), std::istreambuf_iterator<char>());
    EXPECT_LE(Lines(full, "\n"), 8) << full;
    EXPECT_LE(Lines(full, "disk is full"), 2) << full;
}

// A data folder that cannot be written, read-only or full: the game starts all the same, with
// the progress it holds, and says why it cannot save.
TEST(CloudSimProcess, TheGameStartsOnAReadOnlyOrFullDataFolder) {
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full" : "read-only");
        TempDir dir("cloud-sim");
        SmallDisk disk(dir / "disk", "256k");
        if (!disk.mounted()) GTEST_SKIP() << "no tmpfs could be mounted here (not root?)";
        const fs::path data = dir / "disk" / "data";
        ASSERT_EQ(std::system(("'" SWERVE_BINARY_DIR "/swerve-sim' --matches 2 --data-dir '" + data.string() +
                               "' >/dev/null 2>&1")
                                  .c_str()),
                  0);
        if (full) {
            std::system(("head -c 1000000 /dev/zero > '" + (dir / "disk" / "fill").string() + "' 2>/dev/null").c_str());
        } else {
            ASSERT_TRUE(disk.ReadOnly());
        }
        const fs::path err = dir / "err.txt";
        const std::string command = "SDL_VIDEODRIVER=offscreen timeout 60 '" SWERVE_BINARY_DIR
                                    "/swerve' --headless --frames 120 --data-dir '" +
                                    data.string() + "' 2>'" + err.string() + "'";
        const int status = std::system(command.c_str());
        std::ifstream in(err);
        const std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << errors;
        EXPECT_NE(errors.find("cannot be saved"), std::string::npos) << errors;
        PrefStore prefs = PrefStore::Open(data);
        EXPECT_EQ(prefs.GetInt("WinCnt", 0) + prefs.GetInt("DefeatCnt", 0), 2) << "the progress it held is still there";
    }
}

TEST(CloudSimProcess, ATransferCodeBringsTheCountersToAnInstallOfAnotherIdentity) {
    TempDir dir("cloud-sim-transfer");
    CloudProcess service({"--db", "sqlite:" + (dir / "service.sqlite").string(), "--rate", "0"});
    ASSERT_GT(service.port(), 0) << service.banner();
    const SimRun first = RunSim(service.url(), dir / "old-phone", 2, dir, "", true, "--transfer-out");
    ASSERT_EQ(first.exitCode, 0) << first.errors;
    ASSERT_EQ(first.matches.size(), 3u) << "two matches and the code";
    const json last = first.matches[1]["prefs"];
    const std::string code = first.matches[2].value("transferCode", "");
    ASSERT_FALSE(code.empty()) << first.matches[2];
    // A new phone: an empty data folder and a device key of its own, the code typed in.
    const SimRun second = RunSim(service.url(), dir / "new-phone", 0, dir, "", true, "--transfer-in " + code);
    ASSERT_EQ(second.exitCode, 0) << second.errors;
    EXPECT_EQ(ReadJson(dir / "new-phone" / "cloud-account.json")["uid"],
              ReadJson(dir / "old-phone" / "cloud-account.json")["uid"]);
    EXPECT_NE(ReadJson(dir / "new-phone" / "cloud-account.json")["deviceKey"],
              ReadJson(dir / "old-phone" / "cloud-account.json")["deviceKey"]);
    PrefStore prefs = PrefStore::Open(dir / "new-phone");
    EXPECT_EQ(prefs.GetInt("WinCnt", 0), last["WinCnt"].get<int>());
    EXPECT_EQ(prefs.GetInt("DefeatCnt", 0), last["DefeatCnt"].get<int>());
    EXPECT_EQ(prefs.GetInt("MMR", 100), last["MMR"].get<int>());
    // A code is good once.
    const SimRun third = RunSim(service.url(), dir / "third-phone", 0, dir, "", true, "--transfer-in " + code);
    EXPECT_NE(third.exitCode, 0);
    EXPECT_NE(third.errors.find("code_invalid"), std::string::npos) << third.errors;
}

}  // namespace
}  // namespace swerve::test
