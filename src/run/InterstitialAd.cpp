/*
 * Requests an interstitial when its component starts after a defeat, builds the ad's objects from
 * the reply and takes them down on close. Start picks the unit, RequestInterstitial fetches on the
 * client's worker, and the completion leads either to Show or to OnAdLoadFailed, which may
 * schedule another request. The game state is checked again before each retry and before showing,
 * because a match can begin during any wait. The ad lives in two root objects, the dim layer and
 * the ad itself, whose handles must be destroyed and cleared together.
 */
#include "run/InterstitialAd.h"

#include "platform/core/Log.h"
#include "platform/device/IUrlOpener.h"
#include "platform/services/CloudClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "run/BannerAd.h"
#include "run/GameManager.h"

namespace swerve {

using cloud::CloudClient;
using cloud::CloudWorker;
using cloud::ICloudBackend;
using cloud::Reply;

std::string InterstitialAd::ProductionInterstitialUnit() { return SWERVE_AD_INTERSTITIAL_UNIT; }
std::string InterstitialAd::ProductionOnlineInterstitialUnit() { return SWERVE_AD_INTERSTITIAL_ONLINE_UNIT; }
std::string InterstitialAd::TestInterstitialUnit() { return cloud::UNIT_TEST_INTERSTITIAL; }

void InterstitialAd::Start() {
    // A player who has just lost to a person is asked back online, not told about the computer.
    if (interstiId.empty())
        interstiId =
            GameManager::lastMatchNetworked() ? ProductionOnlineInterstitialUnit() : ProductionInterstitialUnit();
    const GameManager* gm = engine().Service<GameManager>();
    // Comes after the choice above so that test mode also replaces a unit id that was set
    // beforehand.
    if (gm && gm->isTestMode) interstiId = TestInterstitialUnit();
    if (GameManager::gameState() == GameState::GameDefeat) RequestInterstitial();
}

bool InterstitialAd::Showing() const {
    // The handle is looked up afresh each time; an ad that was never built or is already destroyed
    // gives null and counts as not showing.
    const Object* o = engine().Get(interstitial);
    return o && o->activeSelf();
}

void InterstitialAd::RequestInterstitial() {
    CloudClient* client = engine().Service<cloud::CloudClient>();
    if (!client) return;
    // Retries come through here as well, so the count covers them.
    ++requests_;
    const std::string path = "ads/" + interstiId;
    // The path and query are built before the job is submitted and copied into it, so the job does
    // not touch the component on the worker.
    const auto query = AdRequest::Query(client->AdDeviceId());
    Ref<InterstitialAd> self = this;
    client->worker().Submit([client, self, path, query](ICloudBackend& backend) -> CloudWorker::Completion {
        Reply r = client->CallAnonymous(backend, {"GET", path, nullptr, {}, {}, query});
        return [self, r = std::move(r)] {
            // The lobby is gone (a match started): nothing to show it on.
            InterstitialAd* ad = self.Get();
            if (!ad) return;
            // A successful reply without a string "text" has nothing to display and is handled as
            // a failed load, retries included.
            if (r.ok() && r.body.value("text", nlohmann::json()).is_string()) {
                const std::string link = r.body.value("link", "");
                ad->link_ = link.rfind("https://", 0) == 0 || link.rfind("http://", 0) == 0 ? link : std::string();
                ad->Show(AdRequest::TextIn(r.body, ad->engine()), ad->link_, r.body.value("test", false));
            } else {
                ad->OnAdLoadFailed(*ad, r.body.dump());
            }
        };
    });
}

void InterstitialAd::Show(const std::string& text, const std::string& link, bool test) {
    // Only over the lobby it was asked for, after the defeat it was asked for.
    if (GameManager::gameState() != GameState::GameDefeat || !object().activeInHierarchy()) return;
    (void)link;
    (void)test;
    // The dim layer has a canvas of its own that covers the whole window below the banner, not
    // only the portrait picture: at any other aspect the lobby's bars beside the picture would
    // stay lit, and take taps, around the ad.
    Object& shade = engine().CreateObject("InterstitialDim");
    auto* shadeCanvas = shade.AddComponent<Canvas>();
    shadeCanvas->scaleMode = Canvas::ScaleMode::MatchWidthOrHeight;
    // The dim layer sorts at 10 and the ad's canvas at 11, which keeps the card and the close
    // button above the shade.
    shadeCanvas->sortingOrder = SORTING_ORDER;
    shade.AddComponent<RectTransform>();
    Object& dim = engine().CreateObject("Dim", &shade);
    dim.AddComponent<RectTransform>()->Stretch();
    dim.AddComponent<Image>()->color = Color(0.0f, 0.0f, 0.0f, 0.85f);
    // The shade is a root of its own, so destroying the ad's root would not remove it; this handle
    // lets OnAdClosed do so.
    interstitialDim = shade.handle();
    Object& root = engine().CreateObject("Interstitial");
    root.AddComponent<Canvas>()->sortingOrder = SORTING_ORDER + 1;
    root.AddComponent<RectTransform>();
    Object& card = engine().CreateObject("Creative", &root);
    auto* cardRt = card.AddComponent<RectTransform>();
    cardRt->sizeDelta = Vector2(920, 1300);
    card.AddComponent<Image>()->color = Color(0.96f, 0.93f, 0.78f, 1.0f);
    auto* open = card.AddComponent<Button>();
    Object& label = engine().CreateObject("Text", &card);
    auto* labelRt = label.AddComponent<RectTransform>();
    labelRt->Stretch();
    // On a stretched rect the size is relative to the parent: the text area is 920 - 80 = 840 wide
    // and 1300 - 200 = 1100 high. It is set after Stretch so that the margins are the last word.
    labelRt->sizeDelta = Vector2(-80, -200);
    auto* caption = label.AddComponent<Text>();
    caption->text = text;
    caption->fontSize = 90;
    caption->fontStyle = FontStyle::Bold;
    caption->alignment = TextAnchor::MiddleCenter;
    caption->color = Color(0.15f, 0.12f, 0.05f, 1.0f);
    // Taps on the words are left to the card, whose button opens the link.
    caption->raycastTarget = false;
    // The text comes from the service's reply, so any markup in it is shown as plain characters.
    caption->supportRichText = false;
    // The close button sits on the dim layer's top right; the banner keeps its strip above it.
    Object& close = engine().CreateObject("CloseBtn", &root);
    auto* closeRt = close.AddComponent<RectTransform>();
    closeRt->anchorMin = closeRt->anchorMax = Vector2(1, 1);
    closeRt->anchoredPosition = Vector2(-110, -110);
    closeRt->sizeDelta = Vector2(140, 140);
    close.AddComponent<Image>()->color = Color(0.3f, 0.3f, 0.35f, 1.0f);
    auto* closeButton = close.AddComponent<Button>();
    Object& cross = engine().CreateObject("Caption", &close);
    cross.AddComponent<RectTransform>()->Stretch();
    auto* crossText = cross.AddComponent<Text>();
    crossText->text = "✕";
    crossText->fontSize = 80;
    crossText->alignment = TextAnchor::MiddleCenter;
    crossText->raycastTarget = false;
    interstitial = root.handle();

    // The buttons sit on root objects that are not children of this component, so their handlers
    // hold a Ref and do nothing once it is gone.
    Ref<InterstitialAd> self = this;
    closeButton->onClick.Subscribe([self] {
        if (InterstitialAd* ad = self.Get()) ad->OnAdClosed(*ad, {});
    });
    open->onClick.Subscribe([self] {
        InterstitialAd* ad = self.Get();
        IUrlOpener* opener = ad ? ad->engine().Service<IUrlOpener>() : nullptr;
        // An ad without a usable link stays up and ignores the tap. Opening a link does not close
        // the ad either; only the close button does.
        if (!opener || ad->link_.empty()) return;
        ad->OnAdLeavingApp(*ad, ad->link_);
        opener->OpenURL(ad->link_);
    });
    OnAdLoaded(*this, text);
    OnAdOpened(*this, text);
}

void InterstitialAd::OnAdLoaded(InterstitialAd&, const std::string& args) {
    Log::Line(LogLevel::Info, "ads: interstitial shown: ", args);
}

void InterstitialAd::OnAdLoadFailed(InterstitialAd&, const std::string& args) {
    ++failures_;
    Log::Line(LogLevel::Info, "ads: the interstitial did not load (", args, ")");
    // failures_ is never reset, so the limit covers the component's whole life: failures 1 to 3
    // each schedule a retry and the fourth ends the series, at most four requests in all.
    if (GameManager::gameState() != GameState::GameDefeat || failures_ > MAX_RETRIES) return;
    StopSequence(retrySequence);
    // The shift doubles the gap with each failure: 2.0 * 1 = 2 s, then 2.0 * 2 = 4 s, then 2.0 * 4
    // = 8 s. failures_ is already at least 1 here, so the shift count is not negative.
    retrySequence = StartSequence(RetryAfter(FIRST_RETRY_SECONDS * double(1 << (failures_ - 1))));
}

Sequence InterstitialAd::RetryAfter(double seconds) {
    co_await WaitRealtime(seconds);
    // A match may have started during the wait; the series then ends without a further request.
    if (GameManager::gameState() == GameState::GameDefeat) RequestInterstitial();
}

void InterstitialAd::OnAdOpened(InterstitialAd&, const std::string&) {}

void InterstitialAd::OnAdClosed(InterstitialAd&, const std::string&) {
    // Either object may already be gone, so each is looked up before it is destroyed. Clearing
    // both handles afterwards makes a second close do nothing.
    if (Object* o = engine().Get(interstitial)) engine().Destroy(*o);
    if (Object* o = engine().Get(interstitialDim)) engine().Destroy(*o);
    interstitial = interstitialDim = {};
}

void InterstitialAd::OnAdLeavingApp(InterstitialAd&, const std::string&) {}

}  // namespace swerve
