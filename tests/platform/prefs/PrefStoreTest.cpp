/*
 * Exercises PrefStore against real files in a temporary folder: values read back after closing, a
 * crash or a kill, files that are damaged or come from a newer build, and writes that fail. The
 * fixture replaces the log sink, so tests can judge what was logged as well as what was stored.
 * Many tests prepare the file through a store, raw SQLite or plain bytes, open a store on it, and
 * then reopen it to tell what reached the file from what the first store holds in memory. Failures
 * come from a second connection's lock, a failing SQLite VFS or removed write permission.
 */
#include "platform/prefs/PrefStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Log.h"
#include "support/FailingVfs.h"
#include "support/TempDir.h"

namespace swerve {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Compares representations, because == calls 0.0f and -0.0f equal and would miss a lost sign.
bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

class PrefStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = temp_.path();
        // The sink captures this and appends to lines_, so TearDown must put the previous one back
        // while the fixture still exists. The text is copied because a string_view owns nothing
        // and lines_ is read long after the call.
        previousSink_ = Log::SetSink(
            [this](LogLevel level, std::string_view text) { lines_.emplace_back(level, std::string(text)); });
    }
    void TearDown() override { Log::SetSink(std::move(previousSink_)); }

    fs::path File() const { return dir_ / PrefStore::FILE_NAME; }

    // The set-aside files, without the -shm index that SQLite rebuilds from a -wal.
    std::vector<fs::path> DamagedFiles() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            std::string name = entry.path().filename().string();
            if (name.find(".damaged-") != std::string::npos && !name.ends_with("-shm")) found.push_back(entry.path());
        }
        // Directory order is unspecified. Sorted, a set-aside database comes before its own
        // "-wal", because a name sorts before a longer one that begins with it; the damage test
        // relies on the first entry being the database.
        std::sort(found.begin(), found.end());
        return found;
    }

    // True when a single line of exactly this level contains all the parts, in any order. Parts
    // spread over two lines do not count, and an empty list matches any line of the level.
    bool Logged(LogLevel level, const std::vector<std::string>& parts) const {
        for (const auto& [lineLevel, text] : lines_) {
            if (lineLevel != level) continue;
            bool all = true;
            for (const auto& part : parts) all = all && text.find(part) != std::string::npos;
            if (all) return true;
        }
        return false;
    }
    bool LoggedAtLeast(LogLevel level) const {
        for (const auto& line : lines_) {
            if (line.first == level) return true;
        }
        return false;
    }

    test::TempDir temp_{"prefs"};
    fs::path dir_;
    std::vector<std::pair<LogLevel, std::string>> lines_;
    Log::Sink previousSink_;
};

TEST_F(PrefStoreTest, ValuesOfEveryTypeSurviveClosingAndReopening) {
    const std::vector<std::pair<std::string, int>> ints = {{"zero", 0},
                                                           {"negative", -1},
                                                           {"min", std::numeric_limits<int>::min()},
                                                           {"max", std::numeric_limits<int>::max()}};
    const std::vector<std::pair<std::string, float>> floats = {{"tenth", 0.1f},
                                                               {"negativeZero", -0.0f},
                                                               {"denormal", std::numeric_limits<float>::denorm_min()},
                                                               {"largest", std::numeric_limits<float>::max()},
                                                               {"infinity", -std::numeric_limits<float>::infinity()},
                                                               {"nan", std::numeric_limits<float>::quiet_NaN()}};
    // The length given for innerNul is needed, since a plain literal would end at the NUL. The
    // punctuation text would change the meaning of SQL that was built by pasting values in.
    const std::vector<std::pair<std::string, std::string>> strings = {
        {"empty", ""},
        {"unicode", "\xED\x95\x9C\xEA\xB5\xAD \xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2 caf\xC3\xA9"},
        {"innerNul", std::string("a\0b", 3)},
        {"punctuation", "\"quoted\", 'single'; DROP TABLE prefs; --"},
        {"long", std::string(100000, 'x')},
        {"key with spaces \xC3\xA9", "value"}};
    {
        // The block closes the first store, so the reads further down can take their values only
        // from the file.
        PrefStore store = PrefStore::Open(dir_);
        ASSERT_TRUE(store.IsPersistent());
        for (const auto& [key, value] : ints) EXPECT_TRUE(store.SetInt(key, value));
        for (const auto& [key, value] : floats) EXPECT_TRUE(store.SetFloat(key, value));
        for (const auto& [key, value] : strings) EXPECT_TRUE(store.SetString(key, value));
    }
    PrefStore store = PrefStore::Open(dir_);
    for (const auto& [key, value] : ints) EXPECT_EQ(store.GetInt(key, 12345), value) << key;
    for (const auto& [key, value] : floats) {
        float read = store.GetFloat(key, 12345.0f);
        if (std::isnan(value)) {
            EXPECT_TRUE(std::isnan(read)) << key;
        } else {
            EXPECT_TRUE(SameBits(read, value)) << key << ": " << read;
        }
    }
    for (const auto& [key, value] : strings) {
        EXPECT_TRUE(store.HasKey(key)) << key;
        EXPECT_EQ(store.GetString(key, "default"), value) << key;
    }
    EXPECT_FALSE(LoggedAtLeast(LogLevel::Warning));
    EXPECT_FALSE(LoggedAtLeast(LogLevel::Error));
}

