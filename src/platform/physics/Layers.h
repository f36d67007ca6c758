// Layers: the physics layers by name. The first few are the engine's own; the game's layers
// follow at fixed numbers so that tables, tests and saved data agree on them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace swerve {

class Layers {
public:
    static constexpr int Default = 0;
    static constexpr int UI = 5;
    static constexpr int Ball = 8;
    static constexpr int Racket = 9;
    static constexpr int Wall = 10;
    static constexpr int SingleWall = 11;
    static constexpr int Zone = 12;

    // -1 for a name that is not a layer.
    static int NameToLayer(std::string_view name) {
        for (const auto& e : kNames) {
            if (e.name == name) return e.layer;
        }
        return -1;
    }
    static std::string_view LayerToName(int layer) {
        for (const auto& e : kNames) {
            if (e.layer == layer) return e.name;
        }
        return {};
    }
    static constexpr uint32_t Mask(int layer) { return layer < 0 || layer > 31 ? 0u : (1u << layer); }

private:
    struct Entry {
        std::string_view name;
        int layer;
    };
    static constexpr std::array<Entry, 7> kNames{{{"Default", Default},
                                                   {"UI", UI},
                                                   {"Ball", Ball},
                                                   {"Racket", Racket},
                                                   {"Wall", Wall},
                                                   {"SingleWall", SingleWall},
                                                   {"Zone", Zone}}};
};

}  // namespace swerve
