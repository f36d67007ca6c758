// DataDirLock: one game per data folder. Two games writing the same preference store each count
// their own matches on top of what they read at start, so one's results overwrite the other's; the
// second game must not start. The lock is an advisory lock (flock) on <dataDir>/swerve.lock, held
// for the life of the object and dropped by the system when the process ends in any way, so a
// crashed game never leaves the folder locked.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace swerve {

// Another process holds the folder's lock. what() is the message for the player.
class DataDirInUse : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DataDirLock {
public:
    static constexpr const char* FILE_NAME = "swerve.lock";

    // Throws DataDirInUse when another game holds the folder. A folder where the lock file can be
    // neither created nor opened (read-only, and no lock file yet) is not locked: nothing can be
    // written there to lose, and the preference store reports that it cannot save.
    static DataDirLock Acquire(const std::filesystem::path& dataDir);

    DataDirLock(DataDirLock&& other) noexcept;
    DataDirLock& operator=(DataDirLock&& other) noexcept;
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;
    ~DataDirLock();

    bool held() const { return fd_ >= 0; }

private:
    explicit DataDirLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace swerve
