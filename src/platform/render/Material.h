// Material: named colour properties of a surface ("_Color" is the main tint). Renderers hold
// their own copy, so tinting one racket leaves the other alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/math/Color.h"

namespace swerve {

class Material {
public:
    static constexpr const char* MAIN_COLOR = "_Color";

    Color color() const { return GetColor(MAIN_COLOR); }
    void SetColor(Color c) { SetColor(MAIN_COLOR, c); }

    // An unset property reads as white.
    Color GetColor(std::string_view name) const {
        for (const auto& p : properties_) {
            if (p.name == name) return p.value;
        }
        return Color(1, 1, 1, 1);
    }
    void SetColor(std::string_view name, Color value) {
        for (auto& p : properties_) {
            if (p.name == name) {
                p.value = value;
                return;
            }
        }
        properties_.push_back({std::string(name), value});
    }
    bool HasProperty(std::string_view name) const {
        for (const auto& p : properties_) {
            if (p.name == name) return true;
        }
        return false;
    }

    std::string shader = "standard";  // which look the renderer gives it
    bool transparent = false;

private:
    struct Property {
        std::string name;
        Color value;
    };
    std::vector<Property> properties_;
};

}  // namespace swerve
