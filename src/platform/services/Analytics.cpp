#include "platform/services/Analytics.h"

#include <chrono>
#include <cstdio>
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
            std::snprintf(buf, sizeof buf, "%.17g", *d);
            line += "\"type\":\"double\",\"value\":" + std::string(buf);
        } else {
            line += "\"type\":\"string\",\"value\":\"" + JsonEscape(std::get<std::string>(p.value)) + "\"";
        }
        line += '}';
    }
    line += "],\"time\":\"" + UtcNow() + "\"}\n";
    std::ofstream out(file_, std::ios::app | std::ios::binary);
    if (out) out << line;
    if (!out && !reportedFailure_) {
        reportedFailure_ = true;
        Log::Line(LogLevel::Warning, "analytics: cannot append to ", file_.string(), "; events of this run are dropped");
    }
}

}  // namespace swerve
