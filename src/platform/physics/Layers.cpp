/*
 * Keeps a table of 32 layer names per engine and searches it in both directions; an engine without
 * a table gets a constant one holding just the reserved names.
 */
#include "platform/physics/Layers.h"

#include <array>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace swerve {

namespace {
struct LayerNames {
    std::array<std::string, 32> names{[] {
        std::array<std::string, 32> n;
        n[Layers::Default] = "Default";
        n[Layers::UI] = "UI";
        return n;
    }()};
};

const LayerNames kEngineOnly{};
}  // namespace

void Layers::Declare(Engine& engine, int layer, std::string name) {
    // Mask is zero only outside 0..31, so it doubles as the range check.
    if (Mask(layer) == 0) {
        Log::Line(LogLevel::Error, "physics layer ", layer, " (\"", name, "\") is outside 0..31");
        return;
    }
    engine.State<LayerNames>().names[static_cast<size_t>(layer)] = std::move(name);
}

int Layers::NameToLayer(const Engine& engine, std::string_view name) {
    const LayerNames* table = engine.FindState<LayerNames>();
    if (!table) table = &kEngineOnly;
    for (size_t i = 0; i < table->names.size(); ++i) {
        // Unnamed layers hold empty strings, so an empty name would otherwise match the first of
        // them.
        if (!name.empty() && table->names[i] == name) return static_cast<int>(i);
    }
    return -1;
}

std::string_view Layers::LayerToName(const Engine& engine, int layer) {
    if (Mask(layer) == 0) return {};
    const LayerNames* table = engine.FindState<LayerNames>();
    // The view points into the table, so renaming the layer can invalidate it.
    return (table ? table : &kEngineOnly)->names[static_cast<size_t>(layer)];
}

}  // namespace swerve
