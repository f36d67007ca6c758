// ReviewCanvas: the one-time prompt that asks the player to rate the game in the store. It comes
// up the first time the lobby opens after the fifth win and is marked as shown at once, before the
// player answers, so it never returns, whatever the player does with it. Its rate button opens
// the store page through the platform's URL opener.
//
// The prompt's canvas starts disabled in the scene; the component enables it when the prompt is
// due and otherwise switches its whole object off.
#pragma once

#include <string>

#include "platform/core/Engine.h"
#include "ui/StorePage.h"

namespace swerve {

class Canvas;

class ReviewCanvas : public ComponentT<ReviewCanvas> {
public:
    // Wins before the prompt: more than four.
    static constexpr int WIN_COUNT_OVER = 4;

    // ---- editor values ----
    std::string storePageUrl = STORE_PAGE_URL;

    // Taken from the object at creation.
    Canvas* canvas = nullptr;

    // The rate button: opens the store page (dropped with a log line when there is no opener).
    void OnOpenReview();

    void Awake() override;

private:
    bool isReview() const;
    bool isWinOverFive() const;
};

}  // namespace swerve
