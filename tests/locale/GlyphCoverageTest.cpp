// Every character the game can show has a font among those it draws with: each language's texts
// in the text table, every label of the lobby as built and as each language fills it (the
// builder's own symbols and language names included), and the nicknames of the name tables.
// A character no face has is drawn as a blank gap, easy to miss in a script one cannot read, so
// a failure names where the text comes from and the character.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "locale/LanguageSetting.h"
#include "platform/core/Utf8.h"
#include "platform/prefs/PrefStore.h"
#include "platform/render/TextLayout.h"
#include "platform/resources/CSVReader.h"
#include "platform/resources/Resources.h"
#include "platform/sdl/TtfGlyphAtlas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Text.h"
#include "run/GameManager.h"
#include "run/ResourceManager.h"
#include "support/GameFixture.h"

namespace swerve::test {
namespace {

constexpr TtfGlyphAtlas::Face FACES[] = {TtfGlyphAtlas::LATIN, TtfGlyphAtlas::THAI, TtfGlyphAtlas::CJK,
                                         TtfGlyphAtlas::FALLBACK};

std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

class GlyphCoverageTest : public GameFixture {
protected:
    GlyphCoverageTest() { engine->SetResources(&resources); }

    void SetUp() override {
        // Asking for a character no face has tries every face; a file that won't open drops out.
        atlas.Covers(0x10FFFD);
        bool any = false;
        for (TtfGlyphAtlas::Face face : FACES) any = any || atlas.HasFace(face);
        if (!any) {
            GTEST_SKIP() << "no font could be opened (scripts/setup installs fonts-noto-core, fonts-noto-cjk and "
                            "fonts-dejavu-core)";
        }
    }

    enum class Style { Regular, Bold, Both };

    // A failure for every character of `text` that no face has in the style, each named once,
    // with where the text comes from.
    void ExpectCovered(const std::string& where, std::string_view text, Style style) {
        std::set<std::pair<char32_t, bool>> missing;  // the character, and whether only bold lacks it
        for (size_t i = 0; i < text.size();) {
            const char32_t c = utf8::Next(text, i);
            // Line breaks and other controls are layout, not glyphs.
            if (c < 0x20) continue;
            if (style != Style::Bold && !atlas.Covers(c, false)) {
                missing.insert({c, false});
            } else if (style != Style::Regular && !atlas.Covers(c, true)) {
                missing.insert({c, style == Style::Both});
            }
        }
        for (const auto& [c, onlyBold] : missing) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
            ADD_FAILURE() << where << ": no font has " << code << " \"" << Utf8(c) << "\""
                          << (onlyBold || style == Style::Bold ? " in bold" : "") << ", in \"" << text << "\"";
        }
    }

    // A label's text as drawn: tags are markup, and a <b> run is bold like a bold label.
    void ExpectLabelCovered(const std::string& where, const Text& label) {
        const bool bold = label.fontStyle == FontStyle::Bold || label.fontStyle == FontStyle::BoldAndItalic;
        const auto style = [](bool b) { return b ? Style::Bold : Style::Regular; };
        if (!label.supportRichText) return ExpectCovered(where, label.text, style(bold));
        std::vector<RichTextRun> runs;
        RichText::Parse(label.text, label.color, runs);
        for (const RichTextRun& run : runs) ExpectCovered(where, run.text, style(bold || run.bold));
    }

    static std::string PathOf(const Object& object) {
        std::string path = object.name();
        for (const Object* p = object.parent(); p; p = p->parent()) path = p->name() + "/" + path;
        return path;
    }

