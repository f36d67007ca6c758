// ResourceManager: the national flag sprites players pick for their profile, and made-up opponent
// profiles (a nickname from one of five name tables, with a flag that fits it) for matches against
// the computer. One instance lives for the whole run, provided to the engine.
//
// Sections: flag indices / creation / flags / made-up profiles / guessing a region from a name.
//
// Flag indices are positions in the flag list, which is the folder "Sprite\NationalFlag" in
// file-name order. Players store their index, and the constants below fix what some positions
// hold, so the folder is only ever appended to (resources/Sprite/NationalFlag/FLAGS.md lists it;
// tools/make_flags.py draws it).
//
// Random draws all come from the engine's shared generator, in a fixed order (see GetRandUserName
// and GetRegionIdxByString): both devices of a networked match seed it alike and must stay in step.
//
// Data errors: a name table that is missing, malformed (CSVReader's DataError), empty, or has a row
// without a "user_name" is logged at creation and left empty; the other tables and the flags still
// load and the game goes on. An opponent drawn from an empty table gets an empty nickname (the
// "none" profile name) after exactly the same draws, so the generator stays in step. Fix the table
// the log line names.
#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/resources/CSVReader.h"
#include "platform/ui/Sprite.h"
#include "run/GameTypes.h"
#include "run/LanguageByComp.h"

namespace swerve {

class ResourceManager : public ComponentT<ResourceManager> {
public:
    // ---- flag indices (positions in the flag list) ----
    static constexpr int FLAG_IDX_SPAINSH_BEGIN = 2;  // Spanish-speaking group, inclusive
    static constexpr int FLAG_IDX_SPAINSH_END = 10;
    static constexpr int FLAG_IDX_ENGLISH_BEGIN = 11;  // English-speaking group, inclusive
    static constexpr int FLAG_IDX_ENGLISH_END = 18;
    static constexpr int FLAG_IDX_INDIA = 1;
    static constexpr int FLAG_IDX_PAKISTAN = 61;
    static constexpr int FLAG_IDX_BANGLADESH = 66;
    static constexpr int FLAG_IDX_NEPAL = 75;
    static constexpr int FLAG_IDX_KOREA = 19;
    static constexpr int FLAG_IDX_JAPAN = 20;
    static constexpr int FLAG_IDX_CHINA = 21;
    static constexpr int FLAG_IDX_TAIWAN = 25;
    // The fixed indices reach up to Nepal; a shorter list is logged at creation.
    static constexpr int FLAG_COUNT_MIN = FLAG_IDX_NEPAL + 1;

    static constexpr const char* FLAG_FOLDER = "Sprite\\NationalFlag";
    static constexpr const char* TABLE_NAME_EN = "dummy_name_en";
    static constexpr const char* TABLE_NAME_KR = "dummy_name_kr";
    static constexpr const char* TABLE_NAME_JP = "dummy_name_jp";
    static constexpr const char* TABLE_NAME_CN = "dummy_name_cn";
    static constexpr const char* TABLE_NAME_TW = "dummy_name_tw";
    static constexpr const char* COLUMN_USER_NAME = "user_name";

    // The South Asian group, in this order (a draw picks a position): India, Pakistan,
    // Bangladesh, Nepal. Filled at creation.
    std::array<int, 4> flagIdxIndias{};

    // ---- creation ----
    // A second copy destroys its own object. The first becomes the instance, survives scene
    // changes, reads the five name tables and then the flag folder.
    void Awake() override;
    void OnDestroy() override;

    // ---- flags ----
    // The sprite at flagIdx; an index outside FlagSpriteList() (no flag pictures at all, or fewer
    // than the index) gives the empty sprite, logged once for each index.
    const Sprite& GetFlag(int flagIdx) const;
    const std::vector<Sprite>& FlagSpriteList() const { return flagSpriteList; }
    void SetFlagSpriteList(std::vector<Sprite> list) { flagSpriteList = std::move(list); }

    // ---- made-up profiles ----
    // A nickname and a flag that fits it. When GetRandUserName leaves the flag at 0 (the player's
    // own flag 0 kept, or the draw over all flags gave 0), the flag is guessed from the nickname's
    // letters, which may draw again.
    UserInfo GetRandUserInfo();

    // The nickname half of GetRandUserInfo. Draws, each an integer range with the upper bound
    // excluded, in exactly this order:
    //   r = [0,100): below 60 English names, 60-69 Korean (flag 19), 70-79 Japanese (20),
    //                80-89 Chinese (21), 90-99 Taiwanese (25);
    //   English only: s = [0,100) against the player's own flag (the game manager's profile; 0
    //                when there is none), then the flag:
    //       s < 60: own flag 2-10 -> [2,11); 11-18 -> [11,19); 1, 61, 66 or 75 -> a position of
    //               flagIdxIndias from [0,4); any other own flag is kept without a draw;
    //       s 60-89: [11,19);  s 90-99: [0, flag count) (no draw when the list is empty);
    //   the row = [0, row count) of the chosen table (no draw when it is empty).
    std::string GetRandUserName(int& flagIdx);

    // A flag guessed from the script of a name (UTF-8), walked in UTF-16 units as a name typed on
    // the phone would be: the first Hangul unit gives 19 and the first kana 20, at once; a CJK unit
    // gives 21 and from then on Latin no longer counts; every other unit before any CJK one
    // (letters, digits, blanks, emoji halves) draws a new flag from [11,19) and the last draw
    // stands. An empty name gives 0. Invalid UTF-8 counts one U+FFFD per bad byte.
    int GetRegionIdxByString(std::string_view str);

    // The script of one UTF-16 unit: eng, jpn, chn_tw or kor (the only four it gives).
    static LanguageByComp GetLanguageByUnicode(int unicode);
    static bool IsInRange(int value, int min, int max) { return min <= value && value <= max; }

    // The rows of a name table as read at creation (empty when it had a data error).
    enum class NameTable { en, kr, jp, cn, tw };
    const std::vector<CSVReader::Row>& UserNameList(NameTable table) const;

private:
    static std::vector<CSVReader::Row> ReadNameTable(const char* table);

public:
    // The five name tables' check: DataError for the first fault (the table missing or empty, a
    // row without a nickname).
    static void CheckNameTables();
    // One name table, read and checked.
    static std::vector<CSVReader::Row> ReadCheckedNameTable(const char* table);

private:
    void LoadFlags();

    std::vector<Sprite> flagSpriteList;
    mutable std::set<int> missingFlagsReported_;
    std::vector<CSVReader::Row> userNameList_en;
    std::vector<CSVReader::Row> userNameList_kr;
    std::vector<CSVReader::Row> userNameList_jp;
    std::vector<CSVReader::Row> userNameList_cn;
    std::vector<CSVReader::Row> userNameList_tw;
};

}  // namespace swerve
