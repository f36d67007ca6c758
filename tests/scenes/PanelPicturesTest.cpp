// The lobby's panels drawn in an offscreen window: each window is solid, so nothing that lies
// behind it (the profile's texts, the title, the start panel under the results) shows through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/Camera.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "run/GameManager.h"
#include "support/WindowFixture.h"

namespace swerve::test {
namespace {

class PanelPicturesTest : public WindowFixture {
protected:
    Object& Must(const std::string& name, const Object* under = nullptr) {
        for (RectTransform* rt : engine->FindObjectsOfType<RectTransform>(true)) {
            if (rt->object().name() != name) continue;
            if (!under) return rt->object();
            for (const Object* p = rt->object().parent(); p; p = p->parent()) {
                if (p == under) return rt->object();
            }
        }
        ADD_FAILURE() << "no " << name;
        throw std::runtime_error("no " + name);
    }

    // The pixels inside a window, a few pixels in from its edges (where its own border blends).
    static std::vector<Color32> Inside(const PixelImage& picture, const Rect& r) {
        std::vector<Color32> pixels;
        for (int y = int(r.yMin()) + 3; y < int(r.yMax()) - 3; ++y) {
            for (int x = int(r.xMin()) + 3; x < int(r.xMax()) - 3; ++x) pixels.push_back(picture.AtScreen(x, y));
        }
        return pixels;
    }

    // Everything the lobby shows behind its panels, changed: other texts, a longer name, another
    // background.
    void ChangeWhatLiesBehind(const Object& panel) {
        Object& lobby = Must("LobbyCanvas");
        for (Text* text : engine->FindObjectsOfType<Text>(true)) {
            const Object* o = &text->object();
            bool behind = false;
            for (const Object* p = o; p; p = p->parent()) behind = behind || p == &lobby;
            if (behind) text->text = "WWWWWWWWWW \u305f\u3081\u3057 0123456789";
        }
        (void)panel;
        Camera::main()->backgroundColor = Color(0.9f, 0.2f, 0.6f, 1);
        if (auto* image = Must("Background", &lobby).GetComponent<Image>()) image->color = Color(0.8f, 0.8f, 0.1f, 1);
    }
};

TEST_F(PanelPicturesTest, APanelsPixelsDoNotChangeWhenWhatLiesBehindItChanges) {
    OpenWindow(540, 960);
    if (!renderer) return;
    for (const char* name :
         {"StartPanel", "FriendPanel", "RoomCodePanel", "JoinRoomPanel", "NicknamePanel", "FlagPanel", "OptionPanel",
          "TestSensorPanel", "LanguagePanel", "ProgressPanel", "ResultPanel"}) {
        SCOPED_TRACE(name);
        engine->LoadScene(GameManager::SCENE_LOBBY);
        Step();
        Step();
        // Only this panel over the lobby (a first run opens the language choice).
        Must("LanguagePanel").SetActive(false);
        Object& panel = Must(name);
        panel.SetActive(true);
        Step();
        const Rect frame = Must("Window", &panel).GetComponent<RectTransform>()->ScreenRect();
        const std::vector<Color32> before = Inside(Redraw(), frame);
        ChangeWhatLiesBehind(panel);
        const std::vector<Color32> after = Inside(Redraw(), frame);
        ASSERT_EQ(before.size(), after.size());
        int changed = 0;
        for (size_t i = 0; i < before.size(); ++i) {
            const Color32 a = before[i], b = after[i];
            changed += (a.r != b.r || a.g != b.g || a.b != b.b) ? 1 : 0;
        }
        EXPECT_EQ(changed, 0) << "of " << before.size() << " pixels inside the window";
    }
    // The results over the start panel that the lobby opens with after a match: the same whether
    // the start panel is there or not.
    engine->LoadScene(GameManager::SCENE_LOBBY);
    Step();
    Step();
    Must("LanguagePanel").SetActive(false);
    Object& results = Must("ResultPanel");
    results.SetActive(true);
    const Rect frame = Must("Window", &results).GetComponent<RectTransform>()->ScreenRect();
    Must("StartPanel").SetActive(false);
    const std::vector<Color32> alone = Inside(Redraw(), frame);
    Must("StartPanel").SetActive(true);
    EXPECT_TRUE(Inside(Redraw(), frame) == alone) << "the start panel shows through the results";
}

}  // namespace
}  // namespace swerve::test
