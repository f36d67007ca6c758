// What SDL and the system libraries under it print of themselves (ALSA when there is no sound
// card, the Wayland client when there is no compositor, SDL's own log) goes into the game's log at
// debug level instead of onto the terminal, so the game's own warning is the one line a user sees.
// Shown with SWERVE_LOG=debug.
#pragma once

namespace swerve {

// Installs the handlers; once per process, before SDL's video or audio starts. Libraries that
// are not on the machine are skipped.
void FoldLibraryLogs();

}  // namespace swerve
