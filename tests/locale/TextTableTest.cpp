// The shipped text table and name tables as data: every key in every language, texts that are
// really translated and written in their language's script, simplified and traditional Chinese
// kept apart, and a hundred distinct believable names per name table in the script that table's
// flag stands for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "locale/LanguageSetting.h"
#include "platform/core/Engine.h"
#include "platform/resources/CSVReader.h"
#include "platform/resources/Resources.h"
#include "run/ResourceManager.h"

namespace swerve {
namespace {

using Row = CSVReader::Row;

// Code points of UTF-8 text; nullopt when it is not valid UTF-8.
std::optional<std::vector<uint32_t>> CodePoints(std::string_view text) {
    std::vector<uint32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<uint8_t>(text[i]);
        const int extra = lead < 0x80           ? 0
                          : (lead >> 5) == 0x6  ? 1
                          : (lead >> 4) == 0xE  ? 2
                          : (lead >> 3) == 0x1E ? 3
                                                : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) return std::nullopt;
        uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<uint8_t>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            code = (code << 6) | (next & 0x3F);
        }
        out.push_back(code);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// The script classes the region guess works with (one UTF-16 unit each; every shipped text stays
// in the basic plane, checked below).
LanguageByComp ScriptOf(uint32_t code) { return ResourceManager::GetLanguageByUnicode(static_cast<int>(code)); }
bool IsHangul(uint32_t c) { return c < 0x10000 && ScriptOf(c) == LanguageByComp::kor; }
bool IsKana(uint32_t c) { return c < 0x10000 && ScriptOf(c) == LanguageByComp::jpn; }
bool IsHan(uint32_t c) { return c < 0x10000 && ScriptOf(c) == LanguageByComp::chn_tw; }
bool IsThai(uint32_t c) { return c >= 0x0E00 && c <= 0x0E7F; }
bool IsAsciiLetterOrDigit(uint32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Common characters whose simplified and traditional forms differ, and where neither form is
// also an ordinary character of the other script: simplified first.
const std::pair<std::string_view, std::string_view> kSimplifiedTraditional[] = {
    {"陈", "陳"}, {"张", "張"}, {"刘", "劉"}, {"杨", "楊"}, {"黄", "黃"}, {"赵", "趙"}, {"吴", "吳"}, {"郑", "鄭"},
    {"谢", "謝"}, {"许", "許"}, {"罗", "羅"}, {"苏", "蘇"}, {"龙", "龍"}, {"风", "風"}, {"飞", "飛"}, {"无", "無"},
    {"电", "電"}, {"闪", "閃"}, {"线", "線"}, {"达", "達"}, {"乐", "樂"}, {"梦", "夢"}, {"爱", "愛"}, {"马", "馬"},
    {"鸡", "雞"}, {"猫", "貓"}, {"国", "國"}, {"东", "東"}, {"长", "長"}, {"车", "車"}, {"来", "來"}, {"战", "戰"},
    {"胜", "勝"}, {"连", "連"}, {"对", "對"}, {"选", "選"}, {"择", "擇"}, {"语", "語"}, {"设", "設"}, {"确", "確"},
    {"认", "認"}, {"灵", "靈"}, {"触", "觸"}, {"测", "測"}, {"试", "試"}, {"间", "間"}, {"码", "碼"}, {"请", "請"},
    {"输", "輸"}, {"击", "擊"}, {"场", "場"}, {"记", "記"}, {"录", "錄"}, {"资", "資"}, {"个", "個"}, {"欢", "歡"},
    {"评", "評"}, {"价", "價"}, {"们", "們"}, {"动", "動"}, {"机", "機"}, {"开", "開"}, {"这", "這"}, {"给", "給"},
    {"运", "運"}, {"阳", "陽"}, {"蓝", "藍"}, {"绿", "綠"}, {"鱼", "魚"}, {"学", "學"}, {"饭", "飯"}, {"宝", "寶"},
    {"伟", "偉"}, {"强", "強"}, {"静", "靜"}, {"晓", "曉"}, {"凯", "凱"}, {"华", "華"}, {"丽", "麗"}, {"广", "廣"},
    {"铁", "鐵"}, {"红", "紅"}, {"鹤", "鶴"}, {"门", "門"}, {"级", "級"}, {"时", "時"}, {"关", "關"}, {"兴", "興"},
};

// The form of the other script found in a Chinese text, or empty. simplified: the text should be
// simplified Chinese.
std::string_view OtherChineseForm(std::string_view text, bool simplified) {
    for (const auto& [s, t] : kSimplifiedTraditional) {
        const std::string_view wrong = simplified ? t : s;
        if (text.find(wrong) != std::string_view::npos) return wrong;
    }
    return {};
}

std::string Trace(std::string_view table, std::string_view key, std::string_view column, std::string_view text) {
    return std::string(table) + " " + std::string(key) + " [" + std::string(column) + "] \"" + std::string(text) + "\"";
}

// Reads the shipped tables through the resources the game ships.
class ShippedTablesTest : public ::testing::Test {
protected:
    ShippedTablesTest() : resources_(SWERVE_SOURCE_DIR "/resources") { engine_.SetResources(&resources_); }

    Resources resources_;
    Engine engine_;
};

// ---- the text table ----------------------------------------------------------------------------

std::vector<std::string> Columns() {
    std::vector<std::string> columns;
    columns.reserve(LanguageSetting::LANGUAGE_COUNT);
    for (int i = 0; i < LanguageSetting::LANGUAGE_COUNT; ++i) {
        columns.emplace_back(LanguageSetting::ColumnName(static_cast<LanguageByComp>(i)));
    }
    return columns;
}

// The keys whose texts turn a backslash-n into a line break.
const std::set<std::string> kLineBreakKeys = {"START_HINT",    "START_FRIEND_HINT",    "REVIEW_HINT",
                                              "REVIEW_THANKS", "PROGRESS_RANDOM_WAIT", "MATCH_FIRST_HINT"};

// Texts that may equal the English one in another column: brand names and numbers pass on their
// own (see IsBrandOrNumber); anything else must be listed here as key and column.
const std::set<std::pair<std::string, std::string>> kSameAsEnglish = {
    // "Normal" and "Impossible" are the words these languages use too.
    {"LEVEL_2", "por"}, {"LEVEL_2", "fra"}, {"LEVEL_2", "ger"}, {"LEVEL_2", "ind"}, {"LEVEL_7", "fra"},
};
const char* const kBrand = "Swerve";

bool IsBrandOrNumber(std::string text) {
    for (std::size_t at; (at = text.find(kBrand)) != std::string::npos;)
        text.erase(at, std::string_view(kBrand).size());
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

std::size_t Count(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST_F(ShippedTablesTest, TextTableHasTheAliasAndFourteenLanguageColumnsAndEveryRowIsComplete) {
    const std::optional<std::string> text = resources_.LoadText("Data\\text_client");
    ASSERT_TRUE(text.has_value());
    std::string expected = "alias";
    for (const std::string& column : Columns()) expected += "," + column;
    EXPECT_EQ(text->substr(0, text->find_first_of("\r\n")), expected);

    // A comma inside a text would give its row a field too many, which reading by header refuses.
    const std::vector<Row> rows = CSVReader::ReadByHeader(LanguageSetting::TABLE);
    for (const Row& row : rows) {
        EXPECT_EQ(row.size(), Columns().size() + 1) << (row.count("alias") ? row.at("alias") : "(no alias)");
    }
}

TEST_F(ShippedTablesTest, TextTableHoldsExactlyTheKeysTheScreensReadEachWithATextInEveryLanguage) {
    const std::vector<Row> rows = CSVReader::ReadByHeader(LanguageSetting::TABLE);
    std::vector<std::string> aliases;
    aliases.reserve(rows.size());
    for (const Row& row : rows) aliases.push_back(row.at("alias"));
    std::vector<std::string> keys(LanguageSetting::TextKeys().begin(), LanguageSetting::TextKeys().end());
    keys.insert(keys.end(), LanguageSetting::MatchTextKeys().begin(), LanguageSetting::MatchTextKeys().end());
    keys.insert(keys.end(), LanguageSetting::RunTextKeys().begin(), LanguageSetting::RunTextKeys().end());
    keys.insert(keys.end(), LanguageSetting::LevelNameKeys().begin(), LanguageSetting::LevelNameKeys().end());
    EXPECT_EQ(std::set<std::string>(aliases.begin(), aliases.end()).size(), aliases.size()) << "an alias twice";
    std::sort(aliases.begin(), aliases.end());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(aliases, keys);

    for (const Row& row : rows) {
        const std::string& key = row.at("alias");
        const std::string& english = row.count("eng") ? row.at("eng") : "";
        for (const std::string& column : Columns()) {
            auto it = row.find(column);
            ASSERT_NE(it, row.end()) << key << " lacks " << column;
            const std::string& value = it->second;
            SCOPED_TRACE(Trace("text_client", key, column, value));
            EXPECT_FALSE(value.empty());
            EXPECT_TRUE(CodePoints(value).has_value()) << "not UTF-8";
            // Fields are not trimmed: a blank at either end would show.
            EXPECT_TRUE(!value.empty() && value.front() != ' ' && value.back() != ' ' && value.front() != '\t' &&
                        value.back() != '\t');
            // A backslash is only ever the line break of the four hints, never at an end, and a
            // translation keeps the English text's lines.
            const std::size_t breaks = Count(value, "\\n");
            EXPECT_EQ(Count(value, "\\"), breaks);
            EXPECT_EQ(breaks, Count(english, "\\n"));
            if (!kLineBreakKeys.count(key)) {
                EXPECT_EQ(breaks, 0u);
            }
            EXPECT_FALSE(value.starts_with("\\n") || value.ends_with("\\n"));
        }
    }
}

TEST_F(ShippedTablesTest, TextTableIsTranslatedInEveryColumnAndKeepsTheBrand) {
    for (const Row& row : CSVReader::ReadByHeader(LanguageSetting::TABLE)) {
        const std::string& key = row.at("alias");
        const std::string& english = row.at("eng");
        for (const std::string& column : Columns()) {
            if (column == "eng") continue;
            const std::string& value = row.at(column);
            SCOPED_TRACE(Trace("text_client", key, column, value));
            if (value == english) {
                EXPECT_TRUE(IsBrandOrNumber(value) || kSameAsEnglish.count({key, column})) << "left in English";
            }
            if (english.find(kBrand) != std::string::npos) {
                EXPECT_NE(value.find(kBrand), std::string::npos);
            }
        }
    }
}

TEST_F(ShippedTablesTest, TextTableColumnsAreWrittenInTheirLanguagesScript) {
    for (const Row& row : CSVReader::ReadByHeader(LanguageSetting::TABLE)) {
        const std::string& key = row.at("alias");
        for (const std::string& column : Columns()) {
            const std::string& value = row.at(column);
            SCOPED_TRACE(Trace("text_client", key, column, value));
            const std::optional<std::vector<uint32_t>> codes = CodePoints(value);
            ASSERT_TRUE(codes.has_value());
            const auto any = [&](bool (*is)(uint32_t)) { return std::any_of(codes->begin(), codes->end(), is); };
            if (column == "kor") {
                EXPECT_TRUE(any(IsHangul));
                EXPECT_FALSE(any(IsKana) || any(IsHan) || any(IsThai));
            } else if (column == "jpn") {
                EXPECT_TRUE(any(IsKana) || any(IsHan));
                EXPECT_FALSE(any(IsHangul) || any(IsThai));
            } else if (column == "chn_tw" || column == "chn_cn") {
                EXPECT_TRUE(any(IsHan));
                EXPECT_FALSE(any(IsHangul) || any(IsKana) || any(IsThai));
                EXPECT_EQ(OtherChineseForm(value, column == "chn_cn"), "");
            } else if (column == "tha") {
                EXPECT_TRUE(any(IsThai));
                EXPECT_FALSE(any(IsHangul) || any(IsKana) || any(IsHan));
            } else {
                // Latin script, accents and Vietnamese letters included; nothing from further up.
                EXPECT_TRUE(std::all_of(codes->begin(), codes->end(), [](uint32_t c) { return c < 0x2000; }));
            }
        }
    }
}

// ---- the name tables ---------------------------------------------------------------------------

struct NameTable {
    const char* table;
    bool (*fits)(const std::vector<uint32_t>& name);  // written in the table's own script
    const char* script;
    std::optional<bool> simplified;  // Chinese tables: which of the two forms
};

bool AllOf(const std::vector<uint32_t>& codes, bool (*is)(uint32_t)) {
    return std::all_of(codes.begin(), codes.end(), is);
}
bool AnyOf(const std::vector<uint32_t>& codes, bool (*is)(uint32_t)) {
    return std::any_of(codes.begin(), codes.end(), is);
}

const NameTable kNameTables[] = {
    {ResourceManager::TABLE_NAME_EN,
     [](const std::vector<uint32_t>& c) {
         return AllOf(c, [](uint32_t u) { return IsAsciiLetterOrDigit(u) || u == '_'; }) &&
                AnyOf(c, [](uint32_t u) { return IsAsciiLetterOrDigit(u) && u > '9'; });
     },
     "Latin letters, digits and underscores", std::nullopt},
    {ResourceManager::TABLE_NAME_KR,
     [](const std::vector<uint32_t>& c) {
         return AnyOf(c, IsHangul) && AllOf(c, [](uint32_t u) { return IsHangul(u) || (u >= '0' && u <= '9'); });
     },
     "Hangul and digits", std::nullopt},
    {ResourceManager::TABLE_NAME_JP,
     [](const std::vector<uint32_t>& c) {
         return AnyOf(c, IsKana) && AllOf(c, [](uint32_t u) { return IsKana(u) || IsHan(u); });
     },
     "kana, with or without kanji", std::nullopt},
    {ResourceManager::TABLE_NAME_CN, [](const std::vector<uint32_t>& c) { return AllOf(c, IsHan); },
     "simplified Chinese characters", true},
    {ResourceManager::TABLE_NAME_TW, [](const std::vector<uint32_t>& c) { return AllOf(c, IsHan); },
     "traditional Chinese characters", false},
};

TEST_F(ShippedTablesTest, EveryNameTableHasAHundredDistinctNamesInItsOwnScript) {
    for (const NameTable& t : kNameTables) {
        SCOPED_TRACE(t.table);
        const std::vector<Row> rows = CSVReader::ReadByHeader(t.table);
        std::set<std::string> names;
        for (const Row& row : rows) {
            ASSERT_EQ(row.size(), 1u) << "one column, user_name";
            const std::string& name = row.at(ResourceManager::COLUMN_USER_NAME);
            const std::optional<std::vector<uint32_t>> codes = CodePoints(name);
            ASSERT_TRUE(codes.has_value()) << name;
            EXPECT_FALSE(codes->empty());
            // Every unit classifies as the table's region, so the flag guessed from an opponent's
            // name agrees with the flag the table gives.
            EXPECT_TRUE(AllOf(*codes, [](uint32_t u) { return u < 0x10000; })) << name;
            EXPECT_TRUE(t.fits(*codes)) << name << " is not written in " << t.script;
            if (t.simplified) {
                EXPECT_EQ(OtherChineseForm(name, *t.simplified), "") << name;
            }
            EXPECT_TRUE(names.insert(name).second) << name << " twice";
        }
        EXPECT_GE(names.size(), 100u);
    }
}

}  // namespace
}  // namespace swerve
