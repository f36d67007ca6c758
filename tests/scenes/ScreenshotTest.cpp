// Pictures of the real match screen from an offscreen window: the 9:16 viewport with black bars on
// any screen, everything a rally shows where it should be, and sprites drawn the right way up
// or, when their file is missing, as a flat quad.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "FingerBot.h"
#include "ball/BallCtrl.h"
#include "ball/GuideLine.h"
#include "match/GameCtrl.h"
#include "platform/core/Log.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "racket/RacketCtrl.h"
#include "support/WindowFixture.h"
#include "ui/GameUICtrl.h"
#include "ui/ProfileUI.h"

namespace swerve::test {
namespace {

// The tests render real scenes into pictures and read pixels back. The usual check takes a
// picture, switches one component off, takes another and compares the two. What differs is that
// component's footprint, which is then held against a size threshold and against the screen
// position or rectangle where it belongs. The remaining checks read colours directly, to find
// bars, a rim, yellow digits or sprite halves. Each test opens its window first and returns early
// if that marked the test as skipped.
bool Black(Color32 c) { return c.r == 0 && c.g == 0 && c.b == 0; }

// Where two pictures differ: how many pixels and their bounding box (screen pixels, y up).
struct Difference {
    int count = 0;
    // The box starts inside out, so the first differing pixel sets all four edges through min and
    // max. With no difference it stays inside out.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    // The margin widens the box on every side to absorb rounding and antialiasing. An empty
    // difference covers nothing.
    bool Covers(Vector2 p, int margin = 2) const {
        return count > 0 && p.x >= float(x0 - margin) && p.x <= float(x1 + margin) && p.y >= float(y0 - margin) &&
               p.y <= float(y1 + margin);
    }
    // The count test matters here: the starting box of an empty difference has a huge x0 and an x1
    // of -1, which would pass all four comparisons for an ordinary on-screen rectangle.
    bool Inside(const Rect& r, int margin) const {
        return count > 0 && float(x0) >= r.x - float(margin) && float(x1) <= r.xMax() + float(margin) &&
               float(y0) >= r.y - float(margin) && float(y1) <= r.yMax() + float(margin);
    }
};

// Walks the size of the first picture, so both must have the same dimensions.
Difference Diff(const PixelImage& a, const PixelImage& b) {
    Difference d;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const Color32 p = a.AtScreen(x, y), q = b.AtScreen(x, y);
            // The three channel differences are summed and small ones ignored: 4 + 4 + 4 = 12
            // counts as equal, 5 + 4 + 4 = 13 as different. Alpha is not compared.
            if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) <= 12) continue;
            ++d.count;
            d.x0 = std::min(d.x0, x);
            d.y0 = std::min(d.y0, y);
            d.x1 = std::max(d.x1, x);
            d.y1 = std::max(d.y1, y);
        }
    }
    return d;
}

std::ostream& operator<<(std::ostream& out, const Difference& d) {
    return out << d.count << " pixels in x " << d.x0 << ".." << d.x1 << ", y " << d.y0 << ".." << d.y1;
}

class ScreenshotTest : public WindowFixture {
protected:
    // What changes on screen when one component is switched off for a redraw.
    template <typename T>
    Difference Shows(T& component) {
        // Both pictures must show the same moment, since anything else that moved between them
        // would count as part of the component. The component ends up enabled, but the last
        // picture drawn is the one without it, so a caller who wants to read its pixels has to
        // redraw.
        const PixelImage with = Redraw();
        component.SetEnabled(false);
        const PixelImage without = Redraw();
        component.SetEnabled(true);
        return Diff(with, without);
    }
};

