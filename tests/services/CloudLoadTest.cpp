// A short run of swerve-cloud-load against swerve-cloud on each database: players at once,
// reading, writing and posting scores, with no 5xx answer, no request left unanswered and no
// acknowledged write missing. The full run (200 players, 60 s) is made by hand for docs/cloud.md.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "services/CloudProcess.h"
#include "services/CloudTestStores.h"

namespace swerve::test {
namespace {

class CloudLoadTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!db.ok()) GTEST_SKIP() << db.why();
    }
    TestCloudDatabase db{GetParam()};
};

TEST_P(CloudLoadTest, PlayersAtOnceGetNoServerErrorAndLoseNoAcknowledgedWrite) {
    CloudProcess service({"--db", db.dsn(), "--rate", "0", "--threads", "48"});
    ASSERT_GT(service.port(), 0) << service.banner();
    const std::string command = "timeout 60 '" SWERVE_BINARY_DIR "/cloud/swerve-cloud-load' --port " +
                                std::to_string(service.port()) + " --clients 40 --seconds 3 >&2";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the figures above";
}

INSTANTIATE_TEST_SUITE_P(Databases, CloudLoadTest, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });

}  // namespace
}  // namespace swerve::test
