// What the browser's page tells the player about the page: the cover that says the game is open
// in another tab hides every screen and takes every tap; the line that says the storage was
// cleared shows in the player's language for its time on real time, through a paused match.
#include <gtest/gtest.h>

#include <string>

#include "locale/LanguageSetting.h"
#include "match/GameCtrl.h"
#include "platform/prefs/PrefStore.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Screen.h"
#include "run/GameManager.h"
#include "support/GameFixture.h"
#include "ui/PageNotice.h"

namespace swerve::test {
namespace {

class PageNoticeTest : public GameFixture {
protected:
    PageNoticeTest() : resources(SWERVE_SOURCE_DIR "/resources") { engine->SetResources(&resources); }
    Resources resources;
};

TEST_F(PageNoticeTest, OpenElsewhereCoversEveryScreenAndTakesEveryTap) {
    engine->prefs().SetInt(GameManager::SAVESTR_LANGUAGE, int(LanguageByComp::ger));
    Open(GameManager::SCENE_LOBBY);
    // A banner's canvas keeps its band at the top, as the ad banner does.
    Object& banner = engine->CreateObject("BannerStandIn");
    banner.AddComponent<RectTransform>();
    banner.AddComponent<Canvas>([](Canvas& c) {
        c.sortingOrder = 20;
        c.reserveTop = 150;
    });
    PageNotice::Of(*engine).ShowOpenElsewhere();
    Step();
    const char* key = LanguageSetting::KEY_NOTICE_OPEN_ELSEWHERE;
    EXPECT_EQ(PageNotice::Of(*engine).shown(), LanguageSetting::ReadTexts(LanguageByComp::ger, {key}).at(key));
    EXPECT_TRUE(PageNotice::Of(*engine).covering());
    // Anywhere on the window, the topmost thing hit is the cover, not a lobby button.
    EventSystem* events = EventSystem::current();
    ASSERT_NE(events, nullptr);
    const Screen& screen = Screen::Current();
    for (float fx : {0.1f, 0.5f, 0.9f}) {
        for (float fy : {0.05f, 0.5f, 0.95f}) {
            RaycastResult hit;
            ASSERT_TRUE(events->Raycast(Vector2(fx * float(screen.width()), fy * float(screen.height())), hit));
            const Object* object = engine->Get(hit.object);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->name(), "Cover") << "at " << fx << ", " << fy;
        }
    }
    // The whole window, the ad banner's strip included.
    Object* coverObject = engine->FindObject("Cover");
    ASSERT_NE(coverObject, nullptr);
    const Rect r = coverObject->GetComponent<RectTransform>()->ScreenRect();
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_EQ(r.width, float(screen.width()));
    EXPECT_EQ(r.height, float(screen.height()));
    RunFor(30.0);
    EXPECT_TRUE(PageNotice::Of(*engine).covering()) << "the cover stays";
}

TEST_F(PageNoticeTest, StorageLostShowsForItsTimeThroughAPausedMatch) {
    engine->prefs().SetInt(GameManager::SAVESTR_LANGUAGE, int(LanguageByComp::kor));
    Open(GameManager::SCENE_MULTI);
    RunFor(1.0);
    GameCtrl* match = engine->FindObjectOfType<GameCtrl>();
    ASSERT_NE(match, nullptr);
    match->Pause();
    PageNotice::Of(*engine).ShowStorageLost();
    const char* key = LanguageSetting::KEY_NOTICE_STORAGE_LOST;
    RunFor(PageNotice::LINE_SECONDS - 1.5);
    EXPECT_EQ(PageNotice::Of(*engine).shown(), LanguageSetting::ReadTexts(LanguageByComp::kor, {key}).at(key));
    EXPECT_FALSE(PageNotice::Of(*engine).covering());
    RunFor(1.6);
    EXPECT_EQ(PageNotice::Of(*engine).shown(), "");
}

}  // namespace
}  // namespace swerve::test