TEST_F(PrefStoreTest, ValuesSurviveARestartOfTheProcess) {
    // A child process writes and the parent reads, so nothing held in the writer's memory can
    // help. A failed EXPECT in a child would not reach the parent, so the child answers through
    // its exit code.
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        PrefStore store = PrefStore::Open(dir_);
        bool ok =
            store.SetInt("WinCnt", 7) && store.SetFloat("Sensitivity", 1.25f) && store.SetString("Nickname", "Ace");
        _exit(ok ? 0 : 1);  // no destructors: the file is left as after a crash, -wal included
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    {
        // This store goes out of scope before the next fork, so the reader does not inherit an
        // open SQLite connection, which must not be carried across a fork.
        PrefStore store = PrefStore::Open(dir_);
        EXPECT_EQ(store.GetInt("WinCnt", 0), 7);
        EXPECT_EQ(store.GetFloat("Sensitivity", 0.0f), 1.25f);
        EXPECT_EQ(store.GetString("Nickname", ""), "Ace");
        store.SetInt("WinCnt", 8);
    }
    pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        PrefStore store = PrefStore::Open(dir_);
        _exit(store.GetInt("WinCnt", 0) == 8 && store.GetString("Nickname", "") == "Ace" ? 0 : 1);
    }
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The store must behave the same with and without a file behind it, since other code is tested on
// the in-memory one.
TEST_F(PrefStoreTest, ReadingAKeyAsAnotherTypeGivesTheDefaultInBothModes) {
    for (bool persistent : {false, true}) {
        SCOPED_TRACE(persistent ? "file" : "in memory");
        std::error_code ignored;
        fs::remove(File(), ignored);
        auto open = [&] { return persistent ? PrefStore::Open(dir_) : PrefStore::InMemory(); };
        PrefStore store = open();
        EXPECT_EQ(store.IsPersistent(), persistent);
        store.SetInt("int", 5);
        store.SetFloat("float", 2.5f);
        store.SetString("string", "5");
        // The second write changes the kind of the key as well as its value, so the integer is
        // gone: GetInt gives the default -1 and GetString gives "now text".
        store.SetInt("retyped", 1);
        store.SetString("retyped", "now text");

        // One set of expectations serves both modes and, for the file, the store before and after
        // reopening. The defaults differ from what a conversion would give: the int 5 read as a
        // float would be 5.0, not -1.0.
        auto check = [](const PrefStore& s) {
            EXPECT_EQ(s.GetFloat("int", -1.0f), -1.0f);
            EXPECT_EQ(s.GetString("int", "d"), "d");
            EXPECT_EQ(s.GetInt("float", -1), -1);
            EXPECT_EQ(s.GetString("float", "d"), "d");
            EXPECT_EQ(s.GetInt("string", -1), -1);
            EXPECT_EQ(s.GetFloat("string", -1.0f), -1.0f);
            EXPECT_EQ(s.GetInt("retyped", -1), -1);
            EXPECT_EQ(s.GetString("retyped", "d"), "now text");
            EXPECT_TRUE(s.HasKey("int"));
            EXPECT_FALSE(s.HasKey("missing"));
            EXPECT_EQ(s.GetInt("missing", 100), 100);
        };
        check(store);
        if (persistent) {
            // open() runs before the old store is replaced, so for a moment two stores have the
            // same file. The new one must see the committed rows while the first is still open.
            store = open();
            check(store);
        }

        EXPECT_TRUE(store.DeleteKey("int"));
        EXPECT_FALSE(store.HasKey("int"));
        EXPECT_EQ(store.GetInt("int", 9), 9);
        if (persistent) {
            store = open();
            EXPECT_FALSE(store.HasKey("int"));
            EXPECT_TRUE(store.HasKey("float"));
        }
    }
}