TEST_F(ScreenshotTest, ThePictureIs9By16WithPureBlackBarsExactlyWhereTheFittingRulePutsThem) {
    // With y counted upwards, 1440 wide needs 1440 * 16 / 9 = 2560 rows, leaving (3200 - 2560) / 2
    // = 320 above and below. 1600 high needs 900 columns, leaving 112.5 on each side, which puts
    // the edge in the middle of a pixel.
    const struct {
        int width, height;
        double x0, y0, x1, y1;  // the viewport's exact edges in pixels
    } cases[] = {
        {1080, 1920, 0, 0, 1080, 1920},
        {1440, 3200, 0, 320, 1440, 2880},
        {1125, 1600, 112.5, 0, 1012.5, 1600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        engine = std::make_unique<Engine>(&clock);
        engine->SetResources(&resources);
        RegisterScenes(*engine);
        OpenWindow(c.width, c.height);
        // A skip raised inside a helper only leaves that helper, so the test must return by
        // itself.
        if (IsSkipped()) return;
        ASSERT_EQ(screen.width(), c.width);
        Open(GameManager::SCENE_MULTI);
        RunFor(1.0);
        // The HUD may cover the bars (the score sits at the top of a tall phone); the camera's
        // own picture is what is checked here.
        const std::vector<Canvas*> canvases = Canvas::EnabledCanvases();
        // The list was taken beforehand because a disabled canvas would no longer be found; the
        // same list switches them back on below.
        for (Canvas* canvas : canvases) canvas->SetEnabled(false);
        const PixelImage picture = Redraw();
        ASSERT_EQ(picture.width, c.width);
        ASSERT_EQ(picture.height, c.height);
        int barPixels = 0, litBarPixels = 0, viewportPixels = 0, blackViewportPixels = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // A pixel the edge runs through may go either way.
                const bool outside = x + 1 <= c.x0 || x >= c.x1 || y + 1 <= c.y0 || y >= c.y1;
                // Pixel x spans x to x + 1. With an edge at 112.5, pixel 111 is bar, 113 is
                // viewport, and 112 is neither and goes uncounted.
                const bool inside = x >= c.x0 && x + 1 <= c.x1 && y >= c.y0 && y + 1 <= c.y1;
                const bool black = Black(picture.AtScreen(x, y));
                if (outside) {
                    ++barPixels;
                    litBarPixels += !black;
                } else if (inside) {
                    ++viewportPixels;
                    blackViewportPixels += black;
                }
            }
        }
        EXPECT_EQ(litBarPixels, 0) << "of " << barPixels << " bar pixels";
        EXPECT_EQ(blackViewportPixels, 0) << "of " << viewportPixels << " viewport pixels";
        const double expectedBars = double(c.width) * c.height - (c.x1 - c.x0) * (c.y1 - c.y0);
        // The slack pays for the uncounted edge pixels. At 1125 x 1600 the bars hold 360000 pixels
        // in theory, while 2 * 112 whole columns give 358400; the 1600 missing are within 2725.
        EXPECT_NEAR(barPixels, expectedBars, double(c.width + c.height));
        for (Canvas* canvas : canvases) canvas->SetEnabled(true);
        // Assigning the next engine would construct it while this one is still alive, so this one
        // goes first.
        engine.reset();
    }
}

