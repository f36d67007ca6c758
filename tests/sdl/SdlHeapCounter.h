// SdlHeapCounter: counts every heap allocation of the sdl test program (SdlHeapCounter.cpp replaces
// the global operator new), so a case can show that playing a loaded clip allocates nothing.
// SDL's own memory goes through malloc and is not counted; only the game's side is measured.
#pragma once

namespace swerve::test {
long long SdlHeapAllocations();
}  // namespace swerve::test
