/*
 * Wraps SQLite's default VFS so that writes can be made to fail after a chosen number. Open() puts
 * a ShimFile in front of each real file, and its method table routes SQLite's file calls through
 * the functions here. Write(), Truncate() and a growing ShmMap() ask Refuse() first and return an
 * error without reaching the real file once the allowance is spent; the other calls are passed on.
 * Allowance and count are shared by all files opened through this VFS. Register() must run before
 * a connection asks for it by name.
 */
#include "support/FailingVfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace swerve::test {
namespace {

std::atomic<int> g_allowance{-1};  // -1: unlimited
std::atomic<int> g_seen{0};
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;

// Counts the request, then spends one unit if any is left. After FailAfter(2) the first call sees
// 2 and the second sees 1, so both pass; the third finds 0 and is refused, as is each one after it
// until the allowance is set again. A negative allowance skips the loop and never refuses.
bool Refuse() {
    ++g_seen;
    int left = g_allowance.load();
    // A failed exchange reloads left, so two threads cannot spend the same unit.
    while (left > 0 && !g_allowance.compare_exchange_weak(left, left - 1)) {
    }
    return left == 0;
}

struct ShimFile {
    // Must stay the first member: SQLite holds a sqlite3_file pointer, and Real() casts it back to
    // the shim.
    sqlite3_file base;
    sqlite3_file* real;  // follows this struct in the same allocation
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file)->real; }

int Close(sqlite3_file* f) {
    sqlite3_file* real = Real(f);
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}
int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    return Real(f)->pMethods->xRead(Real(f), buffer, amount, offset);
}
int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    // The code for a full disk, returned before any byte is written, so a refused write leaves no
    // partial data.
    if (Refuse()) return SQLITE_FULL;
    return Real(f)->pMethods->xWrite(Real(f), buffer, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (Refuse()) return SQLITE_FULL;
    return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int page, int pageSize, int extend, void volatile** out) {
    // Without extend nothing is allocated, so such a call is neither counted nor refused.
    if (extend && Refuse()) return SQLITE_IOERR_SHMSIZE;
    return Real(f)->pMethods->xShmMap(Real(f), page, pageSize, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }

// Version 2: no memory-mapped reads, so every write goes through Write().
const sqlite3_io_methods METHODS = {2,
                                    Close,
                                    Read,
                                    Write,
                                    Truncate,
                                    Sync,
                                    FileSize,
                                    Lock,
                                    Unlock,
                                    CheckReservedLock,
                                    FileControl,
                                    SectorSize,
                                    DeviceCharacteristics,
                                    ShmMap,
                                    ShmLock,
                                    ShmBarrier,
                                    ShmUnmap,
                                    nullptr,
                                    nullptr};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    ShimFile* shim = reinterpret_cast<ShimFile*>(file);
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    // Zeroed so that pMethods reads as null if the real open fails before setting it.
    std::memset(shim->real, 0, static_cast<size_t>(g_real->szOsFile));
    shim->base.pMethods = nullptr;
    int rc = g_real->xOpen(g_real, name, shim->real, flags, outFlags);
    // SQLite calls xClose whenever pMethods is set, even after a failed open. Copying the real
    // file's state means it gets closed exactly when it needs to be.
    if (shim->real->pMethods) shim->base.pMethods = &METHODS;
    return rc;
}
// This and the functions below hand over g_real rather than their own first argument, because the
// real VFS may read its private data from that pointer.
int Delete(sqlite3_vfs*, const char* name, int syncDir) { return g_real->xDelete(g_real, name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return g_real->xFullPathname(g_real, name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void DlError(sqlite3_vfs*, int n, char* out) { g_real->xDlError(g_real, n, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return g_real->xDlSym(g_real, handle, symbol); }
void DlClose(sqlite3_vfs*, void* handle) { g_real->xDlClose(g_real, handle); }
int Randomness(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int Sleep(sqlite3_vfs*, int micro) { return g_real->xSleep(g_real, micro); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int GetLastError(sqlite3_vfs*, int n, char* out) { return g_real->xGetLastError(g_real, n, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_real->xCurrentTimeInt64(g_real, out); }

}  // namespace

void FailingVfs::Register() {
    // g_real doubles as the "already registered" mark. Clearing g_vfs a second time would wipe a
    // structure that SQLite keeps linked in its list.
    if (!g_real) {
        g_real = sqlite3_vfs_find(nullptr);
        g_vfs = sqlite3_vfs{};
        g_vfs.iVersion = 2;
        // SQLite allocates this many bytes per file, so it must cover both the shim and the real
        // file behind it: a 16-byte shim and a 120-byte real file would need 136.
        g_vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_real->szOsFile;
        g_vfs.mxPathname = g_real->mxPathname;
        g_vfs.zName = NAME;
        g_vfs.xOpen = Open;
        g_vfs.xDelete = Delete;
        g_vfs.xAccess = Access;
        g_vfs.xFullPathname = FullPathname;
        g_vfs.xDlOpen = DlOpen;
        g_vfs.xDlError = DlError;
        g_vfs.xDlSym = DlSym;
        g_vfs.xDlClose = DlClose;
        g_vfs.xRandomness = Randomness;
        g_vfs.xSleep = Sleep;
        g_vfs.xCurrentTime = CurrentTime;
        g_vfs.xGetLastError = GetLastError;
        g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
        // The 0 keeps the default VFS in place, so only connections that name this one are
        // affected.
        sqlite3_vfs_register(&g_vfs, 0);
    }
    // Runs on repeated calls too, so an allowance left by an earlier test does not carry over.
    Heal();
}

// Counting restarts here as well. FailAfter(0) refuses the very next write.
void FailingVfs::FailAfter(int writes) {
    g_seen = 0;
    g_allowance = writes;
}

// This also sets the count back to 0, so WritesSeen() has to be read before healing.
void FailingVfs::Heal() { FailAfter(-1); }

// Includes refused requests. With an unlimited allowance it tells how many writes an operation
// makes.
int FailingVfs::WritesSeen() { return g_seen; }

}  // namespace swerve::test