TEST_F(ScreenshotTest, ARallyShowsTheStageTheBallWithItsTrailBothRacketsTheGuideAndTheHud) {
    OpenWindow(540, 960);
    if (IsSkipped()) return;
    engine->random().InitState(11);
    auto bot = FingerBot::Make("tracker");
    Open(GameManager::SCENE_MULTI);
    GameCtrl* game = engine->FindObjectOfType<GameCtrl>();
    ASSERT_NE(game, nullptr);
    // Into a rally: the player has returned the ball and it flies away from the camera through
    // the middle of the stage, its trail on the near side of it.
    const bool rally = RunUntil(
        [&] {
            bot->Frame(*engine);
            BallCtrl* ball = game->NowBall();
            if (!ball || game->Score() <= 0 || engine->timeScale() == 0) return false;
            return ball->Velocity().z > 0 && std::abs(ball->object().position().z) < 3;
        },
        120);
    ASSERT_TRUE(rally) << "no rally within two minutes of play";
    BallCtrl& ball = *game->NowBall();
    const Vector3 ballAt = ball.object().position();

    // Walls: a side wall's glass and rings cover much of the picture.
    MeshRenderer* leftWall = engine->FindObject("WallLookLeft")->GetComponent<MeshRenderer>();
    const Difference wall = Shows(*leftWall);
    EXPECT_GT(wall.count, 540 * 960 / 20) << wall;
    EXPECT_LT(wall.x0, 540 / 4) << "on the left";

    MeshRenderer* sphere = ball.object().GetComponentInChildren<MeshRenderer>();
    const Difference ballShows = Shows(*sphere);
    EXPECT_GT(ballShows.count, 15) << ballShows;
    EXPECT_TRUE(ballShows.Covers(Project(ballAt))) << ballShows;

    TrailRenderer* trail = ball.object().GetComponent<TrailRenderer>();
    const Difference trailShows = Shows(*trail);
    EXPECT_GT(trailShows.count, 10) << trailShows;
    EXPECT_TRUE(trailShows.Covers(Project(ballAt), 12)) << "it starts at the ball: " << trailShows;

    for (RacketCtrl* racket : {game->MyRacket(), game->EnemyRacket()}) {
        SCOPED_TRACE(racket->isMine ? "the player's racket" : "the computer's racket");
        const Difference r = Shows(*racket->object().GetComponent<MeshRenderer>());
        EXPECT_GT(r.count, racket->isMine ? 2000 : 100) << r;
        EXPECT_TRUE(r.Covers(Project(racket->object().position()))) << r;
        if (!racket->isMine) continue;
        // Its solid orange rim, on every side.
        const PixelImage picture = Redraw();
        int orange = 0;
        for (int y = r.y0; y <= r.y1; ++y) {
            for (int x = r.x0; x <= r.x1; ++x) {
                const Color32 p = picture.AtScreen(x, y);
                orange += p.r > 220 && p.g > 120 && p.g < 190 && p.b < 60;
            }
        }
        EXPECT_GT(orange, 4 * (r.x1 - r.x0)) << "the rim: " << orange << " orange pixels in " << r;
    }

    GuideLine* guide = engine->FindObjectOfType<GuideLine>();
    const Difference guideShows = Shows(*guide->object().GetComponent<MeshRenderer>());
    EXPECT_GT(guideShows.count, 300) << guideShows;
    // It rings the stage's cross-section at the ball's depth: the outline of its own rectangle,
    // which stands on its position.
    const Vector3 g = guide->object().position();
    const Vector3 gs = guide->object().lossyScale();
    // The camera looks down on it, so its wider edge in the picture is the one nearer the camera.
    const Vector2 topLeft = Project(Vector3(-gs.x / 2, g.y + gs.y, g.z)),
                  bottomLeft = Project(Vector3(-gs.x / 2, g.y, g.z));
    const Vector2 topRight = Project(Vector3(gs.x / 2, g.y + gs.y, g.z)),
                  bottomRight = Project(Vector3(gs.x / 2, g.y, g.z));
    EXPECT_NEAR(float(guideShows.x0), std::min(topLeft.x, bottomLeft.x), 8) << guideShows;
    EXPECT_NEAR(float(guideShows.x1), std::max(topRight.x, bottomRight.x), 8) << guideShows;
    EXPECT_NEAR(float(guideShows.y1), topLeft.y, 8) << guideShows;

    // The HUD: the score line with its number in yellow, both sides' lives and profiles.
    GameUICtrl* ui = engine->FindObjectOfType<GameUICtrl>();
    Text& score = *ui->scoreText.Get();
    const PixelImage full = Redraw();
    const Difference scoreShows = Shows(score);
    EXPECT_GT(scoreShows.count, 200) << scoreShows;
    EXPECT_TRUE(scoreShows.Inside(score.rectTransform()->ScreenRect(), 6)) << scoreShows;
    int yellow = 0;
    for (int y = scoreShows.y0; y <= scoreShows.y1; ++y) {
        for (int x = scoreShows.x0; x <= scoreShows.x1; ++x) {
            const Color32 p = full.AtScreen(x, y);
            yellow += p.r > 200 && p.g > 200 && p.b < 80;
        }
    }
    EXPECT_GT(yellow, 20) << "the score's digits are yellow";

    for (ObjectHandle icon : {ui->LifeImgObjs().front(), ui->EnemyLifeImgObjs().front()}) {
        Image& life = *engine->Get(icon)->GetComponent<Image>();
        const Difference d = Shows(life);
        EXPECT_GT(d.count, 300) << d;
        EXPECT_TRUE(d.Inside(life.rectTransform()->ScreenRect(), 2)) << d;
    }
    for (ProfileUI* profile : {ui->myProfileUI.Get(), ui->enemyProfileUI.Get()}) {
        Image& flag = *profile->propImage.Get();
        const Difference f = Shows(flag);
        EXPECT_GT(f.count, 300) << "flag: " << f;
        EXPECT_TRUE(f.Inside(flag.rectTransform()->ScreenRect(), 2)) << f;
        Text& nick = *profile->nickNameTxt.Get();
        if (nick.text.empty()) continue;  // a player who has not chosen a nickname yet
        const Difference n = Shows(nick);
        EXPECT_GT(n.count, 40) << "nickname \"" << nick.text << "\": " << n;
        EXPECT_TRUE(n.Inside(nick.rectTransform()->ScreenRect(), 30)) << n;
    }
}

