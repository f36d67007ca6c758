/*
 * Writes game events as lines of JSON built by hand. LogEvent puts the whole line together in
 * memory, then Append opens the file, writes and closes it again, so no file handle is kept
 * between events. A failure comes back as text and reaches the log, not the caller.
 */
#include "platform/services/Analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/core/Log.h"

namespace swerve {

std::string JsonEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += char(c);
                }
        }
    }
    return out;
}

namespace {
std::string UtcNow() {
    using namespace std::chrono;
    // Seconds and milliseconds come from this one reading; two readings could straddle a second
    // and give a time that is off by almost one.
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms));
    return buf;
}
}  // namespace

void LocalAnalytics::LogEvent(const std::string& name, const std::vector<EventParameter>& parameters) {
    std::string line = "{\"name\":\"" + JsonEscape(name) + "\",\"parameters\":[";
    for (size_t i = 0; i < parameters.size(); ++i) {
        const EventParameter& p = parameters[i];
        if (i) line += ',';
        line += "{\"name\":\"" + JsonEscape(p.name) + "\",";
        if (auto* l = std::get_if<int64_t>(&p.value)) {
            line += "\"type\":\"long\",\"value\":" + std::to_string(*l);
        } else if (auto* d = std::get_if<double>(&p.value)) {
            char buf[40];
            // 17 significant digits bring back exactly the same double when read; 0.1 is written
            // as 0.10000000000000001.
            std::snprintf(buf, sizeof buf, "%.17g", *d);
            line += "\"type\":\"double\",\"value\":" + std::string(buf);
        } else {
            line += "\"type\":\"string\",\"value\":\"" + JsonEscape(std::get<std::string>(p.value)) + "\"";
        }
        line += '}';
    }
    line += "],\"time\":\"" + UtcNow() + "\"}\n";
    std::string error;
    // Later events still try the file; the flag only keeps the log to one warning.
    if (!Append(line, error) && !reportedFailure_) {
        reportedFailure_ = true;
        Log::Line(LogLevel::Warning, "analytics: cannot append to ", file_.string(), " (", error,
                  "); events of this run are dropped");
    }
}

bool LocalAnalytics::Append(const std::string& line, std::string& error) const {
    // O_NONBLOCK: opening a pipe or a device must not wait for the other end.
    const int fd = open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat info {};
    // The size read here, before writing, is also the length the file is cut back to after a
    // partial write.
    bool ok = fstat(fd, &info) == 0;
    if (!ok) {
        error = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        ok = false;
    }
    // One write of the whole line, so that a line is never split by another writer; a short write
    // (the disk filled up in the middle) is cut back to keep the file whole lines.
    for (size_t done = 0; ok && done < line.size();) {
        const ssize_t n = write(fd, line.data() + done, line.size() - done);
        // A signal interrupted the call before anything was written, so it is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? std::strerror(errno) : "nothing written";
            if (done > 0 && ftruncate(fd, info.st_size) != 0) error += "; a partial line is left";
            ok = false;
            break;
        }
        done += size_t(n);
    }
    close(fd);
    return ok;
}

}  // namespace swerve
