#include "app/BrowserPage.h"

#ifdef __EMSCRIPTEN__

#include <emscripten.h>

#include <cstdint>
#include <string>

#include "locale/LanguageSetting.h"
#include "match/GameCtrl.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/prefs/PrefStore.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Screen.h"
#include "ui/PageNotice.h"

namespace swerve {
namespace {

// The bodies are JavaScript, which clang-format would break.
// clang-format off
EM_JS(void, swerve_box_focus, (double x, double y, double w, double h, const char* text), {
    if (Module.swerveTextBox) Module.swerveTextBox.focus(x, y, w, h, UTF8ToString(text));
});
EM_JS(void, swerve_box_blur, (), { if (Module.swerveTextBox) Module.swerveTextBox.blur(); });
EM_JS(void, swerve_box_set, (const char* text), { if (Module.swerveTextBox) Module.swerveTextBox.set(UTF8ToString(text)); });
EM_JS(int, swerve_box_composing, (), { return Module.swerveTextBox && Module.swerveTextBox.composing() ? 1 : 0; });
EM_JS(void, swerve_page_started, (double forfeitSeconds), { Module.swerveHiddenForfeitSeconds = forfeitSeconds; });
EM_JS(void, swerve_page_language, (const char* code), { if (Module.swerveLanguage) Module.swerveLanguage(UTF8ToString(code)); });
// clang-format on

struct PageState {
    Engine* engine = nullptr;
    // The field the box stands under, and the text the box holds as far as the game knows.
    ObjectHandle field;
    std::string boxText;
    // The language the page was last told, for its own texts before the game runs (loading).
    int language = -1;
    int64_t frames = 0;
};
PageState g_page;

InputField* EditedField(EventSystem* events) {
    Object* selected = events ? events->currentSelectedObject() : nullptr;
    InputField* field = selected ? selected->GetComponent<InputField>() : nullptr;
    return field && field->isFocused() ? field : nullptr;
}

GameCtrl* RunningMatch() {
    GameCtrl* match = g_page.engine ? g_page.engine->FindObjectOfType<GameCtrl>() : nullptr;
    return match && !match->IsEndGame() ? match : nullptr;
}

}  // namespace

void BrowserPage::SetEngine(Engine* engine) {
    g_page = PageState{};
    g_page.engine = engine;
    if (engine) swerve_page_started(HIDDEN_FORFEIT_SECONDS);
}

void BrowserPage::AfterFrame() {
    if (!g_page.engine) return;
    Engine::Scope scope(*g_page.engine);
    if (g_page.frames++ % 30 == 0) {
        const LanguageByComp language = LanguageSetting::StoredLanguage(g_page.engine->prefs());
        if (int(language) != g_page.language) {
            g_page.language = int(language);
            swerve_page_language(std::string(LanguageSetting::ColumnName(language)).c_str());
        }
    }
    InputField* field = EditedField(EventSystem::current());
    if (!field) {
        if (g_page.field) swerve_box_blur();
        g_page.field = ObjectHandle();
        return;
    }
    if (field->object().handle() != g_page.field) {
        // The box goes where the field is, so that the browser scrolls nothing and an input
        // method's window opens beside the field. Screen rects have y up; the page's y goes down.
        g_page.field = field->object().handle();
        g_page.boxText = field->text();
        Rect r;
        if (auto* rect = field->object().GetComponent<RectTransform>()) r = rect->ScreenRect();
        const float height = float(Screen::Current().height());
        swerve_box_focus(r.x, height - r.y - r.height, r.width, r.height, g_page.boxText.c_str());
        return;
    }
    // The field refused some of what the box sent (its limit, a control character): the box
    // shows what the field took. Not mid-composition, which the input method owns.
    if (field->text() != g_page.boxText && !swerve_box_composing()) {
        g_page.boxText = field->text();
        swerve_box_set(g_page.boxText.c_str());
    }
}

}  // namespace swerve

using swerve::g_page;

// The text box now holds `value`, with `composition` still being composed by an input method.
extern "C" EMSCRIPTEN_KEEPALIVE void swerve_text_changed(const char* value, const char* composition) {
    if (!g_page.engine || !value || !composition) return;
    swerve::Engine::Scope scope(*g_page.engine);
    swerve::EventSystem* events = swerve::EventSystem::current();
    if (!events || !swerve::EditedField(events)) return;
    // From what the box held before, not from the field: edits still queued have not reached it.
    const swerve::InputField::Edit edit = swerve::InputField::EditBetween(g_page.boxText, value);
    for (size_t i = 0; i < edit.erase; ++i) events->Backspace();
    events->TextInput(edit.type);
    events->Composition(composition);
    g_page.boxText = value;
}

// The box lost the focus on its own (the phone's keyboard put away, the page left): the edit
// ends, so that a tap on the field starts a new one and brings the keyboard back.
extern "C" EMSCRIPTEN_KEEPALIVE void swerve_text_blurred() {
    if (!g_page.engine) return;
    swerve::Engine::Scope scope(*g_page.engine);
    if (swerve::InputField* field = swerve::EditedField(swerve::EventSystem::current())) field->DeactivateInputField();
}

extern "C" EMSCRIPTEN_KEEPALIVE void swerve_text_submit() {
    if (!g_page.engine) return;
    swerve::Engine::Scope scope(*g_page.engine);
    if (swerve::EventSystem* events = swerve::EventSystem::current()) events->Submit();
}

// 0: the page was hidden (another app, another tab, the screen off); 1: shown again.
extern "C" EMSCRIPTEN_KEEPALIVE void swerve_page_visible(int visible) {
    if (!g_page.engine || visible) return;
    swerve::Engine::Scope scope(*g_page.engine);
    if (swerve::GameCtrl* match = swerve::RunningMatch(); match && !match->IsPaused()) {
        swerve::Log::Line(swerve::LogLevel::Info, "BrowserPage: the page was hidden; the match pauses");
        match->Pause();
    }
}

// The page has stayed hidden HIDDEN_FORFEIT_SECONDS: a networked match is given up.
extern "C" EMSCRIPTEN_KEEPALIVE void swerve_page_hidden_long() {
    if (!g_page.engine) return;
    swerve::Engine::Scope scope(*g_page.engine);
    if (swerve::GameCtrl* match = swerve::RunningMatch(); match && !match->isAIBattle) {
        swerve::Log::Line(swerve::LogLevel::Info, "BrowserPage: hidden too long in a networked match; giving it up");
        match->Forfeit();
    }
}

extern "C" EMSCRIPTEN_KEEPALIVE void swerve_storage_lost() {
    if (!g_page.engine) return;
    swerve::Engine::Scope scope(*g_page.engine);
    swerve::PageNotice::Of(*g_page.engine).ShowStorageLost();
}

extern "C" EMSCRIPTEN_KEEPALIVE void swerve_open_elsewhere() {
    if (!g_page.engine) return;
    swerve::Engine::Scope scope(*g_page.engine);
    swerve::PageNotice::Of(*g_page.engine).ShowOpenElsewhere();
}

// What the page notice shows, for the page's tests; "" when nothing.
extern "C" EMSCRIPTEN_KEEPALIVE const char* swerve_page_notice() {
    static std::string answer;
    answer.clear();
    if (g_page.engine) {
        swerve::Engine::Scope scope(*g_page.engine);
        answer = swerve::PageNotice::Of(*g_page.engine).shown();
    }
    return answer.c_str();
}

#endif
