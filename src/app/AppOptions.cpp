#include "app/AppOptions.h"

#include <charconv>

namespace swerve {

namespace {
template <typename T>
bool ParseNumber(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}
}  // namespace

std::string AppOptions::HelpText() {
    return "Usage: swerve [options]\n"
           "\n"
           "A 3D arcade game for one player against the computer or a friend online.\n"
           "\n"
           "Options:\n"
           "  --help              show this help and exit\n"
           "  --headless          run without a window, sound or input\n"
           "  --frames N          run N frames (1/60 s of game time each, as fast as possible)\n"
           "                      without a window, then quit and exit 0\n"
           "  --data-dir DIR      folder of the preference store and local data\n"
           "                      (default: $SWERVE_DATA_DIR, else $XDG_DATA_HOME/swerve,\n"
           "                      else ~/.local/share/swerve)\n"
           "  --resources DIR     folder of the game's resources (default: $SWERVE_RESOURCES,\n"
           "                      else the resources folder next to the program)\n"
           "  --scene NAME        first screen: lobby (default) or game (a match at once)\n"
           "  --seed N            seed of the shared random generator (default: from the clock)\n";
}

std::optional<std::string> AppOptions::Parse(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* what) -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            (void)what;
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--headless") {
            headless = true;
        } else if (a == "--frames") {
            auto v = value("N");
            if (!v || !ParseNumber(*v, frames) || frames < 0) return "--frames needs a whole number of frames, 0 or more";
        } else if (a == "--data-dir") {
            auto v = value("DIR");
            if (!v || v->empty()) return "--data-dir needs a folder";
            dataDir = *v;
        } else if (a == "--resources") {
            auto v = value("DIR");
            if (!v || v->empty()) return "--resources needs a folder";
            resources = *v;
        } else if (a == "--scene") {
            auto v = value("NAME");
            if (!v || (*v != "lobby" && *v != "game")) return "--scene takes lobby or game";
            scene = *v;
        } else if (a == "--seed") {
            auto v = value("N");
            uint32_t s = 0;
            if (!v || !ParseNumber(*v, s)) return "--seed needs a whole number from 0 to 4294967295";
            seed = s;
        } else {
            return "unknown option " + a + " (see --help)";
        }
    }
    return std::nullopt;
}

}  // namespace swerve
