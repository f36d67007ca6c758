// The analytics file of a run: one match-result event per recorded match, none in test mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/prefs/PrefStore.h"
#include "support/MatchFixture.h"

namespace swerve::test {
namespace {

class MatchEventsTest : public MatchFixture {
protected:
    // One file per test: CTest runs the tests of this suite side by side.
    MatchEventsTest()
        : file(std::filesystem::path(::testing::TempDir()) /
               (std::string("swerve-events-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                ".jsonl")),
          local(file) {
        std::filesystem::remove(file);
        engine->Provide<IAnalytics>(&local);
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // A match against the computer that the network callbacks end at once as a win.
    void PlayOneMatch() {
        GameCtrl& game = OpenMatch();
        RunFor(3.5);
        game.EndGame(true);
        ASSERT_TRUE(RunUntil([&] { return engine->activeSceneName() == GameManager::SCENE_LOBBY; }, 10));
    }

    std::filesystem::path file;
    LocalAnalytics local;
};

TEST_F(MatchEventsTest, EachRecordedMatchAppendsOneResultEventWithItsSixParametersInOrder) {
    engine->prefs().SetInt(GameManager::SAVESTR_FIRST_OPEN, 1);  // no first-run event in the way
    PlayOneMatch();
    PlayOneMatch();
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    const std::string name = "\"name\":\"ver" + engine->Service<GameManager>()->verStr + "_ai_win\"";
    for (const std::string& line : lines) {
        EXPECT_NE(line.find(name), std::string::npos) << line;
        // Six named parameters, each with its type; the names come in the recording's order.
        size_t count = 0, at = 0;
        while ((at = line.find("\"type\":", at)) != std::string::npos) {
            ++count;
            ++at;
        }
        EXPECT_EQ(count, 6u) << line;
        size_t last = 0;
        for (const char* parameter :
             {"win_cnt", "defeat_cnt", "mmr", "winning_streak", "difficult_boost", "difficult"}) {
            const size_t where = line.find("\"name\":\"" + std::string(parameter) + "\"");
            ASSERT_NE(where, std::string::npos) << parameter;
            EXPECT_GT(where, last) << parameter << " out of order";
            last = where;
        }
        EXPECT_NE(line.find("\"time\":\""), std::string::npos);
    }
}

TEST_F(MatchEventsTest, TestModeWritesNoEvent) {
    Open(GameManager::SCENE_LOBBY);
    engine->Service<GameManager>()->isTestMode = true;
    PlayOneMatch();
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(engine->prefs().GetInt(GameManager::SAVESTR_MULTI_WIN, 0), 1) << "the match is still recorded";
}

}  // namespace
}  // namespace swerve::test
