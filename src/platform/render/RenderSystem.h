// RenderSystem: plugs a renderer into the engine's frame. The engine owns one
// (engine.System<RenderSystem>()); the application hands it the window's renderer. With none set
// it draws nothing, which is what headless runs and the tests of game rules want.
#pragma once

#include "platform/core/Engine.h"
#include "platform/render/IRenderer.h"

namespace swerve {

class RenderSystem final : public EngineSystem {
public:
    explicit RenderSystem(Engine& engine) : engine_(engine) {}

    // Not owned; null returns to drawing nothing. The renderer must outlive the engine or be
    // cleared first.
    void SetRenderer(IRenderer* renderer) {
        renderer_ = renderer;
        engine_.SetDrawing(renderer != nullptr);
    }
    IRenderer* renderer() const { return renderer_; }

    void Render() override {
        if (renderer_) renderer_->Render(engine_);
    }

private:
    Engine& engine_;
    IRenderer* renderer_ = nullptr;
};

}  // namespace swerve
