#include "app/BrowserProbes.h"

#ifdef __EMSCRIPTEN__

#include <emscripten.h>

#include <cstdio>
#include <limits>
#include <string>

#include "ball/BallCtrl.h"
#include "match/GameCtrl.h"
#include "platform/core/Engine.h"
#include "platform/prefs/PrefStore.h"
#include "platform/services/CloudClient.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "racket/RacketCtrl.h"
#include "ui/LobbyUICtrl.h"

namespace swerve {
namespace {

Engine* g_engine = nullptr;
// A returned string lives until the next call returns one: ccall copies it at once.
std::string g_answer;

}  // namespace

void SetBrowserProbeEngine(Engine* engine) { g_engine = engine; }

}  // namespace swerve

using swerve::g_answer;
using swerve::g_engine;

// The player's racket: x for axis 0, y otherwise; NaN when there is none (the lobby).
extern "C" EMSCRIPTEN_KEEPALIVE float swerve_my_racket(int axis) {
    if (g_engine) {
        for (swerve::RacketCtrl* racket : g_engine->FindObjectsOfType<swerve::RacketCtrl>()) {
            if (racket->isMine) return axis == 0 ? racket->object().position().x : racket->object().position().y;
        }
    }
    return std::numeric_limits<float>::quiet_NaN();
}

extern "C" EMSCRIPTEN_KEEPALIVE int swerve_stored_int(const char* key) {
    return g_engine && key ? g_engine->prefs().GetInt(key, 0) : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* swerve_stored_string(const char* key) {
    g_answer = g_engine && key ? g_engine->prefs().GetString(key) : std::string();
    return g_answer.c_str();
}

// The centre of the active object of that name, "x y" in canvas pixels from the top left; ""
// when there is none.
extern "C" EMSCRIPTEN_KEEPALIVE const char* swerve_button_at(const char* name) {
    g_answer.clear();
    swerve::Object* object = g_engine && name ? g_engine->FindObject(name) : nullptr;
    swerve::RectTransform* rect = object ? object->GetComponent<swerve::RectTransform>() : nullptr;
    if (rect) {
        const swerve::Vector2 c = rect->ScreenRect().center();
        char text[64];
        std::snprintf(text, sizeof text, "%.1f %.1f", double(c.x),
                      double(float(swerve::Screen::Current().height()) - c.y));
        g_answer = text;
    }
    return g_answer.c_str();
}

// What the active input field of that name shows (its text, what is being composed, the cursor
// while edited); "" when there is none.
extern "C" EMSCRIPTEN_KEEPALIVE const char* swerve_field_shows(const char* name) {
    g_answer.clear();
    swerve::Object* object = g_engine && name ? g_engine->FindObject(name) : nullptr;
    swerve::InputField* field = object ? object->GetComponent<swerve::InputField>() : nullptr;
    if (const swerve::Text* text = field ? field->textComponent.Get() : nullptr) g_answer = text->text;
    return g_answer.c_str();
}

// The match: "paused" or "playing", then the ball's z (or "none"); "" outside a match.
extern "C" EMSCRIPTEN_KEEPALIVE const char* swerve_match() {
    g_answer.clear();
    swerve::GameCtrl* match = g_engine ? g_engine->FindObjectOfType<swerve::GameCtrl>() : nullptr;
    if (!match) return g_answer.c_str();
    g_answer = match->IsPaused() ? "paused " : "playing ";
    swerve::BallCtrl* ball = g_engine->FindObjectOfType<swerve::BallCtrl>();
    g_answer += ball ? std::to_string(ball->object().position().z) : "none";
    return g_answer.c_str();
}

// The text on the lobby's notice line (faded or not); "" outside the lobby.
extern "C" EMSCRIPTEN_KEEPALIVE const char* swerve_notice() {
    g_answer.clear();
    if (g_engine) {
        for (swerve::LobbyUICtrl* lobby : g_engine->FindObjectsOfType<swerve::LobbyUICtrl>()) {
            if (swerve::Text* text = lobby->errNoticeTxt.Get()) g_answer = text->text;
        }
    }
    return g_answer.c_str();
}

// The signed-in account's user id on the online service; "" when none.
extern "C" EMSCRIPTEN_KEEPALIVE const char* swerve_cloud_uid() {
    const swerve::cloud::CloudClient* client = g_engine ? g_engine->Service<swerve::cloud::CloudClient>() : nullptr;
    g_answer = client ? client->Uid() : std::string();
    return g_answer.c_str();
}

// The match on screen as JSON ({"role","for","against","ended","won"}: points won and lost, the
// role host, guest or computer); "" when no match is on screen.
extern "C" EMSCRIPTEN_KEEPALIVE const char* swerve_match_score() {
    g_answer.clear();
    swerve::GameCtrl* g = g_engine ? g_engine->FindObjectOfType<swerve::GameCtrl>() : nullptr;
    if (g) {
        const char* role = g->Role() == swerve::MatchRole::Host    ? "host"
                           : g->Role() == swerve::MatchRole::Guest ? "guest"
                                                                   : "computer";
        char text[160];
        std::snprintf(text, sizeof text, "{\"role\":\"%s\",\"for\":%d,\"against\":%d,\"ended\":%s,\"won\":%s}", role,
                      3 - g->EnemyLife(), 3 - g->MyLife(), g->IsEndGame() ? "true" : "false",
                      g->EndedInWin() ? "true" : "false");
        g_answer = text;
    }
    return g_answer.c_str();
}

#endif
