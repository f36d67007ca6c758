// IUrlOpener: opens an address outside the game (the store page) with the platform's URL opener:
// the browser or the store app. The window build registers one; headless runs have none, and the
// request is then dropped with a log line.
//
// Whoever owns the opener provides it to the engine (Engine::Provide<IUrlOpener>) and outlives it.
#pragma once

#include <string>

namespace swerve {

class IUrlOpener {
public:
    virtual ~IUrlOpener() = default;

    // Hands the address to the platform and returns at once; false when the platform refused it.
    virtual bool OpenURL(const std::string& url) = 0;

    // The current engine's opener, or nullptr. Not owned.
    // Only for code with no engine at hand; a component asks engine().Service<...>().
    static IUrlOpener* Active();
};

}  // namespace swerve
