/*
 * Tracks the current screen as a chain of previous_ links, newest first, ending in a static
 * default.
 */
#include "platform/ui/Screen.h"

namespace swerve {

namespace {
Screen* g_currentScreen = nullptr;
}  // namespace

Screen::Screen() : previous_(g_currentScreen) { g_currentScreen = this; }

Screen::Screen(int width, int height, float dpi) : Screen() {
    SetResolution(width, height);
    dpi_ = dpi;
}

Screen::~Screen() {
    // Screens must be destroyed newest first: previous_ is a plain pointer, and nothing updates it
    // when an older screen goes.
    if (g_currentScreen == this) g_currentScreen = previous_;
}

const Screen& Screen::Current() {
    // Never resized: only a Screen someone owns can be.
    static const Screen fallback{Fallback{}};
    return g_currentScreen ? *g_currentScreen : fallback;
}

void Screen::SetResolution(int width, int height) {
    width_ = width < 1 ? 1 : width;
    height_ = height < 1 ? 1 : height;
}

}  // namespace swerve
