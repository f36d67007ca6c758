// The game's code against a real swerve-cloud on loopback, as a player's runs would meet it:
// swerve-sim signs in with the lobby's leaderboard button, plays three matches against the
// computer and quits; the service then holds the record of the preference store, the three boards
// and the six-parameter match events. A second install with an empty data folder and the same
// game-services identity gets its counters back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/prefs/PrefStore.h"
#include "platform/services/CloudBackend.h"
#include "platform/services/CloudStore.h"
#include "services/CloudProcess.h"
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

SimRun RunSim(const std::string& url, const fs::path& dataDir, int matches, const fs::path& scratch) {
    const fs::path err = scratch / "sim-stderr.txt";
    const std::string command = "timeout 120 '" SWERVE_BINARY_DIR "/swerve-sim' --cloud " + url + " --sign-in --json --seed 7 --matches " +
                                std::to_string(matches) + " --data-dir '" + dataDir.string() + "' 2>'" + err.string() + "'";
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
        EXPECT_NE(run.errors.find("leaderboards at " + service.url() + "/leaderboards"), std::string::npos) << run.errors;
        last = run.matches.back()["prefs"];

        // The record on the service is the preference store's, read with the player's own sign-in.
        const json account = ReadJson(dir / "first" / "cloud-account.json");
        ASSERT_TRUE(account.is_object());
        uid = account["uid"];
        HttpCloudBackend http(service.url());
        const auto tokens = http.Call({"POST", "auth/refresh", json{{"refreshToken", account["refreshToken"]}}, {}, {}, {}});
        ASSERT_TRUE(tokens.ok()) << tokens.body.dump();
        const auto save = http.Call({"GET", "data/users/" + uid + "/save", nullptr, tokens.body["token"], {}, {}});
        ASSERT_TRUE(save.ok()) << save.body.dump();
        EXPECT_EQ(save.body["value"], (json{{"winCnt", last["WinCnt"]}, {"defeatCnt", last["DefeatCnt"]}, {"mmr", last["MMR"]},
                                            {"winningStreak", last["WinStreak"]}, {"difficBoost", last["AIBoostCnt"]}}));

        // The boards after the press at the end: each holds the player's stored best.
        const std::pair<const char*, const char*> boards[] = {{"best_score", "BestMultiScore"}, {"wins", "WinCnt"}, {"best_combo", "BestMultiCombo"}};
        for (const auto& [board, key] : boards) {
            const auto top = http.Call({"GET", std::string("leaderboards/") + board, nullptr, {}, {}, {{"limit", "10"}}});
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

}  // namespace
}  // namespace swerve::test
