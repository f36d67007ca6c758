/*
 * Decides at creation whether the rating prompt appears, from two stored values: the shown mark
 * and the win count. When it is due, Awake enables the canvas and sets the mark; otherwise it
 * switches the object off. The rate button leads to OnOpenReview.
 */
#include "ui/ReviewCanvas.h"

#include "platform/core/Log.h"
#include "platform/device/IUrlOpener.h"
#include "platform/prefs/PrefStore.h"
#include "platform/ui/Canvas.h"
#include "run/GameManager.h"

namespace swerve {

bool ReviewCanvas::isReview() const { return engine().prefs().GetInt(GameManager::SAVESTR_IS_REVIEW, 0) == 1; }

bool ReviewCanvas::isWinOverFive() const {
    // Strictly more than 4, so the fifth win is the first to pass; an absent count reads as 0.
    return engine().prefs().GetInt(GameManager::SAVESTR_MULTI_WIN, 0) > WIN_COUNT_OVER;
}

void ReviewCanvas::Awake() {
    canvas = object().GetComponent<Canvas>();
    if (isReview() || !isWinOverFive()) {
        object().SetActive(false);
        return;
    }
    if (canvas) canvas->SetEnabled(true);
    // Marked before any answer: closing the prompt without rating must not bring it back.
    engine().prefs().SetInt(GameManager::SAVESTR_IS_REVIEW, 1);
}

void ReviewCanvas::OnOpenReview() {
    IUrlOpener* opener = engine().Service<IUrlOpener>();
    if (!opener) {
        Log::Line(LogLevel::Warning, "ReviewCanvas: no URL opener on this platform; the store page ", storePageUrl,
                  " was not opened");
        return;
    }
    if (!opener->OpenURL(storePageUrl))
        Log::Line(LogLevel::Warning, "ReviewCanvas: the platform refused ", storePageUrl);
}

}  // namespace swerve
