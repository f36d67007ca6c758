// swerve-sim: whole matches against the computer through the real game code and the real
// preference store, as fast as the machine allows. See --help.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FingerBot.h"
#include "OnlinePlay.h"
#include "ai/AIDifficulty.h"
#include "app/CommandLine.h"
#include "cloud/core/CloudService.h"
#include "match/GameCtrl.h"
#include "platform/core/Log.h"
#include "platform/device/IUrlOpener.h"
#include "platform/net/ServerAddress.h"
#include "platform/prefs/DataDir.h"
#include "platform/prefs/DataDirLock.h"
#include "platform/prefs/PrefStore.h"
#include "platform/resources/Resources.h"
#include "platform/services/Analytics.h"
#include "platform/services/CloudSetup.h"
#include "platform/ui/Button.h"
#include "run/GameManager.h"
#include "run/PlayerCloud.h"
#include "scenes/Scenes.h"
#include "scenes/ShippedTables.h"

namespace {

using namespace swerve;

// The neighbouring literals join into one string. The defaults quoted in it (100 matches, seed 1,
// tracker, auto) are held in Options, so a change to either place needs the other.
constexpr const char* kHelp =
    "Usage: swerve-sim [options]\n"
    "\n"
    "Plays whole matches against the computer through the game's own code, headless and as fast as\n"
    "the machine allows, with a simulated player that plays through pointer events.\n"
    "\n"
    "Options:\n"
    "  --matches N       matches to play (default 100; 0 with --sign-in: sign in only)\n"
    "  --seed S          seed of the shared random generator (default 1)\n"
    "  --data-dir DIR    preference store and events.jsonl (default: a fresh temporary folder,\n"
    "                    removed afterwards); the stored rating carries over between matches\n"
    "  --player KIND     idle (never touches), tracker (follows the ball), curver (follows and\n"
    "                    swipes at the hit to curve); default tracker\n"
    "  --level LEVEL     auto (the level the game would choose from the rating) or one of\n"
    "                    VeryEasy Easy Normal Hard VeryHard Hell NightMare Impossible\n"
    "  --resources DIR   the game's resources (default: found next to the program)\n"
    "  --json            one JSON object per match on standard output\n"
    "  --cloud URL       use the online service at URL (http://HOST:PORT), or \"local\" for the\n"
    "                    local service in the data folder; default: no service\n"
    "  --sign-in         press the lobby's leaderboard button before the first match (signing\n"
    "                    in and waiting for the cloud record) and again after the last one;\n"
    "                    the boards' address goes to standard error\n"
    "  --transfer-out    after the last match (and --sign-in), print a code that carries this\n"
    "                    player to another install: {\"transferCode\",\"expiresIn\"} on standard output\n"
    "  --transfer-in CODE\n"
    "                    before the first match, become the player a --transfer-out printed\n"
    "  --online          one match against another player through a room server, in real time:\n"
    "                    a JSON line per point and one for the match (with --room)\n"
    "  --server H:P      the room server (default $SWERVE_SERVER, else 127.0.0.1:7777)\n"
    "  --room HOW        create-private (prints the code), join CODE, or random\n"
    "  --contacts FILE   with --online: the ball of this side, a JSON line at the end of every\n"
    "                    physics step and at every racket and wall contact, on the machine's\n"
    "                    monotonic clock (tools/online_disagreement.py pairs two of them)\n"
    "  --help            this text\n"
    "\n"
    "A summary goes to standard error, with a progress bar when it is a terminal.\n";

// Filled by the option callbacks in main and checked for combinations once the whole line is
// parsed. The optional fields tell an option that was left out from one that was given.
struct Options {
    long matches = 100;
    uint32_t seed = 1;
    std::optional<std::string> dataDir;
    std::optional<std::string> resources;
    std::string player = "tracker";
    std::string level = "auto";
    bool json = false;
    std::optional<std::string> cloud;
    bool signIn = false;
    bool transferOut = false;
    std::string transferIn;
    bool online = false;
    std::optional<std::string> server;
    std::string room;
    std::string code;
    std::optional<std::string> contacts;
};

// Prints the address the game would open in the browser.
class PrintingUrlOpener final : public IUrlOpener {
public:
    // Launches nothing: the address is printed and kept, and main takes the kept one as proof that
    // a press of the button went all the way through.
    bool OpenURL(const std::string& url) override {
        std::fprintf(stderr, "swerve-sim: leaderboards at %s\n", url.c_str());
        opened.push_back(url);
        return true;
    }
    // Grows by one with each call and is not cleared, so main has to compare sizes to notice a
    // second press.
    std::vector<std::string> opened;
};

// Frames on the virtual clock until done() or `seconds` of wall time, letting the cloud worker run.
template <typename F>
bool RunUntil(Engine& engine, VirtualClock& clock, F done, double seconds) {
    // The deadline is in wall time because the service answers in real time, while the game's
    // clock may run far ahead. With a pause of at least 0.5 ms per frame, 30 s allow up to 60,000
    // frames, which is 1000 s of game time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the deadline, so one that already holds costs no frame, and
    // one that comes true during the last pass still counts as success.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // The clock moves first, so that the frame below runs with the new time.
        clock.Advance(1.0 / 60.0);
        engine.Frame();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

// The lobby's leaderboard button, pressed as a finger would.
bool PressLeaderboard(Engine& engine) {
    // Looked up at each press rather than kept, because the matches played between main's two
    // presses leave the lobby and load it again.
    Object* o = engine.FindObject("LeaderboardBtn");
    Button* b = o ? o->GetComponent<Button>() : nullptr;
    if (!b) return false;
    // Runs the click's listeners directly, without a pointer event passing through the engine.
    b->onClick.Invoke();
    return true;
}

// Accepts a value only when the whole string is a number: for "12x" the parse stops at the x, so p
// is not the end and the result is false. An empty string, a minus sign for an unsigned type and a
// number out of range (4294967296 for the seed) are refused too, and the last leaves out
// unchanged.
template <typename T>
bool Number(const std::string& s, T& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// Returns 2, the exit code for bad options and failed preparation, so a caller in main can write
// return Fail(...). A run that starts and then goes wrong ends with 1 instead.
int Fail(const std::string& message) {
    std::fprintf(stderr, "swerve-sim: %s (see --help)\n", message.c_str());
    return 2;
}

// The quotes are added here, so the %s this fills in the match line must have none of its own.
std::string JsonString(std::string_view s) { return "\"" + JsonEscape(s) + "\""; }

}  // namespace

// Works in stages: read and check the options, prepare the resources, the data folder and its
// lock, then play, and finally take everything down in a fixed order. The earlier stages return at
// once on failure; during play most failures are noted in exitCode instead, so that the shutdown
// still runs.
int main(int argc, char** argv) {
    Options o;
    bool help = false;
    // Names the return type in full, so a callback can return either a message or nullopt, which
    // stands for an accepted value.
    const auto error = [](std::string text) { return std::optional<std::string>(std::move(text)); };
    CommandLine line;
    // The callbacks only store and check single values. Rules that involve two options wait until
    // after the parse, so the order on the command line does not matter.
    line.Flag({"--help", "-h"}, [&] { help = true; });
    line.Flag({"--json"}, [&] { o.json = true; });
    line.Flag({"--sign-in"}, [&] { o.signIn = true; });
    line.Flag({"--transfer-out"}, [&] { o.transferOut = true; });
    line.Flag({"--online"}, [&] { o.online = true; });
    // The address is parsed here only to refuse a bad one early. The text is what is kept, and it
    // is parsed again when the online match is set up.
    line.Value({"--server"}, "HOST:PORT", [&](const std::string& v) -> std::optional<std::string> {
        net::ServerAddress a;
        std::string why;
        if (!net::ServerAddress::Parse(v, a, why)) return error("--server: " + why);
        o.server = v;
        return std::nullopt;
    });
    line.Value({"--room"}, "create-private, join CODE or random",
               [&](const std::string& v) -> std::optional<std::string> {
                   if (v == "create-private" || v == "random") {
                       o.room = v;
                   } else if (v.rfind("join ", 0) == 0 && v.size() == 9) {
                       // The value arrives as one string: "join 1234" has 5 + 4 = 9 characters,
                       // and substr(5) leaves "1234".
                       o.room = "join";
                       o.code = v.substr(5);
                   } else {
                       return error("--room takes create-private, join CODE or random");
                   }
                   return std::nullopt;
               });
    line.Value({"--contacts"}, "a file", [&](const std::string& v) -> std::optional<std::string> {
        if (v.empty()) return error("--contacts needs a file");
        o.contacts = v;
        return std::nullopt;
    });
    line.Value({"--cloud"}, "an address or local", [&](const std::string& v) -> std::optional<std::string> {
        std::string why;
        if (v != "local" && !cloud::HttpCloudBackend::NormalizeUrl(v, &why)) return error("--cloud: " + why);
        o.cloud = v;
        return std::nullopt;
    });
    line.Value({"--transfer-in"}, "a transfer code", [&](const std::string& v) -> std::optional<std::string> {
        // The normal form serves only as a test; the code is kept as it was typed.
        if (cloud::CloudService::NormalTransferCode(v).empty())
            return error("--transfer-in needs the 12 letters and digits a --transfer-out printed");
        o.transferIn = v;
        return std::nullopt;
    });
    line.Value({"--matches"}, "a number of matches", [&](const std::string& v) -> std::optional<std::string> {
        // Zero passes here and is judged after the parse, because it is allowed together with
        // --sign-in.
        if (!Number(v, o.matches) || o.matches < 0) return error("--matches needs a whole number of 0 or more");
        return std::nullopt;
    });
    line.Value({"--seed"}, "a number", [&](const std::string& v) -> std::optional<std::string> {
        if (!Number(v, o.seed)) return error("--seed needs a whole number from 0 to 4294967295");
        return std::nullopt;
    });
    line.Value({"--data-dir"}, "a folder", [&](const std::string& v) -> std::optional<std::string> {
        if (v.empty()) return error("--data-dir needs a folder");
        o.dataDir = v;
        return std::nullopt;
    });
    line.Value({"--resources"}, "a folder", [&](const std::string& v) -> std::optional<std::string> {
        if (v.empty()) return error("--resources needs a folder");
        o.resources = v;
        return std::nullopt;
    });
    line.Value({"--player"}, "idle, tracker or curver", [&](const std::string& v) -> std::optional<std::string> {
        // Makes a bot just to learn whether the name is known and drops it at once. The one that
        // plays is made later from o.player.
        if (!FingerBot::Make(v)) return error("--player takes idle, tracker or curver");
        o.player = v;
        return std::nullopt;
    });
    line.Value({"--level"}, "auto or a level name", [&](const std::string& v) -> std::optional<std::string> {
        if (v != "auto" && !AIDifficulty::DifficultyFromName(v)) return error("--level takes auto or a level name");
        o.level = v;
        return std::nullopt;
    });
    // "--room join CODE" is three words on the command line; the parser takes one value.
    std::vector<std::string> args(argv + 1, argv + argc);
    // Turns {"--room", "join", "1234"} into {"--room", "join 1234"}. The bound i + 2 keeps both
    // look-aheads inside the list, so a join with no word after it stays as it is and is refused
    // by the --room callback.
    for (size_t i = 0; i + 2 < args.size(); ++i) {
        if (args[i] == "--room" && args[i + 1] == "join") {
            args[i + 1] += " " + args[i + 2];
            args.erase(args.begin() + long(i) + 2);
        }
    }
    if (auto bad = line.Parse(args)) return Fail(*bad);
    // Looked at after the parse and before the combination checks: a faulty option beside --help
    // is still an error, but --help with --online and no --room prints the text.
    if (help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (o.signIn && !o.cloud) return Fail("--sign-in needs --cloud");
    if ((o.transferOut || !o.transferIn.empty()) && !o.cloud)
        return Fail("--transfer-out and --transfer-in need --cloud");
    // A transfer code carries an existing player, and in this program one comes from signing in or
    // from claiming another code.
    if (o.transferOut && !o.signIn && o.transferIn.empty())
        return Fail("--transfer-out needs a player: --sign-in or --transfer-in");
    if (o.online && o.room.empty()) return Fail("--online needs --room");
    if (o.online && o.room == "join" && o.code.size() != 4) return Fail("--room join needs the room's four digits");
    if (o.contacts && !o.online) return Fail("--contacts goes with --online");
    // Before anything is made, so that a path that cannot be written leaves nothing behind.
    std::FILE* contacts = nullptr;
    // Without --contacts the second half is not evaluated and the pointer stays null, which
    // OnlineOptions takes as no output. Opening with "w" empties a file that already exists.
    if (o.contacts && !(contacts = std::fopen(o.contacts->c_str(), "w"))) {
        return Fail("--contacts: cannot write " + *o.contacts + ": " + std::strerror(errno));
    }
    if (o.matches == 0 && !o.signIn)
        return Fail("--matches 0 plays nothing; it goes with --sign-in (sign in and restore only)");

    // Quiet unless something goes wrong: the game's info lines would drown the summary.
    Log::SetSink([](LogLevel level, std::string_view text) {
        // A string_view need not end in a zero byte, so the length is passed along with the
        // pointer.
        if (level != LogLevel::Info) std::fprintf(stderr, "[swerve] %.*s\n", int(text.size()), text.data());
    });

    // The resources and their tables before the data folder, which a failure would leave behind.
    std::unique_ptr<Resources> resources;
    // The pointer is declared outside the try because the engine is later given the bare address,
    // so the resources have to live until the end of main.
    try {
        resources = std::make_unique<Resources>(Resources::FindRoot(o.resources, argv[0]));
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    try {
        // A faulty table ends the run with 2 like a wrong option, but the message is printed
        // directly, without the pointer to --help.
        CheckShippedTables(*resources);
    } catch (const BadTableError& e) {
        std::fprintf(stderr, "swerve-sim: a shipped table is faulty: %s\n", e.what());
        return 2;
    }

    std::filesystem::path dataDir;
    // Set only for the temporary folder made below, so a folder named with --data-dir is not
    // deleted at the end.
    bool removeDataDir = false;
    try {
        if (o.dataDir) {
            dataDir = DataDir::Resolve(o.dataDir);
        } else {
            // A folder no other run has: named after the process id, a folder left by a killed run
            // whose id came round again was read as this run's progress, and in the browser build,
            // where every process has the same id, two runs at once shared one.
            std::string name = (std::filesystem::temp_directory_path() / "swerve-sim-XXXXXX").string();
            // mkdtemp makes the folder and writes its real name over the six X characters, so it
            // needs the string's own writable buffer. Afterwards name holds the path.
            if (!::mkdtemp(name.data())) {
                return Fail("cannot make a temporary folder in " + std::filesystem::temp_directory_path().string());
            }
            dataDir = name;
            removeDataDir = true;
        }
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    // Held from before the preference store is opened until after the inner block has closed it.
    // It is an optional so that it can be released before the folder is removed.
    std::optional<DataDirLock> lock;
    try {
        lock.emplace(DataDirLock::Acquire(dataDir));
    } catch (const DataDirInUse& e) {
        std::fprintf(stderr, "swerve-sim: %s\n", e.what());
        return 2;
    }

    // Stays 0 as long as the run goes well. The match loop and the second leaderboard press look
    // at it and are skipped after a failure.
    int exitCode = 0;
    {
        // The store, the analytics and the clock are declared before the engine, which holds
        // pointers to them, so they are destroyed after it.
        PrefStore prefs = PrefStore::Open(dataDir);
        LocalAnalytics analytics(dataDir / "events.jsonl");
        VirtualClock clock;
        auto engine = std::make_unique<Engine>(&clock);
        engine->SetPrefs(&prefs);
        engine->SetResources(resources.get());
        engine->Provide<IAnalytics>(&analytics);
        std::unique_ptr<cloud::CloudSetup> cloudSetup;
        PrintingUrlOpener opener;
        if (o.cloud) {
            try {
                cloudSetup = std::make_unique<cloud::CloudSetup>(
                    dataDir, *o.cloud == "local" ? std::string() : *o.cloud, cloud::OpenLocalService,
                    SWERVE_TEST_MODE != 0, analytics, resources->Root() / "Ads" / "house_ads.json",
                    resources->Root() / "Sprite" / "NationalFlag");
            } catch (const std::exception& e) {
                return Fail(e.what());
            }
            if (!o.transferIn.empty()) {
                // Before the game starts, as a player who types the code on the new install.
                const cloud::Reply r = cloudSetup->client().ClaimTransfer(cloudSetup->backend(), o.transferIn);
                if (!r.ok()) return Fail("--transfer-in: the service refused the code: " + r.body.dump());
                std::fprintf(stderr, "swerve-sim: this install is now player %s\n", cloudSetup->client().Uid().c_str());
            }
            cloudSetup->Attach(*engine);
            engine->Provide<IUrlOpener>(&opener);
        }
        // Seeded before the first scene is loaded, so numbers drawn during loading already follow
        // from --seed.
        engine->random().InitState(o.seed);
        // The setting is static and holds for every match of the run. With auto it is left alone,
        // and the game chooses from the rating, which changes between matches.
        if (o.level != "auto") AIDifficulty::forcedDifficulty() = AIDifficulty::DifficultyFromName(o.level);
        RegisterScenes(*engine);
        engine->LoadScene(GameManager::SCENE_LOBBY);
        // One bot plays all the matches, so whatever it keeps between frames also carries over
        // from match to match.
        auto bot = FingerBot::Make(o.player);
        // Kept across frames and matches. The match loop counts on it reading as null once the
        // controller is gone: that shows the match scene has been left, and it starts a new search
        // in the next match.
        Ref<GameCtrl> gameRef;

        const bool bar = !o.json || ::isatty(2);
        // Descriptor 2 is standard error. When it goes to a file there is no bar, so the file gets
        // no carriage returns.
        const bool terminal = ::isatty(2) && bar;
        long wins = 0, defeats = 0, pointsFor = 0, pointsAgainst = 0;
        double gameSeconds = 0;
        const auto wallStart = std::chrono::steady_clock::now();
        const double frame = 1.0 / 60.0;

        // The scene's name alone is not enough: the game manager and the button must also be
        // there, since the press that follows looks the button up.
        const auto toLobby = [&] {
            return engine->activeSceneName() == GameManager::SCENE_LOBBY && engine->Service<GameManager>() &&
                   engine->FindObject("LeaderboardBtn");
        };
        // A refused save counts as finished, or the wait would run to its limit with nothing more
        // to come. This reads cloudSetup without a check, so call it only under --sign-in, which
        // requires --cloud.
        const auto settled = [&] {
            PlayerCloud* fm = engine->Service<PlayerCloud>();
            return fm && (fm->IsSaveSettled() || fm->IsSaveRefused()) && cloudSetup->worker().Outstanding() == 0;
        };
        if (o.signIn) {
            // The press is tried only once the lobby has come up within 10 s. A missing lobby and
            // a missing button end in the same message.
            if (!RunUntil(*engine, clock, toLobby, 10) || !PressLeaderboard(*engine)) {
                std::fprintf(stderr, "swerve-sim: the lobby shows no leaderboard button\n");
                exitCode = 1;
            } else if (!RunUntil(
                           *engine, clock, [&] { return settled() && !opener.opened.empty(); }, 30)) {
                std::fprintf(stderr, "swerve-sim: the sign-in or the cloud record did not finish within 30 s\n");
                exitCode = 1;
            }
        }

        if (o.online) {
            OnlineOptions online;
            std::string where =
                o.server ? *o.server : (std::getenv("SWERVE_SERVER") ? std::getenv("SWERVE_SERVER") : "");
            std::string why;
            // An empty text leaves the address that OnlineOptions starts with. The message can
            // name the environment variable because --server was already checked during the parse.
            if (!where.empty() && !net::ServerAddress::Parse(where, online.server, why))
                return Fail("SWERVE_SERVER: " + why);
            online.room = o.room;
            online.code = o.code;
            online.contacts = contacts;
            exitCode = PlayOnline(*engine, clock, *bot, online);
            // Buffered lines may reach the disk only at the close, so a full disk can show up here
            // first. The close stands before the exitCode test so that it also happens after a
            // failed match; only the message depends on that test.
            if (contacts && std::fclose(contacts) != 0 && exitCode == 0) {
                std::fprintf(stderr, "swerve-sim: writing %s failed\n", o.contacts->c_str());
                exitCode = 1;
            }
            // The default is 100, so without this the matches against the computer would follow
            // the online one.
            o.matches = 0;
        }
        for (long m = 1; exitCode == 0 && m <= o.matches; ++m) {
            // Lobby → loading screen → match → loading screen → lobby.
            while (engine->activeSceneName() != GameManager::SCENE_LOBBY || !engine->Service<GameManager>()) {
                clock.Advance(frame);
                engine->Frame();
            }
            // Starts the match through the game manager instead of a lobby button. The frames
            // below carry it through the loading screen.
            engine->Service<GameManager>()->ChangeGameState(GameState::PlayMulti);
            int score = 0, maxCombo = 0, myLife = 0, enemyLife = 0;
            // -1 means not seen yet. start is taken at the first frame with a controller and end
            // at the first that reports the match over, so loading time is left out of the match's
            // length.
            double start = -1, end = -1;
            // An hour of game time is 3600 x 60 = 216,000 frames, the most a single match may take
            // before it is given up.
            const double timeout = clock.Now() + 3600.0;
            while (clock.Now() < timeout) {
                // The bot acts before the frame, so its input is there when the game runs.
                bot->Frame(*engine);
                clock.Advance(frame);
                engine->Frame();
                if (!gameRef) gameRef = engine->FindObjectOfType<GameCtrl>();
                GameCtrl* game = gameRef.Get();
                if (game) {
                    if (start < 0) start = clock.Now();
                    // Copied in every frame because the controller is gone by the time the lobby
                    // is back; the values of its last frame are the result.
                    score = game->Score();
                    maxCombo = game->MaxComboCnt();
                    myLife = game->MyLife();
                    enemyLife = game->EnemyLife();
                    if (game->IsEndGame() && end < 0) end = clock.Now();
                } else if (start >= 0 && engine->activeSceneName() == GameManager::SCENE_LOBBY) {
                    // start >= 0 matters here: in the first frames the old lobby is still active,
                    // and without that test the loop would end before the match began.
                    break;
                }
            }
            if (end < 0) {
                std::fprintf(stderr, "swerve-sim: match %ld did not end within an hour of game time\n", m);
                exitCode = 1;
                break;
            }
            // Read after the return to the lobby, so it counts on the state keeping the outcome
            // until then. Anything other than GameWin is booked as a defeat.
            const bool won = GameManager::gameState() == GameState::GameWin;
            (won ? wins : defeats)++;
            // Each side is taken to start with 3 lives, and a life lost is a point for the other.
            // With enemyLife 0 and myLife 1 the match stands 3 : 2. A different number of starting
            // lives has to be changed here too.
            const int pf = 3 - enemyLife, pa = 3 - myLife;
            pointsFor += pf;
            pointsAgainst += pa;
            gameSeconds += end - start;
            if (o.json) {
                // The format and its arguments must stay in step. The last eight values are read
                // from the preference store after the match, so they show the record with this
                // match's effect; the second argument of each read stands in for a missing key,
                // such as 100 for MMR.
                std::printf(
                    "{\"match\":%ld,\"outcome\":%s,\"pointsFor\":%d,\"pointsAgainst\":%d,\"score\":%d,\"maxCombo\":%d,"
                    "\"gameSeconds\":%.3f,\"difficulty\":%s,\"aiTypeFlags\":%d,\"prefs\":{\"WinCnt\":%d,\"DefeatCnt\":%"
                    "d,"
                    "\"MMR\":%d,\"WinStreak\":%d,\"AIBoostCnt\":%d,\"BestMultiScore\":%d,\"BestMultiCombo\":%d,"
                    "\"BestMultiPlayTime\":%g}}\n",
                    m, won ? "\"win\"" : "\"defeat\"", pf, pa, score, maxCombo, end - start,
                    JsonString(AIDifficulty::DifficultyName(AIDifficulty::difficulty())).c_str(),
                    AIDifficulty::aiTypeFlags(), prefs.GetInt(GameManager::SAVESTR_MULTI_WIN, 0),
                    prefs.GetInt(GameManager::SAVESTR_MULTI_DEFEAT, 0),
                    prefs.GetInt(GameManager::SAVESTR_MULTI_MMR, 100),
                    prefs.GetInt(GameManager::SAVESTR_MULTI_WINNING_STREAK, 0),
                    prefs.GetInt(GameManager::SAVESTR_MULTI_DIFFICULTY_BOOST_CNT, 0),
                    prefs.GetInt(GameManager::SAVESTR_MULTI_SCORE, 0),
                    prefs.GetInt(GameManager::SAVESTR_MULTI_COMBO, 0),
                    double(prefs.GetFloat(GameManager::SAVESTR_MULTI_PLAYTIME, 0)));
                // Output to a pipe is held in a buffer, so without the flush a reader would get
                // the lines in late batches instead of one per finished match.
                std::fflush(stdout);
            }
            if (terminal) {
                const int width = 40;
                // After 25 of 100 matches this is 0.25 x 40 = 10, giving 10 signs and 30 spaces.
                const int filled = int(double(m) / double(o.matches) * width);
                // The carriage return draws over the previous bar. The precision cuts the literal
                // to the filled part and the padded empty string supplies the rest, so width must
                // not exceed the literal's length.
                std::fprintf(stderr, "\r[%.*s%*s] %ld/%ld", filled,
                             "========================================", width - filled, "", m, o.matches);
            }
        }
        if (terminal) std::fputs("\n", stderr);
        if (o.signIn && exitCode == 0) {
            // The first press has already put an address in the list, so the second is recognised
            // by growth and not by the list being non-empty.
            const size_t before = opener.opened.size();
            if (!RunUntil(*engine, clock, toLobby, 10) || !PressLeaderboard(*engine) ||
                !RunUntil(
                    *engine, clock, [&] { return settled() && opener.opened.size() > before; }, 30)) {
                std::fprintf(stderr,
                             "swerve-sim: the leaderboard press after the matches did not finish within 30 s\n");
                exitCode = 1;
            }
        }
        if (cloudSetup) {
            // The order matters: quitting and one last frame come first, so that requests made on
            // the way out are queued before Finish waits, with a limit of 10 s.
            engine->Quit();
            engine->Frame();
            cloudSetup->Finish(10.0);
            engine->Provide<IUrlOpener>(nullptr);
            if (o.transferOut) {
                // Asked for after Finish, so the last saves have had their time to reach the
                // service before another install takes the player over.
                const cloud::Reply r = cloudSetup->client().StartTransfer(cloudSetup->backend());
                if (r.ok()) {
                    std::printf("%s\n", r.body.dump().c_str());
                } else {
                    std::fprintf(stderr, "swerve-sim: no transfer code: %s\n", r.body.dump().c_str());
                    exitCode = 1;
                }
            }
        }
        // Counts from before the sign-in to after the cloud's shutdown, so with --cloud the speed
        // in the summary includes that waiting.
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        // Zero when only a sign-in was asked for; the averages below test it before they divide.
        const long played = wins + defeats;
        if (!o.online) {  // an online run has said everything in its JSON lines
            std::fprintf(stderr,
                         "swerve-sim: %ld matches, player %s, level %s: %ld wins, %ld defeats (win rate %.1f %%), "
                         "mean points %.2f : %.2f, %.0f game seconds in %.2f wall seconds (%.0f x real time)\n",
                         played, o.player.c_str(), o.level.c_str(), wins, defeats,
                         played ? 100.0 * double(wins) / double(played) : 0.0,
                         played ? double(pointsFor) / double(played) : 0.0,
                         played ? double(pointsAgainst) / double(played) : 0.0, gameSeconds, wall,
                         wall > 0 ? gameSeconds / wall : 0.0);
        }
        // The engine goes first, while the services it points to still exist. Left to the end of
        // the block, cloudSetup would be destroyed before it, being declared later.
        engine.reset();
        cloudSetup.reset();
    }
    // By now the block has closed the store and the event log, so nothing here still uses the
    // folder when it is released and then removed.
    lock.reset();
    if (removeDataDir) {
        std::error_code ec;
        // This overload reports through ec instead of throwing. The result is not looked at, so a
        // folder that cannot be removed does not change the exit code.
        std::filesystem::remove_all(dataDir, ec);
    }
    return exitCode;
}
