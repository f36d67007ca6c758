// HeapCounter: counts every heap allocation of the fx test program (HeapCounter.cpp replaces the
// global operator new), so a case can show that a warm pool and the sound player allocate nothing.
#pragma once

namespace swerve::test {
long long HeapAllocations();
}  // namespace swerve::test
