// Sprite: a picture the UI shows, named by the resource it comes from. The pixel data is loaded
// by the renderer later; the UI only needs the name, the path and the size in pixels (a notice
// image takes its width from its sprite).
//
// Copies share one immutable record, so handing a sprite to an image during a rally does not
// allocate. A default-constructed sprite is "none".
#pragma once

#include <memory>
#include <string>

namespace swerve {

class Sprite {
public:
    Sprite() = default;
    Sprite(std::string name, std::string path, int width = 0, int height = 0);

    explicit operator bool() const { return data_ != nullptr; }
    const std::string& name() const;
    const std::string& path() const;
    int width() const { return data_ ? data_->width : 0; }
    int height() const { return data_ ? data_->height : 0; }

    // The same picture: same name and path (two loads of one file are the same sprite).
    friend bool operator==(const Sprite& a, const Sprite& b);

private:
    struct Data {
        std::string name;
        std::string path;
        int width;
        int height;
    };
    std::shared_ptr<const Data> data_;
};

}  // namespace swerve
