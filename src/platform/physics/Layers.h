// Layers: an object's physics layer is a number 0..31 that contacts, triggers and casts match
// against masks. The engine reserves Default and UI; the game numbers its own layers and names
// them in each engine (Declare), so that logs and tools can show names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace swerve {

class Engine;

class Layers {
public:
    static constexpr int Default = 0;
    static constexpr int UI = 5;

    static constexpr uint32_t Mask(int layer) { return layer < 0 || layer > 31 ? 0u : (1u << layer); }

    // Names a layer in this engine; naming it again renames it. Out-of-range layers are refused
    // (logged).
    static void Declare(Engine& engine, int layer, std::string name);
    // -1 for a name that is not a layer.
    static int NameToLayer(const Engine& engine, std::string_view name);
    // Empty for a layer nobody named.
    static std::string_view LayerToName(const Engine& engine, int layer);
};

}  // namespace swerve
