// Rich-text tags: what the player reads once they are stripped, and the colours of the runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/RichText.h"
#include "platform/ui/Text.h"

namespace swerve::test {
namespace {

// A tag that fails to apply stays in the text as written, so each case pairs markup with what is
// left after stripping. An opening tag needs no closer to count.
TEST(UiRichTextTest, StrippingRemovesOnlyTagsThatApply) {
    struct Case {
        const char* written;
        const char* read;
    };
    const Case cases[] = {
        {"Score : <color=#fff000>10</color>", "Score : 10"},
        {"<b>bold</b> and <i>slanted</i>", "bold and slanted"},
        {"<size=40>big</size>", "big"},
        {"<color=\"red\">quoted</color>", "quoted"},
        {"<color=#F00><b>nested</b></color>", "nested"},
        {"open <color=red>to the end", "open to the end"},
        {"a < b > c", "a < b > c"},
        {"<color=nope>x</color>", "<color=nope>x</color>"},  // bad colour: all literal
        {"<b>x</i></b>", "x</i>"},                           // closes nothing open
        {"<unknown>tag", "<unknown>tag"},
        {"<size=0>x", "<size=0>x"},
        {"<b=1>x", "<b=1>x"},
        {"<<b>x", "<x"},
        {"", ""},
    };
    // The written form is printed on failure, since the table rows have no names.
    for (const Case& c : cases) EXPECT_EQ(RichText::Strip(c.written), c.read) << c.written;
}

TEST(UiRichTextTest, RunsCarryTheirTagsStyle) {
    std::vector<RichTextRun> runs;
    const Color base = Color::white();
    // Style changes three times here, which splits the text into four runs.
    RichText::Parse("Score : <color=#fff000>10<b>0</b></color>!", base, runs);
    // Fatal on a mismatch, because the indexing below would read past the end of a shorter vector.
    ASSERT_EQ(runs.size(), 4u);
    // Hex f0 is 240, hence green at 240/255.
    const Color yellow(1.0f, 240.0f / 255.0f, 0.0f);
    EXPECT_EQ(runs[0].text, "Score : ");
    EXPECT_EQ(runs[0].color, base);
    EXPECT_EQ(runs[1].text, "10");
    EXPECT_EQ(runs[1].color, yellow);
    EXPECT_FALSE(runs[1].bold);
    EXPECT_EQ(runs[2].text, "0");
    // The inner bold tag adds to the enclosing colour and does not replace it.
    EXPECT_EQ(runs[2].color, yellow);
    EXPECT_TRUE(runs[2].bold);
    EXPECT_EQ(runs[3].text, "!");
    EXPECT_EQ(runs[3].color, base);  // the colour ends with its tag

    // The same vector goes in again still holding four runs; the count of one shows that Parse
    // replaces old contents.
    RichText::Parse("<size=30><i>x</i></size>", base, runs);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].size, 30);
    EXPECT_TRUE(runs[0].italic);
}

TEST(UiRichTextTest, ColourValues) {
    struct Case {
        const char* value;
        bool ok;
        Color color;
    };
    // Short forms double each digit: the final 8 of #0f08 becomes hex 88, or 136/255 alpha.
    // Without alpha digits the colour is opaque.
    const Case cases[] = {
        {"#fff000", true, {1, 240 / 255.0f, 0, 1}},
        {"#FF000080", true, {1, 0, 0, 128 / 255.0f}},
        {"#0f0", true, {0, 1, 0, 1}},
        {"#0f08", true, {0, 1, 0, 136 / 255.0f}},
        {"orange", true, {1, 165 / 255.0f, 0, 1}},
        {"#12345", false, {}},
        {"#ggg", false, {}},
        {"Red", false, {}},  // names are lower case
        {"", false, {}},
    };
    for (const Case& c : cases) {
        // Starts at clear because a refused value is expected to leave clear here.
        Color out = Color::clear();
        EXPECT_EQ(RichText::ParseColor(c.value, out), c.ok) << c.value;
        EXPECT_EQ(out, c.ok ? c.color : Color::clear()) << c.value;
    }
}

TEST(UiRichTextTest, LabelsKeepTheirTextAsWritten) {
    Text label;
    label.text = "Score : <color=#fff000>10</color>";
    EXPECT_EQ(label.StrippedText(), "Score : 10");
    // With rich text off, the tags count as ordinary characters and come back unstripped.
    label.supportRichText = false;
    EXPECT_EQ(label.StrippedText(), label.text);
}

}  // namespace
}  // namespace swerve::test
