// UiHeapCounter: counts every heap allocation of the platform test program (UiHeapCounter.cpp
// replaces the global operator new), so a case can show that delivering UI events allocates
// nothing once warm. Other platform tests may use it too; there must be only one replacement.
#pragma once

namespace swerve::test {
long long UiHeapAllocations();
}  // namespace swerve::test
