/*
 * Builds two hidden canvases over the game, a solid cover and a fading line, and shows them on
 * request. Of returns the run's single notice, creating it on first use; Awake registers it and
 * builds both canvases. The show methods look up the text at that moment, write it into the label
 * and activate the canvas, and for the line Fade then drives the transparency until it hides the
 * canvas. Objects are kept as handles and looked up at each use, so a destroyed one is skipped.
 */
#include "ui/PageNotice.h"

#include <algorithm>
#include <map>

#include "locale/LanguageSetting.h"
#include "platform/core/DataError.h"
#include "platform/core/Log.h"
#include "platform/core/RunContext.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace swerve {

namespace {

constexpr float LINE_ALPHA = 0.97f;  // the texts of a panel beneath must not show through

// The true includes inactive objects: the show methods fill a label while its canvas is still
// switched off, and the search would otherwise miss it.
Text* LabelOf(const Engine& engine, ObjectHandle holder) {
    const Object* o = engine.Get(holder);
    return o ? o->GetComponentInChildren<Text>(true) : nullptr;
}

// The canvas is a root object of its own, not a child of the notice. It therefore has to be kept
// across scene loads separately, and OnDestroy has to destroy it explicitly.
Object& MakeCanvas(Engine& engine, const char* name) {
    Object& root = engine.CreateObject(name);
    engine.DontDestroyOnLoad(root);
    root.AddComponent<Canvas>()->sortingOrder = PageNotice::SORTING_ORDER;
    root.AddComponent<RectTransform>();
    return root;
}

Text& AddLabel(Engine& engine, Object& parent, int fontSize) {
    Object& line = engine.CreateObject("Text", &parent);
    line.AddComponent<RectTransform>()->Stretch();
    auto* text = line.AddComponent<Text>();
    text->fontSize = fontSize;
    text->alignment = TextAnchor::MiddleCenter;
    text->color = Color(1, 1, 1, 1);
    // The text takes no hits itself; whether a tap is blocked depends on the image behind it.
    text->raycastTarget = false;
    text->supportRichText = false;
    return *text;
}

}  // namespace

PageNotice& PageNotice::Of(Engine& engine) {
    // Awake fills this slot, so later calls find the first notice instead of building a second
    // pair of canvases.
    if (PageNotice* notice = engine.State<RunInstance<PageNotice>>().instance) return *notice;
    Object& o = engine.CreateObject("PageNotice");
    return *o.AddComponent<PageNotice>();
}

void PageNotice::Awake() {
    engine().State<RunInstance<PageNotice>>().instance = this;
    engine().DontDestroyOnLoad(object());

    // The cover: the whole window, solid, and it takes every hit, so the screens beneath are
    // neither seen nor played.
    Object& cover = MakeCanvas(engine(), "PageNoticeCover");
    // A canvas that keeps a band of its own lays out on the whole screen, the ad banner's strip
    // included; one unit is less than the banner's band, so the other screens stay where they are.
    cover.GetComponent<Canvas>()->reserveTop = 1.0f;
    Object& back = engine().CreateObject("Cover", &cover);
    back.AddComponent<RectTransform>()->Stretch();
    back.AddComponent<Image>()->color = Color(0.04f, 0.05f, 0.09f, 1);
    Object& box = engine().CreateObject("Box", &back);
    auto* boxRect = box.AddComponent<RectTransform>();
    // With both anchors on the same point, sizeDelta is the box's actual size, here 900 by 600
    // around the centre.
    boxRect->anchorMin = boxRect->anchorMax = Vector2(0.5f, 0.5f);
    boxRect->sizeDelta = Vector2(900, 600);
    AddLabel(engine(), box, 56);
    coverCanvas_ = cover.handle();
    cover.SetActive(false);

    // The line, high in the picture where it covers no button of the lobby or the match.
    Object& lineRoot = MakeCanvas(engine(), "PageNoticeLine");
    Object& strip = engine().CreateObject("Strip", &lineRoot);
    auto* rt = strip.AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = Vector2(0.5f, 0.5f);
    rt->sizeDelta = Vector2(1000, 200);
    auto* stripBack = strip.AddComponent<Image>();
    stripBack->color = Color(0.05f, 0.06f, 0.1f, LINE_ALPHA);
    // Unlike the cover, the line lets taps through to whatever lies beneath it.
    stripBack->raycastTarget = false;
    AddLabel(engine(), strip, 44);
    lineCanvas_ = lineRoot.handle();
    // Two handles are needed: the canvas root is switched on and off, while the strip carries the
    // image and label that Fade recolours.
    line_ = strip.handle();
    lineRoot.SetActive(false);
}

