// libFuzzer target: the game's command line takes any arguments. The bytes are split at NUL into
// arguments; parsing must end with a message or a sound set of options, never crash, and an
// accepted line never holds a value that is an option's name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/AppOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size && args.size() < 64; ++i) {
        if (data[i] == 0) {
            args.emplace_back();
        } else {
            args.back() += char(data[i]);
        }
    }
    swerve::AppOptions options;
    const auto error = options.Parse(args);
    if (error && error->empty()) std::abort();
    if (!error) {
        for (const auto* value : {&options.dataDir, &options.resources, &options.screenshot}) {
            // Only the "=" form gives a value that starts with "--"; then the argument says so.
            if (*value && value->value().rfind("--", 0) == 0) {
                bool given = false;
                for (const std::string& a : args) given = given || a.find("=" + value->value()) != std::string::npos;
                if (!given) std::abort();
            }
        }
        if (options.frames < -1 || options.windowWidth < 1 || options.windowHeight < 1) std::abort();
    }
    (void)swerve::AppOptions::HelpText();
    return 0;
}
