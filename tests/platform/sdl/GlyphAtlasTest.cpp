// The fonts behind every label: each script the game's languages use finds a face with ink, in
// the fallback order, marks sit over their letter, and the first use of a size readies ASCII.
#include "platform/sdl/TtfGlyphAtlas.h"

#include <gtest/gtest.h>

namespace swerve::test {
namespace {

class GlyphAtlasTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!atlas.HasFace(TtfGlyphAtlas::LATIN) || !atlas.HasFace(TtfGlyphAtlas::THAI) ||
            !atlas.HasFace(TtfGlyphAtlas::CJK)) {
            GTEST_SKIP()
                << "the Noto fonts are not installed (fonts-noto-core, fonts-noto-cjk; scripts/setup installs them)";
        }
    }
    TtfGlyphAtlas atlas;
};

TEST_F(GlyphAtlasTest, EveryScriptOfTheGameFindsItsFaceAndDrawsInk) {
    const struct {
        const char* name;
        char32_t c;
        int face;
    } cases[] = {
        {"Latin", U'A', TtfGlyphAtlas::LATIN},      {"Vietnamese", 0x1EBF, TtfGlyphAtlas::LATIN},  // ế
        {"Cyrillic", 0x0416, TtfGlyphAtlas::LATIN}, {"Thai", 0x0E01, TtfGlyphAtlas::THAI},
        {"Hangul", 0xD55C, TtfGlyphAtlas::CJK},     {"hiragana", 0x3042, TtfGlyphAtlas::CJK},
        {"katakana", 0x30AB, TtfGlyphAtlas::CJK},   {"CJK ideograph", 0x4E2D, TtfGlyphAtlas::CJK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(atlas.FaceFor(c.c, 32, false), c.face);
        GlyphBox box;
        ASSERT_TRUE(atlas.Glyph(c.c, 32, false, box));
        EXPECT_GT(box.advance, 8);
        ASSERT_GT(box.x1, box.x0);
        ASSERT_GT(box.y1, box.y0);
        // The ink is in the picture where the box says.
        int inked = 0;
        const int u0 = int(box.u0 * TtfGlyphAtlas::SIZE), u1 = int(box.u1 * TtfGlyphAtlas::SIZE);
        const int v0 = int(box.v0 * TtfGlyphAtlas::SIZE), v1 = int(box.v1 * TtfGlyphAtlas::SIZE);
        EXPECT_EQ(u1 - u0, int(box.x1 - box.x0));
        for (int y = v0; y < v1; ++y) {
            for (int x = u0; x < u1; ++x) inked += atlas.pixels()[size_t(y) * TtfGlyphAtlas::SIZE + size_t(x)] > 128;
        }
        EXPECT_GT(inked, 10);
    }
}

TEST_F(GlyphAtlasTest, BaselinesAndMarksSitWhereTheFontPutsThem) {
    GlyphBox cap, descender, kor, mark, space;
    ASSERT_TRUE(atlas.Glyph(U'H', 40, false, cap));
    ASSERT_TRUE(atlas.Glyph(U'p', 40, false, descender));
    ASSERT_TRUE(atlas.Glyph(0x0E01, 40, false, kor));
    ASSERT_TRUE(atlas.Glyph(0x0E34, 40, false, mark));  // Thai sara i, written over the letter before
    ASSERT_TRUE(atlas.Glyph(U' ', 40, false, space));
    EXPECT_NEAR(cap.y0, 0, 1) << "capitals stand on the baseline";
    EXPECT_NEAR(cap.y1, 0.714 * 40, 2) << "Noto's cap height";
    EXPECT_LT(descender.y0, -5) << "descenders hang below it";
    EXPECT_EQ(mark.advance, 0) << "a mark takes no room";
    EXPECT_LT(mark.x1, 1) << "it reaches back over the letter";
    EXPECT_GT(mark.y0, kor.y1 - 2) << "above it";
    EXPECT_GT(space.advance, 0);
    EXPECT_EQ(space.x1, space.x0) << "no ink";
}

TEST_F(GlyphAtlasTest, BoldHasItsOwnFaceAndASizeIsReadiedOnFirstUse) {
    EXPECT_NE(atlas.FaceFile(TtfGlyphAtlas::LATIN, true), atlas.FaceFile(TtfGlyphAtlas::LATIN, false));
    GlyphBox regular, bold;
    atlas.Glyph(U'm', 30, false, regular);
    atlas.Glyph(U'm', 30, true, bold);
    EXPECT_GT(bold.advance, regular.advance);
    int x0, y0, x1, y1;
    ASSERT_TRUE(atlas.TakeDirty(x0, y0, x1, y1));
    EXPECT_FALSE(atlas.TakeDirty(x0, y0, x1, y1)) << "taken";
    // Every ASCII glyph of the size came with the first one: digits need no new ink later.
    GlyphBox digit;
    for (char32_t c = U'0'; c <= U'9'; ++c) atlas.Glyph(c, 30, false, digit);
    EXPECT_FALSE(atlas.TakeDirty(x0, y0, x1, y1));
}

TEST_F(GlyphAtlasTest, TheLabelsOfABigScreenFitWithoutStartingOverSoTheNextFrameRasterisesNothing) {
    // The sizes and kinds of text a 1080 x 1920 lobby draws: a huge bold title, large headings,
    // body text in a few sizes, digits that change.
    const struct {
        int pixelSize;
        bool bold;
        const char32_t* text;
    } labels[] = {
        {220, true, U"SWERVE"},
        {150, true, U"READY 0123456789"},
        {84, false, U"Player0874 Profile"},
        {64, false, U"Match Records Best Score Combo"},
        {44, false, U"Longest Match 00:00 Wins Losses"},
        {42, true, U"Options Sound Effects Vibration"},
    };
    const auto frame = [&] {
        GlyphBox box;
        for (const auto& l : labels) {
            for (const char32_t* c = l.text; *c; ++c) atlas.Glyph(*c, l.pixelSize, l.bold, box);
        }
    };
    frame();
    const uint32_t generation = atlas.generation();
    EXPECT_EQ(generation, 0u) << "it all fits the first time";
    int x0, y0, x1, y1;
    ASSERT_TRUE(atlas.TakeDirty(x0, y0, x1, y1));
    frame();
    EXPECT_EQ(atlas.generation(), generation);
    EXPECT_FALSE(atlas.TakeDirty(x0, y0, x1, y1)) << "nothing rasterised again";

    // A title size takes only the glyphs drawn; another one of it comes when it is first drawn.
    GlyphBox seven;
    EXPECT_TRUE(atlas.Glyph(U'7', 220, true, seven));
    EXPECT_TRUE(atlas.TakeDirty(x0, y0, x1, y1)) << "not readied with the title";
    EXPECT_GT(seven.y1 - seven.y0, 100);
}

TEST_F(GlyphAtlasTest, ACharacterNoFaceHasKeepsAGapAndReportsIt) {
    GlyphBox box;
    EXPECT_FALSE(atlas.Glyph(0x10FFFD, 20, false, box)) << "a private-use plane character";
    EXPECT_EQ(atlas.FaceFor(0x10FFFD, 20, false), -1);
    EXPECT_FLOAT_EQ(box.advance, 10);
    EXPECT_EQ(box.x1, box.x0);
}

}  // namespace
}  // namespace swerve::test
