// FailingVfs: a SQLite VFS over the default one that fails like a full disk when told to, so the
// preference store's behaviour on a disk without room can be tested without mounting anything.
// Writes, truncations and growing the -shm index fail with SQLITE_FULL / SQLITE_IOERR_SHMSIZE once
// the allowance is used up; reads always work.
#pragma once

namespace swerve::test {

class FailingVfs {
public:
    static constexpr const char* NAME = "swerve-failing-disk";
    // Registers the VFS (once; not as the default) and lets every write through.
    static void Register();
    // The next `writes` writes succeed, every one after fails; 0 fails from now on.
    static void FailAfter(int writes);
    // Room again: nothing fails.
    static void Heal();
    // Writes attempted since Register() or the last FailAfter().
    static int WritesSeen();
};

}  // namespace swerve::test
