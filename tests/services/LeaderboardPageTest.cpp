// The leaderboard page as a browser shows it: swerve-cloud on loopback with the game's flag
// pictures, players posted over HTTP, and Debian's headless Chromium reading the page at a
// desktop's width from the command line, and as a phone lays it out (390 CSS pixels, touch, the
// DevTools protocol's device emulation, through tests/services/leaderboard_page.js: a window of
// 390 pixels is not a phone, it lays the page out 500 wide). Chromium is kept to loopback and to a
// profile folder of its own. The pictures go to the build folder as leaderboard-phone.png and
// leaderboard-desktop.png (docs/ shows them).
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cloud/local/LocalCloudBackend.h"
#include "platform/render/PixelImage.h"
#include "platform/services/CloudBackend.h"
#include "services/CloudProcess.h"
#include "support/TempDir.h"

namespace swerve::test {
namespace {

namespace fs = std::filesystem;
using cloud::HttpCloudBackend;
using nlohmann::json;

const std::string kFlags = SWERVE_SOURCE_DIR "/resources/Sprite/NationalFlag";

std::string Chromium() {
    for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (fs::exists(candidate)) return candidate;
    return {};
}

// Runs Chromium headless on url at width x height; "--dump-dom" gives the page after its scripts,
// "--screenshot=FILE" a picture. The exit code, and what it printed on standard output.
std::pair<int, std::string> Browse(const std::string& url, int width, int height, const std::string& what,
                                   const fs::path& profile) {
    const std::string command =
        "timeout 60 " + Chromium() +
        " --headless=new --no-sandbox --disable-gpu --hide-scrollbars --no-first-run"
        " --disable-background-networking --disable-component-update --disable-sync --disable-extensions"
        " --host-resolver-rules='MAP * ~NOTFOUND , EXCLUDE 127.0.0.1' --user-data-dir='" +
        profile.string() + "' --window-size=" + std::to_string(width) + "," + std::to_string(height) + " " + what +
        " '" + url + "' 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return {-1, {}};
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
    const int status = pclose(out);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// Runs of at least `minLength` pixels of the boards' panel colour along a line of the picture.
int PanelRuns(const PixelImage& picture, bool horizontal, int at, int minLength = 30) {
    const auto isPanel = [](Color32 c) {
        return std::abs(int(c.r) - 0x1c) < 6 && std::abs(int(c.g) - 0x21) < 6 && std::abs(int(c.b) - 0x30) < 6;
    };
    int runs = 0, length = 0;
    const int end = horizontal ? picture.width : picture.height;
    for (int i = 0; i <= end; ++i) {
        const bool panel = i < end && isPanel(horizontal ? picture.At(i, at) : picture.At(at, i));
        if (panel) {
            ++length;
        } else {
            if (length >= minLength) ++runs;
            length = 0;
        }
    }
    return runs;
}

TEST(LeaderboardPage, TheThreeBoardsWithNamesFlagsAndScoresAtPhoneAndDesktopWidths) {
    ASSERT_FALSE(Chromium().empty()) << "Debian's chromium is needed here; scripts/setup installs it";
    TempDir dir("leaderboard-page");
    CloudProcess service({"--db", "sqlite:" + (dir / "service.sqlite").string(), "--rate", "0", "--flags", kFlags});
    ASSERT_GT(service.port(), 0) << service.banner();
    HttpCloudBackend http(service.url());

    struct Player {
        const char* name;
        const char* flag;
        int score, wins, combo;
    };
    const Player players[] = {
        {"Ana", "IN", 4200, 12, 9},
        {"<b>Kim</b>", "KR", 3100, 30, 4},
        {"José", "BR", 5000, 7, 15},
        {"Player0001", "", 900, 1, 1},
    };
    for (size_t i = 0; i < std::size(players); ++i) {
        const Player& p = players[i];
        const auto code =
            http.Call({"POST", "auth/device", json{{"deviceKey", std::string(64, char('a' + i))}}, {}, {}, {}});
        const auto tokens = http.Call({"POST", "auth/token", json{{"code", code.body["code"]}}, {}, {}, {}});
        ASSERT_TRUE(tokens.ok()) << tokens.body.dump();
        const std::string token = tokens.body["token"], uid = tokens.body["uid"];
        const json save{{"winCnt", p.wins}, {"defeatCnt", 2}, {"mmr", 150}, {"winningStreak", 0}, {"difficBoost", 0}};
        ASSERT_TRUE(http.Call({"PUT", "data/users/" + uid + "/save", save, token, {}, {}}).ok());
        for (const auto& [board, value] :
             {std::pair{"best_score", p.score}, {"wins", p.wins}, {"best_combo", p.combo}}) {
            const auto r = http.Call({"POST",
                                      std::string("leaderboards/") + board + "/scores",
                                      json{{"value", value}, {"name", p.name}, {"flag", p.flag}},
                                      token,
                                      {},
                                      {}});
            ASSERT_TRUE(r.ok()) << board << " " << r.body.dump();
        }
    }

    const std::string url = service.url() + "/leaderboards";
    const auto [domExit, dom] = Browse(url, 390, 844, "--dump-dom", dir / "profile");
    ASSERT_EQ(domExit, 0);
    for (const char* board : {"best_score", "wins", "best_combo"})
        EXPECT_NE(dom.find("<section id=\"" + std::string(board) + "\""), std::string::npos) << board;
    // Best score first on its board: José 5000, Ana 4200, Kim 3100, Player0001 900.
    const size_t best = dom.find("id=\"best_score\""), wins = dom.find("id=\"wins\"");
    const size_t jose = dom.find("José", best), ana = dom.find("Ana", best);
    EXPECT_TRUE(jose < ana && ana < wins) << dom;
    EXPECT_NE(dom.find("5000"), std::string::npos);
    EXPECT_NE(dom.find("&lt;b&gt;Kim&lt;/b&gt;"), std::string::npos) << "a name is text, never markup";
    EXPECT_EQ(dom.find("<b>Kim"), std::string::npos);
    for (const char* flag : {"IN", "KR", "BR"})
        EXPECT_NE(dom.find("src=\"/flags/" + std::string(flag) + ".png\""), std::string::npos) << flag;
    httplib::Client raw("127.0.0.1", service.port());
    const auto png = raw.Get("/flags/IN.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->status, 200);
    EXPECT_EQ(png->body.substr(1, 3), "PNG");
    EXPECT_EQ(raw.Get("/flags/XX.png")->status, 404);

    // The boards stand side by side on a desktop.
    const struct {
        const char* name;
        int width, height;
        int across, down;  // panels met by a line across just inside their tops, and down inside their left edges
    } views[] = {{"desktop", 1280, 800, 3, 1}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        const fs::path file = dir / (std::string("leaderboard-") + v.name + ".png");
        const auto [exit, text] =
            Browse(url, v.width, v.height, "--screenshot='" + file.string() + "'", dir / "profile");
        ASSERT_EQ(exit, 0) << text;
        const auto picture = PixelImage::ReadPng(file);
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->width, v.width);
        // Clear of the text: 7 px into the first row of panels, and in the panels' left padding.
        EXPECT_EQ(PanelRuns(*picture, true, 70), v.across);
        EXPECT_EQ(PanelRuns(*picture, false, 20), v.down);
        std::error_code ec;
        fs::copy_file(file, fs::path(SWERVE_BINARY_DIR) / file.filename(), fs::copy_options::overwrite_existing, ec);
    }
}

struct Posted {
    std::string uid, token;
};

// Signs a player in, gives it a cloud record of `wins` and posts its three bests.
Posted PostPlayer(HttpCloudBackend& http, const std::string& key, const std::string& name, const std::string& flag,
                  int score, int wins, int combo) {
    const auto code = http.Call({"POST", "auth/device", json{{"deviceKey", key}}, {}, {}, {}});
    const auto tokens = http.Call({"POST", "auth/token", json{{"code", code.body["code"]}}, {}, {}, {}});
    if (!tokens.ok()) return {};
    Posted p{tokens.body["uid"], tokens.body["token"]};
    const json save{{"winCnt", wins}, {"defeatCnt", 2}, {"mmr", 150}, {"winningStreak", 0}, {"difficBoost", 0}};
    const auto written = http.Call({"PUT", "data/users/" + p.uid + "/save", save, p.token, {}, {}});
    EXPECT_TRUE(written.ok()) << written.body;
    for (const auto& [board, value] : {std::pair{"best_score", score}, {"wins", wins}, {"best_combo", combo}}) {
        const auto r = http.Call({"POST",
                                  std::string("leaderboards/") + board + "/scores",
                                  json{{"value", value}, {"name", name}, {"flag", flag}},
                                  p.token,
                                  {},
                                  {}});
        EXPECT_TRUE(r.ok()) << board << ": " << r.body;
        if (!r.ok() || !written.ok()) return {};
    }
    return p;
}

TEST(LeaderboardPage, AtAPhonesWidthLongNamesEndInAnEllipsisAndThePlayerFindsTheirOwnRank) {
    ASSERT_FALSE(Chromium().empty()) << "Debian's chromium is needed here; scripts/setup installs it";
    ASSERT_EQ(std::system("node --version > /dev/null 2>&1"), 0)
        << "node is needed to drive Chromium; scripts/setup installs it";
    TempDir dir("leaderboard-phone");
    CloudProcess service({"--db", "sqlite:" + (dir / "service.sqlite").string(), "--rate", "0", "--flags", kFlags});
    ASSERT_GT(service.port(), 0) << service.banner();
    HttpCloudBackend http(service.url());
    const std::string long30 = "Wolfgang Amadeus Mozart Junior", long32 = "Maximilian-Alexander von Habsbur";
    ASSERT_EQ(long30.size(), 30u);
    ASSERT_EQ(long32.size(), 32u);
    // 22 players, the top 20 shown; the last of them is the one looking, ranked 22nd on the
    // scores, with no combo at all (a zero shows nowhere).
    for (int i = 0; i < 21; ++i) {
        const std::string name = i == 0   ? long32
                                 : i == 1 ? long30
                                 : i == 2 ? "\u202Eevil\u202C Ann"
                                          : "P" + std::to_string(i);
        ASSERT_FALSE(PostPlayer(http, std::string(63, 'a') + char('a' + i), name, i % 2 ? "KR" : "BR", 10'000 - i * 100,
                                50 - i, 30 - i)
                         .uid.empty())
            << i;
    }
    const Posted me = PostPlayer(http, std::string(64, 'z'), "Me, myself and I, long name", "IN", 5, 1, 0);
    ASSERT_FALSE(me.uid.empty());

    const fs::path picture = dir / "leaderboard-phone.png";
    const std::string command = "timeout 90 node '" SWERVE_SOURCE_DIR "/tests/services/leaderboard_page.js' '" +
                                service.url() + "/leaderboards?me=" + me.uid + "' '" + picture.string() + "'";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_TRUE(out);
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
    ASSERT_EQ(pclose(out), 0) << text;
    const json facts = json::parse(text, nullptr, false);
    ASSERT_TRUE(facts.is_object()) << text;

    EXPECT_EQ(facts["innerWidth"], 390) << "laid out at the phone's own width";
    EXPECT_LE(facts["scrollWidth"].get<int>(), 390) << "nothing reaches past the screen";
    EXPECT_GT(facts["touch"].get<int>(), 0);
    std::map<std::string, std::string> myRank;
    int cut = 0;
    for (const json& row : facts["rows"]) {
        const std::string what = row["board"].get<std::string>() + " #" + row["rank"].get<std::string>() + " " +
                                 row["name"].get<std::string>();
        EXPECT_TRUE(row["rankInside"] && row["nameInside"] && row["scoreInside"]) << what;
        EXPECT_NE(row["score"], "0") << what << ": a zero is no entry";
        EXPECT_EQ(row["name"].get<std::string>().find("\u202E"), std::string::npos) << what;
        if (row["cut"]) {
            ++cut;
            EXPECT_EQ(row["ellipsis"], "ellipsis") << what;
        }
        if (row["me"]) myRank[row["board"]] = row["rank"];
    }
    EXPECT_GE(cut, 6) << "the two long names and the looking player's on every board are cut";
    EXPECT_EQ(myRank["best_score"], "22");
    EXPECT_EQ(myRank["wins"], "22");
    EXPECT_EQ(myRank.count("best_combo"), 0u) << "no combo, no row";
    EXPECT_EQ(myRank.size(), 2u);
    std::error_code ec;
    fs::copy_file(picture, fs::path(SWERVE_BINARY_DIR) / picture.filename(), fs::copy_options::overwrite_existing, ec);
}

}  // namespace
}  // namespace swerve::test

namespace swerve::test {
namespace {

// The local service (the game's own, in the data folder) serves its page on loopback, as a browser
// opens only the web's addresses: the boards, the flags beside them, and nothing else.
TEST(LocalLeaderboardPage, IsServedOnLoopbackWithItsFlagsAndNothingElseUntilTheBackendGoes) {
    TempDir dir("localboards");
    std::map<std::string, fs::path> flags = {{"KR", fs::path(SWERVE_SOURCE_DIR) / "resources/Sprite/NationalFlag"}};
    for (const auto& entry : fs::directory_iterator(fs::path(SWERVE_SOURCE_DIR) / "resources/Sprite/NationalFlag")) {
        if (entry.path().filename().string().find("_KR.png") != std::string::npos) flags["KR"] = entry.path();
    }
    std::string url;
    int port = 0;
    {
        cloud::CloudSettings settings;
        settings.flagPicture = [](const std::string& code) { return code == "KR" ? "/flags/KR" : std::string(); };
        cloud::LocalCloudBackend backend("sqlite:" + (dir.path() / "cloud.sqlite").string(),
                                         dir.path() / "leaderboards.html", settings);
        backend.SetFlagFiles(flags);
        url = backend.LeaderboardPageUrl();
        ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
        port = std::stoi(url.substr(17));
        EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(port) + "/leaderboards");
        EXPECT_EQ(backend.LeaderboardPageUrl(), url) << "one server for the run";
        EXPECT_TRUE(fs::exists(dir.path() / "leaderboards.html"));

        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(2, 0);
        client.set_read_timeout(2, 0);
        auto page = client.Get("/leaderboards");
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        EXPECT_NE(page->body.find("<html"), std::string::npos);
        auto flag = client.Get("/flags/KR");
        ASSERT_TRUE(flag);
        EXPECT_EQ(flag->status, 200);
        EXPECT_EQ(flag->body.substr(1, 3), "PNG");
        // Hostile asks: other paths, a way out of the flags, another method, a flood of a body.
        for (const char* path : {"/", "/leaderboards.html", "/flags/XX", "/flags/../../etc/passwd", "/flags/KR/../../x",
                                 "/%2e%2e/etc/passwd", "/cloud.sqlite"}) {
            auto r = client.Get(path);
            ASSERT_TRUE(r) << path;
            EXPECT_EQ(r->status, 404) << path;
        }
        auto post = client.Post("/leaderboards", std::string(1 << 20, 'x'), "text/plain");
        EXPECT_TRUE(!post || post->status >= 400);
        auto again = client.Get("/leaderboards");
        ASSERT_TRUE(again) << "the server still answers after the hostile asks";
        EXPECT_EQ(again->status, 200);
    }
    // Gone with the backend.
    httplib::Client after("127.0.0.1", port);
    after.set_connection_timeout(1, 0);
    EXPECT_FALSE(after.Get("/leaderboards"));
}

}  // namespace
}  // namespace swerve::test
