/*
 * Routes the messages of SDL, ALSA and the Wayland client into Log::Line at debug level.
 * FoldLibraryLogs registers a callback with SDL, then on Linux outside the browser build finds the
 * other two libraries through dlopen and dlsym and hands each a callback as well. The ALSA and
 * Wayland callbacks receive a printf format with arguments, which Format turns into text first.
 */
#include "platform/sdl/SdlLibraryLog.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/core/Log.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

namespace swerve {
namespace {

void OnSdlLog(void*, int category, SDL_LogPriority, const char* message) {
    Log::Line(LogLevel::Debug, "SDL (category ", category, "): ", message ? message : "");
}

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
std::string Format(const char* format, va_list args) {
    char text[1024];
    const int n = std::vsnprintf(text, sizeof text, format ? format : "", args);
    // vsnprintf returns the length the whole text would need, not what it wrote, hence the cap: a
    // 2000-character message gives n = 2000 while the buffer holds 1023. A negative n, an encoding
    // error, becomes an empty line.
    std::string line(text, n < 0 ? 0 : std::min<size_t>(size_t(n), sizeof text - 1));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// SDL opens both libraries itself by these names, so the handle here is the same library and a
// handler set through it is the one their code calls. They stay open for the process's life.
void* OpenShared(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }

void OnAlsaError(const char* file, int line, const char* function, int err, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = Format(format, args);
    va_end(args);
    Log::Line(LogLevel::Debug, "ALSA ", file ? file : "?", ":", line, " (", function ? function : "?", "): ", text,
              err != 0 ? std::string(" (error ") + std::to_string(err) + ")" : std::string());
}

void OnWaylandLog(const char* format, va_list args) { Log::Line(LogLevel::Debug, "Wayland: ", Format(format, args)); }

void FoldSystemLibraries() {
    using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    // A library that does not load, or lacks the symbol, yields null and skips only its own
    // handler.
    if (void* alsa = OpenShared("libasound.so.2")) {
        if (auto set = reinterpret_cast<int (*)(AlsaHandler)>(dlsym(alsa, "snd_lib_error_set_handler"))) {
            set(&OnAlsaError);
        }
    }
    using WaylandHandler = void (*)(const char*, va_list);
    if (void* wayland = OpenShared("libwayland-client.so.0")) {
        if (auto set = reinterpret_cast<void (*)(WaylandHandler)>(dlsym(wayland, "wl_log_set_handler_client"))) {
            set(&OnWaylandLog);
        }
    }
}
#else
void FoldSystemLibraries() {}
#endif

}  // namespace

void FoldLibraryLogs() {
    // Later calls do nothing, and a thread calling during the first run waits until the handlers
    // are in.
    static std::once_flag once;
    std::call_once(once, [] {
        SDL_LogSetOutputFunction(&OnSdlLog, nullptr);
        FoldSystemLibraries();
    });
}

}  // namespace swerve
