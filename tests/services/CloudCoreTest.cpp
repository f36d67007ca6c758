// The service's rules on both databases: the same cases run on SQLite and on PostgreSQL.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cloud/core/CloudService.h"
#include "services/CloudTestStores.h"

namespace swerve::test {
namespace {

using cloud::CloudService;
using cloud::Reply;
using nlohmann::json;

// Drives the cloud service directly, with no HTTP in between, through sign-in, records,
// leaderboards, ads and events, and compares each reply's status and body with tables of expected
// values. Most cases go through one fixture that gives a test its own database handle, a clock
// moved by hand and a service built on both. A test signs in with a made-up device key, passes the
// returned token and user id to later calls, and often looks into the store underneath to see what
// was kept. The connection pool is tested apart, with a fake connection that blocks until
// released.
struct Account {
    std::string uid, token, refresh;
};

// The parameter is the database name, "sqlite" or "postgres". GoogleTest builds a new fixture for
// each test, so clock changes and the service's own state do not carry over from one test to the
// next.
class CloudCoreTest : public ::testing::TestWithParam<std::string> {
protected:
    // A database that cannot be used skips the test instead of failing it. GTEST_SKIP returns from
    // here at once, so the service stays null; that is harmless because GoogleTest does not run
    // the body of a test skipped in SetUp.
    void SetUp() override {
        if (!db.ok()) GTEST_SKIP() << db.why();
        cloud::CloudSettings settings;
        // The service asks this function for the time, so adding to the fixture's clock ages
        // tokens and codes without sleeping. The lambda holds a pointer to the fixture, which is
        // why the clock has to outlive the service.
        settings.now = [this] { return now.load(); };
        service = std::make_unique<CloudService>(db.Open(), settings);
    }

    // Signs in as a client does, in two steps: the device key buys a code, and the code buys the
    // tokens. It uses EXPECT because ASSERT cannot be used in a function that returns a value.
    // After a failed step the missing members come back as empty strings, so the caller's own
    // checks fail too.
    Account SignIn(const std::string& deviceKey) {
        const Reply code = service->SignInDevice({{"deviceKey", deviceKey}});
        EXPECT_EQ(code.status, 200) << code.body;
        const Reply tokens = service->ExchangeCode({{"code", code.body.value("code", "")}});
        EXPECT_EQ(tokens.status, 200) << tokens.body;
        return {tokens.body.value("uid", ""), tokens.body.value("token", ""), tokens.body.value("refreshToken", "")};
    }
    // One letter stands for one device: the same letter gives the same 64-character key and so the
    // same user, and different letters give different users. Some tests also pass such a key as a
    // token that was never issued.
    static std::string Key(char c) { return std::string(64, c); }
    // Gives an empty string for a reply without an error, so a table row that expects success can
    // write "" as its code and be compared like the others.
    static std::string Code(const Reply& r) {
        return r.body.contains("error") ? r.body["error"].value("code", "") : "";
    }
    // The arguments are positional in the tables below: wins, defeats, rating, streak, boost.
    // Save(150, 50, 2000, 3, 0) is therefore 200 matches at a rating of 2000 with a streak of
    // three.
    static json Save(int w, int d, int m, int s, int b) {
        return {{"winCnt", w}, {"defeatCnt", d}, {"mmr", m}, {"winningStreak", s}, {"difficBoost", b}};
    }

