/*
 * Shows one text banner at the top of the screen and opens its link when pressed. Awake claims the
 * engine's service slot, Start picks the unit and calls RequestBanner, which builds a hidden view
 * and submits the request to the cloud worker. The completion passes a usable reply to
 * OnBannerLoaded, which fills the view and shows it. Update then redraws the text when the stored
 * language changes. AdRequest supplies the query and the choice of text.
 */
#include "run/BannerAd.h"

#include <sstream>

#include "platform/core/Log.h"
#include "platform/device/IUrlOpener.h"
#include "platform/prefs/PrefStore.h"
#include "platform/services/CloudClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "run/GameManager.h"
#include "run/LanguageByComp.h"

namespace swerve {

using cloud::CloudClient;
using cloud::CloudWorker;
using cloud::ICloudBackend;
using cloud::Reply;

std::string BannerAd::ProductionBannerUnit() { return SWERVE_AD_BANNER_UNIT; }
std::string BannerAd::TestBannerUnit() { return cloud::UNIT_TEST_BANNER; }

// Splits the build's comma-separated list and drops empty entries, so "a,,b" gives a and b, and an
// empty setting gives no devices.
std::vector<std::string> BannerAd::TestDevices() {
    std::vector<std::string> out;
    std::stringstream list(SWERVE_AD_TEST_DEVICES);
    for (std::string d; std::getline(list, d, ',');)
        if (!d.empty()) out.push_back(d);
    return out;
}

std::vector<std::pair<std::string, std::string>> AdRequest::Query(const std::string& deviceId) {
    std::string devices;
    // The comma goes before every device but the first: a and b become "a,b", and no devices give
    // an empty value.
    for (const std::string& d : BannerAd::TestDevices()) devices += (devices.empty() ? "" : ",") + d;
    return {{"device", deviceId}, {"testDevices", devices}};
}

void BannerAd::Awake() {
    // The first instance keeps the slot; a later one destroys its object and returns before it
    // registers or sets a unit.
    const BannerAd* instance = engine().Service<BannerAd>();
    if (instance && instance != this) {
        engine().Destroy(object());
        return;
    }
    engine().Provide<BannerAd>(this);
    engine().DontDestroyOnLoad(object());
    bannerId = ProductionBannerUnit();
}

void BannerAd::OnDestroy() {
    // A duplicate passes through here too, so the slot is cleared only by the instance that holds
    // it.
    if (engine().Service<BannerAd>() == this) engine().Provide<BannerAd>(nullptr);
    // The view is a separate root object kept across scene loads, so it does not go away with this
    // component's object.
    if (Object* b = engine().Get(banner)) engine().Destroy(*b);
}

void BannerAd::Start() {
    // Only the registered instance goes on, so a duplicate never requests a second banner.
    if (engine().Service<BannerAd>() != this) return;
    const GameManager* gm = engine().Service<GameManager>();
    // The unit must be settled before RequestBanner, which builds the request path from bannerId.
    if (gm && gm->isTestMode) bannerId = TestBannerUnit();
    if (!engine().Exists(banner)) RequestBanner();
    // Hidden until a creative has loaded into it.
    if (Object* b = engine().Get(banner)) b->SetActive(!creativeText_.empty());
}

void BannerAd::RequestBanner() {
    // The view first, at the top of the screen across its full width; the creative fills it.
    Object& root = engine().CreateObject("BannerView");
    engine().DontDestroyOnLoad(root);
    // Every other screen fits below the banner while it shows, so it covers nothing.
    auto* canvas = root.AddComponent<Canvas>();
    canvas->sortingOrder = BANNER_SORTING_ORDER;
    canvas->reserveTop = BANNER_HEIGHT;
    root.AddComponent<RectTransform>();
    Object& strip = engine().CreateObject("Banner", &root);
    auto* rt = strip.AddComponent<RectTransform>();
    // Both anchors lie on the parent's top edge and span its width, so a sizeDelta.x of 0 means
    // full width and the height is BANNER_HEIGHT.
    rt->anchorMin = Vector2(0, 1);
    rt->anchorMax = Vector2(1, 1);
    rt->pivot = Vector2(0.5f, 1);
    rt->anchoredPosition = Vector2(0, 0);
    rt->sizeDelta = Vector2(0, BANNER_HEIGHT);
    auto* back = strip.AddComponent<Image>();
    back->color = Color(0.96f, 0.93f, 0.78f, 1.0f);
    auto* button = strip.AddComponent<Button>();
    banner = root.handle();
    root.SetActive(false);

    // The click handler and the reply can both run after this component is gone, so they hold a
    // Ref and look it up again instead of capturing this.
    Ref<BannerAd> self = this;
    button->onClick.Subscribe([self] {
        BannerAd* m = self.Get();
        // The link is empty until a creative loads, and stays empty if its address was turned
        // down; a press then does nothing.
        if (!m || m->link_.empty()) return;
        if (IUrlOpener* opener = m->engine().Service<IUrlOpener>()) opener->OpenURL(m->link_);
    });

    CloudClient* client = engine().Service<cloud::CloudClient>();
    // Without a client the view stays built but hidden.
    if (!client) return;
    const std::string path = "ads/" + bannerId;
    const auto query = AdRequest::Query(client->AdDeviceId());
    // The job works on copies of the path and query and makes only the network call; the banner's
    // state is touched in the completion it returns.
    client->worker().Submit([client, self, path, query](ICloudBackend& backend) -> CloudWorker::Completion {
        Reply r = client->CallAnonymous(backend, {"GET", path, nullptr, {}, {}, query});
        return [self, r = std::move(r)] {
            BannerAd* m = self.Get();
            if (!m) return;
            // A string "text" is required even if "texts" has the player's language. Otherwise the
            // view stays hidden and nothing asks again.
            if (!r.ok() || !r.body.value("text", nlohmann::json()).is_string()) {
                Log::Line(LogLevel::Info, "ads: no banner this run: ", r.body.dump());
                return;
            }
            m->OnBannerLoaded(r.body, r.body.value("link", ""), r.body.value("test", false));
        };
    });
}

namespace {
// The stored language as the text table's column names it; English for a value outside the list.
int StoredLanguage(Engine& engine) {
    const int stored = engine.prefs().GetInt(GameManager::SAVESTR_LANGUAGE, 0);
    return stored >= 0 && stored < LANGUAGE_COUNT ? stored : 0;
}
}  // namespace

// Each lookup also checks the type, so an entry in "texts" that is not a string falls through to
// "text". A null reply finds neither key and gives an empty string.
std::string AdRequest::TextIn(const nlohmann::json& reply, Engine& engine) {
    const std::string code(LanguageColumnName(static_cast<LanguageByComp>(StoredLanguage(engine))));
    if (const auto texts = reply.find("texts"); texts != reply.end() && texts->is_object()) {
        if (const auto it = texts->find(code); it != texts->end() && it->is_string()) return it->get<std::string>();
    }
    const auto text = reply.find("text");
    return text != reply.end() && text->is_string() ? text->get<std::string>() : std::string();
}

void BannerAd::Update() {
    // Nothing to redraw before a creative has arrived. After that the preference is read only on
    // every 30th frame, about twice a second at 60 frames per second.
    if (creative_.is_null() || (engine().frameCount() % 30) != 0) return;
    if (StoredLanguage(engine()) != shownLanguage_) ShowText();
}

void BannerAd::ShowText() {
    // Recorded even if no label is found, so Update does not call again until the language changes
    // once more.
    shownLanguage_ = StoredLanguage(engine());
    creativeText_ = AdRequest::TextIn(creative_, engine());
    Object* root = engine().Get(banner);
    Text* label = root ? root->GetComponentInChildren<Text>(true) : nullptr;
    if (label) label->text = creativeText_;
}

// The link test uses rfind at position 0, which can match only at the start, so it is a prefix
// test. It is case-sensitive, and any other scheme leaves link_ empty.
void BannerAd::OnBannerLoaded(const nlohmann::json& creative, const std::string& link, bool test) {
    creative_ = creative;
    shownLanguage_ = StoredLanguage(engine());
    creativeText_ = AdRequest::TextIn(creative, engine());
    const std::string& text = creativeText_;
    // Only web addresses: a creative must not make the platform open anything else.
    link_ = link.rfind("https://", 0) == 0 || link.rfind("http://", 0) == 0 ? link : std::string();
    creativeIsTest_ = test;
    Object* root = engine().Get(banner);
    // The creative's values are stored by now, but with the view destroyed there is nothing to
    // show them on.
    if (!root) return;
    // The label comes with the creative: an empty banner has nothing to say.
    Text* label = root->GetComponentInChildren<Text>(true);
    if (!label) {
        // The label goes under the strip that carries the button, so it fills the banner's
        // rectangle; the root is only the fallback parent.
        Object* strip =
            root->GetComponentInChildren<Button>(true) ? &root->GetComponentInChildren<Button>(true)->object() : root;
        Object& o = engine().CreateObject("Text", strip);
        o.AddComponent<RectTransform>()->Stretch();
        label = o.AddComponent<Text>();
        label->fontSize = 52;
        label->alignment = TextAnchor::MiddleCenter;
        label->color = Color(0.15f, 0.12f, 0.05f, 1.0f);
        // The label covers the whole strip, so it must not take the presses meant for the button
        // beneath it.
        label->raycastTarget = false;
        label->supportRichText = false;  // a creative's text is shown as written
    }
    label->text = text;
    root->SetActive(true);
}

}  // namespace swerve
