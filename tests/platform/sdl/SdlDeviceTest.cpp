// The desktop device: a vibration rumbles the first attached controller (a virtual one here, so
// the rumble itself can be heard), the clipboard takes text, and the URL opener lets only web and
// store addresses through.
#include "platform/sdl/SdlDevice.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/Log.h"

namespace swerve::test {
namespace {

class SdlDeviceTest : public ::testing::Test {
protected:
    SdlDeviceTest() {
        previousSink_ = Log::SetSink([this](LogLevel, std::string_view line) { log.emplace_back(line); });
    }
    ~SdlDeviceTest() override { Log::SetSink(previousSink_); }

    std::vector<std::string> log;

private:
    Log::Sink previousSink_;
};

// A game controller that exists only in SDL, writing down every rumble it is asked for.
struct VirtualPad {
    struct Rumble {
        Uint16 low, high;
    };
    std::vector<Rumble> rumbles;
    int deviceIndex = -1;

    bool Attach() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "swerve test pad";
        desc.userdata = this;
        desc.Rumble = [](void* self, Uint16 low, Uint16 high) {
            static_cast<VirtualPad*>(self)->rumbles.push_back({low, high});
            return 0;
        };
        deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
        return deviceIndex >= 0;
    }
    void Detach() {
        SDL_JoystickDetachVirtual(deviceIndex);
        SDL_JoystickUpdate();
    }
};

TEST_F(SdlDeviceTest, VibrationsRumbleTheFirstControllerOnceOneIsThere) {
    SdlDevice device;
    device.Vibrate(35);  // not open yet: ignored
    if (!device.Open()) GTEST_SKIP() << "no game controller subsystem: " << SDL_GetError();
    if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "a real controller is attached; it would take the rumble";

    device.Vibrate(35);
    EXPECT_FALSE(device.hasController());

    VirtualPad pad;
    ASSERT_TRUE(pad.Attach()) << SDL_GetError();
    // Plugged in after the first vibration: found by the next one.
    device.Vibrate(35);
    EXPECT_TRUE(device.hasController());
    ASSERT_EQ(pad.rumbles.size(), 1u);
    EXPECT_EQ(pad.rumbles[0].low, SdlDevice::RUMBLE_LOW);
    EXPECT_EQ(pad.rumbles[0].high, SdlDevice::RUMBLE_HIGH);

    // SDL stops the motors once the 35 ms are over.
    SDL_Delay(50);
    SDL_JoystickUpdate();
    ASSERT_EQ(pad.rumbles.size(), 2u);
    EXPECT_EQ(pad.rumbles[1].low, 0);

    // Nothing to vibrate for 0 ms or less; a huge length is cut to what SDL takes.
    device.Vibrate(0);
    device.Vibrate(-5);
    EXPECT_EQ(pad.rumbles.size(), 2u);
    device.Vibrate(std::numeric_limits<int64_t>::max());
    ASSERT_EQ(pad.rumbles.size(), 3u);
    EXPECT_EQ(pad.rumbles[2].high, SdlDevice::RUMBLE_HIGH);

    pad.Detach();
    device.Vibrate(35);
    EXPECT_FALSE(device.hasController()) << "an unplugged controller is let go";
    device.Close();
    device.Close();
    EXPECT_TRUE(log.empty());
}

TEST_F(SdlDeviceTest, TheClipboardTakesTextOnceVideoRuns) {
    SdlDevice device;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        EXPECT_FALSE(device.SetClipboardText("1234"));
        EXPECT_EQ(log.size(), 1u);
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no video driver: " << SDL_GetError();
    const std::string room = "Room 4821 \xED\x95\x9C";
    EXPECT_TRUE(device.SetClipboardText(room));
    char* text = SDL_GetClipboardText();
    EXPECT_EQ(std::string(text), room);
    SDL_free(text);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(SdlDeviceTest, OnlyWebAndStoreAddressesAreOpened) {
    // The accepted kinds would start a browser, so only refusals are tried here.
    SdlDevice device;
    const char* refused[] = {
        "",
        "/etc/passwd",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "steam://run/1",
        "www.example.com",
        " https://example.com",
        "https://example.com/\nrm -rf",
    };
    for (const char* url : refused) {
        log.clear();
        EXPECT_FALSE(device.OpenURL(url)) << url;
        EXPECT_EQ(log.size(), 1u) << url;
    }
}

}  // namespace
}  // namespace swerve::test