TEST_F(ScreenshotTest, SpritesShowTheRightWayUpAndAMissingFileIsAFlatQuadLoggedOnce) {
    OpenWindow(200, 200);
    if (IsSkipped()) return;
    screen.SetResolution(200, 200);
    // A picture red in its top half and blue in its bottom half.
    const auto file = std::filesystem::path(::testing::TempDir()) / "swerve-render-sprite.png";
    PixelImage png;
    png.Resize(8, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            uint8_t* p = &png.rgba[size_t(y * 8 + x) * 4];
            p[0] = y < 4 ? 255 : 0;
            p[2] = y < 4 ? 0 : 255;
            p[3] = 255;
        }
    }
    ASSERT_TRUE(png.WritePng(file));

    std::vector<std::string> logged;
    const Log::Sink previous = Log::SetSink([&](LogLevel, std::string_view text) { logged.emplace_back(text); });
    Object& canvasObject = engine->CreateObject("Canvas");
    canvasObject.AddComponent<Canvas>()->referenceResolution = Vector2(200, 200);
    canvasObject.AddComponent<RectTransform>();
    const auto image = [&](const char* name, Vector2 at, Sprite sprite, Color color) {
        Object& o = engine->CreateObject(name, &canvasObject);
        auto* rt = o.AddComponent<RectTransform>();
        rt->anchoredPosition = at;
        rt->sizeDelta = Vector2(60, 60);
        auto* img = o.AddComponent<Image>();
        img->sprite = std::move(sprite);
        img->color = color;
        return img;
    };
    image("picture", Vector2(-50, 0), Sprite("test", file.string(), 8, 8), Color::white());
    image("missing", Vector2(50, 0), Sprite("gone", "UI/no_such_picture.png", 8, 8), Color(0, 1, 0, 1));
    image("missing again", Vector2(50, 70), Sprite("gone", "UI/no_such_picture.png", 8, 8), Color(0, 1, 0, 1));
    Step();
    Step();
    const PixelImage picture = Capture();
    Log::SetSink(previous);

    const auto at = [&](int x, int y) { return picture.AtScreen(x, y); };
    EXPECT_EQ(at(50, 115).r, 255) << "top half red";
    EXPECT_EQ(at(50, 115).b, 0);
    EXPECT_EQ(at(50, 85).b, 255) << "bottom half blue";
    EXPECT_EQ(at(50, 85).r, 0);
    EXPECT_EQ(at(150, 100), Color32(0, 255, 0, 255)) << "flat, in the image's colour";
    EXPECT_EQ(at(150, 170), Color32(0, 255, 0, 255));
    EXPECT_TRUE(Black(at(100, 100))) << "nothing between them";
    const auto mentions = std::count_if(logged.begin(), logged.end(), [](const std::string& line) {
        return line.find("no_such_picture") != std::string::npos;
    });
    EXPECT_EQ(mentions, 1) << "logged once, not per image or per frame";
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace swerve::test
