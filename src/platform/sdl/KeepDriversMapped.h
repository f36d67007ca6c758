// KeepDriversMapped: in a sanitizer build, pins every shared library loaded so far so that it stays
// mapped until the process exits. SDL unloads the graphics and sound drivers it opened (Mesa,
// ALSA and their plugins) when the window or the audio closes; what those drivers never free is
// then reported at exit against an "unknown module", which no suppression can name. Pinned, the
// same leaks carry the driver's file name and tools/lsan.supp can set them aside, while a leak of
// our own still fails the run. In other builds it does nothing.
#pragma once

namespace swerve {

void KeepDriversMapped();

}  // namespace swerve
