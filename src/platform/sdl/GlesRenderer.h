// GlesRenderer: draws the engine's frame with OpenGL ES 3.0 (see IRenderer and SceneView for what
// and in which order). It draws into a target of its own, the size of Screen::Current(), and
// copies that to the window; screenshots read the target, so they are the whole picture even
// where the window system keeps a buffer of another size (the offscreen driver).
//
// Looks, by the material's shader name:
//   wall    translucent glass with rings across it every WALL_RING_SPACING units of z and bright
//           edges, fading with distance so the tunnel reads in depth
//   racket  translucent tint with a bright frame; a white tint is the hit flash. With an opaque
//           "_fresnelColor" the frame is a solid rim of that colour (the player's own racket)
//   end     the closed far end: an opaque panel with a fine grid and a bright border
//   spot    a soft round spot on the Quad mesh (the ball's marks on the floor and walls)
//   ball    lit core with a rim in "_fresnelColor" (the colour the ball turns as it speeds up)
//   guide   a glowing outline (the Ring mesh)
//   spark, ripple   particle bursts at the object while it is shown (hit effects)
//   other   plain lit colour
// Sprites are PNG files (stb_image), cached by path; relative paths are found under the
// resources folder. A missing file draws a flat quad in the image's colour and is logged once.
#pragma once

#include <memory>
#include <string>

#include "platform/render/IRenderer.h"

namespace swerve {

class GlesRenderer final : public IRenderer {
public:
    static constexpr float WALL_RING_SPACING = 1.5f;  // world units along z

    // Needs a current GL ES 3 context (SdlWindow makes one). Null, with the reason in `error`,
    // when the shaders or the target can't be made.
    static std::unique_ptr<GlesRenderer> Create(std::string& error);
    ~GlesRenderer() override;

    void Render(Engine& engine) override;
    bool Capture(PixelImage& out) override;
    void Finish() override;

    struct Impl;

private:
    GlesRenderer();
    std::unique_ptr<Impl> impl_;
};

}  // namespace swerve
