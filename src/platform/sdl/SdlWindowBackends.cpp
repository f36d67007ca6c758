/*
 * Owns the sound, device and share backends for as long as this object lives and lends them to an
 * engine by plain pointer. The device object serves twice, as the engine's device and as its URL
 * opener.
 */
#include "platform/sdl/SdlWindowBackends.h"

#include "platform/audio/IAudioBackend.h"
#include "platform/core/Engine.h"
#include "platform/device/ClipboardShare.h"
#include "platform/device/IDevice.h"
#include "platform/device/IShare.h"
#include "platform/device/IUrlOpener.h"
#include "platform/sdl/BrowserDevice.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlDevice.h"

namespace swerve {

#ifdef __EMSCRIPTEN__
struct SdlWindowBackends::Parts {
    explicit Parts(const std::filesystem::path& root) : audio(root) {}
    SdlAudio audio;
    SdlDevice device;
    BrowserShare share;
};
#else
struct SdlWindowBackends::Parts {
    // The lambda keeps a pointer to this Parts and reads device only when text is shared, so Parts
    // must stay at one address; the unique_ptr holding it sees to that.
    explicit Parts(const std::filesystem::path& root)
        : audio(root), share([this](const std::string& text) { return device.SetClipboardText(text); }) {}
    SdlAudio audio;
    SdlDevice device;
    ClipboardShare share;
};
#endif

SdlWindowBackends::SdlWindowBackends(const std::filesystem::path& resourceRoot)
    : parts_(std::make_unique<Parts>(resourceRoot)) {
    // Each logs its own failure and then does nothing when asked, so the run goes on either way.
    parts_->audio.Open();
    parts_->device.Open();
}

void SdlWindowBackends::ProvideTo(Engine& engine) {
    engine.Provide<IAudioBackend>(&parts_->audio);
    engine.Provide<IDevice>(&parts_->device);
    engine.Provide<IUrlOpener>(&parts_->device);
    engine.Provide<IShare>(&parts_->share);
}

SdlWindowBackends::~SdlWindowBackends() {
    // Withdraws the share backend only while it is still this one; a backend provided later by
    // someone else stays registered.
    if (IShare::Active() == &parts_->share) Engine::Current().Provide<IShare>(nullptr);
    parts_->audio.Close();
    parts_->device.Close();
}

}  // namespace swerve
