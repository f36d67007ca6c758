// WindowFixture: the game's engine drawn into a real (offscreen) SDL window with the GL ES 3
// renderer, on a virtual clock. A test that needs it calls OpenWindow() first and returns when it
// is skipped (no GL context on this machine).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/render/Camera.h"
#include "platform/render/PixelImage.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/SceneView.h"
#include "platform/resources/Resources.h"
#include "platform/sdl/GlesRenderer.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/ui/Screen.h"
#include "support/GameFixture.h"

namespace swerve::test {

class WindowFixture : public GameFixture {
protected:
    WindowFixture() {
        // No display in CI: Mesa draws into memory. A developer's own choice of driver stands.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        engine->SetResources(&resources);
    }
    ~WindowFixture() override {
        engine.reset();
        renderer.reset();
        window.reset();
    }

    // Opens a window of width x height and plugs its renderer into the engine; skips the test
    // with the reason when there is no GL ES 3 context to be had.
    void OpenWindow(int width, int height) {
        renderer.reset();
        window.reset();
        WindowSettings settings;
        settings.width = width;
        settings.height = height;
        std::string error;
        window = SdlWindow::Open(settings, error);
        if (window) renderer = GlesRenderer::Create(error);
        if (!renderer) GTEST_SKIP() << "no GL ES 3 context (" << error << "); these tests need Mesa or a GPU";
        int w = 0, h = 0;
        window->DrawableSize(w, h);
        screen.SetResolution(w, h);
        engine->System<RenderSystem>().SetRenderer(renderer.get());
    }
    PixelImage Capture() {
        PixelImage picture;
        EXPECT_TRUE(renderer->Capture(picture));
        return picture;
    }
    // Draws the current frame again (no time passes) and reads it back.
    PixelImage Redraw() {
        renderer->Render(*engine);
        return Capture();
    }
    // The screen pixel (origin bottom-left) where a world point shows through the main camera.
    Vector2 Project(Vector3 world) const {
        const CameraView v = MakeCameraView(*Camera::main(), screen.width(), screen.height());
        const Vector3 ndc = v.viewProjection.MultiplyPoint(world);
        return {float(v.viewport.x) + (ndc.x + 1) * 0.5f * float(v.viewport.width),
                float(v.viewport.y) + (ndc.y + 1) * 0.5f * float(v.viewport.height)};
    }

    Resources resources{Resources::FindRoot(std::nullopt, "")};
    Screen screen{1080, 1920};
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<GlesRenderer> renderer;
};

}  // namespace swerve::test
