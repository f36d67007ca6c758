// CanvasGroup: settings for a whole branch of the UI at once. alpha multiplies the drawing of
// everything below; interactable off makes the controls below refuse input; blocksRaycasts off
// lets the pointer pass through the branch. ignoreParentGroups stops groups further up from
// applying to this branch.
#pragma once

#include "platform/core/Engine.h"

namespace swerve {

class CanvasGroup : public ComponentT<CanvasGroup> {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
};

}  // namespace swerve
