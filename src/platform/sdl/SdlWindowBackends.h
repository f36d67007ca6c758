// SdlWindowBackends: the window build's sound, device (controller rumble, URL opener) and share
// backends, opened together and provided to an engine, which must go first; destroying it closes
// them. Without a sound device the game runs silent (logged); nothing here stops a run.
#pragma once

#include <filesystem>
#include <memory>

namespace swerve {

class Engine;

class SdlWindowBackends {
public:
    // resourceRoot: the folder that holds Sounds/.
    explicit SdlWindowBackends(const std::filesystem::path& resourceRoot);
    ~SdlWindowBackends();
    // Makes them the engine's sound, device, URL opener and share backends.
    void ProvideTo(Engine& engine);
    SdlWindowBackends(const SdlWindowBackends&) = delete;
    SdlWindowBackends& operator=(const SdlWindowBackends&) = delete;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace swerve
