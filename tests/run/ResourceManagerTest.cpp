// The flag list, the made-up opponent profiles and the order of their random draws, guessing a
// flag from a name's script, broken name tables, and the shipped flags and names.
#include "run/ResourceManager.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/resources/Resources.h"
#include "run/GameManager.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

namespace swerve::test {
namespace {

namespace fs = std::filesystem;
using NameTable = ResourceManager::NameTable;

// The files run from 000.png to 079.png, enough for index 75, the highest one named in the cases.
// The count is also the exclusive upper bound of a draw over every flag.
constexpr int kFixtureFlags = 80;
constexpr std::array<int, 4> kSouthAsia = {1, 61, 66, 75};  // the order a position draw picks from

// One name table: its enum value, its file name without the extension and the whole CSV text with
// its header. The same text is written to disk and split for the expected names, so the two cannot
// drift apart.
struct TableFile {
    NameTable table;
    const char* name;
    const char* text;
};
// Small tables so a test can name the row a draw must land on. English names are ASCII, so the
// region guess makes one draw per character.
const TableFile kTables[] = {
    {NameTable::en, "dummy_name_en", "user_name\nAce7\nBo\nCid42\n"},
    {NameTable::kr, "dummy_name_kr", "user_name\n김민수\n이영희\n"},
    {NameTable::jp, "dummy_name_jp", "user_name\nさくら\nはると\n"},
    {NameTable::cn, "dummy_name_cn", "user_name\n李华\n王伟\n"},
    {NameTable::tw, "dummy_name_tw", "user_name\n陳怡君\n林志明\n"},
};

// Skips the header line and cuts the rest at each line break, so the English table gives Ace7, Bo
// and Cid42. A last line without a line break would be dropped, so every text has to end in one.
std::vector<std::string> Names(const TableFile& file) {
    std::vector<std::string> names;
    std::string text = file.text;
    std::size_t start = text.find('\n') + 1;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        names.push_back(text.substr(start, end - start));
    }
    return names;
}

// kTables has an entry for each table the cases name; the fallback to the first one only gives the
// function a result on every path.
const TableFile& FileOf(NameTable table) {
    for (const TableFile& file : kTables) {
        if (file.table == table) return file;
    }
    return kTables[0];
}

// Binary mode keeps the line breaks as single bytes on every platform, and truncating lets a test
// replace a table and later put it back.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The first seed whose fresh generator satisfies `lands` (given a probe to draw from).
uint32_t FindSeed(const std::function<bool(Random&)>& lands) {
    // Each seed gets a fresh generator because `lands` advances the one it is given. A condition
    // on two exact draws out of 100 fits about one seed in ten thousand, far within the limit.
    // Seed 0 is never tried, which leaves it free as the result of a failed search.
    for (uint32_t seed = 1; seed < 5'000'000; ++seed) {
        Random probe(seed);
        if (lands(probe)) return seed;
    }
    ADD_FAILURE() << "no seed found";
    return 0;
}

// A resource folder with the five small tables and kFixtureFlags flag files, and a game manager
// holding the player's own flag.
class ResourceManagerTest : public EngineFixture {
protected:
    void SetUp() override {
        root_ = temp_.path();
        for (const TableFile& file : kTables) WriteFile(root_ / "Data" / (std::string(file.name) + ".csv"), file.text);
        for (int i = 0; i < kFixtureFlags; ++i) {
            char name[16];
            // Padding to three digits makes the order by name equal the order by index: 002.png
            // sorts before 010.png, while 2.png would come after 10.png. The files are empty
            // because these tests need their number and order, not a picture.
            std::snprintf(name, sizeof name, "%03d.png", i);
            WriteFile(root_ / "Sprite" / "NationalFlag" / name, "");
        }
        // Collects error lines for the tests. SetSink hands back the sink it replaces, which
        // TearDown puts back because this one captures the fixture.
        previousSink_ = Log::SetSink([this](LogLevel level, std::string_view text) {
            if (level == LogLevel::Error) errors_.emplace_back(text);
        });
        game_ = engine->CreateObject("GameManager").AddComponent<GameManager>();
    }
    void TearDown() override {
        // The engine first lets go of the resources and is then destroyed. The old sink comes back
        // last, so errors logged while the engine shuts down still reach the fixture's list.
        engine->SetResources(nullptr);
        engine.reset();
        Log::SetSink(std::move(previousSink_));
    }

