// IgnoreUiRaycastWhenInactive: a pointer filter for an element that must never take a touch while
// its object is switched off in the hierarchy, whatever else still holds on to it.
#pragma once

#include "platform/core/Engine.h"
#include "platform/ui/EventHandlers.h"

namespace swerve {

class IgnoreUiRaycastWhenInactive : public ComponentT<IgnoreUiRaycastWhenInactive>, public IHitFilter {
public:
    bool IsRaycastLocationValid(Vector2 screenPoint) override;
};

}  // namespace swerve
