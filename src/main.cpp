// swerve: the game. See `swerve --help`.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#ifndef __EMSCRIPTEN__
#include "FingerBot.h"
#endif
#include "app/AppOptions.h"
#include "app/Application.h"
#include "platform/prefs/DataDirLock.h"
#include "platform/sdl/SdlWindow.h"
#include "run/OptionManager.h"

int main(int argc, char** argv) {
    swerve::AppOptions options;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (auto error = options.Parse(args)) {
        std::fprintf(stderr, "swerve: %s\n", error->c_str());
        return 2;
    }
    // Answered before any Application is built; a faulty argument has already ended the run with
    // 2.
    if (options.help) {
        std::fputs(swerve::AppOptions::HelpText().c_str(), stdout);
        return 0;
    }
    // Construction sits inside the try too, so what the constructor throws is also reported; bot
    // and app are destroyed before a handler prints.
    try {
#ifdef __EMSCRIPTEN__
        // In the browser the frames run after main has returned, so the run is never freed.
        return (new swerve::Application(options, argv[0]))->Run();
#else
        swerve::Application app(options, argv[0]);
        std::unique_ptr<swerve::FingerBot> bot;
        // When Make returns null no hook is set and the game runs without a bot. The hook refers
        // to the local bot, which must therefore outlive Run.
        if (!options.autoplay.empty() && (bot = swerve::FingerBot::Make(options.autoplay))) {
            app.SetFrameHook([&bot](swerve::Engine& engine) {
                // The simulator's player drags as a finger does: the racket moves by the drag.
                swerve::OptionManager::followPointerIdx() = 0;
                bot->Frame(engine);
            });
        }
        return app.Run();
#endif
    } catch (const swerve::BadTableError& e) {
        // Handlers are tried in order, so std::exception must stay last: placed first, it would
        // catch any of these types derived from it and return 1 instead of 2.
        std::fprintf(stderr, "swerve: a shipped table is faulty: %s\n", e.what());
        return 2;
    } catch (const swerve::NoDisplayError& e) {
        std::fprintf(stderr, "swerve: %s\n", e.what());
        return 2;
    } catch (const swerve::UsageError& e) {
        std::fprintf(stderr, "swerve: %s\n", e.what());
        return 2;
    } catch (const swerve::DataDirInUse& e) {
        std::fprintf(stderr, "swerve: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        // Status 1 marks a failure with no handler of its own above.
        std::fprintf(stderr, "swerve: %s\n", e.what());
        return 1;
    }
}