    Resources resources{Resources::FindRoot(std::nullopt, "")};
    TtfGlyphAtlas atlas{{resources.Root() / "Fonts"}};
};

TEST_F(GlyphCoverageTest, EveryTextOfEveryLanguageInTheTextTable) {
    const std::vector<CSVReader::Row> rows = CSVReader::ReadByHeader(LanguageSetting::TABLE);
    ASSERT_FALSE(rows.empty());
    for (int i = 0; i < LanguageSetting::LANGUAGE_COUNT; ++i) {
        const std::string column(LanguageSetting::ColumnName(static_cast<LanguageByComp>(i)));
        for (const CSVReader::Row& row : rows) {
            const auto alias = row.find("alias");
            const std::string key = alias != row.end() ? alias->second : "?";
            const auto text = row.find(column);
            if (text == row.end()) {
                ADD_FAILURE() << column << ", key " << key << ": no text";
                continue;
            }
            // Where a text goes is the lobby's choice, and titles are bold: both styles.
            ExpectCovered(column + ", key " + key, text->second, Style::Both);
        }
    }
}

TEST_F(GlyphCoverageTest, EveryLabelOfTheLobbyInEveryLanguage) {
    Open(GameManager::SCENE_LOBBY);
    Step();  // the lobby's first frame
    auto* language = engine->FindObjectOfType<LanguageSetting>(true);
    ASSERT_NE(language, nullptr);
    const std::vector<Text*> labels = engine->FindObjectsOfType<Text>(true);
    ASSERT_GT(labels.size(), 40u) << "the lobby was not built";
    for (int i = 0; i < LanguageSetting::LANGUAGE_COUNT; ++i) {
        const auto lang = static_cast<LanguageByComp>(i);
        const std::string column(LanguageSetting::ColumnName(lang));
        ASSERT_TRUE(language->UpdateLanguage(lang)) << column;
        for (const Text* label : labels) ExpectLabelCovered(column + ", label " + PathOf(label->object()), *label);
    }
}

// The match screen reads its texts itself, in the stored language: each sign and caption is the
// table's text, every character has a face, and each sign stays on one line of its label (a word
// wider than its label would break in two).
TEST_F(GlyphCoverageTest, EveryLabelOfTheMatchScreenInEveryLanguage) {
    for (int i = 0; i < LanguageSetting::LANGUAGE_COUNT; ++i) {
        const auto lang = static_cast<LanguageByComp>(i);
        const std::string column(LanguageSetting::ColumnName(lang));
        SCOPED_TRACE(column);
        engine->prefs().SetInt(GameManager::SAVESTR_LANGUAGE, i);
        Open(GameManager::SCENE_MULTI);
        Step();
        const std::map<std::string, std::string> texts =
            LanguageSetting::ReadTexts(lang, LanguageSetting::MatchTextKeys());
        const auto label = [&](const char* name) -> Text& {
            Object* o = nullptr;
            for (Text* t : engine->FindObjectsOfType<Text>(true)) {
                if (t->object().name() == name) o = &t->object();
            }
            EXPECT_NE(o, nullptr) << name;
            return *o->GetComponent<Text>();
        };
        EXPECT_EQ(label("ScoreText").text, texts.at(LanguageSetting::KEY_MATCH_SCORE) + " : 0");
        const std::pair<const char*, const char*> signs[] = {
            {"Ready", LanguageSetting::KEY_MATCH_READY},
            {"Win", LanguageSetting::KEY_MATCH_WIN},
            {"Defeat", LanguageSetting::KEY_MATCH_DEFEAT},
            {"Title", LanguageSetting::KEY_PAUSE_TITLE},
        };
        for (const auto& [name, key] : signs) {
            Text& sign = label(name);
            EXPECT_EQ(sign.text, texts.at(key)) << name;
            const Vector2 size = sign.object().GetComponent<RectTransform>()->sizeDelta;
            std::vector<GlyphQuad> quads;
            TextLayout layout;
            layout.Layout(sign, 1.0f, Rect(0, 0, size.x, size.y), 1.0f, atlas, quads);
            float top = -1e9f, bottom = 1e9f, left = 1e9f, right = -1e9f;
            for (const GlyphQuad& q : quads) {
                top = std::max(top, q.y1);
                bottom = std::min(bottom, q.y0);
                left = std::min(left, q.x0);
                right = std::max(right, q.x1);
            }
            EXPECT_LT(top - bottom, 1.5f * float(sign.fontSize)) << name << " \"" << sign.text << "\" takes two lines";
            EXPECT_LE(right - left, size.x) << name << " \"" << sign.text << "\" is wider than its label";
        }
        for (const Text* t : engine->FindObjectsOfType<Text>(true)) {
            ExpectLabelCovered(column + ", label " + PathOf(t->object()), *t);
        }
    }
}

TEST_F(GlyphCoverageTest, EveryNicknameOfTheNameTables) {
    for (const char* table :
         {ResourceManager::TABLE_NAME_EN, ResourceManager::TABLE_NAME_KR, ResourceManager::TABLE_NAME_JP,
          ResourceManager::TABLE_NAME_CN, ResourceManager::TABLE_NAME_TW}) {
        const std::vector<CSVReader::Row> rows = CSVReader::ReadByHeader(table);
        EXPECT_FALSE(rows.empty()) << table;
        for (size_t r = 0; r < rows.size(); ++r) {
            const auto name = rows[r].find(ResourceManager::COLUMN_USER_NAME);
            if (name == rows[r].end()) continue;  // the resource manager's own check
            // The header is line 1.
            const std::string where = std::string(table) + ", line " + std::to_string(r + 2);
            ExpectCovered(where, name->second, Style::Both);
        }
    }
}

}  // namespace
}  // namespace swerve::test
