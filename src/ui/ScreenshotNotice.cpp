/*
 * Builds a canvas in code and shows one line of text on it that holds for a while and then fades
 * out. Of finds or makes the component, Awake builds the hidden objects, and Show fills in the
 * text, activates the canvas and restarts Fade, which hides the canvas at the end. The objects are
 * kept as handles and looked up again on each use, so a missing one ends the work early.
 */
#include "ui/ScreenshotNotice.h"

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

constexpr float STRIP_ALPHA = 0.72f;

Text* LabelOf(const Engine& engine, ObjectHandle strip) {
    const Object* o = engine.Get(strip);
    // Show looks the label up before it activates the canvas, so the search has to reach inactive
    // objects too.
    return o ? o->GetComponentInChildren<Text>(true) : nullptr;
}

}  // namespace

ScreenshotNotice& ScreenshotNotice::Of(Engine& engine) {
    // Awake records the component in the run state, so later calls stop here and no second canvas
    // is built.
    if (ScreenshotNotice* notice = engine.State<RunInstance<ScreenshotNotice>>().instance) return *notice;
    Object& o = engine.CreateObject("ScreenshotNotice");
    return *o.AddComponent<ScreenshotNotice>();
}

void ScreenshotNotice::Awake() {
    engine().State<RunInstance<ScreenshotNotice>>().instance = this;
    engine().DontDestroyOnLoad(object());

    Object& root = engine().CreateObject("ScreenshotNoticeCanvas");
    engine().DontDestroyOnLoad(root);
    root.AddComponent<Canvas>()->sortingOrder = SORTING_ORDER;
    root.AddComponent<RectTransform>();
    // Two lines of the reference picture's width: a file in a deep data folder wraps.
    Object& strip = engine().CreateObject("Strip", &root);
    auto* rt = strip.AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = Vector2(0.5f, 0);
    rt->pivot = Vector2(0.5f, 0);
    rt->anchoredPosition = Vector2(0, 40);
    rt->sizeDelta = Vector2(1040, 130);
    auto* back = strip.AddComponent<Image>();
    back->color = Color(0.05f, 0.06f, 0.1f, STRIP_ALPHA);
    back->raycastTarget = false;
    Object& line = engine().CreateObject("Text", &strip);
    line.AddComponent<RectTransform>()->Stretch();
    auto* text = line.AddComponent<Text>();
    text->fontSize = 36;
    text->alignment = TextAnchor::MiddleCenter;
    text->color = Color(1, 1, 1, 1);
    text->raycastTarget = false;
    text->supportRichText = false;  // a folder may be called "<b>"
    canvas_ = root.handle();
    strip_ = strip.handle();
    root.SetActive(false);
}

void ScreenshotNotice::OnDestroy() {
    ScreenshotNotice*& instance = engine().State<RunInstance<ScreenshotNotice>>().instance;
    // Cleared only by its own holder, so that destroying one notice can't unregister another.
    if (instance == this) instance = nullptr;
    // The canvas is a root object of its own, so it doesn't go away with this component's object.
    if (Object* root = engine().Get(canvas_)) engine().Destroy(*root);
}

const Text* ScreenshotNotice::label() const { return LabelOf(engine(), strip_); }

void ScreenshotNotice::Show(bool saved, const std::string& file) {
    const char* key =
        saved ? LanguageSetting::KEY_NOTICE_SCREENSHOT_SAVED : LanguageSetting::KEY_NOTICE_SCREENSHOT_FAILED;
    // These English texts survive when the table read below throws a DataError.
    std::string text = saved ? "Screenshot saved to {0}" : "The screenshot could not be saved to {0}";
    try {
        const auto texts = LanguageSetting::ReadTexts(LanguageSetting::StoredLanguage(engine().prefs()), {key});
        text = texts.at(key);
    } catch (const DataError& error) {
        Log::Line(LogLevel::Error, "ScreenshotNotice: the notice stays English: ", error.what());
    }
    // Replaces the first "{0}" only, 3 being its length; a text without it is shown without the
    // file.
    if (const auto at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, file);
    Text* line = LabelOf(engine(), strip_);
    Object* root = engine().Get(canvas_);
    if (!line || !root) return;
    line->text = std::move(text);
    root->SetActive(true);
    // An older fade left running would write the same alphas and hide the canvas too early.
    StopSequence(fade_);
    fade_ = StartSequence(Fade());
}

Sequence ScreenshotNotice::Fade() {
    const double start = engine().realTime();
    for (;;) {
        const double t = engine().realTime() - start;
        // With SECONDS at 4, t = 2.5 gives 1.5, clamped to 1; t = 3.25 gives 0.75; from t = 4 on
        // it is 0.
        const float alpha = float(std::clamp(SECONDS - t, 0.0, 1.0));
        Object* strip = engine().Get(strip_);
        Text* line = LabelOf(engine(), strip_);
        if (!strip || !line) co_return;
        if (Image* back = strip->GetComponent<Image>()) back->color.a = STRIP_ALPHA * alpha;
        line->color.a = alpha;
        if (t >= SECONDS) break;
        co_await NextFrame();
    }
    if (Object* root = engine().Get(canvas_)) root->SetActive(false);
}

}  // namespace swerve