// A writer killed in the middle of a burst: every write it reported as committed must be there,
// and an overwritten key must hold the last committed value or the one in flight, never an older
// one.
TEST_F(PrefStoreTest, WriterKilledMidBurstLosesNoCommittedWrite) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        close(pipeFds[0]);
        PrefStore store = PrefStore::Open(dir_);
        for (int i = 0; i < 1000000; ++i) {
            if (!store.SetInt("key_" + std::to_string(i), i * 3 + 1) || !store.SetInt("counter", i)) _exit(2);
            // Sent only after both writes returned true, so a number i read by the parent vouches
            // for key_0 to key_i and for counter having reached i.
            if (write(pipeFds[1], &i, sizeof i) != sizeof i) _exit(3);
        }
        _exit(4);
    }
    // The parent must give up its own write end. Otherwise the read loop after the kill would
    // never see the end of the pipe and would hang.
    close(pipeFds[1]);
    int reported = -1;
    int value = 0;
    while (read(pipeFds[0], &value, sizeof value) == sizeof value) {
        reported = value;
        // Rounds count from 0, so the kill comes after at least 301 finished rounds, with the
        // writer still far from the end of its loop.
        if (reported >= 300) break;
    }
    ASSERT_EQ(kill(writer, SIGKILL), 0);
    // Reports already in the pipe were committed too.
    while (read(pipeFds[0], &value, sizeof value) == sizeof value) reported = value;
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    // kill also succeeds on a child that has ended but was not yet waited for, so only the status
    // proves that the signal ended the writer.
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended by itself with status " << status;
    ASSERT_GE(reported, 300);

    PrefStore store = PrefStore::Open(dir_);
    ASSERT_TRUE(store.IsPersistent());
    EXPECT_TRUE(DamagedFiles().empty());
    EXPECT_FALSE(LoggedAtLeast(LogLevel::Warning));
    for (int i = 0; i <= reported; ++i) {
        ASSERT_EQ(store.GetInt("key_" + std::to_string(i), -1), i * 3 + 1) << "key_" << i << " of " << reported;
    }
    int counter = store.GetInt("counter", -1);
    // The kill can fall between storing counter and sending the report. With 305 as the last
    // report, counter is 305 or 306; 304 would mean that a committed write was lost.
    EXPECT_TRUE(counter == reported || counter == reported + 1) << counter << " after " << reported;
}

// TruncatedHalf and TruncatedHeader begin as a sound store that is then cut. ForeignDatabase and
// WrongColumns are valid SQLite files whose tables are not laid out as this store needs them.
enum class Damage { Garbage, TruncatedHalf, TruncatedHeader, ForeignDatabase, WrongColumns };

struct DamageCase {
    const char* name;
    Damage damage;
    bool withWal;  // a -wal file beside it must move with it
};

