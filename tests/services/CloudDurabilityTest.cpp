// When the SQLite store calls a change durable: only once its group's commit went through and a
// sync of the log begun after that commit has returned. A caller that answers later (the HTTP
// front) is told so through WhenDurable; a caller that waits is told through the call's outcome.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "cloud/core/CloudStore.h"
#include "support/TempDir.h"

namespace swerve::test {
namespace {

using cloud::CloudStore;
using cloud::ISqlConnection;
using cloud::SqlRow;

// The writer's connection, with its commit made to fail on demand.
class FailingCommits final : public ISqlConnection {
public:
    FailingCommits(std::unique_ptr<ISqlConnection> real, const std::atomic<bool>& fail)
        : real_(std::move(real)), fail_(fail) {}
    cloud::SqlDialect Dialect() const override { return real_->Dialect(); }
    void Prepare(const std::string& name, const std::string& sql) override { real_->Prepare(name, sql); }
    std::vector<SqlRow> Run(const std::string& name, const std::vector<cloud::SqlParam>& params) override {
        if (name == "commit" && fail_) throw cloud::SqlError("disk I/O error (test)");
        return real_->Run(name, params);
    }
    void Script(const std::string& sql) override { real_->Script(sql); }
    bool Healthy() const override { return real_->Healthy(); }

private:
    std::unique_ptr<ISqlConnection> real_;
    const std::atomic<bool>& fail_;
};

struct Store {
    explicit Store(const std::string& file, const std::string& syncedLog) {
        store = std::make_unique<CloudStore>(
            [this, file, first = std::make_shared<std::atomic<bool>>(true)]() -> std::unique_ptr<ISqlConnection> {
                cloud::SqliteSettings settings;
                if (!first->exchange(false)) return cloud::OpenSqliteConnection(file, settings);
                settings.syncFull = false;
                return std::make_unique<FailingCommits>(cloud::OpenSqliteConnection(file, settings), failCommit);
            },
            4, true, syncedLog);
    }
    // Whether WhenDurable called the groups of ticket durable, within a few seconds.
    std::optional<bool> Durable(const CloudStore::Ticket& ticket) {
        auto told = std::make_shared<std::promise<bool>>();
        auto answer = told->get_future();
        store->WhenDurable(ticket, [told](bool ok) { told->set_value(ok); });
        if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::nullopt;
        return answer.get();
    }
    std::atomic<bool> failCommit{false};
    std::unique_ptr<CloudStore> store;
};

TEST(CloudDurability, AChangeIsDurableOnlyOnceItsCommitAndALaterSyncWentThrough) {
    struct Case {
        const char* what;
        bool failCommit;
        bool logMissing;  // the sync thread is pointed at a log that is not there: every sync fails
        bool durable;
    };
    const Case cases[] = {
        {"commit and sync go through", false, false, true},
        {"the commit fails", true, false, false},
        {"the sync fails", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir("durability");
        const std::string file = (dir.path() / "cloud.sqlite").string();
        Store s(file, c.logMissing ? (dir.path() / "elsewhere-wal").string() : file + "-wal");
        s.failCommit = c.failCommit;

        // Answered later: the change returns once it ran; the answer waits for WhenDurable.
        CloudStore::Ticket ticket;
        {
            CloudStore::DeferDurability defer;
            s.store->AddToken("deferred", "u1", "access", 100);
            s.store->AddToken("deferred-2", "u1", "access", 100);
            ticket = defer.Taken();
        }
        ASSERT_NE(ticket.last, 0u) << "the changes went through the writer";
        EXPECT_LE(ticket.first, ticket.last);
        EXPECT_EQ(s.Durable(ticket), std::optional<bool>(c.durable));
        // Asked again once settled: the same answer, at once.
        EXPECT_EQ(s.Durable(ticket), std::optional<bool>(c.durable));

        // Waited for: the call itself fails when its group did not reach the disk.
        if (c.durable) {
            EXPECT_NO_THROW(s.store->AddToken("waited", "u1", "access", 100));
            EXPECT_TRUE(s.store->FindToken("waited"));
        } else {
            EXPECT_THROW(s.store->AddToken("waited", "u1", "access", 100), cloud::SqlError);
        }
        if (c.failCommit) {
            EXPECT_FALSE(s.store->FindToken("deferred")) << "nothing of a failed group is kept";
        }
    }
}

// A store without a writer (the game's own, one connection) commits each change before it
// returns: nothing to wait for. Changes made before the deferring began are not its own.
TEST(CloudDurability, AStoreWithoutAWriterOrAChangeBeforeTheDeferringGivesAnEmptyTicket) {
    TempDir dir("durability-plain");
    auto single = CloudStore::OpenSqlite((dir.path() / "single.sqlite").string(), 1);
    CloudStore::Ticket ticket;
    {
        CloudStore::DeferDurability defer;
        single->AddToken("t", "u1", "access", 100);
        ticket = defer.Taken();
    }
    EXPECT_EQ(ticket.last, 0u);
    bool told = false;
    single->WhenDurable(ticket, [&](bool ok) { told = ok; });
    EXPECT_TRUE(told) << "told at once, on the caller's thread";

    const std::string file = (dir.path() / "cloud.sqlite").string();
    Store grouped(file, file + "-wal");
    grouped.store->AddToken("plain", "u1", "access", 100);
    CloudStore::DeferDurability defer;
    EXPECT_EQ(defer.Taken().last, 0u);
}

}  // namespace
}  // namespace swerve::test