    // Members are destroyed in reverse order, so the service goes first, then the clock it reads,
    // then the database its store came from. Keep this order when adding members.
    TestCloudDatabase db{GetParam()};
    // Counted in milliseconds: a minute is 60'000. It is atomic because service calls made from
    // several threads may read it at the same time.
    std::atomic<int64_t> now{1'800'000'000'000};
    std::unique_ptr<CloudService> service;
};

// ---- identity and access -------------------------------------------------------------------

TEST_P(CloudCoreTest, DataTreeAccessByToken) {
    const Account a = SignIn(Key('a'));
    const Account b = SignIn(Key('b'));
    ASSERT_NE(a.uid, b.uid);
    const std::string own = "users/" + a.uid + "/save";
    // The record has to exist before the table runs. The owner's read then gives 200, and the
    // refusals of the other rows cannot come from the record being absent.
    ASSERT_EQ(service->Replace(a.token, own, Save(1, 2, 110, 1, 0), std::nullopt).status, 200);

    struct Case {
        const char* what;
        std::string token;
        std::string path;
        int status;
        const char* code;
    };
    // The row outside users/ without a token expects 403 and not 401, which fixes the order of the
    // checks: the path is judged before the token. A missing token and an unknown one both give
    // 401 but differ in their code.
    const Case cases[] = {
        {"own record", a.token, own, 200, ""},
        {"own other record", a.token, "users/" + a.uid + "/notes", 404, "absent"},
        {"another user's record", b.token, own, 403, "forbidden"},
        {"no token", "", own, 401, "unauthenticated"},
        {"made-up token", Key('z'), own, 401, "token_invalid"},
        {"refresh token used as access token", a.refresh, own, 401, "token_invalid"},
        {"outside users/", a.token, "config/ads", 403, "forbidden_path"},
        {"outside users/ without a token", "", "config/ads", 403, "forbidden_path"},
        {"the user folder itself", a.token, "users/" + a.uid, 403, "forbidden_path"},
        {"dot segment", a.token, "users/" + a.uid + "/../x", 400, "bad_path"},
        {"empty segment", a.token, "users//save", 400, "bad_path"},
        {"trailing slash", a.token, own + "/", 400, "bad_path"},
        {"space", a.token, "users/" + a.uid + "/sa ve", 400, "bad_path"},
        {"segment too long", a.token, "users/" + a.uid + "/" + std::string(65, 'x'), 400, "bad_path"},
    };
    for (const Case& c : cases) {
        const Reply read = service->Read(c.token, c.path);
        EXPECT_EQ(read.status, c.status) << c.what << ": " << read.body;
        EXPECT_EQ(Code(read), c.code) << c.what;
        // Writes and removals are refused alike (a 404 read is a permitted write).
        const int writeStatus = c.status == 404 ? 200 : c.status;
        // The body is not a valid save. On the player's own save the write passes the access
        // checks and is then refused for its content, hence 422 where the read gave 200. The notes
        // record takes any object, so its 404 read turns into a 200 write.
        EXPECT_EQ(service->Replace(c.token, c.path, json{{"x", 1}}, std::nullopt).status,
                  c.status == 200 ? 422 : writeStatus)
            << c.what;
        // Rows that read 200 or 404 are left out, because their removal would be permitted.
        // Removing the player's save here would break the comparison after the loop.
        if (c.status >= 400 && c.status != 404) {
            EXPECT_EQ(service->Remove(c.token, c.path, std::nullopt).status, c.status) << c.what;
        }
    }
    // Nothing of the refused writes landed.
    EXPECT_EQ(service->Read(a.token, own).body["value"], Save(1, 2, 110, 1, 0));
}

TEST_P(CloudCoreTest, TokensExpireAndRefreshRotates) {
    const Account a = SignIn(Key('a'));
    const std::string own = "users/" + a.uid + "/save";
    // One millisecond past the lifetime, so the test does not depend on whether the last instant
    // still counts as valid.
    now += service->settings().tokenLifetimeMs + 1;
    const Reply expired = service->Read(a.token, own);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(Code(expired), "token_expired");

    // The refresh token outlives the access token, so it still works at this moment. The reply
    // carries a new pair of tokens for the same user.
    const Reply fresh = service->Refresh({{"refreshToken", a.refresh}});
    ASSERT_EQ(fresh.status, 200) << fresh.body;
    EXPECT_EQ(fresh.body["uid"], a.uid);
    // 404 is the success here: the new token was accepted and the user simply has no save yet. A
    // refused token would give 401.
    EXPECT_EQ(service->Read(fresh.body["token"], own).status, 404);
    // The old refresh token was replaced, so a copy of it is worth nothing.
    EXPECT_EQ(service->Refresh({{"refreshToken", a.refresh}}).status, 401);

    // The lifetime is tested on the new refresh token. The first one is already refused because it
    // was replaced, so it would prove nothing about expiry.
    now += service->settings().refreshLifetimeMs + 1;
    EXPECT_EQ(Code(service->Refresh({{"refreshToken", fresh.body["refreshToken"]}})), "refresh_invalid");
}

TEST_P(CloudCoreTest, CodesAreSingleUseAndShortLived) {
    const Reply first = service->SignInDevice({{"deviceKey", Key('a')}});
    ASSERT_EQ(first.status, 200);
    const std::string code = first.body["code"];
    // The first exchange uses the code up. The second, with the clock unmoved, must fail for that
    // reason alone, while the later case fails on age with a code that was never used.
    const Reply used = service->ExchangeCode({{"code", code}});
    ASSERT_EQ(used.status, 200);
    const Reply again = service->ExchangeCode({{"code", code}});
    EXPECT_EQ(again.status, 401);
    EXPECT_EQ(Code(again), "code_invalid");

    const Reply late = service->SignInDevice({{"deviceKey", Key('a')}});
    now += service->settings().codeLifetimeMs + 1;
    EXPECT_EQ(Code(service->ExchangeCode({{"code", late.body["code"]}})), "code_invalid");

    // The same device key is the same user on every sign-in; secrets are stored hashed only.
    const Account again2 = SignIn(Key('a'));
    EXPECT_EQ(again2.uid, used.body["uid"]);
    // Looking up the token as the client holds it must find nothing, and looking up its SHA-256 in
    // hex must find the row. Code that queries the store directly therefore has to hash the token
    // first.
    EXPECT_FALSE(service->store().FindToken(again2.token));
    EXPECT_TRUE(service->store().FindToken(cloud::Sha256Hex(again2.token)));

    // The last key has the full 64 characters but consists of slashes, so the length alone does
    // not make a key acceptable. The array checks that a body which is not an object is answered
    // with 400 and does not end in an exception.
    for (const json& bad : {json{{"deviceKey", "short"}}, json{{"deviceKey", 5}}, json::array(),
                            json{{"deviceKey", std::string(64, '/')}}})
        EXPECT_EQ(service->SignInDevice(bad).status, 400) << bad;
}

TEST_P(CloudCoreTest, ExpiredTokensArePurgedThroughTheirIndexInBoundedBatches) {
    // This account signs in before the expired rows are added, so its two tokens are already in
    // the count taken below and have to survive the purging.
    const Account live = SignIn(Key('l'));
    db.AddExpiredTokens(100'000);
    db.AddExpiredTokens(30'000, /*codes=*/true);
    // The count is 130'002 at this point: 100'000 expired tokens, 30'000 expired codes and the two
    // live tokens. The code of the first sign-in was used up and has left no row.
    const int64_t before = db.CountRows("tokens") + db.CountRows("codes");
    // Each sign-in takes a bounded bite, whatever the pile.
    const Account other = SignIn(Key('m'));
    const int64_t after = db.CountRows("tokens") + db.CountRows("codes");
    EXPECT_EQ(before - after, 1000 - 2) << "a batch of 500 of each, less the two new tokens";
    // EXPLAIN QUERY PLAN is SQLite's own syntax, so this check runs on that database only. The
    // 5000 in the query merely fills the place of a time; the plan is read and no token is
    // removed.
    if (GetParam() == "sqlite") {
        // The batch is found through the expiry index, not by reading the table.
        auto conn = db.Connection();
        conn->Prepare("plan", "EXPLAIN QUERY PLAN SELECT token_hash FROM tokens WHERE expires < 5000 LIMIT 500");
        std::string plan;
        // SQLite puts the readable description in the last column of each plan row. Joining those
        // texts lets one search find the index name wherever in the plan it appears.
        for (const auto& row : conn->Run("plan", {})) plan += row.back().value_or("") + "; ";
        EXPECT_NE(plan.find("tokens_expires"), std::string::npos) << plan;
    }
    // The rest goes as calls go on, and the live tokens stay.
    auto store = db.Open(1);
    size_t removed = 0, calls = 0;
    // Purges through the store directly until a call removes nothing. That last call ends the loop
    // before the increment, so it is not counted.
    for (size_t n; (n = store->PurgeExpired(now)) > 0; ++calls) {
        EXPECT_LE(n, 1000u);
        removed += n;
    }
    // After the second sign-in 129'004 rows are left, four of them live: an access and a refresh
    // token for each of the two accounts. The loop must therefore remove 129'000.
    EXPECT_EQ(int64_t(removed), after - 4) << "only the two accounts' tokens are left";
    // The sign-in already took 500 of each kind, leaving 29'500 codes and 99'500 tokens. The next
    // 59 calls remove 1000 rows each and finish the codes; the 70'000 tokens still left need 140
    // calls of 500. That makes 199 calls, and 59'000 + 70'000 = 129'000 rows.
    EXPECT_EQ(calls, size_t(30'000 / 500 - 1 + (100'000 - 30'000) / 500));
    EXPECT_EQ(db.CountRows("tokens"), 4);
    for (const Account& a : {live, other})
        EXPECT_EQ(service->Replace(a.token, "users/" + a.uid + "/n", json{{"x", 1}}, std::nullopt).status, 200);
}

TEST_P(CloudCoreTest, ATransferCodeCarriesTheUserToAnotherDeviceOnce) {
    const Account a = SignIn(Key('t'));
    ASSERT_EQ(service->Replace(a.token, "users/" + a.uid + "/save", Save(9, 4, 160, 1, 0), std::nullopt).status, 200);
    const Account other = SignIn(Key('n'));  // the new phone had started an empty account of its own
    ASSERT_NE(other.uid, a.uid);
    EXPECT_EQ(service->StartTransfer("").status, 401);
    const Reply made = service->StartTransfer(a.token);
    ASSERT_EQ(made.status, 200) << made.body;
    const std::string code = made.body["transferCode"];
    // Three groups of four characters and two dashes, as in ABCD-EFGH-JKLM.
    EXPECT_EQ(code.size(), 14u) << code;
    // This value is in seconds, while the clock of the fixture counts milliseconds; the 10 *
    // 60'000 added further down is the same ten minutes.
    EXPECT_EQ(made.body["expiresIn"], 600);
    std::string typed;  // as a player might type it: small letters, spaces for the dashes
    // The cast matters: passing a negative char to tolower is undefined behaviour. Letters become
    // small and dashes become spaces, so the claim below also shows that the service normalises
    // what was typed before it looks the code up.
    for (char c : code) typed += c == '-' ? ' ' : char(std::tolower(static_cast<unsigned char>(c)));

    struct Case {
        const char* what;
        json body;
        int status;
        const char* code;
    };
    // A malformed code gives 400 and a well-formed but unknown one gives 401, so the row with the
    // letter O and the row ending in M differ in one character only. The first row sends the real
    // code without a device key; it must not use the code up, since the claim after the loop needs
    // it.
    const Case refused[] = {
        {"no device key", json{{"transferCode", code}}, 400, "bad_request"},
        {"a short code", json{{"transferCode", "ABCD-EFGH"}, {"deviceKey", Key('n')}}, 400, "bad_request"},
        {"a letter never shown (O)", json{{"transferCode", "ABCD-EFGH-JKLO"}, {"deviceKey", Key('n')}}, 400,
         "bad_request"},
        {"a code never made", json{{"transferCode", "ABCD-EFGH-JKLM"}, {"deviceKey", Key('n')}}, 401, "code_invalid"},
        {"a number", json{{"transferCode", 12}, {"deviceKey", Key('n')}}, 400, "bad_request"},
    };
    for (const Case& c : refused) {
        const Reply r = service->ClaimTransfer(c.body);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        EXPECT_EQ(Code(r), c.code) << c.what;
    }
    // This device key already belongs to the empty account made above. The claim must move the key
    // to the first player, which the sign-in with the same key then confirms.
    const Reply claimed = service->ClaimTransfer({{"transferCode", typed}, {"deviceKey", Key('n')}});
    ASSERT_EQ(claimed.status, 200) << claimed.body;
    EXPECT_EQ(claimed.body["uid"], a.uid);
    EXPECT_EQ(service->Read(claimed.body["token"], "users/" + a.uid + "/save").body["value"], Save(9, 4, 160, 1, 0));
    EXPECT_EQ(SignIn(Key('n')).uid, a.uid) << "the new device signs in as the player from now on";
    EXPECT_EQ(SignIn(Key('t')).uid, a.uid) << "and so does the old one";
    EXPECT_EQ(Code(service->ClaimTransfer({{"transferCode", code}, {"deviceKey", Key('o')}})), "code_invalid")
        << "used once";

    // A code lives ten minutes.
    const Reply late = service->StartTransfer(SignIn(Key('t')).token);
    now += 10 * 60'000 + 1;
    // The device key is good and the code has not been used, so its age is the only reason left
    // for the refusal.
    EXPECT_EQ(Code(service->ClaimTransfer({{"transferCode", late.body["transferCode"]}, {"deviceKey", Key('o')}})),
              "code_invalid");
    // The codes differ each time.
    EXPECT_NE(service->StartTransfer(SignIn(Key('t')).token).body["transferCode"],
              service->StartTransfer(SignIn(Key('t')).token).body["transferCode"]);
}

TEST_P(CloudCoreTest, SignOutDropsTheUsersTokens) {
    const Account a = SignIn(Key('a'));
    ASSERT_EQ(service->SignOut(a.token).status, 200);
    // The user has never written a save, so a token that still worked would give 404. The 401
    // shows that the token itself is gone. The refresh token goes with it, but the user stays and
    // gets the same id at the next sign-in.
    EXPECT_EQ(service->Read(a.token, "users/" + a.uid + "/save").status, 401);
    EXPECT_EQ(service->Refresh({{"refreshToken", a.refresh}}).status, 401);
    EXPECT_EQ(SignIn(Key('a')).uid, a.uid);
}

// ---- revisions -----------------------------------------------------------------------------

TEST_P(CloudCoreTest, ReplaceAndRemoveHonourTheRevisionRead) {
    const Account a = SignIn(Key('a'));
    const std::string path = "users/" + a.uid + "/notes";
    struct Step {
        const char* what;
        char op;  // 'w' replace, 'd' remove
        // Nothing means the write is unconditional, 0 means the record must be absent, and any
        // other number must equal the stored revision.
        std::optional<int64_t> ifRevision;
        int status;
        int64_t revisionAfter;  // stored revision after the step, 0 = absent
    };
    // The rows form one sequence, each starting from what the row before left behind. A refused
    // step leaves the revision alone: with 2 stored, a write that names 1 gives 409 and 2 remains.
    // Removing succeeds even when nothing is there, and a record created again starts at revision
    // 1, not where the old one ended.
    const Step steps[] = {
        {"create when absent", 'w', 0, 200, 1},
        {"create again", 'w', 0, 409, 1},
        {"replace the revision read", 'w', 1, 200, 2},
        {"replace a stale revision", 'w', 1, 409, 2},
        {"replace without a condition", 'w', std::nullopt, 200, 3},
        {"remove a stale revision", 'd', 2, 409, 3},
        {"remove the revision read", 'd', 3, 200, 0},
        {"replace a removed record's revision", 'w', 3, 409, 0},
        {"remove what is absent", 'd', std::nullopt, 200, 0},
        {"recreate", 'w', 0, 200, 1},
    };
    int n = 0;
    for (const Step& s : steps) {
        // The counter changes with each write, refused ones included, so no two writes in the
        // sequence carry the same value.
        const Reply r = s.op == 'w' ? service->Replace(a.token, path, json{{"n", ++n}}, s.ifRevision)
                                    : service->Remove(a.token, path, s.ifRevision);
        EXPECT_EQ(r.status, s.status) << s.what << ": " << r.body;
        if (r.status == 409) {
            EXPECT_EQ(r.body["error"]["code"], "stale_revision") << s.what;
        }
        const Reply read = service->Read(a.token, path);
        // An absent record is mapped to 0, the same number the table uses for it and a caller
        // sends to demand absence.
        EXPECT_EQ(read.status == 404 ? 0 : read.body["revision"].get<int64_t>(), s.revisionAfter) << s.what;
    }
}

TEST_P(CloudCoreTest, ConcurrentReadModifyWriteLosesNoUpdate) {
    const Account a = SignIn(Key('a'));
    const std::string path = "users/" + a.uid + "/counter";
    // Creating the counter gives it revision 1. The final revision is checked against that start.
    ASSERT_EQ(service->Replace(a.token, path, json{{"n", 0}}, 0).status, 200);
    constexpr int THREADS = 6, EACH = 15;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    threads.reserve(THREADS);
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < EACH; ++i) {
                // Optimistic locking: read the value with its revision, then write on condition
                // that the revision still stands. A 409 means another thread wrote in between, so
                // the loop reads again and tries once more; any other refusal counts as a failure
                // and ends this thread, so it cannot loop for ever.
                while (true) {
                    const Reply read = service->Read(a.token, path);
                    if (read.status != 200) {
                        ++failures;
                        return;
                    }
                    const int64_t n = read.body["value"]["n"];
                    const Reply write =
                        service->Replace(a.token, path, json{{"n", n + 1}}, read.body["revision"].get<int64_t>());
                    if (write.status == 200) break;
                    if (write.status != 409) {
                        ++failures;
                        return;
                    }
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    const Reply final = service->Read(a.token, path);
    // Six threads add one 15 times each, which makes 90. A lost update would leave the value
    // lower.
    EXPECT_EQ(final.body["value"]["n"], THREADS * EACH);
    // 90 accepted writes on top of the creation give 91. Writes refused with 409 must not advance
    // the revision, however many there were.
    EXPECT_EQ(final.body["revision"], THREADS * EACH + 1);
    EXPECT_EQ(service->store().IntegrityCheck(), "ok");
}

// Changes arrive from many threads at once (on SQLite they share commits): one that fails takes
// back only itself, and every acknowledged one is read back at once by the read connections.
TEST_P(CloudCoreTest, ChangesAtOnceFailAloneAndAreReadBackAtOnce) {
    cloud::CloudStore& store = service->store();
    // This row is the bait: the threads below try to insert the same key again, and its first
    // owner must still be there at the end.
    store.AddToken("taken", "u-first", "access", 1);
    constexpr int THREADS = 12, EACH = 40;
    std::atomic<int> unseen{0}, wrongFailures{0}, duplicatesRefused{0};
    std::vector<std::thread> threads;
    threads.reserve(THREADS);
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < EACH; ++i) {
                // True for i = 0, 10, 20 and 30, so each thread provokes four refusals among its
                // 40 good inserts, 48 in all. These failures run beside the good inserts of other
                // threads, which must not be undone with them.
                if (i % 10 == 0) {
                    try {
                        store.AddToken("taken", "u-" + std::to_string(t), "access", 2);
                        ++wrongFailures;  // a second row under one key
                    } catch (const cloud::SqlError&) {
                        ++duplicatesRefused;
                    }
                }
                const std::string hash = "t" + std::to_string(t) + "-" + std::to_string(i);
                try {
                    store.AddToken(hash, "u-" + std::to_string(t), "access", 1000 + i);
                } catch (const cloud::SqlError&) {
                    ++wrongFailures;
                    // The insert has already been counted as a wrong failure. Reading the row back
                    // as well would count the same fault a second time as unseen.
                    continue;
                }
                const auto row = store.FindToken(hash);
                // Each row has its own expiry, such as 1007 for i = 7, so this catches a wrong row
                // as well as a missing one.
                if (!row || row->expires != 1000 + i) ++unseen;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrongFailures, 0);
    EXPECT_EQ(unseen, 0);
    EXPECT_EQ(duplicatesRefused, THREADS * EACH / 10);
    // 12 threads with 40 rows each, and the bait: 481. A duplicate that got in would raise the
    // number, and a good insert undone by another's failure would lower it.
    EXPECT_EQ(db.CountRows("tokens"), 1 + THREADS * EACH);
    EXPECT_EQ(store.FindToken("taken")->uid, "u-first");
    EXPECT_EQ(store.IntegrityCheck(), "ok");
}

// ---- the save record -----------------------------------------------------------------------

TEST_P(CloudCoreTest, SaveRecordMustBeFiveSaneIntegers) {
    const Account a = SignIn(Key('a'));
    const std::string path = "users/" + a.uid + "/save";
    struct Case {
        const char* what;
        json body;
        int status;
    };
    // Each odd record is a sound one with a single fault, so a refusal can only come from that
    // fault.
    json extra = Save(1, 1, 100, 0, 0);
    extra["coins"] = 5;
    json missing = Save(1, 1, 100, 0, 0);
    missing.erase("difficBoost");
    json asText = Save(1, 1, 100, 0, 0);
    asText["winCnt"] = "1";
    json asFloat = Save(1, 1, 100, 0, 0);
    // The JSON library keeps 100.0 as a float although it equals 100 in value, so the rule is
    // about the type of the number and not only its size.
    asFloat["mmr"] = 100.0;
    json huge = Save(1, 1, 100, 0, 0);
    huge["winCnt"] = 1e12;
    json wide = Save(1, 1, 100, 0, 0);
    // 2 to the power 40 is a true integer but does not fit in 32 bits. It has to be refused rather
    // than cut down, because its low 32 bits are all zero and would pass as a count of 0.
    wide["defeatCnt"] = int64_t{1} << 40;
    const Case cases[] = {
        {"defaults", Save(0, 0, 100, 0, 0), 200},
        {"lowest rating", Save(5, 9, 10, 0, 0), 200},
        {"rating below 10", Save(5, 9, 9, 0, 0), 422},
        {"negative wins", Save(-1, 0, 100, 0, 0), 422},
        {"negative defeats", Save(0, -3, 100, 0, 0), 422},
        {"negative streak", Save(0, 0, 100, -1, 0), 422},
        {"negative boost", Save(0, 0, 100, 0, -1), 422},
        {"absurd boost", Save(0, 0, 100, 0, 5000), 422},
        {"an extra member", extra, 422},
        {"a missing member", missing, 422},
        {"a count as text", asText, 422},
        {"a rating as a float", asFloat, 422},
        {"a float far out of range", huge, 422},
        {"an integer past 32 bits", wide, 422},
        {"an array", json::array({1, 2, 3, 4, 5}), 422},
        {"null", json(), 400},
    };
    for (const Case& c : cases) {
        const Reply r = service->Replace(a.token, path, c.body, std::nullopt);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    }
    // Only the sound ones were stored: the last is the lowest rating.
    EXPECT_EQ(service->Read(a.token, path).body["value"], Save(5, 9, 10, 0, 0));
    // Other records under the user's folder are free-form but bounded in size.
    EXPECT_EQ(service->Replace(a.token, "users/" + a.uid + "/blob", json{{"t", std::string(20'000, 'x')}}, std::nullopt)
                  .status,
              413);
}

// The save is the player's own, so what it may say is held to what play can do: a match takes at
// least 15 s, a first record may bring 200 matches from before the first sign-in, a write may run
// two matches ahead, time without writes banks up to a day's play, a match moves the rating by 50
// and the streak by one.
TEST_P(CloudCoreTest, SaveCountersMoveOnlyAtThePaceOfPlay) {
    const Account a = SignIn(Key('p'));
    const std::string path = "users/" + a.uid + "/save";
    struct Step {
        const char* what;
        // The wait is applied before the write. Rows with 0 run at the same instant as the row
        // before, so they share whatever time has been earned so far.
        int64_t wait;  // seconds of the virtual clock before the write
        json save;
        int status;
        const char* code;
    };
    const int64_t DAY = 86'400;
    // Refused rows change neither the record nor the time earned. The 15 s before the 51-point row
    // pay for no accepted match until the defeat two rows later, which goes from 153/50 to 153/51.
    // A day of 86'400 s at 15 s a match gives 5760, so 153 + 5760 = 5913 wins pass. The next row
    // adds three wins, 150 points and a streak of three, exactly the limit for three matches.
    const Step steps[] = {
        {"250 matches at the first sign-in", 0, Save(150, 100, 2000, 3, 0), 422, "too_fast"},
        {"200 matches at the first sign-in", 0, Save(150, 50, 2000, 3, 0), 200, ""},
        {"two more at once, the slack", 0, Save(152, 50, 2100, 5, 0), 200, ""},
        {"a third at once", 0, Save(153, 50, 2150, 6, 0), 422, "too_fast"},
        {"15 s later", 15, Save(153, 50, 2150, 6, 0), 200, ""},
        {"the rating moved without a match", 0, Save(153, 50, 2151, 6, 0), 422, "bad_record"},
        {"a match moved the rating by 51", 15, Save(154, 50, 2201, 7, 0), 422, "bad_record"},
        {"the streak rose by two with one win", 0, Save(154, 50, 2200, 8, 0), 422, "bad_record"},
        {"a defeat by 50", 0, Save(153, 51, 2100, 0, 0), 200, ""},
        {"a hundred million wins a day later", DAY, Save(100'000'000, 51, 2100, 0, 0), 422, "too_fast"},
        {"a day's worth of matches", 0, Save(153 + 5760, 51, 2100, 0, 0), 200, ""},
        {"three matches after a month away", 30 * DAY, Save(5916, 51, 2250, 3, 0), 200, ""},
        {"the counters lowered", 0, Save(10, 5, 2250, 3, 0), 200, ""},
        {"and raised back at once", 0, Save(5916, 51, 2250, 3, 0), 422, "too_fast"},
    };
    Account player = a;
    for (const Step& step : steps) {
        now += step.wait * 1000;
        // The same key gives the same user, so the path built from the first sign-in stays right
        // while the token is replaced.
        if (step.wait > 0) player = SignIn(Key('p'));  // tokens last an hour
        const Reply r = service->Replace(player.token, path, step.save, std::nullopt);
        EXPECT_EQ(r.status, step.status) << step.what << ": " << r.body;
        EXPECT_EQ(Code(r), step.code) << step.what;
    }
    EXPECT_EQ(service->Read(player.token, path).body["value"], Save(10, 5, 2250, 3, 0));

    // Writing often gains nothing: a write a second, a win each, passes only as fast as the time
    // since the first record allows.
    const Account b = SignIn(Key('q'));
    const std::string other = "users/" + b.uid + "/save";
    ASSERT_EQ(service->Replace(b.token, other, Save(200, 0, 100, 0, 0), std::nullopt).status, 200);
    // A minute without writes earns four matches before the first attempt.
    now += 60'000;
    int accepted = 0;
    for (int i = 1; i <= 30; ++i) {
        now += 1000;
        // Each attempt asks for one win more than the last accepted record, so a refusal does not
        // make the next attempt larger. With the two of slack, six pass in the first six seconds,
        // the seventh at 75 s after the first record and the eighth at 90 s.
        accepted += service->Replace(b.token, other, Save(200 + accepted + 1, 0, 100, 0, 0), std::nullopt).ok();
    }
    EXPECT_EQ(accepted, 8) << "60 s + 30 s at 15 s a match, and two of slack";
    // A revision demanded is still honoured, and a refused write leaves the record as it was.
    EXPECT_EQ(Code(service->Replace(b.token, other, Save(500, 0, 100, 0, 0), 1)), "stale_revision");
}

TEST_P(CloudCoreTest, TheWinsBoardFollowsTheRecord) {
    const Account a = SignIn(Key('w'));
    const std::string path = "users/" + a.uid + "/save";
    ASSERT_EQ(service->Replace(a.token, path, Save(150, 0, 100, 0, 0), std::nullopt).status, 200);
    ASSERT_EQ(service->PostScore(a.token, "wins", json{{"value", 150}, {"name", "Ace"}}).status, 200);
    ASSERT_EQ(service->PostScore(a.token, "best_score", json{{"value", 900}, {"name", "Ace"}}).status, 200);
    // Lower the record: the board comes down with it; the other boards keep their bests.
    ASSERT_EQ(service->Replace(a.token, path, Save(12, 0, 100, 0, 0), std::nullopt).status, 200);
    // No score was posted after the record was lowered, so the 12 comes from the write to the save
    // itself. The limit for new posts moves with it, which is why 150 is refused next.
    EXPECT_EQ(service->Top("wins", 10).body["entries"][0]["value"], 12);
    EXPECT_EQ(service->Top("best_score", 10).body["entries"][0]["value"], 900);
    EXPECT_EQ(Code(service->PostScore(a.token, "wins", json{{"value", 150}})), "above_cloud_wins");
    // Raising it again is held to the pace, so the board cannot be bought back at once.
    EXPECT_EQ(Code(service->Replace(a.token, path, Save(150, 0, 100, 0, 0), std::nullopt)), "too_fast");
}

// ---- leaderboards --------------------------------------------------------------------------

TEST_P(CloudCoreTest, LeaderboardRules) {
    const Account a = SignIn(Key('a'));
    ASSERT_EQ(service->Replace(a.token, "users/" + a.uid + "/save", Save(7, 2, 150, 1, 0), std::nullopt).status, 200);
    // The name and the flag are fixed to valid ones, so a refusal in the table can only come from
    // the board, the value or the token.
    auto post = [&](const std::string& board, json value, const std::string& token) {
        return service->PostScore(token, board, json{{"value", value}, {"name", "Ace"}, {"flag", "KR"}});
    };
    struct Case {
        const char* what;
        const char* board;
        json value;
        int status;
        // 0 also stands for a board without entries, and -1 means there is no board to look at.
        int64_t best;  // the board's value for the player afterwards
    };
    // The rows build on each other. A refused or lower score leaves the best of the rows before
    // it, so 800 stays through the negative and the absurd values. The wins rows are measured
    // against the 7 wins in the save written above: 7 passes, 8 does not.
    const Case cases[] = {
        {"first score", "best_score", 500, 200, 500},
        {"a lower score keeps the best", "best_score", 300, 200, 500},
        {"a higher score replaces it", "best_score", 800, 200, 800},
        {"negative", "best_score", -1, 422, 800},
        {"absurd", "best_score", 10'000'001, 422, 800},
        {"absurd past 64 bits", "best_score", 1e30, 422, 800},
        {"a float", "best_combo", 2.5, 422, 0},
        {"text", "best_combo", "12", 422, 0},
        {"zero counts", "best_combo", 0, 200, 0},
        {"wins within the cloud record", "wins", 5, 200, 5},
        {"wins equal to the cloud record", "wins", 7, 200, 7},
        {"wins above the cloud record", "wins", 8, 422, 7},
        {"unknown board", "longest", 5, 404, -1},
    };
    for (const Case& c : cases) {
        const Reply r = post(c.board, c.value, a.token);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        if (c.best < 0) continue;
        // Only this player has posted so far, so the first entry is this player's best.
        const Reply top = service->Top(c.board, 10);
        const int64_t best = top.body["entries"].empty() ? 0 : top.body["entries"][0]["value"].get<int64_t>();
        EXPECT_EQ(best, c.best) << c.what;
    }
    EXPECT_EQ(post("best_score", 5, "").status, 401);

    // A player without a cloud record has no wins to show.
    const Account b = SignIn(Key('b'));
    EXPECT_EQ(Code(post("wins", 1, b.token)), "above_cloud_wins");
    // Just past the board's limit is out of range, not "not an integer".
    const Reply above = service->PostScore(b.token, "best_score", json{{"value", 10'000'001}});
    EXPECT_EQ(above.body["error"]["message"], "value must be within 0..10000000") << above.body;
    EXPECT_EQ(service->PostScore(b.token, "best_score", json{{"value", 1.5}}).body["error"]["message"],
              "value must be an integer");
    // Direction overrides and invisible characters go, as the game takes them out of nicknames.
    ASSERT_EQ(
        service->PostScore(b.token, "best_score", json{{"value", 3}, {"name", "\u202Eevil\u202C\u200B Ann "}}).status,
        200);
    const Reply top = service->Top("best_score", 10);
    bool found = false;
    // The direction marks and the zero-width space are dropped and the blank at the end is
    // trimmed, while the space between the two words stays.
    for (const json& e : top.body["entries"]) found = found || e["name"] == "evil Ann";
    EXPECT_TRUE(found) << top.body;
    // These are refused and not repaired, unlike the invisible characters above: a flag in small
    // letters, a flag of three letters, a name of 40 characters and a name with a line break.
    for (const json& body : {json{{"value", 1}, {"flag", "kr"}}, json{{"value", 1}, {"flag", "KOR"}},
                             json{{"value", 1}, {"name", std::string(40, 'n')}}, json{{"value", 1}, {"name", "a\nb"}}})
        EXPECT_EQ(service->PostScore(b.token, "best_score", body).status, 422) << body;
}

TEST_P(CloudCoreTest, TopListsBestFirstWithNamesAndFlags) {
    const char* names[] = {"Ann", "Bo", "Cy", "Di"};
    const int scores[] = {300, 900, 600, 900};
    for (int i = 0; i < 4; ++i) {
        const Account p = SignIn(Key(char('a' + i)));
        // Bo and Di both score 900, but Bo posts two virtual seconds earlier and must rank first.
        // Without the step both would carry the same time and their order would be left open.
        now += 1000;  // equal scores rank by who got there first
        ASSERT_EQ(service
                      ->PostScore(p.token, "best_score",
                                  json{{"value", scores[i]}, {"name", names[i]}, {"flag", i ? "JP" : ""}})
                      .status,
                  200);
    }
    const Reply top = service->Top("best_score", 3);
    ASSERT_EQ(top.status, 200);
    // Four players posted and three were asked for, so Ann with 300 falls off the end.
    ASSERT_EQ(top.body["entries"].size(), 3u);
    EXPECT_EQ(top.body["entries"][0]["name"], "Bo");
    EXPECT_EQ(top.body["entries"][1]["name"], "Di");
    EXPECT_EQ(top.body["entries"][2]["name"], "Cy");
    EXPECT_EQ(top.body["entries"][2]["rank"], 3);
    EXPECT_EQ(top.body["entries"][0]["flag"], "JP");
    // 0 and 101 lie just outside the lengths a caller may ask for. They are refused, not cut to
    // the nearest allowed number.
    EXPECT_EQ(service->Top("best_score", 0).status, 400);
    EXPECT_EQ(service->Top("best_score", 101).status, 400);
    EXPECT_EQ(service->Top("nope", 3).status, 404);

    // The page shows every board and escapes what players typed.
    const Account evil = SignIn(Key('e'));
    service->PostScore(evil.token, "best_combo", json{{"value", 3}, {"name", "<b>x</b>"}, {"flag", "FR"}});
    const std::string page = service->LeaderboardPage();
    for (const char* piece :
         {"Best score", "Wins", "Best combo", "Bo", "&lt;b&gt;x&lt;/b&gt;", "FR", "900", "viewport"})
        EXPECT_NE(page.find(piece), std::string::npos) << piece;
    // The search above proves the escaped name is there; this one proves that the raw tag is not
    // there as well.
    EXPECT_EQ(page.find("<b>x"), std::string::npos);
}

// ---- house ads -----------------------------------------------------------------------------

TEST_P(CloudCoreTest, AdsByUnit) {
    service->store().ReplaceAds(
        {{"banner-main", "Play Swerve online", "https://example.invalid/a.png", "https://example.invalid/a"},
         {"banner-main", "New flags", "", ""}});
    struct Case {
        const char* what;
        std::string unit;
        std::string device;
        int status;
        bool test;
        const char* text;
    };
    // The order matters for the two rows on the stored creatives: each answer moves the rotation
    // on, so the first gets one text and the second the other. The same unit then gives a test
    // creative once the caller's device is on the list passed with the call.
    const Case cases[] = {
        {"test banner fills with no creative stored", "test-banner", "", 200, true, "Test ad"},
        {"test interstitial fills", "test-interstitial", "", 200, true, "Test ad"},
        {"production banner serves a stored creative", "banner-main", "", 200, false, "Play Swerve online"},
        {"creatives rotate", "banner-main", "", 200, false, "New flags"},
        {"a named test device gets test creatives", "banner-main", "dev-1", 200, true, "Test ad"},
        {"production unit without creatives", "interstitial-main", "", 404, false, ""},
        {"unknown unit", "banner-other", "", 404, false, ""},
    };
    for (const Case& c : cases) {
        const Reply r = service->Ad(c.unit, c.device, {"dev-1", "dev-2"});
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        if (r.status != 200) continue;
        EXPECT_EQ(r.body["test"], c.test) << c.what;
        EXPECT_EQ(r.body["text"], c.text) << c.what;
    }
    // Both answers are 404, and only the code tells a known unit with nothing to show from a unit
    // that does not exist.
    EXPECT_EQ(Code(service->Ad("interstitial-main")), "no_fill");
    EXPECT_EQ(Code(service->Ad("banner-other")), "unknown_unit");

    // Only web links reach the game; --ads refuses the rest, and one stored by hand is never served.
    for (const char* good : {"", "https://swerve.example/a", "HTTP://swerve.example:8080/x?y=1"})
        EXPECT_TRUE(CloudService::IsWebLink(good)) << good;
    for (const char* bad :
         {"javascript:alert(1)", "file:///etc/passwd", "intent://scan#Intent;scheme=zxing;end", "https://",
          "https:///x", "http://a b", "data:text/html,x", " https://swerve.example", "https://x\"onclick=\"y"})
        EXPECT_FALSE(CloudService::IsWebLink(bad)) << bad;
    service->store().ReplaceAds({{"interstitial-main", "Bad", "", "javascript:alert(1)"},
                                 {"interstitial-main", "Good", "", "https://swerve.example"}});
    // Four calls are more than one round of two creatives, so the rotation must pass the bad one
    // by each time its turn comes.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(service->Ad("interstitial-main").body["text"], "Good");
}

// A creative carries its text in other languages; the reply hands them all to the game, which
// shows its own. An ads file's "texts" is checked before anything is stored.
TEST_P(CloudCoreTest, AdsCarryTheirTextsInOtherLanguages) {
    std::string texts, why;
    // On success the second argument receives the texts in the form the store keeps, and they are
    // handed to it as they are below. The third receives the reason when a creative is refused.
    ASSERT_TRUE(CloudService::CreativeTexts(nlohmann::json::parse(R"({"unit":"banner-main","text":"Play",
        "texts":{"kor":"\ud50c\ub808\uc774","ger":"Spielen"}})"),
                                            texts, why))
        << why;
    service->store().ReplaceAds({{"banner-main", "Play", "", "", texts}, {"banner-main", "Flags", "", ""}});
    const Reply first = service->Ad("banner-main");
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.body["text"], "Play");
    EXPECT_EQ(first.body["texts"]["ger"], "Spielen");
    // The UTF-8 bytes of the three Korean characters written as JSON escapes above. This shows
    // that the text survives parsing, storing and reading unchanged.
    EXPECT_EQ(first.body["texts"]["kor"], "\xED\x94\x8C\xEB\xA0\x88\xEC\x9D\xB4");
    const Reply second = service->Ad("banner-main");
    EXPECT_EQ(second.body["text"], "Flags");
    // A creative without other languages answers with an empty object, not with null or a missing
    // member, so the game can look up a language without a special case.
    EXPECT_TRUE(second.body["texts"].is_object() && second.body["texts"].empty()) << second.body;

    struct Case {
        const char* creative;
        bool taken;
    };
    // Leaving the texts out or giving an empty object is fine. Otherwise each key must look like a
    // language code in small letters and each value must be a string; one wrong entry refuses the
    // creative.
    const Case cases[] = {
        {R"({"text":"a"})", true},
        {R"({"text":"a","texts":{}})", true},
        {R"({"text":"a","texts":"Spielen"})", false},
        {R"({"text":"a","texts":{"ger":3}})", false},
        {R"({"text":"a","texts":{"GER":"x"}})", false},
        {R"({"text":"a","texts":{"../x":"x"}})", false},
        {R"({"text":"a","texts":{"":"x"}})", false},
        {R"({"text":"a","texts":{"ger":["x"]}})", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CloudService::CreativeTexts(nlohmann::json::parse(c.creative), texts, why), c.taken)
            << c.creative << ": " << why;
    }
    nlohmann::json many = {{"text", "a"}, {"texts", nlohmann::json::object()}};
    // Makes 33 different keys of small letters: "ax" to "zx" for the first 26, then "axx" to
    // "gxx". The keys are well formed, so only their number can be the reason for the refusal.
    for (int i = 0; i < 33; ++i)
        many["texts"][std::string(1, char('a' + i % 26)) + std::string(size_t(i / 26 + 1), 'x')] = "t";
    EXPECT_FALSE(CloudService::CreativeTexts(many, texts, why)) << "33 languages";
    EXPECT_FALSE(CloudService::CreativeTexts({{"text", "a"}, {"texts", {{"ger", std::string(501, 'x')}}}}, texts, why))
        << "a long text";
}

// ---- events --------------------------------------------------------------------------------

TEST_P(CloudCoreTest, EventBatchesKeepTypedParameters) {
    const Account a = SignIn(Key('a'));
    // One parameter at least of each type, with the last a long of 2 to the power 53, which would
    // be lost if longs were kept in 32 bits anywhere on the way.
    const json params = json::array({
        {{"name", "winCnt"}, {"type", "long"}, {"value", 3}},
        {{"name", "defeatCnt"}, {"type", "long"}, {"value", 1}},
        {{"name", "mmr"}, {"type", "long"}, {"value", 131}},
        {{"name", "playTime"}, {"type", "double"}, {"value", 61.5}},
        {{"name", "aiLevel"}, {"type", "string"}, {"value", "Normal"}},
        {{"name", "big"}, {"type", "long"}, {"value", int64_t{1} << 53}},
    });
    // The second event has neither a time nor parameters, so both are optional.
    const json batch = {
        {"batch", "batch-0001"},
        {"events", json::array({{{"name", "ver1.0_ai_win"}, {"time", "2026-12-24T20:00:00Z"}, {"params", params}},
                                {{"name", "ver1.0_First_Open"}}})}};
    const Reply stored = service->PostEvents(a.token, batch);
    ASSERT_EQ(stored.status, 200) << stored.body;
    EXPECT_EQ(stored.body["stored"], 2);
    // A batch sent again after a lost answer is not counted twice.
    EXPECT_EQ(service->PostEvents(a.token, batch).body["duplicate"], true);

    const auto events = service->store().EventsOf(a.uid);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "ver1.0_ai_win");
    ASSERT_EQ(events[0].params.size(), 6u);
    // Found by position: the parameters must come back in the order they were sent.
    EXPECT_EQ(events[0].params[2].name, "mmr");
    EXPECT_EQ(events[0].params[2].longValue, 131);
    EXPECT_EQ(events[0].params[3].type, "double");
    EXPECT_EQ(events[0].params[3].doubleValue, 61.5);
    EXPECT_EQ(events[0].params[4].stringValue, "Normal");
    EXPECT_EQ(events[0].params[5].longValue, int64_t{1} << 53);
    EXPECT_TRUE(events[1].params.empty());

    // One bad event refuses the whole batch; nothing of it is stored.
    struct Case {
        const char* what;
        json body;
        std::string token;
        int status;
    };
    // Puts a good event before the bad one. If events were stored as they are checked, the first
    // would remain, and the count after the table would show it.
    auto withParam = [](const json& p) {
        return json{{"batch", "batch-bad-1"},
                    {"events", json::array({{{"name", "ok"}}, {{"name", "e"}, {"params", json::array({p})}}})}};
    };
    const Case cases[] = {
        {"a long given as text", withParam({{"name", "n"}, {"type", "long"}, {"value", "3"}}), a.token, 400},
        {"a string given as a number", withParam({{"name", "n"}, {"type", "string"}, {"value", 3}}), a.token, 400},
        {"an unknown type", withParam({{"name", "n"}, {"type", "bool"}, {"value", true}}), a.token, 400},
        {"a parameter without a value", withParam({{"name", "n"}, {"type", "long"}}), a.token, 400},
        {"a bad parameter name", withParam({{"name", "a b"}, {"type", "long"}, {"value", 1}}), a.token, 400},
        {"a long string", withParam({{"name", "n"}, {"type", "string"}, {"value", std::string(101, 's')}}), a.token,
         400},
        {"no events", json{{"batch", "batch-bad-2"}, {"events", json::array()}}, a.token, 400},
        {"no batch id", json{{"events", json::array({{{"name", "e"}}})}}, a.token, 400},
        {"a bad token", json{{"batch", "batch-bad-3"}, {"events", json::array({{{"name", "e"}}})}}, Key('q'), 401},
        {"without a token", json{{"batch", "batch-anon"}, {"events", json::array({{{"name", "e"}}})}}, "", 200},
    };
    // A wrong token and no token are treated differently: the first is refused with 401, while a
    // batch without one is taken and kept under an empty user id, as the last row and the count
    // below show.
    for (const Case& c : cases) EXPECT_EQ(service->PostEvents(c.token, c.body).status, c.status) << c.what;
    EXPECT_EQ(service->store().EventsOf(a.uid).size(), 2u);
    EXPECT_EQ(service->store().EventsOf("").size(), 1u);
    json tooMany = {{"batch", "batch-many"}, {"events", json::array()}};
    for (int i = 0; i < 101; ++i) tooMany["events"].push_back({{"name", "e"}});
    // 101 events are refused. The batch id is new and the events are plain, so the number of them
    // is what is wrong.
    EXPECT_EQ(service->PostEvents(a.token, tooMany).status, 400);
}

// A database that stops answering: a connection that never comes back. The pool opens no more
// than its bound however many callers wait, and a caller waits a bounded time, then fails.
class StuckConnection final : public cloud::ISqlConnection {
public:
    // The connection keeps references to the caller's mutex, condition and flag, so those have to
    // live longer than the store that owns the connections.
    StuckConnection(std::mutex& mutex, std::condition_variable& released, bool& stuck)
        : mutex_(mutex), released_(released), stuck_(stuck) {}
    cloud::SqlDialect Dialect() const override { return cloud::SqlDialect::Postgres; }
    void Prepare(const std::string&, const std::string&) override {}
    // Waiting gives up the mutex, so several connections can be stuck here together. Once released
    // it answers with no rows, which the store reports as an absent record.
    std::vector<cloud::SqlRow> Run(const std::string&, const std::vector<cloud::SqlParam>&) override {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [&] { return !stuck_; });
        return {};
    }
    void Script(const std::string&) override {}
    // Claims to be well even while stuck, as a connection that is open but silent may look, so the
    // pool cannot use this to tell that it hangs.
    bool Healthy() const override { return true; }

private:
    std::mutex& mutex_;
    std::condition_variable& released_;
    bool& stuck_;
};

TEST(CloudStorePool, OpensNoMoreThanItsBoundAndWaitsForOneABoundedTime) {
    std::mutex mutex;
    std::condition_variable released;
    bool stuck = true;
    std::atomic<int> opened{0};
    // The factory counts each connection it is asked for, and the 3 is the most the pool may open.
    // The mutex, condition and flag are declared before the store because its connections refer to
    // them.
    cloud::CloudStore store(
        [&]() -> std::unique_ptr<cloud::ISqlConnection> {
            ++opened;
            return std::make_unique<StuckConnection>(mutex, released, stuck);
        },
        3);
    store.SetPoolWait(std::chrono::milliseconds(150));
    std::atomic<int> failed{0}, served{0};
    std::vector<std::thread> callers;
    callers.reserve(20);
    for (int i = 0; i < 20; ++i) {
        callers.emplace_back([&] {
            try {
                store.Read("users/x/save");
                ++served;
            } catch (const cloud::SqlError&) {
                ++failed;
            }
        });
    }
    // Three hold the connections; the others give up after the wait, long before the release.
    const auto start = std::chrono::steady_clock::now();
    // 20 callers less the 3 that hold connections leaves 17 to time out. The wait for them ends
    // after 10 s at the latest, so a pool that does not give up shows as a failed check and not as
    // a hanging test.
    while (failed < 17 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // EXPECT and not ASSERT: an early return here would destroy threads that have not been joined,
    // which ends the whole program.
    EXPECT_EQ(failed, 17);
    EXPECT_EQ(served, 0);
    {
        // The flag is changed under the mutex the waiters use. Without it a waiter could test the
        // flag, miss the notification and then sleep for ever, and the joins below would never
        // return.
        std::lock_guard lock(mutex);
        stuck = false;
    }
    released.notify_all();
    for (auto& c : callers) c.join();
    EXPECT_EQ(served, 3);
    // Checked after the joins, when no caller can open another connection.
    EXPECT_LE(opened, 3);
    EXPECT_FALSE(store.Read("users/x/save"));  // a freed connection serves again
}

// The strings choose the database in the fixture and also become the test names, so each test is
// listed once with /sqlite and once with /postgres. The check for "sqlite" in the purge test
// depends on this spelling.
INSTANTIATE_TEST_SUITE_P(Databases, CloudCoreTest, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& param) { return param.param; });

}  // namespace
}  // namespace swerve::test