TEST_F(PrefStoreTest, DamagedFileIsSetAsideWithItsBytesAndTheStoreStartsEmpty) {
    const DamageCase cases[] = {
        {"garbage bytes", Damage::Garbage, false},
        {"garbage bytes with a -wal", Damage::Garbage, true},
        {"database cut in half", Damage::TruncatedHalf, false},
        {"database cut inside its header", Damage::TruncatedHeader, false},
        {"database of another program", Damage::ForeignDatabase, false},
        {"prefs table with other columns", Damage::WrongColumns, false},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
        lines_.clear();

        auto runSql = [&](const char* sql) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        };
        switch (c.damage) {
            case Damage::Garbage: {
                std::string garbage;
                // A fixed formula gives the same bytes on each run, with values from 0 to 250. The
                // first is 13, which is not the "S" that starts an SQLite header.
                for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919 + 13) % 251);
                WriteBytes(File(), garbage);
                break;
            }
            case Damage::TruncatedHalf:
            case Damage::TruncatedHeader: {
                {
                    PrefStore store = PrefStore::Open(dir_);
                    for (int i = 0; i < 200; ++i) store.SetString("key_" + std::to_string(i), std::string(300, 'v'));
                }
                std::string bytes = ReadBytes(File());
                // 200 values of 300 characters make 60000 bytes before keys and page overhead. The
                // check wants more than 65536, so half of the file is over 32768 bytes and still
                // has its header and many pages.
                ASSERT_GT(bytes.size(), 16u * 4096u);
                // SQLite's header takes 100 bytes, so a file of 60 ends inside it, while the half
                // keeps the header and loses later pages.
                fs::resize_file(File(), c.damage == Damage::TruncatedHalf ? bytes.size() / 2 : 60);
                break;
            }
            case Damage::ForeignDatabase:
                runSql("CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('a', 1);");
                break;
            case Damage::WrongColumns:
                runSql("CREATE TABLE prefs(name TEXT PRIMARY KEY, value); INSERT INTO prefs VALUES('MMR', 100);");
                break;
        }
        if (c.withWal) WriteBytes(fs::path(File()) += "-wal", "not a wal either");
        const std::string original = ReadBytes(File());

        {
            PrefStore store = PrefStore::Open(dir_);
            EXPECT_TRUE(store.IsPersistent());
            EXPECT_FALSE(store.HasKey("key_0"));
            // The WrongColumns table holds MMR 100, the same number as the default below, so
            // HasKey is what shows that the row was not taken over.
            EXPECT_FALSE(store.HasKey("MMR"));
            EXPECT_EQ(store.GetInt("MMR", 100), 100);
            EXPECT_TRUE(store.SetInt("MMR", 130));
        }
        // Judging the file may leave an empty -wal beside it, which moves along; a -wal that was
        // there must move with its bytes.
        std::vector<fs::path> damaged = DamagedFiles();
        ASSERT_FALSE(damaged.empty());
        const fs::path wal = fs::path(damaged[0]) += "-wal";
        EXPECT_EQ(ReadBytes(damaged[0]), original);
        if (c.withWal) {
            EXPECT_EQ(ReadBytes(wal), "not a wal either");
        } else if (fs::exists(wal)) {
            EXPECT_EQ(fs::file_size(wal), 0u);
        }
        EXPECT_EQ(damaged.size(), fs::exists(wal) ? 2u : 1u);
        EXPECT_TRUE(Logged(LogLevel::Warning, {File().string(), damaged[0].string()}));

        // The fresh file is sound: reopening keeps the new value and reports nothing.
        lines_.clear();
        PrefStore reopened = PrefStore::Open(dir_);
        EXPECT_EQ(reopened.GetInt("MMR", 100), 130);
        EXPECT_FALSE(LoggedAtLeast(LogLevel::Warning));
        EXPECT_EQ(DamagedFiles().size(), damaged.size());
    }
}