    // Loads a manager from the given folder. The files have to be in place before the call, and
    // the returned reference belongs to the engine, so it ends with it. Assigning resources_ frees
    // the previous Resources, so no engine that is still in use may point at them.
    ResourceManager& Create(const fs::path& root) {
        resources_ = std::make_unique<Resources>(root);
        engine->SetResources(resources_.get());
        return *engine->CreateObject("ResourceManager").AddComponent<ResourceManager>();
    }
    ResourceManager& Create() { return Create(root_); }

    // Puts the engine's generator at the same start as a Random built from this seed, which lets a
    // test predict the manager's draws by making them itself.
    void Seed(uint32_t seed) { engine->random().InitState(seed); }

    TempDir temp_{"resmgr"};
    fs::path root_;
    std::unique_ptr<Resources> resources_;
    // Owned by the engine, so a test that builds a new engine has to replace this pointer too.
    GameManager* game_ = nullptr;
    std::vector<std::string> errors_;
    Log::Sink previousSink_;
};

// ---- the draws of a made-up name --------------------------------------------------------------

enum class FlagDraw { None, Range, SouthAsia };

// The two numbers that steer a draw and what must follow. r picks the table: 0 to 59 English, 60
// to 69 Korean, 70 to 79 Japanese, 80 to 89 Chinese, 90 to 99 Taiwanese. s is drawn for English
// names alone: 0 to 59 stays with the player's own flag or its group, 60 to 89 takes an
// English-speaking flag, 90 to 99 any flag.
struct DrawCase {
    const char* label;
    int ownFlag;
    int r;
    int s;  // -1: no s draw (not the English names)
    FlagDraw flagDraw;
    int flag;  // FlagDraw::None: the flag given; Range: the exclusive upper bound, lower in `lo`
    int lo;
    NameTable table;
};

// Every boundary of r and s, and each own-flag group with its first and last member.
const DrawCase kDrawCases[] = {
    {"r 59 English, Spanish-speaking player keeps the group", 5, 59, 59, FlagDraw::Range, 11, 2, NameTable::en},
    {"own flag 2 is the group's first", 2, 0, 0, FlagDraw::Range, 11, 2, NameTable::en},
    {"own flag 10 is the group's last", 10, 20, 30, FlagDraw::Range, 11, 2, NameTable::en},
    {"own flag 11 is English-speaking", 11, 40, 10, FlagDraw::Range, 19, 11, NameTable::en},
    {"own flag 18 is English-speaking", 18, 0, 59, FlagDraw::Range, 19, 11, NameTable::en},
    {"India draws a South Asian flag", 1, 10, 40, FlagDraw::SouthAsia, 0, 0, NameTable::en},
    {"Pakistan draws a South Asian flag", 61, 11, 41, FlagDraw::SouthAsia, 0, 0, NameTable::en},
    {"Bangladesh draws a South Asian flag", 66, 30, 20, FlagDraw::SouthAsia, 0, 0, NameTable::en},
    {"Nepal draws a South Asian flag", 75, 31, 21, FlagDraw::SouthAsia, 0, 0, NameTable::en},
    {"own flag 19 is kept without a draw", 19, 12, 5, FlagDraw::None, 19, 0, NameTable::en},
    {"own flag 29 is kept without a draw", 29, 5, 59, FlagDraw::None, 29, 0, NameTable::en},
    {"own flag 0 is kept without a draw", 0, 6, 6, FlagDraw::None, 0, 0, NameTable::en},
    {"s 60 draws an English-speaking flag", 5, 1, 60, FlagDraw::Range, 19, 11, NameTable::en},
    {"s 89 draws an English-speaking flag", 66, 2, 89, FlagDraw::Range, 19, 11, NameTable::en},
    {"s 90 draws from every flag", 5, 3, 90, FlagDraw::Range, kFixtureFlags, 0, NameTable::en},
    {"s 99 draws from every flag", 29, 4, 99, FlagDraw::Range, kFixtureFlags, 0, NameTable::en},
    {"r 60 Korean", 5, 60, -1, FlagDraw::None, 19, 0, NameTable::kr},
    {"r 69 Korean", 66, 69, -1, FlagDraw::None, 19, 0, NameTable::kr},
    {"r 70 Japanese", 5, 70, -1, FlagDraw::None, 20, 0, NameTable::jp},
    {"r 79 Japanese", 0, 79, -1, FlagDraw::None, 20, 0, NameTable::jp},
    {"r 80 Chinese", 5, 80, -1, FlagDraw::None, 21, 0, NameTable::cn},
    {"r 89 Chinese", 12, 89, -1, FlagDraw::None, 21, 0, NameTable::cn},
    {"r 90 Taiwanese", 5, 90, -1, FlagDraw::None, 25, 0, NameTable::tw},
    {"r 99 Taiwanese", 1, 99, -1, FlagDraw::None, 25, 0, NameTable::tw},
};

// Fixes the order of the draws and not just their result, so an added, dropped or swapped draw
// fails. With own flag 5, r 59 and s 59, the flag comes from Range(2, 11), that is 2 to 10, and
// the row from Range(0, 3), since the English table has three names.
TEST_F(ResourceManagerTest, RandUserNameDrawsRegionThenShareThenFlagThenRow) {
    ResourceManager& manager = Create();
    for (const DrawCase& c : kDrawCases) {
        SCOPED_TRACE(c.label);
        game_->SetProfileFlag(c.ownFlag);
        // The probe has to draw in the manager's order. The && sees to that: s is drawn after r,
        // and only if r already fits.
        const uint32_t seed = FindSeed(
            [&](Random& probe) { return probe.Range(0, 100) == c.r && (c.s < 0 || probe.Range(0, 100) == c.s); });

        // The same draws by hand on a second generator.
        Random replay(seed);
        replay.Range(0, 100);
        if (c.s >= 0) replay.Range(0, 100);
        // Where the case has no flag draw, its flag stands as given and the replay draws nothing
        // for it, so the row follows at once.
        int flag = c.flag;
        if (c.flagDraw == FlagDraw::Range) flag = replay.Range(c.lo, c.flag);
        if (c.flagDraw == FlagDraw::SouthAsia) flag = kSouthAsia[static_cast<std::size_t>(replay.Range(0, 4))];
        const std::vector<std::string> names = Names(FileOf(c.table));
        const int row = replay.Range(0, static_cast<int>(names.size()));

        Seed(seed);
        // The engine's counter is compared as a difference, so draws made earlier do not matter. A
        // Korean name takes two draws, r and row; an English one for own flag 1 takes four: r, s,
        // flag and row.
        const uint64_t before = engine->random().DrawCount();
        int flagIdx = -1;
        const std::string name = manager.GetRandUserName(flagIdx);
        EXPECT_EQ(name, names[static_cast<std::size_t>(row)]);
        EXPECT_EQ(flagIdx, flag);
        EXPECT_EQ(engine->random().DrawCount() - before, replay.DrawCount());
        // Equal states mean that whatever is drawn next will also agree, which the count alone
        // could not show.
        EXPECT_EQ(engine->random().GetState(), replay.GetState());
    }
}

TEST_F(ResourceManagerTest, RandUserInfoGuessesTheFlagFromTheNameOnlyWhenTheDrawLeftZero) {
    ResourceManager& manager = Create();
    const std::vector<std::string> english = Names(FileOf(NameTable::en));
    // There are two ways to end up with flag 0: the player's own 0 is kept when r and s are both
    // below 60, or an s of 90 or more draws from all 80 flags and hits 0.
    struct Case {
        const char* label;
        int ownFlag;
        std::function<bool(Random&)> lands;  // picks the seed
        bool flagDraw;                       // r and s are followed by a flag draw over all flags
    };
    const Case cases[] = {
        {"own flag 0 kept", 0, [](Random& p) { return p.Range(0, 100) < 60 && p.Range(0, 100) < 60; }, false},
        {"the draw over all flags gave 0", 5,
         [](Random& p) { return p.Range(0, 100) < 60 && p.Range(0, 100) >= 90 && p.Range(0, kFixtureFlags) == 0; },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        game_->SetProfileFlag(c.ownFlag);
        const uint32_t seed = FindSeed(c.lands);
        Random replay(seed);
        replay.Range(0, 100);
        replay.Range(0, 100);
        // The flag is drawn before the row, so leaving this out would shift the name as well.
        if (c.flagDraw) replay.Range(0, kFixtureFlags);
        const std::string& name = english[static_cast<std::size_t>(replay.Range(0, static_cast<int>(english.size())))];
        int flag = 0;
        // Each ASCII character makes a draw of its own and the last one wins: "Ace7" takes four
        // draws, "Bo" two. All of them have to be replayed for the final states to match.
        for (std::size_t i = 0; i < name.size(); ++i) flag = replay.Range(11, 19);  // one per ASCII character

        Seed(seed);
        const UserInfo info = manager.GetRandUserInfo();
        EXPECT_EQ(info.nickname, name);
        EXPECT_EQ(info.flagIdx, flag);
        EXPECT_EQ(engine->random().GetState(), replay.GetState());
    }

    // A flag other than 0 is kept, with no draws after the row.
    game_->SetProfileFlag(5);
    // Own flag 5 with r and s below 60 gives a flag from 2 to 10, so 0 cannot come up and no guess
    // is due.
    const uint32_t seed = FindSeed([](Random& p) { return p.Range(0, 100) < 60 && p.Range(0, 100) < 60; });
    Seed(seed);
    int flagIdx = 0;
    const std::string name = manager.GetRandUserName(flagIdx);
    const Random::State afterName = engine->random().GetState();
    Seed(seed);
    // Both calls start from the same seed. The same profile and the same state afterwards show
    // that the second one only wraps the first here.
    EXPECT_EQ(manager.GetRandUserInfo(), UserInfo(name, flagIdx));
    EXPECT_EQ(engine->random().GetState(), afterName);
}

// ---- guessing a flag from a name ---------------------------------------------------------------

TEST_F(ResourceManagerTest, RegionByStringFollowsTheFirstDecidingUnit) {
    ResourceManager& manager = Create();
    struct Case {
        const char* label;
        const char* text;
        int draws;  // of [11,19), one per Latin/other unit before any CJK one
        int flag;   // -1: the last of those draws
    };
    const Case cases[] = {
        {"Hangul syllables", "김민수", 0, 19},
        {"Hangul compatibility jamo", "ㅋㅋ", 0, 19},
        {"Hangul before kana", "민さくら", 0, 19},
        {"kana before Hangul", "さくら민", 0, 20},
        {"kana then kanji", "たろう山田", 0, 20},
        {"kanji then kana: the kana decides", "山田たろう", 0, 20},
        {"CJK ideographs", "李小龙", 0, 21},
        {"CJK then Latin: Latin no longer counts", "李ab9", 0, 21},
        {"Latin then CJK: the ideograph overrides", "ab李", 2, 21},
        {"Latin and digits", "Ace7", 4, -1},
        {"digits alone", "123", 3, -1},
        {"Latin and a blank before kana", "Ken さくら", 4, 20},
        {"a two-byte letter is one unit", "José", 4, -1},
        {"an emoji is two UTF-16 units", "\xF0\x9F\x98\x80", 2, -1},
        {"a cut-off character is one unit", "\xE4\xB8", 1, -1},
        {"a stray byte is one unit",
         "\xB8"
         "a",
         2, -1},
        {"empty", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Seed(7);
        Random replay(7);
        int last = 0;
        // Replays one draw for each unit that counts. "Ken さくら" makes four, for three letters and
        // the blank, and then kana overrides them with 20. "José" also makes four, although its
        // last letter takes two bytes, while an emoji makes two because UTF-16 needs a surrogate
        // pair for it.
        for (int i = 0; i < c.draws; ++i) last = replay.Range(11, 19);
        EXPECT_EQ(manager.GetRegionIdxByString(c.text), c.flag < 0 ? last : c.flag);
        EXPECT_EQ(engine->random().GetState(), replay.GetState());
    }
}

TEST(ResourceManagerUnicode, LanguageByUnicodeRangesIncludeBothEnds) {
    // Most entries come in pairs around the end of a range: 0x30FF is still jpn and 0x3100 no
    // longer is. Whatever falls outside the ranges gives eng, which therefore also covers digits
    // and characters such as the halfwidth katakana 0xFF71. The Hangul range runs to 0xD7AF, past
    // the last syllable 0xD7A3.
    struct Case {
        int code;
        LanguageByComp language;
    };
    const Case cases[] = {
        {0x40, LanguageByComp::eng},      {0x41, LanguageByComp::eng},      {0x7A, LanguageByComp::eng},
        {0x30, LanguageByComp::eng},      {0x10FF, LanguageByComp::eng},    {0x1100, LanguageByComp::kor},
        {0x11FF, LanguageByComp::kor},    {0x1200, LanguageByComp::eng},    {0x303F, LanguageByComp::eng},
        {0x3040, LanguageByComp::jpn},    {0x309F, LanguageByComp::jpn},    {0x30A0, LanguageByComp::jpn},
        {0x30FF, LanguageByComp::jpn},    {0x3100, LanguageByComp::eng},    {0x3130, LanguageByComp::eng},
        {0x3131, LanguageByComp::kor},    {0x3163, LanguageByComp::kor},    {0x3164, LanguageByComp::eng},
        {0x31FF, LanguageByComp::eng},    {0x3200, LanguageByComp::chn_tw}, {0x32FF, LanguageByComp::chn_tw},
        {0x3300, LanguageByComp::chn_tw}, {0x4DB5, LanguageByComp::chn_tw}, {0x4DB6, LanguageByComp::eng},
        {0x4DFF, LanguageByComp::eng},    {0x4E00, LanguageByComp::chn_tw}, {0x9FFF, LanguageByComp::chn_tw},
        {0xA000, LanguageByComp::eng},    {0xABFF, LanguageByComp::eng},    {0xAC00, LanguageByComp::kor},
        {0xD7A3, LanguageByComp::kor},    {0xD7AF, LanguageByComp::kor},    {0xD7B0, LanguageByComp::eng},
        {0xF8FF, LanguageByComp::eng},    {0xF900, LanguageByComp::chn_tw}, {0xFAFF, LanguageByComp::chn_tw},
        {0xFB00, LanguageByComp::eng},    {0xFE2F, LanguageByComp::eng},    {0xFE30, LanguageByComp::chn_tw},
        {0xFE4F, LanguageByComp::chn_tw}, {0xFE50, LanguageByComp::eng},    {0xFF71, LanguageByComp::eng},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResourceManager::GetLanguageByUnicode(c.code), c.language) << std::hex << "U+" << c.code;
    }
}

// ---- broken name tables ------------------------------------------------------------------------

TEST_F(ResourceManagerTest, BrokenNameTableIsLoggedLeftEmptyAndDrawsStayInStep) {
    // One table is damaged at a time. Rows count the header as 1, so the extra comma in the second
    // name is reported at row 3, and a header without user_name shows up at row 2, the first line
    // of data. Only the given part of the error line is compared.
    struct Case {
        const char* label;
        NameTable table;
        std::optional<std::string> text;  // nullopt: the file is missing
        std::string logged;               // part of the error line
        int r;                            // lands on the broken table
        int flag;                         // what the draw gives with it
    };
    const Case cases[] = {
        {"missing file", NameTable::kr, std::nullopt, "table \"dummy_name_kr\": resource", 60, 19},
        {"a comma in a name", NameTable::jp, "user_name\nさくら\nはる,と\n", "table \"dummy_name_jp\", row 3:", 70, 20},
        {"header without user_name", NameTable::cn, "name\n李华\n",
         "table \"dummy_name_cn\", row 2, column \"user_name\"", 80, 21},
        {"an empty line", NameTable::tw, "user_name\n陳怡君\n\n林志明\n",
         "table \"dummy_name_tw\", row 3, column \"user_name\": empty", 90, 25},
        {"a column twice", NameTable::tw, "user_name,user_name\n陳怡君,林志明\n", "table \"dummy_name_tw\", row 1", 99,
         25},
        {"header only", NameTable::en, "user_name\n", "table \"dummy_name_en\", column \"user_name\": no names", 0, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        engine.reset();  // before the next one, so that one is the current engine
        engine = std::make_unique<Engine>(&clock);
        // The old pointer went with the engine destroyed above, so it is replaced before the flag
        // is set.
        game_ = engine->CreateObject("GameManager").AddComponent<GameManager>();
        game_->SetProfileFlag(29);  // kept without a flag draw
        errors_.clear();
        const fs::path file = root_ / "Data" / (std::string(FileOf(c.table).name) + ".csv");
        if (c.text) {
            WriteFile(file, *c.text);
        } else {
            fs::remove(file);
        }

        ResourceManager& manager = Create();
        // Exactly one line: the damaged table is reported once and the four intact ones add
        // nothing. It also guards the index below.
        ASSERT_EQ(errors_.size(), 1u);
        EXPECT_NE(errors_[0].find(c.logged), std::string::npos) << errors_[0];
        for (const TableFile& other : kTables) {
            // A fault in one table leaves it empty without keeping the others from loading in
            // full.
            EXPECT_EQ(manager.UserNameList(other.table).size(), other.table == c.table ? 0u : Names(other).size());
        }
        EXPECT_EQ(manager.FlagSpriteList().size(), static_cast<std::size_t>(kFixtureFlags));

        // r, s for the English names, then no row draw from the empty table.
        const uint32_t seed =
            FindSeed([&](Random& p) { return p.Range(0, 100) == c.r && (c.r >= 60 || p.Range(0, 100) < 60); });
        Seed(seed);
        const uint64_t before = engine->random().DrawCount();
        int flagIdx = -1;
        // With no names to choose from the name is empty, but the flag is still set: 19 for the
        // Korean table, and the player's own 29 for the English one.
        EXPECT_EQ(manager.GetRandUserName(flagIdx), "");
        EXPECT_EQ(flagIdx, c.flag);
        // One draw for r alone, two when the English names add s. Flag 29 is kept without a draw.
        EXPECT_EQ(engine->random().DrawCount() - before, c.r >= 60 ? 1u : 2u);

        // Put back so that the next pass has a single damaged table; otherwise its count of errors
        // would be 2.
        WriteFile(file, FileOf(c.table).text);
        engine->SetResources(nullptr);
    }
}

// ---- missing flag pictures ---------------------------------------------------------------------

// No flag pictures at all (or a stored index past the list): the profile shows an empty flag, said
// once in the log for each index; a match start asks for both profiles' flags every time.
TEST_F(ResourceManagerTest, MissingFlagPicturesAreALoggedEmptyFlag) {
    // The folder is made again empty, so what is missing is the pictures and not the folder.
    fs::remove_all(root_ / "Sprite" / "NationalFlag");
    fs::create_directories(root_ / "Sprite" / "NationalFlag");
    std::vector<std::string> warnings;
    Log::SetSink([&](LogLevel level, std::string_view text) {
        if (level == LogLevel::Warning) warnings.emplace_back(text);
    });
    ResourceManager& manager = Create();
    ASSERT_TRUE(manager.FlagSpriteList().empty());
    // Two rounds over three indices make six requests but three warnings, so a repeated request
    // adds no line. The -1 covers an index below the list, 0 and 19 cover indices past its end.
    for (int round = 0; round < 2; ++round) {
        for (const int idx : {0, 19, -1}) EXPECT_FALSE(manager.GetFlag(idx)) << idx;
    }
    ASSERT_EQ(warnings.size(), 3u) << "once for each index";
    EXPECT_NE(warnings[0].find("no flag picture 0"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("no flag picture 19"), std::string::npos) << warnings[1];
    // Making up an opponent still has to work without pictures; whatever index comes out simply
    // has none.
    const UserInfo made = manager.GetRandUserInfo();
    EXPECT_FALSE(manager.GetFlag(made.flagIdx));
}

// ---- lifetime ----------------------------------------------------------------------------------

TEST_F(ResourceManagerTest, OneInstanceSurvivesSceneChangesAndLaterCopiesDestroyThemselves) {
    ResourceManager& first = Create();
    // A handle and not a pointer is kept, because the copy is gone after the step and only a
    // handle can still be asked about.
    ObjectHandle second = engine->CreateObject("ResourceManager").AddComponent<ResourceManager>()->handle();
    Step();
    EXPECT_FALSE(engine->Exists(second));
    EXPECT_EQ(engine->Service<ResourceManager>(), &first);
    EXPECT_EQ(first.UserNameList(NameTable::kr).size(), 2u);  // the copy did not reload the lists

    // This scene creates nothing, so a manager found after the load can only be the one carried
    // over.
    engine->RegisterScene("Empty", [](Engine&) {});
    engine->LoadScene("Empty");
    Step();
    ASSERT_TRUE(engine->Exists(first.handle()));
    EXPECT_EQ(engine->Service<ResourceManager>(), &first);

    engine->Destroy(first.object());
    Step();
    // Once the surviving instance is destroyed, the lookup has to give null and not the old
    // address.
    EXPECT_EQ(engine->Service<ResourceManager>(), nullptr);
}

// ---- the shipped flags and names ---------------------------------------------------------------

TEST_F(ResourceManagerTest, ShippedFlagsSitAtTheirFixedIndicesAndNamesAreInTheirOwnScript) {
    ResourceManager& manager = Create(fs::path(SWERVE_SOURCE_DIR) / "resources");
    // The message calls front() on the list, which is fine for an empty one too: gtest evaluates
    // the streamed part only when the check fails.
    EXPECT_TRUE(errors_.empty()) << errors_.front();

    ASSERT_GE(manager.FlagSpriteList().size(), static_cast<std::size_t>(ResourceManager::FLAG_COUNT_MIN));
    // Names are drawn with flags as plain numbers, so a picture inserted or renamed in the folder
    // would give players the wrong flag. Pinned here are the first and last members of the groups,
    // 2 and 10, 11 and 18, the four South Asian flags, and 19, 20, 21 and 25, which go with the
    // other name tables.
    struct Fixed {
        int index;
        const char* name;
    };
    for (const Fixed f :
         {Fixed{0, "000_default"}, Fixed{1, "001_IN"}, Fixed{2, "002_ES"}, Fixed{10, "010_UY"}, Fixed{11, "011_US"},
          Fixed{18, "018_JM"}, Fixed{19, "019_KR"}, Fixed{20, "020_JP"}, Fixed{21, "021_CN"}, Fixed{25, "025_TW"},
          Fixed{61, "061_PK"}, Fixed{66, "066_BD"}, Fixed{75, "075_NP"}}) {
        EXPECT_EQ(manager.GetFlag(f.index).name(), f.name);
    }
    // Every flag slot is 3:2, and the largest (the lobby's profile flag, 140 canvas units high)
    // gets one pixel per unit on a 1080 x 1920 screen: a smaller picture would be blown up there.
    for (std::size_t i = 0; i < manager.FlagSpriteList().size(); ++i) {
        const auto& flag = manager.GetFlag(int(i));
        // Compares the ratio by cross multiplication, since a division of whole numbers would
        // round. A picture of 210 x 140 gives 420 on both sides.
        EXPECT_EQ(flag.width() * 2, flag.height() * 3) << flag.name();
        EXPECT_GE(flag.height(), 140) << flag.name();
    }
    EXPECT_TRUE(fs::is_regular_file(manager.GetFlag(75).path()));

    struct Script {
        NameTable table;
        int first;  // the flags a name's letters may give
        int last;
    };
    // English letters draw their flag, so any result from 11 to 18 is right. Taiwanese names are
    // expected at 21, not 25: the guess sees ideographs and cannot tell the two tables apart, and
    // 25 comes from the draw of the table instead.
    for (const Script s : {Script{NameTable::en, 11, 18}, Script{NameTable::kr, 19, 19}, Script{NameTable::jp, 20, 20},
                           Script{NameTable::cn, 21, 21}, Script{NameTable::tw, 21, 21}}) {
        const auto& rows = manager.UserNameList(s.table);
        // Without this an empty table would pass, since the loop below would have nothing to
        // check.
        EXPECT_FALSE(rows.empty());
        for (const CSVReader::Row& row : rows) {
            const std::string& name = row.at("user_name");
            // For the Japanese table this also demands kana in every name: one written in
            // ideographs alone would give 21 and fail.
            const int flag = manager.GetRegionIdxByString(name);
            EXPECT_TRUE(flag >= s.first && flag <= s.last) << name << " gives flag " << flag;
        }
    }
}

}  // namespace
}  // namespace swerve::test
