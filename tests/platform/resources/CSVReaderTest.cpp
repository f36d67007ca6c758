/*
 * Checks how comma-separated tables become either a list of rows keyed by column name or a
 * dictionary from alias to the value in one chosen column. The first group of tests hands text
 * straight to the Parse functions and fixes the cutting rules, the fallbacks and the difference
 * between a slip that is logged and a fault that throws DataError. The second group goes through
 * the Read functions, which find the table by name in the resources of an Engine, so a root folder
 * and an engine must be set up first. Rows are numbered from the header as row 1 in both warnings
 * and errors.
 */
#include "platform/resources/CSVReader.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/DataError.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/resources/Resources.h"
#include "support/TempDir.h"

namespace swerve {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<CSVReader::Row>;
using Dictionary = std::map<std::string, std::string>;

TEST(CSVReaderParse, ByHeaderCutsLinesAndFieldsExactly) {
    const Rows oneTwoThreeFour = {{{"a", "1"}, {"b", "2"}}, {{"a", "3"}, {"b", "4"}}};
    // Quotes have no meaning to the parser: they stay in the field and a comma inside them still
    // cuts. A byte order mark is dropped only at the very start of the text, otherwise it would
    // become part of the first column's name.
    const struct {
        const char* name;
        // LF, CR and CRLF each end a line, and CRLF counts once. A terminator ends its line
        // without opening another, so "3,4\n" adds nothing, while a second LF ends an empty line
        // that does become a row.
        std::string text;
        // A row holds only the columns it has fields for. An empty line is cut into one empty
        // field, so it gives the first column as "" and leaves out the rest; a missing key and an
        // empty value are therefore different results.
        Rows expected;
    } cases[] = {
        {"empty text", "", {}},
        {"header only", "a,b", {}},
        {"header and terminator only", "a,b\n", {}},
        {"LF", "a,b\n1,2\n3,4", oneTwoThreeFour},
        {"final LF adds no row", "a,b\n1,2\n3,4\n", oneTwoThreeFour},
        {"CRLF", "a,b\r\n1,2\r\n3,4\r\n", oneTwoThreeFour},
        {"lone CR", "a,b\r1,2\r3,4\r", oneTwoThreeFour},
        {"mixed terminators", "a,b\r\n1,2\r3,4\n", oneTwoThreeFour},
        {"empty line in the middle",
         "a,b\n1,2\n\n3,4",
         {{{"a", "1"}, {"b", "2"}}, {{"a", ""}}, {{"a", "3"}, {"b", "4"}}}},
        {"CR then CRLF is two lines", "a,b\r\r\n3,4", {{{"a", ""}}, {{"a", "3"}, {"b", "4"}}}},
        {"two final LFs leave one empty row", "a,b\n1,2\n\n", {{{"a", "1"}, {"b", "2"}}, {{"a", ""}}}},
        {"quotes do not protect a comma", "a,b,c\n\"x,y\",z", {{{"a", "\"x"}, {"b", "y\""}, {"c", "z"}}}},
        {"spaces and tabs are kept", "a,b\n 1,\t2 ", {{{"a", " 1"}, {"b", "\t2 "}}}},
        {"short row lacks the last columns", "a,b,c\n1", {{{"a", "1"}}}},
        {"trailing comma is an empty field", "a,b\n1,", {{{"a", "1"}, {"b", ""}}}},
        {"empty column name", "a,,c\n1,2,3", {{{"a", "1"}, {"", "2"}, {"c", "3"}}}},
        {"byte order mark dropped",
         "\xEF\xBB\xBF"
         "alias,b\n1,2",
         {{{"alias", "1"}, {"b", "2"}}}},
        {"byte order mark only at the start", "a\n\xEF\xBB\xBFx", {{{"a", "\xEF\xBB\xBFx"}}}},
        {"UTF-8 values",
         "user_name\n\xEA\xB9\x80\xEC\xB2\xA0\xEC\x88\x98",
         {{{"user_name", "\xEA\xB9\x80\xEC\xB2\xA0\xEC\x88\x98"}}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSVReader::ParseByHeader("t", c.text), c.expected) << c.name;
    }
}

TEST(CSVReaderParse, ByAliasPicksTheKeyAndValueColumns) {
    const std::string text = "alias,eng,kor\nHELLO,Hello,\xEC\x95\x88\xEB\x85\x95\nBYE,Bye,\xEC\x9E\x98\xEA\xB0\x80\n";
    const struct {
        const char* name;
        std::string text;
        // The name of the value column. If the table has no such column, the first field of each
        // row is read instead, so "fra" in "id,alias,eng" gives the ids. A table without an
        // "alias" column takes its keys from the first field in the same way.
        std::string header;
        // When a column name occurs twice the last one counts: "alias,x,alias" with the row
        // "A,B,C" gives C as the key and B as the value. ParseByHeader, in contrast, throws on a
        // repeated name. An empty line is accepted only when both columns are the first, and then
        // yields an empty key with an empty value.
        Dictionary expected;
    } cases[] = {
        {"empty text", "", "eng", {}},
        {"header only", "alias,eng", "eng", {}},
        {"value column by name",
         text,
         "kor",
         {{"HELLO", "\xEC\x95\x88\xEB\x85\x95"}, {"BYE", "\xEC\x9E\x98\xEA\xB0\x80"}}},
        {"CRLF gives the same",
         "alias,eng,kor\r\nHELLO,Hello,x\r\nBYE,Bye,y\r\n",
         "eng",
         {{"HELLO", "Hello"}, {"BYE", "Bye"}}},
        {"missing column reads the first field", "id,alias,eng\n1,A,x\n2,B,y", "fra", {{"A", "1"}, {"B", "2"}}},
        {"alias in the third column",
         "eng,kor,alias\nHello,x,HELLO\nBye,y,BYE",
         "eng",
         {{"HELLO", "Hello"}, {"BYE", "Bye"}}},
        {"no alias column keys by the first", "key,eng\nk1,v1\nk2,v2", "eng", {{"k1", "v1"}, {"k2", "v2"}}},
        {"last of equal value names counts", "alias,eng,eng\nA,old,new", "eng", {{"A", "new"}}},
        {"last of equal alias names counts", "alias,x,alias\nA,B,C", "x", {{"C", "B"}}},
        {"names match exactly", "Alias,alias,ENG,eng\nw,x,y,z", "eng", {{"x", "z"}}},
        {"spaces are part of names", "alias ,eng\nA,x", "eng", {{"A", "x"}}},
        {"empty line when both columns are the first", "alias\nA\n\nB", "alias", {{"A", "A"}, {"", ""}, {"B", "B"}}},
        {"short row is fine when it reaches both", "alias,eng,kor\nA,x", "eng", {{"A", "x"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSVReader::ParseByAlias("t", c.text, c.header), c.expected) << c.name;
    }
}

// What the rules read without an error but what is most likely a slip in the table: the reader
// keeps its rules and says so once, naming the place.
TEST(CSVReaderParse, ShiftedRowsAndMissingColumnsAreReportedOnceNamingTheirPlace) {
    const struct {
        // Each case has a table name of its own, which the expected warning quotes.
        const char* table;
        const char* text;
        const char* column;
        std::vector<std::string> logged;  // empty: nothing to report
        // The values still follow the plain rules. An unquoted comma cuts "One, two" into two
        // fields, so the third field of that row is " two" and not the intended text. With no
        // "kor" column the first field is read, which here is the alias itself.
        std::map<std::string, std::string> read;
    } cases[] = {
        {"text_sound", "alias,eng,kor\nA,Yes,네\nB,No,아니요\n", "kor", {}, {{"A", "네"}, {"B", "아니요"}}},
        {"text_comma",
         "alias,eng,kor\nA,Yes,네\nB,One, two,둘\n",
         "kor",
         {"table \"text_comma\", row 3, column \"kor\": 4 fields, but the header has 3 columns"},
         {{"A", "네"}, {"B", " two"}}},
        {"text_nocolumn",
         "alias,eng\nA,Yes\nB,No\n",
         "kor",
         {"table \"text_nocolumn\", row 1, column \"kor\": no such column"},
         {{"A", "A"}, {"B", "B"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        std::vector<std::string> warnings;
        Log::Sink previous = Log::SetSink([&](LogLevel level, std::string_view text) {
            // Other levels are ignored, so only warnings affect the count.
            if (level == LogLevel::Warning) warnings.emplace_back(text);
        });
        // Every read must return the same result, whether or not it is the one that logs.
        for (int read = 0; read < 3; ++read) EXPECT_EQ(CSVReader::ParseByAlias(c.table, c.text, c.column), c.read);
        // The sink refers to this iteration's vector, so the previous one goes back before the
        // assertion below, which leaves the function when it fails.
        Log::SetSink(std::move(previous));
        // Fatal on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(warnings.size(), c.logged.size()) << "once, however often the table is read";
        for (size_t i = 0; i < warnings.size(); ++i) {
            EXPECT_NE(warnings[i].find(c.logged[i]), std::string::npos) << warnings[i];
        }
    }
}

TEST(CSVReaderParse, EveryDataErrorNamesTableRowAndColumn) {
    using Parse = std::function<void(const std::string&)>;
    const Parse byHeader = [](const std::string& text) { CSVReader::ParseByHeader("ai_difficulty", text); };
    // Wraps a column name into the same one-argument form as byHeader, so both parsers can share
    // one table of cases.
    auto byAlias = [](const std::string& header) {
        // The header is captured by copy because the returned function is called long after the
        // argument is gone.
        return Parse([header](const std::string& text) { CSVReader::ParseByAlias("ai_difficulty", text, header); });
    };
    const struct {
        const char* name;
        Parse parse;
        std::string text;
        // Counts lines of the text, header and empty lines included: in "a\r\n1\r\n\r\n1,2\r\n"
        // the faulty line is row 4. A fault in the header itself is row 1, even when no data
        // follows.
        std::size_t row;
        // Empty when the fault belongs to the whole row, as with too many fields.
        std::string column;
        // A part of the message to look for. The comma in "1 field," pins the singular form, which
        // "1 fields" would not match. An empty line counts as one field, so it is too short as
        // soon as a needed column is not the first.
        std::string detail;
    } cases[] = {
        {"more fields than the header", byHeader, "a,b\n1,2\n1,2,3", 3, "", "3 fields"},
        {"quoted comma makes one field too many", byHeader, "name,n\n\"Smith, John\",5", 2, "", "extra field \"5\""},
        {"column name twice", byHeader, "a,b,a\n1,2,3", 1, "a", "twice"},
        {"column name twice without rows", byHeader, "a,a", 1, "a", "twice"},
        {"rows counted across CRLF and empty lines", byHeader, "a\r\n1\r\n\r\n1,2\r\n", 4, "", "2 fields"},
        {"row too short for the value", byAlias("kor"), "alias,eng,kor\nA,x,y\nB,x", 3, "kor", "2 fields"},
        {"row too short for the alias", byAlias("eng"), "eng,kor,alias\nx,y,A\nx", 3, "alias", "1 field,"},
        {"empty line when a column is past the first", byAlias("eng"), "alias,eng\nA,x\n\nB,y", 3, "eng", "1 field,"},
        {"alias twice", byAlias("eng"), "alias,eng\nA,x\nB,y\nA,z", 4, "alias", "first in row 2"},
        {"alias twice after CRLF lines", byAlias("eng"), "alias,eng\r\nA,x\r\nA,y\r\n", 3, "alias", "\"A\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.parse(c.text);
            // Does not end the test, so the remaining cases still run.
            ADD_FAILURE() << "no DataError";
        } catch (const DataError& error) {
            EXPECT_EQ(error.table(), "ai_difficulty");
            EXPECT_EQ(error.row(), c.row);
            EXPECT_EQ(error.column(), c.column);
            const std::string what = error.what();
            EXPECT_NE(what.find("table \"ai_difficulty\", row " + std::to_string(c.row)), std::string::npos) << what;
            // With no column to name, only the table and row are checked.
            if (!c.column.empty()) {
                EXPECT_NE(what.find("column \"" + c.column + "\""), std::string::npos) << what;
            }
            EXPECT_NE(what.find(c.detail), std::string::npos) << what;
        }
    }
}

// The Read* forms go through the current engine's resources, "Data\" + the table name.
class CSVReaderReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = temp_.path();
        // The folder has to exist before Write is called, since opening an output stream does not
        // create directories.
        fs::create_directories(root_ / "Data");
        resources_ = std::make_unique<Resources>(root_);
        // The engine is given a plain pointer; the fixture keeps ownership.
        engine_.SetResources(resources_.get());
    }
    void Write(const std::string& file, const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the bytes are on disk
        // before the next read. Opening it this way also discards what the file held before.
        std::ofstream(root_ / "Data" / file, std::ios::binary) << text;
    }

    test::TempDir temp_{"csv"};
    fs::path root_;
    std::unique_ptr<Resources> resources_;
    // Declared after resources_ and so destroyed before it, which means the pointer it was given
    // does not outlive its target.
    Engine engine_;
};

TEST_F(CSVReaderReadTest, ReadsTheTableFromTheDataFolder) {
    Write("ai_difficulty.csv", "level,speed\n0,1.5\n1,2.0\n");
    Write("text_client.csv", "alias,eng,kor\nPLAY,Play,x\n");
    // The name is given without an extension; finding the .csv file is left to the resources.
    EXPECT_EQ(CSVReader::ReadByHeader("ai_difficulty"),
              (Rows{{{"level", "0"}, {"speed", "1.5"}}, {{"level", "1"}, {"speed", "2.0"}}}));
    EXPECT_EQ(CSVReader::ReadByAlias("text_client", "eng"), (Dictionary{{"PLAY", "Play"}}));

    // Each call reads anew: a changed file is seen by the next call.
    Write("ai_difficulty.csv", "level\n7");
    EXPECT_EQ(CSVReader::ReadByHeader("ai_difficulty"), (Rows{{{"level", "7"}}}));
    // Also for a column read before: the same size, a fault, and back to the first text.
    Write("text_client.csv", "alias,eng,kor\nPLAY,Goes,x\n");
    // "Goes" is as long as "Play", so a reader that compared only file sizes would return the old
    // value here.
    EXPECT_EQ(CSVReader::ReadByAlias("text_client", "eng"), (Dictionary{{"PLAY", "Goes"}}));
    Write("text_client.csv", "alias,eng,kor\nPLAY,Goes,x\nPLAY,Dup,y\n");
    EXPECT_THROW(CSVReader::ReadByAlias("text_client", "eng"), DataError);
    // The same faulty text must throw again: a failed read may not leave behind a result that a
    // later call returns.
    EXPECT_THROW(CSVReader::ReadByAlias("text_client", "eng"), DataError);
    Write("text_client.csv", "alias,eng,kor\nPLAY,Play,x\n");
    EXPECT_EQ(CSVReader::ReadByAlias("text_client", "eng"), (Dictionary{{"PLAY", "Play"}}));
    // A different column of the same unchanged file must give its own values, not those just read
    // for "eng".
    EXPECT_EQ(CSVReader::ReadByAlias("text_client", "kor"), (Dictionary{{"PLAY", "x"}}));
}

TEST_F(CSVReaderReadTest, MissingResourceIsADataErrorAboutTheWholeTable) {
    const std::function<void()> reads[] = {
        [] { CSVReader::ReadByHeader("dummy_name_en"); },
        [] { CSVReader::ReadByAlias("dummy_name_en", "eng"); },
    };
    for (const auto& read : reads) {
        try {
            read();
            ADD_FAILURE() << "no DataError";
        } catch (const DataError& error) {
            EXPECT_EQ(error.table(), "dummy_name_en");
            // Row 0 stands for the table as a whole, as real rows start at 1.
            EXPECT_EQ(error.row(), 0u);
            EXPECT_EQ(error.column(), "");
            const std::string what = error.what();
            // Searching backwards from position 0 is a test for a prefix. The colon straight after
            // the table name shows that no row is mentioned.
            EXPECT_EQ(what.rfind("table \"dummy_name_en\": ", 0), 0u) << what;
            EXPECT_NE(what.find("Data\\dummy_name_en"), std::string::npos) << what;
        }
    }

    engine_.SetResources(nullptr);
    // An engine without resources is reported the same way as a missing table.
    EXPECT_THROW(CSVReader::ReadByHeader("dummy_name_en"), DataError);
}

}  // namespace
}  // namespace swerve
