// HeapCounter: counts every heap allocation of a test or benchmark program that calls
// HeapAllocations() (HeapCounter.cpp replaces the global operator new, and is linked only into
// programs that use it), so a case can show that a warm path allocates nothing. Memory that C
// libraries take with malloc (SDL, Mesa) is not counted.
#pragma once

namespace swerve::test {
long long HeapAllocations();
}  // namespace swerve::test