// A store that a newer build of the game has written: the player's progress is in it, so it is
// read where it can be and never replaced by defaults, moved aside or rewritten by this build
// unless its table takes our rows as it stands.
TEST_F(PrefStoreTest, AStoreFromANewerBuildIsReadAndNeverReplacedByDefaults) {
    struct Case {
        const char* name;
        const char* sql;   // run on a store holding MMR 240 and a nickname
        int headerFormat;  // the schema format number written into the header, 0: as it is
        bool readable;     // its values come back
        bool writable;     // this build's writes reach the file
    };
    const Case cases[] = {
        {"one more column", "ALTER TABLE prefs ADD COLUMN updated INTEGER; UPDATE prefs SET updated = 7;", 0, true,
         true},
        {"one more column that rows need",
         "ALTER TABLE prefs ADD COLUMN origin TEXT NOT NULL DEFAULT 'x';"
         "CREATE TABLE p2(key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value, origin TEXT NOT NULL) WITHOUT "
         "ROWID;"
         "INSERT INTO p2 SELECT key, kind, value, origin FROM prefs; DROP TABLE prefs; ALTER TABLE p2 RENAME TO prefs;",
         0, true, false},
        {"a schema this SQLite cannot parse",
         "PRAGMA writable_schema=ON; INSERT INTO sqlite_master VALUES('table','later','later',0,'CREATE TABLE later(a "
         "INT) FUTURE FEATURE');",
         0, true, false},
        {"a newer file format", "", 5, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
        lines_.clear();
        {
            PrefStore store = PrefStore::Open(dir_);
            store.SetInt("MMR", 240);
            store.SetString("Nickname", "Veteran");
        }
        if (*c.sql) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
            sqlite3_close(db);
        }
        if (c.headerFormat) {
            std::string bytes = ReadBytes(File());
            // The schema format is a four-byte big-endian number at offset 44 of the header, so
            // byte 47 is its lowest. The 5 used here is one above 4, the highest format SQLite
            // defines.
            bytes[47] = char(c.headerFormat);
            WriteBytes(File(), bytes);
        }
        // All changes to the file are done by now, so these are the bytes that a store which
        // cannot write must leave untouched.
        const std::string before = ReadBytes(File());
        {
            PrefStore store = PrefStore::Open(dir_);
            EXPECT_TRUE(store.IsPersistent());
            if (c.readable) {
                EXPECT_EQ(store.GetInt("MMR", 100), 240);
                EXPECT_EQ(store.GetString("Nickname"), "Veteran");
            }
            store.SetInt("MMR", 250);
            EXPECT_EQ(store.GetInt("MMR", 100), 250) << "the run goes on with its own values";
            EXPECT_EQ(store.SaveProblem().empty(), c.writable);
        }
        EXPECT_TRUE(DamagedFiles().empty()) << "never moved aside";
        if (c.writable) {
            PrefStore reopened = PrefStore::Open(dir_);
            EXPECT_EQ(reopened.GetInt("MMR", 100), 250);
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
            sqlite3_stmt* stmt = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT updated FROM prefs WHERE key = 'MMR'", -1, &stmt, nullptr),
                      SQLITE_OK);
            ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
            // An UPDATE of the value keeps the 7. Deleting the row and inserting it again would
            // leave NULL, which sqlite3_column_int reads as 0.
            EXPECT_EQ(sqlite3_column_int(stmt, 0), 7) << "the newer build's own column keeps its value";
            sqlite3_finalize(stmt);
            sqlite3_close(db);
        } else {
            EXPECT_EQ(ReadBytes(File()), before) << "left exactly as it was";
            EXPECT_TRUE(Logged(LogLevel::Error, {File().string(), "newer build"}))
                << (lines_.empty() ? "" : lines_.back().second);
        }
    }
}

