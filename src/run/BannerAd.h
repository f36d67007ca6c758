// BannerAd: the banner across the top of every screen, for the whole run. The creative
// is a house ad that the online service serves for the banner unit; a test build asks for the test
// unit, which always fills with a creative marked as a test. A banner that fails to load is not
// asked for again in the run.
//
// A single instance for the run; a later copy destroys its own object. The banner is an object of
// its own that survives scene changes; while it shows, every screen's canvases and the 3D view
// fit below its strip (Canvas::reserveTop).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Engine.h"

namespace swerve {

class Text;

// NOLINTNEXTLINE(bugprone-exception-escape): the check reads a throw into json's noexcept move
class BannerAd : public ComponentT<BannerAd> {
public:
    // Canvas units of the 1080 x 1920 reference: the adaptive banner's height for a portrait phone.
    static constexpr float BANNER_HEIGHT = 150.0f;
    static constexpr int BANNER_SORTING_ORDER = 20;

    std::string bannerId;
    // The banner once requested; none before.
    ObjectHandle banner;

    // The ad units and test devices of the build (settings).
    static std::string ProductionBannerUnit();
    static std::string TestBannerUnit();
    static std::vector<std::string> TestDevices();

    // What the banner shows once loaded: the creative's text (empty until then).
    const std::string& CreativeText() const { return creativeText_; }
    bool CreativeIsTest() const { return creativeIsTest_; }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void RequestBanner();
    void OnBannerLoaded(const nlohmann::json& creative, const std::string& link, bool test);
    // The label follows the stored language (the player may change it in the lobby).
    void Update() override;
    void ShowText();

    std::string creativeText_;
    nlohmann::json creative_;  // the reply, for its texts in other languages
    int shownLanguage_ = -1;
    std::string link_;
    bool creativeIsTest_ = false;
};

// Builds the request for an ad unit as both ad kinds make it: the unit, this device, and the test
// devices every request names.
struct AdRequest {
    static std::vector<std::pair<std::string, std::string>> Query(const std::string& deviceId);
    // The creative's text in the stored language where the reply has one ("texts"), else its
    // "text"; "" when the reply has no text at all.
    static std::string TextIn(const nlohmann::json& reply, Engine& engine);
};

}  // namespace swerve
