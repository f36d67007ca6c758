/*
 * Lets a pointer hit through only while its object is active in the hierarchy, whatever the point.
 */
#include "ui/IgnoreUiRaycastWhenInactive.h"

namespace swerve {

bool IgnoreUiRaycastWhenInactive::IsRaycastLocationValid(Vector2) { return object().activeInHierarchy(); }

}  // namespace swerve
