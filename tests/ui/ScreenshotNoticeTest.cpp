// The line that says where F12's screenshot went: the table's text in the player's language with
// the file in it, over a screen change, for its time on real time and no longer, and a second
// shot starting its time afresh.
#include <gtest/gtest.h>

#include <string>

#include "locale/LanguageSetting.h"
#include "platform/prefs/PrefStore.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Text.h"
#include "run/GameManager.h"
#include "support/GameFixture.h"
#include "ui/ScreenshotNotice.h"

namespace swerve::test {
namespace {

// Shows the notice through the engine's ScreenshotNotice and reads its label back as time is run
// forward. One test checks the wording for saved and failed shots in several languages; the other
// checks its life across a screen change, its place above other canvases and the restart by a
// second shot.
class ScreenshotNoticeTest : public GameFixture {
protected:
    // The texts come from the source tree's resources. The member is built before this body runs,
    // so the engine is handed a finished object.
    ScreenshotNoticeTest() : resources(SWERVE_SOURCE_DIR "/resources") { engine->SetResources(&resources); }

    // There may be no label yet, and a line faded to zero alpha counts as hidden even while its
    // object is active.
    bool Shown() {
        const Text* line = ScreenshotNotice::Of(*engine).label();
        return line && line->object().activeInHierarchy() && line->color.a > 0;
    }

    Resources resources;
};

TEST_F(ScreenshotNoticeTest, SaysWhereThePictureWentInThePlayersLanguage) {
    const std::string file = "/home/ada/.local/share/swerve/screenshots/swerve-20260102-030405.png";
    struct Case {
        LanguageByComp language;
        bool saved;
    };
    // One engine serves all the cases, so the notice has to follow the language preference as it
    // changes between shots.
    for (const Case c : {Case{LanguageByComp::eng, true}, Case{LanguageByComp::kor, true},
                         Case{LanguageByComp::tha, false}, Case{LanguageByComp::eng, false}}) {
        const std::string column(LanguageSetting::ColumnName(c.language));
        SCOPED_TRACE(column + (c.saved ? " saved" : " failed"));
        engine->prefs().SetInt(GameManager::SAVESTR_LANGUAGE, int(c.language));
        const char* key =
            c.saved ? LanguageSetting::KEY_NOTICE_SCREENSHOT_SAVED : LanguageSetting::KEY_NOTICE_SCREENSHOT_FAILED;
        std::string expected = LanguageSetting::ReadTexts(c.language, {key}).at(key);
        // Without the placeholder, the replace below would throw on npos. Its 3 is the length of
        // "{0}".
        ASSERT_NE(expected.find("{0}"), std::string::npos);
        expected.replace(expected.find("{0}"), 3, file);

        ScreenshotNotice::Of(*engine).Show(c.saved, file);
        Step();
        ASSERT_NE(ScreenshotNotice::Of(*engine).label(), nullptr);
        EXPECT_EQ(ScreenshotNotice::Of(*engine).label()->text, expected);
        EXPECT_TRUE(Shown());
        RunFor(ScreenshotNotice::SECONDS + 0.1);
        EXPECT_FALSE(Shown());
    }
}

TEST_F(ScreenshotNoticeTest, StaysOverScreenChangesForItsTimeAndASecondShotRestartsIt) {
    Open(GameManager::SCENE_LOBBY);
    ScreenshotNotice::Of(*engine).Show(true, "a.png");
    RunFor(1.0);
    Open(GameManager::SCENE_MULTI);
    RunFor(1.0);
    EXPECT_TRUE(Shown()) << "a screen change keeps the notice";
    const Canvas* canvas = ScreenshotNotice::Of(*engine).label()->object().GetComponentInParent<Canvas>();
    ASSERT_NE(canvas, nullptr);
    for (const Canvas* other : Canvas::EnabledCanvases()) {
        // Nested canvases are skipped; the notice must sort strictly above each other root canvas,
        // as a tie would not do.
        if (other != canvas && other->isRootCanvas()) {
            EXPECT_GT(canvas->effectiveSortingOrder(), other->effectiveSortingOrder()) << other->object().name();
        }
    }

    ScreenshotNotice::Of(*engine).Show(true, "b.png");
    // The first shot is 2 s old when the second comes, so this ends at SECONDS + 0.5 for the first
    // but SECONDS - 1.5 for the second. The line still showing proves the restart.
    RunFor(ScreenshotNotice::SECONDS - 1.5);  // past the first shot's time
    EXPECT_TRUE(Shown());
    EXPECT_EQ(ScreenshotNotice::Of(*engine).label()->text, "Screenshot saved to b.png");
    // Brings the second shot to SECONDS + 0.1, just past its own time.
    RunFor(1.6);
    EXPECT_FALSE(Shown());
}

}  // namespace
}  // namespace swerve::test