// Another process holding the write lock stands in for a disk that refuses writes: the same path
// through the code, and it works when the tests run as root.
TEST_F(PrefStoreTest, FailedWriteIsLoggedKeptInMemoryAndSavedByFlushLater) {
    PrefStore::Settings settings;
    // A short wait makes each refused write give up after about 10 ms, so the held lock does not
    // slow the test down.
    settings.busyTimeoutMs = 10;
    PrefStore store = PrefStore::Open(dir_, settings);
    ASSERT_TRUE(store.SetInt("WinCnt", 1));

    sqlite3* blocker = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &blocker), SQLITE_OK);
    // The second connection takes the write lock and changes nothing, so its later COMMIT only
    // releases the lock.
    ASSERT_EQ(sqlite3_exec(blocker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    EXPECT_FALSE(store.SetInt("WinCnt", 2));
    EXPECT_FALSE(store.SetString("Nickname", "Ace"));
    EXPECT_TRUE(Logged(LogLevel::Error, {"WinCnt", File().string()}));
    EXPECT_EQ(store.GetInt("WinCnt", 0), 2);
    EXPECT_EQ(store.GetString("Nickname", ""), "Ace");
    EXPECT_FALSE(store.Flush());

    ASSERT_EQ(sqlite3_exec(blocker, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(blocker);
    // This is the first write after the lock is gone. WinCnt 2 and Nickname must be stored too
    // once Flush returns, and the second Flush shows that having nothing left to save counts as
    // success.
    EXPECT_TRUE(store.SetFloat("Sensitivity", 0.5f));
    EXPECT_TRUE(store.Flush());
    EXPECT_TRUE(store.Flush());

    PrefStore reopened = PrefStore::Open(dir_);
    EXPECT_EQ(reopened.GetInt("WinCnt", 0), 2);
    EXPECT_EQ(reopened.GetString("Nickname", ""), "Ace");
    EXPECT_EQ(reopened.GetFloat("Sensitivity", 0.0f), 0.5f);
    EXPECT_TRUE(DamagedFiles().empty());
}

TEST_F(PrefStoreTest, FileThatCannotBeOpenedIsLeftAloneAndTheStoreRunsInMemory) {
    fs::create_directory(File());  // exists, but no database can be opened there
    PrefStore store = PrefStore::Open(dir_);
    EXPECT_FALSE(store.IsPersistent());
    EXPECT_TRUE(Logged(LogLevel::Error, {File().string()}));
    // Without a file, true means that the value was taken into memory, not that it is on disk.
    EXPECT_TRUE(store.SetInt("MMR", 120));
    EXPECT_EQ(store.GetInt("MMR", 100), 120);
    EXPECT_TRUE(fs::is_directory(File()));
    EXPECT_TRUE(DamagedFiles().empty());
}

// Rows written by a tool that do not fit their kind must not take the other keys down with them.
TEST_F(PrefStoreTest, RowThatDoesNotFitItsKindReadsAsMissing) {
    {
        PrefStore store = PrefStore::Open(dir_);
        store.SetInt("MMR", 140);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    // The columns are key, kind and value. 'abc' is no integer, 1099511627776 is 2 to the 40th and
    // exceeds the int limit of 2147483647, and boolean is no kind the store accepts. A whole
    // number under float does fit and reads as 3.0.
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO prefs VALUES('text', 'int', 'abc'), ('huge', 'int', 1099511627776),"
                           " ('odd', 'boolean', 1), ('whole', 'float', 3)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    PrefStore store = PrefStore::Open(dir_);
    EXPECT_EQ(store.GetInt("MMR", 100), 140);
    EXPECT_EQ(store.GetFloat("whole", 0.0f), 3.0f);
    for (const char* key : {"text", "huge", "odd"}) {
        EXPECT_FALSE(store.HasKey(key)) << key;
        // The key is looked for in quotes, so that a line merely containing the word does not
        // count.
        EXPECT_TRUE(Logged(LogLevel::Warning, {std::string("\"") + key + "\""})) << key;
    }
    EXPECT_TRUE(DamagedFiles().empty());
}

// A disk that fills up before the game starts: the store reads everything through the full disk,
// says once that it cannot save, keeps new values in memory and writes them all once there is room.
TEST_F(PrefStoreTest, FullDiskAtStartKeepsProgressSaysSoOnceAndSavesWhenThereIsRoom) {
    {
        PrefStore store = PrefStore::Open(dir_);
        store.SetInt("WinCnt", 7);
        store.SetString("Nickname", "Ace");
    }
    test::FailingVfs::Register();
    PrefStore::Settings settings;
    settings.vfs = test::FailingVfs::NAME;
    // Set before the store opens, so saving is already impossible then, and the old values must
    // come back through reads alone.
    test::FailingVfs::FailAfter(0);
    PrefStore store = PrefStore::Open(dir_, settings);
    EXPECT_TRUE(store.IsPersistent());
    EXPECT_EQ(store.GetInt("WinCnt", 0), 7);
    EXPECT_EQ(store.GetString("Nickname", ""), "Ace");
    EXPECT_FALSE(store.SaveProblem().empty());
    // The notice can be taken once: the first call gets it and the second finds none, even though
    // saving still fails.
    EXPECT_TRUE(store.TakeSaveProblemNotice());
    EXPECT_FALSE(store.TakeSaveProblemNotice());

    EXPECT_FALSE(store.SetInt("WinCnt", 8));
    EXPECT_FALSE(store.SetInt("MMR", 130));
    EXPECT_FALSE(store.Flush());
    EXPECT_EQ(store.GetInt("WinCnt", 0), 8);
    int errors = 0;
    // Adds 1 for each error line. Saving has failed at the opening, in two writes and in Flush by
    // now, yet only one line may exist.
    for (const auto& line : lines_) errors += line.first == LogLevel::Error;
    EXPECT_EQ(errors, 1) << "one notice for the whole stretch of failures";
    EXPECT_TRUE(Logged(LogLevel::Error, {File().string(), "cannot be saved"}));

    test::FailingVfs::Heal();
    EXPECT_TRUE(store.Flush());
    EXPECT_TRUE(store.SaveProblem().empty());
    EXPECT_FALSE(store.HasUnsaved());
    // Opened without the failing VFS while the first store still exists, so it reads what was
    // committed and not what that store has in memory.
    PrefStore reopened = PrefStore::Open(dir_);
    EXPECT_EQ(reopened.GetInt("WinCnt", 0), 8);
    EXPECT_EQ(reopened.GetInt("MMR", 0), 130);
    EXPECT_EQ(reopened.GetString("Nickname", ""), "Ace");
    EXPECT_TRUE(DamagedFiles().empty());
}

// The disk fills up during the run: each write after the first failure stays quiet, and the next
// write that finds room takes every pending value with it.
TEST_F(PrefStoreTest, FullDiskDuringTheRunIsReportedOnceAndTheNextWriteCatchesUp) {
    test::FailingVfs::Register();
    PrefStore::Settings settings;
    settings.vfs = test::FailingVfs::NAME;
    PrefStore store = PrefStore::Open(dir_, settings);
    ASSERT_TRUE(store.SetInt("WinCnt", 1));
    test::FailingVfs::FailAfter(0);
    EXPECT_FALSE(store.SetInt("WinCnt", 2));
    EXPECT_FALSE(store.SetString("Nickname", "Ace"));
    EXPECT_TRUE(store.TakeSaveProblemNotice());
    int errors = 0;
    for (const auto& line : lines_) errors += line.first == LogLevel::Error;
    EXPECT_EQ(errors, 1);
    test::FailingVfs::Heal();
    // True covers the pending values as well: this write carries WinCnt 2 and Nickname into the
    // file along with MMR, with no call to Flush.
    EXPECT_TRUE(store.SetInt("MMR", 110));
    EXPECT_FALSE(store.HasUnsaved());
    PrefStore reopened = PrefStore::Open(dir_);
    EXPECT_EQ(reopened.GetInt("WinCnt", 0), 2);
    EXPECT_EQ(reopened.GetString("Nickname", ""), "Ace");
    EXPECT_EQ(reopened.GetInt("MMR", 0), 110);
}

// A batch is one transaction: a disk that fails at any point of it leaves the file with all of the
// batch or none of it, and the values wait in memory.
TEST_F(PrefStoreTest, BatchReachesTheFileWholeOrNotAtAll) {
    test::FailingVfs::Register();
    PrefStore::Settings settings;
    settings.vfs = test::FailingVfs::NAME;
    // The allowance runs from 0 to 11, so the failure moves from the very start of the batch to
    // later steps of its transaction. Whether a given round saves is left open; Commit only has to
    // agree with HasUnsaved.
    for (int allowance = 0; allowance < 12; ++allowance) {
        SCOPED_TRACE(allowance);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        {
            PrefStore store = PrefStore::Open(dir_, settings);
            for (const char* key : {"a", "b", "c", "d", "e"}) ASSERT_TRUE(store.SetInt(key, 1));
            test::FailingVfs::FailAfter(allowance);
            PrefStore::Batch batch(store);
            for (const char* key : {"a", "b", "c", "d", "e"}) store.SetInt(key, 2);
            const bool saved = batch.Commit();
            EXPECT_EQ(saved, !store.HasUnsaved());
            EXPECT_EQ(store.GetInt("c", 0), 2);
        }
        // Healed only after the batch and the store are gone, so that they cannot complete a
        // failed save at closing and hide a half-written batch. The first writes of the next round
        // need a working disk too.
        test::FailingVfs::Heal();
        PrefStore reopened = PrefStore::Open(dir_);
        const int first = reopened.GetInt("a", 0);
        // Reading 1 everywhere means that nothing of the batch arrived, 2 everywhere that all of
        // it did. A mix such as a = 2 and b = 1 would be a torn batch.
        for (const char* key : {"b", "c", "d", "e"}) EXPECT_EQ(reopened.GetInt(key, 0), first) << key;
    }
}

// Runs body in a child process that cannot write dir (as root: as the user nobody); returns its
// exit code, or -1 when privileges cannot be dropped.
int RunWithoutWriteAccess(const fs::path& dir, const std::function<int()>& body) {
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Exit code 100 is reserved for access that could not be dropped, so body must not
        // return it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        if (access(dir.c_str(), W_OK) == 0) _exit(100);
        // _exit keeps the child from returning into the test and running the fixture's destructors
        // on the folder it shares with the parent.
        _exit(body());
    }
    int status = 0;
    // -2 stands for a child that did not exit normally or could not be waited for. It is kept
    // apart from -1 so that the caller fails and does not skip.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -2;
    return WEXITSTATUS(status) == 100 ? -1 : WEXITSTATUS(status);
}

TEST_F(PrefStoreTest, ReadOnlyFolderKeepsProgressAndSaysSoOnce) {
    {
        PrefStore store = PrefStore::Open(dir_);
        store.SetInt("WinCnt", 7);
        store.SetInt("MMR", 140);
        store.SetString("Nickname", "Ace");
    }
    chmod(File().c_str(), 0444);
    // Both modes keep read access for everyone, and the folder keeps its search bit, so another
    // user can still open and read the file.
    chmod(dir_.c_str(), 0555);
    const int code = RunWithoutWriteAccess(dir_, [&] {
        PrefStore store = PrefStore::Open(dir_);
        // Each check sets its own bit in the exit code: 5 would mean that checks 1 and 4 failed.
        // The highest sum is 31, clear of the reserved 100. The log lines are counted in here
        // because the child adds to its own copy of lines_.
        int failed = 0;
        if (store.GetInt("WinCnt", 0) != 7 || store.GetInt("MMR", 100) != 140) failed |= 1;
        if (store.GetString("Nickname", "") != "Ace") failed |= 2;
        if (store.SaveProblem().empty() || !store.TakeSaveProblemNotice() || store.TakeSaveProblemNotice()) failed |= 4;
        store.SetInt("WinCnt", 8);
        store.SetInt("WinCnt", 9);
        if (store.Flush() || store.GetInt("WinCnt", 0) != 9) failed |= 8;
        int errors = 0;
        for (const auto& line : lines_) errors += line.first == LogLevel::Error;
        if (errors != 1) failed |= 16;
        return failed;
    });
    // Write access comes back before the test can leave through the skip, and the store opened at
    // the end gets a normal folder again.
    chmod(dir_.c_str(), 0755);
    chmod(File().c_str(), 0644);
    if (code == -1) GTEST_SKIP() << "cannot drop write access here";
    EXPECT_EQ(code, 0)
        << "1: counters lost, 2: nickname lost, 4: no single notice, 8: write lost, 16: not one log line";
    PrefStore reopened = PrefStore::Open(dir_);
    // The child's 8 and 9 stayed in its memory, so the file still holds the 7 from the first
    // store.
    EXPECT_EQ(reopened.GetInt("WinCnt", 0), 7);
}

}  // namespace
}  // namespace swerve
