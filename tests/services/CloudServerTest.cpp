// swerve-cloud as a real process on loopback: the HTTP face, its limits, stopping, and what a
// SIGKILL in the middle of writes leaves behind.
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "cloud/core/CloudStore.h"
#include "platform/services/CloudCrypto.h"
#include "services/CloudProcess.h"
#include "services/CloudTestStores.h"

namespace swerve::test {
namespace {

using nlohmann::json;

struct Session {
    std::string uid, token;
};

Session SignIn(httplib::Client& http, const std::string& key) {
    auto code = http.Post("/v1/auth/device", json{{"deviceKey", key}}.dump(), "application/json");
    if (!code || code->status != 200) return {};
    auto tokens =
        http.Post("/v1/auth/token", json{{"code", json::parse(code->body)["code"]}}.dump(), "application/json");
    if (!tokens || tokens->status != 200) return {};
    const json t = json::parse(tokens->body);
    return {t["uid"], t["token"]};
}

json ErrorOf(const httplib::Result& r) {
    const json body = r ? json::parse(r->body, nullptr, false) : json();
    return body.is_object() && body.contains("error") ? body["error"] : json();
}

class CloudServerTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!db.ok()) GTEST_SKIP() << db.why();
    }
    TestCloudDatabase db{GetParam()};
};

