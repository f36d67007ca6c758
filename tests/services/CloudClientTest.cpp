// The game's cloud client below the game's rules: its files, its outbox and its HTTP calls, against
// what a hostile test found: odd files in the data folder, a service that is away for hundreds of
// matches or takes a batch and never answers, a disk that refuses the outbox, and services that
// trickle, stay silent, answer garbage or 500.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <string>

#include "platform/core/Log.h"
#include "platform/services/CloudBackend.h"
#include "platform/services/CloudClient.h"
#include "platform/services/CloudWorker.h"
#include "services/RawService.h"
#include "support/TempDir.h"

namespace swerve::test {
namespace {

namespace fs = std::filesystem;
using cloud::CloudClient;
using cloud::CloudRequest;
using cloud::CloudWorker;
using cloud::ICloudBackend;
using cloud::Reply;
using nlohmann::json;

// Takes events while `up`; otherwise fails as a refused connection does (nothing was sent).
class EventSink final : public ICloudBackend {
public:
    Reply Call(const CloudRequest& r) override {
        if (!up) return cloud::ErrorReply(cloud::STATUS_UNREACHABLE, "not_sent", "refused");
        if (r.path == "events") {
            ++posts;
            const std::string id = r.body["batch"];
            if (batches.insert(id).second) received += r.body["events"].size();
            return Reply{200, json{{"accepted", r.body["events"].size()}}};
        }
        return Reply{404, json{{"error", {{"code", "not_found"}}}}};
    }
    std::string LeaderboardPageUrl() override { return {}; }
    std::string Describe() const override { return "the test's sink"; }
    bool up = false;
    size_t received = 0;
    int posts = 0;
    std::set<std::string> batches;
};

struct LogCapture {
    LogCapture() {
        previous = Log::SetSink([this](LogLevel, std::string_view text) { lines.emplace_back(text); });
    }
    ~LogCapture() { Log::SetSink(previous); }
    int Count(const std::string& part) const {
        int n = 0;
        for (const std::string& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
    Log::Sink previous;
    std::vector<std::string> lines;
};

void Match(CloudClient& client, int i) {
    client.QueueEvent("ver1.0_ai_win", {{"win_cnt", int64_t{i}}, {"difficult", std::string("Hard")}});
}

// ---- the outbox ------------------------------------------------------------------------------------

TEST(CloudClient, SixHundredMatchesOfflineAllArriveWhenTheServiceComesBack) {
    TempDir dir("cloud-client");
    EventSink sink;
    CloudWorker worker(sink, CloudWorker::Mode::Manual);
    {
        CloudClient client(dir.path(), worker, false);
        for (int i = 0; i < 600; ++i) {
            Match(client, i);
            client.FlushEvents(true);  // every poll tries, and fails
            worker.RunQueued();
            worker.RunCompletions();
        }
        EXPECT_EQ(client.UnsentEvents(), 600u);
        EXPECT_LE(client.UnsentBatches(), 600u / CloudClient::MAX_EVENTS_PER_BATCH + 1)
            << "a send that never left seals nothing";
    }
    // The next run, with the service back.
    sink.up = true;
    CloudClient client(dir.path(), worker, false);
    EXPECT_EQ(client.UnsentEvents(), 600u);
    client.FlushEvents(true);
    for (int i = 0; i < 100 && client.UnsentEvents() > 0; ++i) {
        worker.RunQueued();
        worker.RunCompletions();
    }
    EXPECT_EQ(sink.received, 600u);
    EXPECT_EQ(client.UnsentEvents(), 0u);
}

TEST(CloudClient, TheBoundHoldsByEventsWhileABatchIsInFlightForEver) {
    TempDir dir("cloud-client");
    EventSink sink;
    sink.up = true;
    CloudWorker worker(sink, CloudWorker::Mode::Manual);
    CloudClient client(dir.path(), worker, false);
    Match(client, 0);
    client.FlushEvents(true);  // taken by a service that never answers: the job is never run
    const size_t total = CloudClient::MAX_EVENTS * 2;
    for (size_t i = 1; i < total; ++i) {
        Match(client, int(i));
        if (i % 10 == 0) {
            client.FlushEvents(true);
            worker.RunCompletions();
        }
    }
    EXPECT_LE(client.UnsentEvents(), CloudClient::MAX_EVENTS);
    client.PersistOutbox();
    worker.RunCompletions();
    // The batch in flight is kept: the service may answer it yet.
    EXPECT_GE(client.UnsentEvents(), CloudClient::MAX_EVENTS - CloudClient::MAX_EVENTS_PER_BATCH);
    // The file follows the bound too, once the writer is done.
    const fs::path outbox = dir / "cloud-outbox.json";
    for (int i = 0; i < 200 && (!fs::exists(outbox) || fs::file_size(outbox) < 100'000); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LT(fs::file_size(outbox), CloudClient::MAX_OUTBOX_BYTES / 2);
}

TEST(CloudClient, TheOutboxIsWrittenOnceAFrameAndAnUnwritableOneIsReportedOnce) {
    TempDir dir("cloud-client");
    EventSink sink;
    CloudWorker worker(sink, CloudWorker::Mode::Manual);
    LogCapture log;
    {
        CloudClient client(dir.path(), worker, false);
        const size_t before = client.OutboxWrites();
        for (int i = 0; i < 100; ++i) Match(client, i);
        worker.RunCompletions();  // the end of the frame
        worker.RunCompletions();  // and the next, with nothing new
        EXPECT_EQ(client.OutboxWrites(), before + 1);
    }
    // A disk that refuses the file (here: its temporary name is taken by a folder).
    fs::remove(dir / "cloud-outbox.json");
    fs::create_directory(dir / "cloud-outbox.json.tmp");
    {
        CloudClient client(dir.path(), worker, false);
        for (int i = 0; i < 200; ++i) {
            Match(client, i);
            worker.RunCompletions();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_EQ(client.UnsentEvents(), 200u) << "kept in memory";
    }
    EXPECT_EQ(log.Count("outbox could not be saved"), 1);
}

// ---- odd files ------------------------------------------------------------------------------------

// What a crash, a full disk or a hostile hand can leave where the client keeps its files. Each is
// opened in a child process with a deadline, since the fault is a client that never comes back.
TEST(CloudClient, OddAccountAndOutboxFilesAreSetAsideUnreadAndTheGameGoesOn) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"a named pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }},
        {"a 2 GB file",
         [](const fs::path& f) {
             std::ofstream(f) << "{";
             fs::resize_file(f, 2'000'000'000);
         }},
        {"a folder", [](const fs::path& f) { fs::create_directory(f); }},
        {"cut short", [](const fs::path& f) { std::ofstream(f) << R"({"batches":[{"id":"ab","eve)"; }},
    };
    for (const char* file : {"cloud-account.json", "cloud-outbox.json"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(file) + ": " + c.name);
            TempDir dir("cloud-client");
            c.make(dir / file);
            const pid_t child = fork();
            if (child == 0) {
                EventSink sink;
                CloudWorker worker(sink, CloudWorker::Mode::Manual);
                CloudClient client(dir.path(), worker, false);
                Match(client, 1);
                const bool sound = client.DeviceKey().size() >= 32 && client.UnsentEvents() == 1;
                _exit(sound ? 0 : 3);
            }
            int status = -1;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (waitpid(child, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > until) {
                    kill(child, SIGKILL);
                    waitpid(child, &status, 0);
                    ADD_FAILURE() << "the client did not come back within 10 s";
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_TRUE(fs::exists(fs::symlink_status(dir / (std::string(file) + ".damaged"))))
                << "kept aside for a look";
        }
    }
}

// ---- services that misbehave ---------------------------------------------------------------------

TEST(CloudClient, ACallEndsWithinItsBoundWhateverTheServiceDoes) {
    struct Case {
        RawService::Mode mode;
        const char* name;
        int status;
    };
    const Case cases[] = {
        {RawService::Mode::Trickle, "a byte a tenth of a second", cloud::STATUS_UNREACHABLE},
        {RawService::Mode::Silent, "accepts and never answers", cloud::STATUS_UNREACHABLE},
        {RawService::Mode::Garbage, "garbage", cloud::STATUS_UNREACHABLE},
        {RawService::Mode::Error500, "500 for ever", 500},
    };
    // All at once: each waits out its own bound.
    std::vector<std::future<void>> runs;
    for (const Case& c : cases) {
        runs.push_back(std::async(std::launch::async, [c] {
            RawService service(c.mode, 20);
            cloud::HttpCloudBackend backend(service.url(), 0.5);
            const auto start = std::chrono::steady_clock::now();
            const Reply r = backend.Call({"POST", "events", json{{"batch", "x"}}, {}, {}, {}});
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body.dump();
            EXPECT_LT(took, 2.5) << c.name << ": the whole call is bounded (twice the 0.5 s time-out, and a margin)";
        }));
    }
    for (auto& r : runs) r.get();
}

TEST(CloudClient, AbortEndsACallInHandAtOnceAndEveryLaterOne) {
    RawService service(RawService::Mode::Silent, 30);
    cloud::HttpCloudBackend backend(service.url(), 10.0);
    auto call = std::async(std::launch::async, [&] { return backend.Call({"GET", "info", nullptr, {}, {}, {}}); });
    while (service.connections() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto start = std::chrono::steady_clock::now();
    backend.Abort();
    ASSERT_EQ(call.wait_for(std::chrono::seconds(3)), std::future_status::ready) << "the call in hand ends";
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    EXPECT_EQ(call.get().status, cloud::STATUS_UNREACHABLE);
    const Reply later = backend.Call({"GET", "info", nullptr, {}, {}, {}});
    EXPECT_EQ(later.body["error"]["code"], "not_sent");
}

}  // namespace
}  // namespace swerve::test
