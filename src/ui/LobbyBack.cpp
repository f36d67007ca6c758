/*
 * Turns a back press into at most one close. Update polls the event system and calls Back, which
 * tries the ad, the review canvas and then the layers, and returns at the first one it closes.
 * Close invokes the panel's own button so that its listeners run, and hides the panel itself only
 * when it finds no such button.
 */
#include "ui/LobbyBack.h"

#include <string_view>

#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "run/InterstitialAd.h"

namespace swerve {

namespace {

// The first active button of that name under `root`, whatever its depth.
Button* FindButton(Engine& engine, const Object& root, std::string_view name) {
    for (ObjectHandle h : root.children()) {
        Object* child = engine.Get(h);
        if (!child || !child->activeSelf()) continue;
        if (child->name() == name) {
            // A child with the right name but no Button does not end the search; its own children
            // are searched next.
            if (Button* b = child->GetComponent<Button>()) return b;
        }
        if (Button* b = FindButton(engine, *child, name)) return b;
    }
    return nullptr;
}

}  // namespace

void LobbyBack::Update() {
    const EventSystem* events = EventSystem::current();
    if (events && events->backPressed()) Back();
}

bool LobbyBack::Back() {
    if (InterstitialAd* ad = interAd.Get(); ad && ad->Showing()) {
        ad->OnAdClosed(*ad, {});
        return true;
    }
    if (Object* review = engine().Get(reviewCanvas); review && review->activeSelf()) {
        // An active review object with a disabled canvas counts as closed, so the press goes on to
        // the layers.
        if (const Canvas* canvas = review->GetComponent<Canvas>(); canvas && canvas->enabled()) {
            Close(*review);
            return true;
        }
    }
    for (ObjectHandle layer : layers) {
        Object* canvas = engine().Get(layer);
        if (!canvas || !canvas->activeSelf()) continue;
        const std::vector<ObjectHandle>& panels = canvas->children();
        for (auto it = panels.rbegin(); it != panels.rend(); ++it) {
            Object* panel = engine().Get(*it);
            if (panel && panel->activeSelf()) {
                Close(*panel);
                return true;
            }
        }
    }
    return false;
}

void LobbyBack::Close(Object& panel) {
    // The order decides: a panel with both CancelBtn and ConfirmBtn is cancelled.
    for (const char* name : {"CancelBtn", "ResultOkBtn", "ConfirmBtn"}) {
        if (Button* button = FindButton(engine(), panel, name)) {
            button->onClick.Invoke();
            // A button that leaves its panel open (a refused name) keeps it open: that is its answer.
            return;
        }
    }
    panel.SetActive(false);
}

}  // namespace swerve