void PageNotice::OnDestroy() {
    PageNotice*& instance = engine().State<RunInstance<PageNotice>>().instance;
    // The slot is cleared just when it still points here, so destroying a replaced notice does not
    // unregister its successor.
    if (instance == this) instance = nullptr;
    for (ObjectHandle h : {coverCanvas_, lineCanvas_}) {
        if (Object* root = engine().Get(h)) engine().Destroy(*root);
    }
}

std::string PageNotice::TextOf(const char* key, const char* english) {
    try {
        // The stored language is read at each call, so a change of language affects the next
        // notice, not one already on screen.
        return LanguageSetting::ReadTexts(LanguageSetting::StoredLanguage(engine().prefs()), {key}).at(key);
    } catch (const DataError& error) {
        Log::Line(LogLevel::Error, "PageNotice: the notice stays English: ", error.what());
        return english;
    }
}

void PageNotice::ShowOpenElsewhere() {
    Object* cover = engine().Get(coverCanvas_);
    Text* label = LabelOf(engine(), coverCanvas_);
    if (!cover || !label) return;
    label->text =
        TextOf(LanguageSetting::KEY_NOTICE_OPEN_ELSEWHERE, "Swerve is open in another tab. Close it to play here.");
    // Nothing in this class switches the cover off again.
    cover->SetActive(true);
}

void PageNotice::ShowStorageLost() {
    Object* root = engine().Get(lineCanvas_);
    Text* label = LabelOf(engine(), line_);
    if (!root || !label) return;
    label->text = TextOf(LanguageSetting::KEY_NOTICE_STORAGE_LOST,
                         "The browser cleared the game's storage. Your progress was saved again.");
    root->SetActive(true);
    // An earlier fade still running would hide the line at its own, sooner deadline. Stopping it
    // gives the new message its full time.
    StopSequence(fade_);
    fade_ = StartSequence(Fade());
}

bool PageNotice::covering() const {
    const Object* cover = engine().Get(coverCanvas_);
    return cover && cover->activeSelf();
}

std::string PageNotice::shown() const {
    // When both are up, the cover's text is the one reported.
    if (covering()) return LabelOf(engine(), coverCanvas_)->text;
    const Object* root = engine().Get(lineCanvas_);
    const Text* label = LabelOf(engine(), line_);
    return root && root->activeSelf() && label ? label->text : std::string();
}

Sequence PageNotice::Fade() {
    const double start = engine().realTime();
    for (;;) {
        const double t = engine().realTime() - start;
        // The time left, clamped to 0..1, serves as the opacity: at 3 s it is 1, at 5.25 s it is
        // 0.75, and from 6 s on it is 0. The first pass also restores the opacity that a previous
        // fade left at 0.
        const float alpha = float(std::clamp(LINE_SECONDS - t, 0.0, 1.0));
        Object* strip = engine().Get(line_);
        Text* label = LabelOf(engine(), line_);
        if (!strip || !label) co_return;
        if (Image* back = strip->GetComponent<Image>()) back->color.a = LINE_ALPHA * alpha;
        label->color.a = alpha;
        // Checked after the colours are set, so the last pass leaves the line fully transparent
        // before its canvas is switched off.
        if (t >= LINE_SECONDS) break;
        co_await NextFrame();
    }
    if (Object* root = engine().Get(lineCanvas_)) root->SetActive(false);
}

}  // namespace swerve
