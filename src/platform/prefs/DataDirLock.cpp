#include "platform/prefs/DataDirLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/core/Log.h"

namespace swerve {

DataDirLock DataDirLock::Acquire(const std::filesystem::path& dataDir) {
    const std::filesystem::path file = dataDir / FILE_NAME;
    int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    // flock works on a descriptor opened for reading too: a read-only folder still keeps a second
    // game out when the lock file is there.
    if (fd < 0) fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        Log::Line(LogLevel::Warning, "cannot open the lock file ", file.string(), " (", std::strerror(errno),
                  "); running without the data folder's lock");
        return DataDirLock(-1);
    }
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) {
            throw DataDirInUse("the data folder " + dataDir.string() +
                               " is in use by another copy of the game; close it first, or give another --data-dir");
        }
        Log::Line(LogLevel::Warning, "cannot lock ", file.string(), " (", std::strerror(error),
                  "); running without the data folder's lock");
        return DataDirLock(-1);
    }
    // The holder's process id, for a person who looks; the lock itself is the flock.
    if (ftruncate(fd, 0) == 0) {
        const std::string pid = std::to_string(getpid()) + "\n";
        if (write(fd, pid.data(), pid.size()) < 0) {
            // A read-only descriptor: the lock holds all the same.
        }
    }
    return DataDirLock(fd);
}

DataDirLock::DataDirLock(DataDirLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DataDirLock& DataDirLock::operator=(DataDirLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

DataDirLock::~DataDirLock() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace swerve