TEST_P(CloudServerTest, HttpRoundTripAndJsonErrors) {
    CloudProcess cloud({"--db", db.dsn()});
    ASSERT_GT(cloud.port(), 0) << cloud.banner();
    httplib::Client http("127.0.0.1", cloud.port());
    http.set_read_timeout(5, 0);
    const Session s = SignIn(http, std::string(64, 'a'));
    ASSERT_FALSE(s.token.empty());
    const httplib::Headers auth{{"Authorization", "Bearer " + s.token}};
    const std::string save = "/v1/data/users/" + s.uid + "/save";
    const std::string record = R"({"winCnt":1,"defeatCnt":0,"mmr":110,"winningStreak":1,"difficBoost":0})";

    auto absent = http.Get(save, auth);
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->status, 404);
    EXPECT_EQ(ErrorOf(absent)["code"], "absent");

    httplib::Headers create = auth;
    create.emplace("If-Match", "0");
    auto put = http.Put(save, create, record, "application/json");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 200) << put->body;
    auto got = http.Get(save, auth);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->get_header_value("ETag"), "\"1\"");
    EXPECT_EQ(json::parse(got->body)["value"], json::parse(record));
    auto stale = http.Put(save, create, record, "application/json");
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->status, 409);
    EXPECT_EQ(ErrorOf(stale)["revision"], 1);

    struct Case {
        const char* what;
        httplib::Result result;
        int status;
        const char* code;
    };
    httplib::Headers badMatch = auth;
    badMatch.emplace("If-Match", "soon");
    Case cases[] = {
        {"no bearer", http.Get(save), 401, "unauthenticated"},
        {"unknown route", http.Get("/v1/nothing"), 404, "not_found"},
        {"a body past the limit", http.Put(save, auth, std::string(70'000, ' '), "application/json"), 413, "too_large"},
        {"a body that is not JSON", http.Put(save, auth, "{\"winCnt\":", "application/json"), 400, "bad_json"},
        {"a bad If-Match", http.Put(save, badMatch, record, "application/json"), 400, "bad_revision"},
        {"a bad record", http.Put(save, auth, R"({"winCnt":-4})", "application/json"), 422, "bad_record"},
        {"a path outside users/", http.Get("/v1/data/config/x", auth), 403, "forbidden_path"},
        {"a bad limit", http.Get("/v1/leaderboards/wins?limit=x"), 400, "bad_limit"},
        {"an unknown ad unit", http.Get("/v1/ads/nope"), 404, "unknown_unit"},
    };
    for (Case& c : cases) {
        ASSERT_TRUE(c.result) << c.what;
        EXPECT_EQ(c.result->status, c.status) << c.what << ": " << c.result->body;
        EXPECT_EQ(ErrorOf(c.result)["code"], c.code) << c.what << ": " << c.result->body;
    }

    auto score =
        http.Post("/v1/leaderboards/wins/scores", auth, R"({"value":1,"name":"Ann","flag":"KR"})", "application/json");
    ASSERT_TRUE(score);
    EXPECT_EQ(score->status, 200) << score->body;
    auto page = http.Get("/leaderboards");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("Ann"), std::string::npos);
    auto ad = http.Get("/v1/ads/test-banner?device=x&testDevices=a,b");
    ASSERT_TRUE(ad);
    EXPECT_EQ(json::parse(ad->body)["test"], true);
}

TEST_P(CloudServerTest, RateLimitPerAddressAnswersJson429) {
    CloudProcess cloud({"--db", db.dsn(), "--rate", "2"});
    ASSERT_GT(cloud.port(), 0) << cloud.banner();
    httplib::Client http("127.0.0.1", cloud.port());
    int limited = 0, served = 0;
    for (int i = 0; i < 20; ++i) {
        auto r = http.Get("/v1/info");
        ASSERT_TRUE(r);
        if (r->status == 429) {
            ++limited;
            EXPECT_EQ(ErrorOf(r)["code"], "rate_limited");
        } else {
            ++served;
        }
    }
    // A burst of three seconds' worth, then refusals (the run takes far less than a second).
    EXPECT_GE(served, 6);
    EXPECT_LE(served, 8);
    EXPECT_EQ(limited, 20 - served);
}

TEST_P(CloudServerTest, SigkillDuringWritesLosesNoAcknowledgedWrite) {
    std::map<std::string, int64_t> acknowledged;  // path -> value the service confirmed
    std::mutex mutex;
    {
        CloudProcess cloud({"--db", db.dsn(), "--rate", "0"});
        ASSERT_GT(cloud.port(), 0) << cloud.banner();
        std::atomic<bool> stop{false};
        std::vector<std::thread> writers;
        // More writers than the service has threads: on SQLite their writes share commits, and
        // the kill lands in the middle of a group.
        writers.reserve(24);
        for (int w = 0; w < 24; ++w) {
            writers.emplace_back([&, w] {
                httplib::Client http("127.0.0.1", cloud.port());
                http.set_read_timeout(2, 0);
                const Session s = SignIn(http, std::string(64, char('a' + w)));
                if (s.token.empty()) return;
                const httplib::Headers auth{{"Authorization", "Bearer " + s.token}};
                for (int64_t n = 1; !stop; ++n) {
                    const std::string path = "users/" + s.uid + "/r" + std::to_string(n % 5);
                    auto r = http.Put("/v1/data/" + path, auth, json{{"n", n}}.dump(), "application/json");
                    if (!r) return;  // the service is gone
                    if (r->status == 200) {
                        std::lock_guard lock(mutex);
                        acknowledged[path] = n;
                    }
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const int status = cloud.Stop(SIGKILL);
        stop = true;
        for (auto& t : writers) t.join();
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    ASSERT_GT(acknowledged.size(), 8u);
    // The database opens again (SQLite replays its log), passes its check, and holds every write
    // that was answered 200: the value acknowledged last, or one written after it whose answer
    // the kill swallowed.
    CloudProcess again({"--db", db.dsn()});
    ASSERT_GT(again.port(), 0) << again.banner();
    auto store = db.Open(1);
    EXPECT_EQ(store->IntegrityCheck(), "ok");
    for (const auto& [path, n] : acknowledged) {
        const auto record = store->Read(path);
        ASSERT_TRUE(record) << path;
        EXPECT_GE(json::parse(record->body)["n"].get<int64_t>(), n) << path;
    }
}

TEST_P(CloudServerTest, APileOfExpiredTokensCostsEachSignInABoundedBite) {
    db.Open(1);  // the tables
    db.AddExpiredTokens(300'000);
    CloudProcess cloud({"--db", db.dsn(), "--rate", "0"});
    ASSERT_GT(cloud.port(), 0) << cloud.banner();
    httplib::Client http("127.0.0.1", cloud.port());
    http.set_read_timeout(5, 0);
    const Session first = SignIn(http, std::string(64, 'k'));
    ASSERT_FALSE(first.token.empty());
    for (int i = 0; i < 20; ++i) ASSERT_FALSE(SignIn(http, std::string(63, 'k') + char('a' + i)).token.empty()) << i;
    // 21 sign-ins, each 500 expired tokens at most; 42 tokens of their own added.
    EXPECT_EQ(db.CountRows("tokens"), 300'000 - 21 * 500 + 42);
    auto r =
        http.Get("/v1/data/users/" + first.uid + "/x", httplib::Headers{{"Authorization", "Bearer " + first.token}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404) << r->body;
}

TEST(CloudServerCommandLine, HelpPasswordsAndCleanStop) {
    const std::string bin = std::string(SWERVE_BINARY_DIR) + "/cloud/swerve-cloud";
    EXPECT_EQ(std::system((bin + " --help > /dev/null").c_str()), 0);
    struct Case {
        const char* db;
        int status;
    };
    const Case cases[] = {
        {"postgres:host=127.0.0.1 dbname=x password=hunter2", 2},
        {"postgresql://swerve:hunter2@127.0.0.1/x", 2},
        {"postgresql://swerve@127.0.0.1/x?password=hunter2", 2},
    };
    for (const Case& c : cases) {
        const int status = std::system((bin + " --port 0 --db '" + c.db + "' 2>/dev/null").c_str());
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.db;
    }
    EXPECT_EQ(WEXITSTATUS(std::system((bin + " --port 99999 2>/dev/null").c_str())), 2);
    // --ads takes web links only.
    const std::string ads =
        (std::filesystem::temp_directory_path() / ("swerve-ads-" + cloud::RandomHex(4) + ".json")).string();
    for (const char* link : {"javascript:alert(1)", "file:///etc/passwd", "intent://x#Intent;end"}) {
        std::ofstream(ads) << json::array({{{"unit", "banner-main"}, {"text", "x"}, {"link", link}}}).dump();
        EXPECT_EQ(
            WEXITSTATUS(std::system((bin + " --port 0 --db sqlite::memory: --ads " + ads + " 2>/dev/null").c_str())), 2)
            << link;
    }
    // And texts in other languages only as an object of language codes to texts.
    for (const json& texts : {json("Spielen"), json{{"ger", 3}}, json{{"<script>", "x"}}}) {
        std::ofstream(ads) << json::array({{{"unit", "banner-main"}, {"text", "x"}, {"texts", texts}}}).dump();
        EXPECT_EQ(
            WEXITSTATUS(std::system((bin + " --port 0 --db sqlite::memory: --ads " + ads + " 2>/dev/null").c_str())), 2)
            << texts;
    }
    std::filesystem::remove(ads);

    const std::string file =
        (std::filesystem::temp_directory_path() / ("swerve-cloud-stop-" + cloud::RandomHex(4) + ".sqlite")).string();
    CloudProcess cloud({"--db", "sqlite:" + file});
    ASSERT_GT(cloud.port(), 0) << cloud.banner();
    const int status = cloud.Stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(cloud.RestOfOutput().find("stopped"), std::string::npos);
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix);
}

INSTANTIATE_TEST_SUITE_P(Databases, CloudServerTest, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });

}  // namespace
}  // namespace swerve::test
