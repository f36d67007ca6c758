// InterstitialAd: the full-screen interstitial after a lost match, on the lobby. It asks for the
// interstitial unit (the test unit in a test build) when the lobby opens after a defeat and shows
// the creative as soon as it has loaded; its close button takes it away. A networked defeat has a
// unit of its own, so that its creative speaks to a player who lost to a person.
//
// A load that fails is tried again while the game state is still GameDefeat, after growing gaps
// and a few times per lobby visit: retrying at once forever would hammer the service and the
// battery whenever the phone is offline. A creative that arrives after the lobby has gone (the
// match has started) is dropped, never shown over the match.
#pragma once

#include <string>

#include "platform/core/Engine.h"

namespace swerve {

class InterstitialAd : public ComponentT<InterstitialAd> {
public:
    static constexpr int MAX_RETRIES = 3;
    static constexpr double FIRST_RETRY_SECONDS = 2.0;  // doubled for each further try
    static constexpr int SORTING_ORDER = 10;  // the dim layer, the ad one above: over the lobby's popups and notices

    std::string interstiId;
    // The interstitial being loaded or shown; none otherwise.
    ObjectHandle interstitial;
    ObjectHandle interstitialDim;

    static std::string ProductionInterstitialUnit();
    static std::string ProductionOnlineInterstitialUnit();
    static std::string TestInterstitialUnit();

    // The ad's events, each with the sender (this) and its text: the creative or the failure.
    void OnAdLoaded(InterstitialAd& sender, const std::string& args);
    void OnAdLoadFailed(InterstitialAd& sender, const std::string& args);
    void OnAdOpened(InterstitialAd& sender, const std::string& args);
    void OnAdClosed(InterstitialAd& sender, const std::string& args);
    void OnAdLeavingApp(InterstitialAd& sender, const std::string& args);

    // Requests made and failed in this lobby visit (tests, the log).
    int Requests() const { return requests_; }
    bool Showing() const;

    void Start() override;

private:
    void RequestInterstitial();
    Sequence RetryAfter(double seconds);
    void Show(const std::string& text, const std::string& link, bool test);

    int requests_ = 0;
    int failures_ = 0;
    std::string link_;
    SequenceHandle retrySequence;
};

}  // namespace swerve
