// Screen: the size in pixels of the picture the game draws into, and its density. The window layer
// (or a test) owns one and updates it on resize; the UI reads it through Screen::Current().
//
// The one created last is current, like the engine: tests make their own, so a size set by one
// test never leaks into the next. With none alive, Current() is the 1080 x 1920 portrait default.
#pragma once

namespace swerve {

class Screen {
public:
    static constexpr int DEFAULT_WIDTH = 1080;
    static constexpr int DEFAULT_HEIGHT = 1920;
    static constexpr float DEFAULT_DPI = 420.0f;

    Screen();
    Screen(int width, int height, float dpi = DEFAULT_DPI);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    static const Screen& Current();

    int width() const { return width_; }
    int height() const { return height_; }
    float dpi() const { return dpi_; }
    // Sizes below one pixel are raised to one: the canvas scale divides by them.
    void SetResolution(int width, int height);
    void SetDpi(float dpi) { dpi_ = dpi; }

private:
    struct Fallback {};
    explicit Screen(Fallback) {}

    int width_ = DEFAULT_WIDTH;
    int height_ = DEFAULT_HEIGHT;
    float dpi_ = DEFAULT_DPI;
    Screen* previous_ = nullptr;
};

}  // namespace swerve
