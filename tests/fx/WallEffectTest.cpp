// The stage's wall effect: a mote stream that fills over its first lifetime, and starts full when
// the wall effect fast-forwards it; every mote stays on the faces of its box.
#include <gtest/gtest.h>

#include "fx/WallEffect.h"
#include "platform/render/Camera.h"
#include "platform/render/SceneView.h"
#include "platform/ui/Screen.h"
#include "support/EngineFixture.h"

namespace swerve::test {
namespace {

class WallEffectTest : public EngineFixture {
protected:
    WallEffectTest() { engine->CreateObject("Camera").AddComponent<Camera>(); }
    ParticleSystem& Motes(bool withWallEffect) {
        Object& o = engine->CreateObject("WallCFX");
        o.localPosition = Vector3(0, 0, 10);
        auto* ps = o.AddComponent<ParticleSystem>([](ParticleSystem& p) {
            p.maxParticles = 40;
            p.lifetime = 4;
            p.boxSize = Vector3(2, 3, 8);
            p.velocity = Vector3(0, 0, -1);
            p.onSideFaces = true;
        });
        if (withWallEffect) o.AddComponent<WallEffect>();
        return *ps;
    }
    // Motes drawn now (six vertices each), and whether all lie on the box's side faces.
    int Drawn(const ParticleSystem& ps, bool& onFaces) {
        SceneView view;
        view.Build(*engine, screen.width(), screen.height());
        onFaces = true;
        const auto& fx = view.effects();
        for (size_t i = 0; i + 5 < fx.size(); i += 6) {
            // The quad's centre: midway along its diagonal.
            const Vector3 c((fx[i].x + fx[i + 2].x) / 2, (fx[i].y + fx[i + 2].y) / 2, (fx[i].z + fx[i + 2].z) / 2);
            const Vector3 local = c - ps.object().position();
            const bool side =
                std::fabs(std::fabs(local.x) - 1.0f) < 1e-3f || std::fabs(std::fabs(local.y) - 1.5f) < 1e-3f;
            const bool inside = std::fabs(local.z) <= 4.0f + ps.lifetime * 1.0f;
            onFaces = onFaces && side && inside;
        }
        return int(fx.size() / 6);
    }
    Screen screen{540, 960};
};

TEST_F(WallEffectTest, TheStreamFillsOverItsLifetimeUnlessTheWallEffectFastForwardsIt) {
    bool onFaces = false;
    ParticleSystem& plain = Motes(false);
    Step();
    const int early = Drawn(plain, onFaces);
    EXPECT_LE(early, 2) << "just started";
    RunFor(2.0);
    const int half = Drawn(plain, onFaces);
    EXPECT_NEAR(half, 20, 2);
    EXPECT_TRUE(onFaces);
    engine->Destroy(plain.object());
    Step();

    ParticleSystem& warmed = Motes(true);
    EXPECT_EQ(warmed.time, WallEffect::PLAYBACK_SECONDS);
    Step();
    EXPECT_EQ(Drawn(warmed, onFaces), 40) << "full from the first frame";
    EXPECT_TRUE(onFaces);
}

}  // namespace
}  // namespace swerve::test
