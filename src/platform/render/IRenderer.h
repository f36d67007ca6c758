// IRenderer: what draws a frame of the engine's cameras and canvases. The window build uses the
// GL ES 3 backend (platform/sdl/GlesRenderer); headless runs and most tests use HeadlessRenderer,
// which draws nothing. The engine reaches the active one through RenderSystem in the render
// phase of each frame (see RenderSystem.h).
#pragma once

#include "platform/render/PixelImage.h"

namespace swerve {

class Engine;

class IRenderer {
public:
    virtual ~IRenderer() = default;

    // Draws every enabled camera of `engine` (the whole screen cleared black first, then each
    // camera's viewport), then the canvases in sorting order, into the picture the window shows
    // next. The picture is the size of Screen::Current().
    virtual void Render(Engine& engine) = 0;
    // The last picture drawn, the whole window; false when there is none (headless).
    virtual bool Capture(PixelImage& out) = 0;
    // Returns once the GPU has finished everything asked of it (for measuring frame times).
    virtual void Finish() {}
};

class HeadlessRenderer final : public IRenderer {
public:
    void Render(Engine&) override {}
    bool Capture(PixelImage&) override { return false; }
};

}  // namespace swerve
