/*
 * Plays one match through the game's own lobby in real time and reports it as JSON lines on
 * stdout, with failures explained on stderr. PlayOnline installs the transport, steps frames until
 * the lobby is up, presses the button for the wanted room, then looks at the game after every
 * frame until the lobby returns. It learns what happened by polling: life counts give the points,
 * named labels give the room code and notices. The result is 0 for a match that ended in a win or
 * a defeat, 1 otherwise.
 */
#include "OnlinePlay.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "ContactLog.h"
#include "FingerBot.h"
#include "match/GameCtrl.h"
#include "net/MatchMgr.h"
#include "protocol/GameCallTable.h"
#ifndef __EMSCRIPTEN__
#include "platform/net/WebSocketTransport.h"
#endif
#include "net/MatchStateBtn.h"
#include "platform/net/EnetTransport.h"
#include "platform/net/RoomClient.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "run/GameManager.h"

namespace swerve {
namespace {

// Quotes and backslashes are escaped and control characters dropped, so a line break in a notice
// cannot split the JSON line. The cast matters where char is signed: bytes of UTF-8 text from 0x80
// up would compare as negative and be dropped too.
std::string Json(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) continue;
        out += c;
    }
    return out + "\"";
}

// The first label of that name wins. A missing label and a blank one both give an empty string,
// which the callers take as nothing to report.
std::string TextNamed(Engine& engine, const char* name) {
    for (Text* t : engine.FindObjectsOfType<Text>(true)) {
        if (t->object().name() == name) return t->text;
    }
    return {};
}

const char* RoleName(MatchRole role) {
    switch (role) {
        case MatchRole::Host: return "host";
        case MatchRole::Guest: return "guest";
        case MatchRole::Computer: return "computer";
    }
    return "?";
}

}  // namespace

int PlayOnline(Engine& engine, VirtualClock& clock, FingerBot& bot, const OnlineOptions& o) {
    Engine::Scope scope(engine);
    // ws://: the server's WebSocket door, as a phone's page reaches it.
    net::TransportFactory transport = net::EnetTransport::Factory(o.server);
#ifndef __EMSCRIPTEN__
    if (o.server.webSocket) transport = net::WebSocketTransport::Factory(o.server);
#endif
    net::RoomClient::Of(engine).Setup(GameCallTable(), transport);
    if (!o.server.webSocket) net::RoomClient::Of(engine).SetRedirects(net::EnetTransport::Redirects());
    const auto wallStart = std::chrono::steady_clock::now();
    const double frame = 1.0 / 60.0;
    double next = 0;
    // Real time: the other player and the server run on theirs.
    std::optional<ContactLog> contacts;
    // With no file given the optional stays empty and step skips the log. Any return destroys the
    // log, which takes it out of the engine's systems.
    if (o.contacts) contacts.emplace(engine, o.contacts);
    const auto step = [&] {
        bot.Frame(engine);
        // The schedule is absolute, so a late frame does not delay the ones after it. Frame 10 is
        // due at 0.1667 s; if frame 9 finishes at 0.18, the sleep returns at once and frame 11 is
        // still due at 0.1833.
        next += frame;
        std::this_thread::sleep_until(wallStart + std::chrono::duration<double>(next));
        // One reading serves both the game's clock and the contact log. EndFrame dates samples by
        // the reading the frame ran on, so a second one taken later would shift every logged time.
        const auto now = std::chrono::steady_clock::now();
        clock.Set(std::chrono::duration<double>(now - wallStart).count());
        engine.Frame();
        if (contacts) contacts->EndFrame(std::chrono::duration<double>(now.time_since_epoch()).count());
    };
    // The lobby and its matchmaking, with its first frame run.
    for (int i = 0;
         i < 600 && !(engine.activeSceneName() == GameManager::SCENE_LOBBY && engine.FindObjectOfType<MatchMgr>()); ++i)
        step();
    for (int i = 0; i < 3; ++i) step();
    // The wait above gives up after 600 frames, about 10 s, so the lobby may still be absent here.
    MatchMgr* mm = engine.FindObjectOfType<MatchMgr>();
    if (!mm) {
        std::fprintf(stderr, "swerve-sim: the lobby did not open\n");
        return 1;
    }
    // Any other room name, not just one meant for it, selects a random room.
    const MatchState wanted = o.room == "create-private" ? MatchState::CreatePrivateRoom
                              : o.room == "join"         ? MatchState::JoinPrivateRoom
                                                         : MatchState::JoinRandRoom;
    MatchStateBtn* button = nullptr;
    for (MatchStateBtn* b : engine.FindObjectsOfType<MatchStateBtn>(true)) {
        if (b->matchState == wanted) button = b;
    }
    if (!button) {
        std::fprintf(stderr, "swerve-sim: the lobby has no button for that room\n");
        return 1;
    }
    // The code reaches the matchmaking only through the input field, so it has to be there before
    // the button's action runs.
    if (wanted == MatchState::JoinPrivateRoom) {
        for (InputField* f : engine.FindObjectsOfType<InputField>(true)) {
            if (f->object().name() == "RoomCodeInput") f->SetText(o.code);
        }
    }
    mm->ConnectServerAndBehavior(*button);

    // Text the notice label already holds counts as seen; only a different one is printed later.
    std::string shownCode, shownNotice = TextNamed(engine, "ErrNoticeTxt");
    bool noticed = false;
    // The connection to the room server went before the match was decided: the game declares
    // the match won, but nobody beat anybody.
    bool aborted = false;
    // Get() turns null when the match screen is gone, which is what lets the loop below reach its
    // lobby branch.
    Ref<GameCtrl> game;
    int lastFor = 0, lastAgainst = 0, points = 0, score = 0, maxCombo = 0, curves = 0, otherCurves = 0;
    // Negative means not yet: start is set when a match is first seen, end when it is decided.
    double start = -1, end = -1;
    bool won = false, endedInWin = false;
    MatchRole role = MatchRole::Computer;
    while (clock.Now() < o.timeoutSeconds) {
        step();
        // Only a four-character text is taken for a room code, and the comparison with shownCode
        // prints it once rather than every frame.
        if (const std::string code = TextNamed(engine, "RoomCodeTxt");
            wanted == MatchState::CreatePrivateRoom && code.size() == 4 && code != shownCode) {
            shownCode = code;
            std::printf("{\"room\":%s}\n", Json(code).c_str());
            std::fflush(stdout);
        }
        if (const std::string notice = TextNamed(engine, "ErrNoticeTxt"); !notice.empty() && notice != shownNotice) {
            shownNotice = notice;
            // This stays set, so a notice seen while connected still ends the try if the
            // connection drops in a later frame before a match.
            noticed = true;
            std::printf("{\"notice\":%s}\n", Json(notice).c_str());
            std::fflush(stdout);
        }
        // A notice with no connection before any match is a definite failure (no server, a refusal,
        // a join that failed, a server that stopped answering): the try ends, naming it. A notice
        // while still connected (no random room to join: one is made) is not.
        if (start < 0 && noticed && !net::RoomClient::Of(engine).IsConnected()) {
            std::fprintf(stderr, "swerve-sim: matchmaking failed: %s\n", shownNotice.c_str());
            return 1;
        }
        if (!game) {
            game = engine.FindObjectOfType<GameCtrl>();
            if (GameCtrl* g = game.Get()) {
                start = clock.Now();
                role = g->Role();
            }
        }
        if (GameCtrl* g = game.Get()) {
            // Points are the lives lost out of 3: an enemy life of 2 and an own life of 3 read as
            // 1 to 0.
            const int pf = 3 - g->EnemyLife(), pa = 3 - g->MyLife();
            if (pf != lastFor || pa != lastAgainst) {
                ++points;
                std::printf("{\"point\":%d,\"won\":%s,\"pointsFor\":%d,\"pointsAgainst\":%d,\"delayMs\":%lld}\n",
                            points, pf > lastFor ? "true" : "false", pf, pa,
                            static_cast<long long>(g->NetworkDelayMs()));
                std::fflush(stdout);
                lastFor = pf;
                lastAgainst = pa;
            }
            if (g->IsEndGame() && end < 0) {
                end = clock.Now();
                // Checked in the frame the game ends, so a connection closed later, on the way
                // back to the lobby, does not count as an abort. A match against the computer
                // needs no connection.
                aborted = role != MatchRole::Computer && !net::RoomClient::Of(engine).IsConnected();
                // At once, not with the match line after the result screen: a watcher times the end.
                endedInWin = g->EndedInWin();
                std::printf("{\"end\":%s,\"gameSeconds\":%.3f}\n",
                            aborted           ? "\"aborted\""
                            : g->EndedInWin() ? "\"win\""
                                              : "\"defeat\"",
                            end - start);
                std::fflush(stdout);
            }
            // The frame that sets end no longer copies, so these totals stay as the last undecided
            // frame left them.
            if (end < 0) {
                score = g->Score();
                maxCombo = g->MaxComboCnt();
                curves = g->OwnCurves();
                otherCurves = g->OtherCurves();
            }
        } else if (start >= 0 && engine.activeSceneName() == GameManager::SCENE_LOBBY) {
            // What the match decided, as its end line said: the lobby may already have moved the
            // game's state on.
            won = endedInWin;
            break;
        }
        if (start < 0) mm = engine.FindObjectOfType<MatchMgr>();
    }
    // A match that began but ran out of time has start set and end still negative, and fails like
    // one that never began.
    if (start < 0 || end < 0) {
        std::fprintf(stderr, "swerve-sim: no match was played to its end within %.0f s\n", o.timeoutSeconds);
        return 1;
    }
    std::printf(
        "{\"match\":1,\"outcome\":%s,\"role\":\"%s\",\"pointsFor\":%d,\"pointsAgainst\":%d,\"score\":%d,\"maxCombo\":%"
        "d,"
        "\"curves\":%d,\"otherCurves\":%d,\"gameSeconds\":%.3f}\n",
        aborted ? "\"aborted\""
        : won   ? "\"win\""
                : "\"defeat\"",
        RoleName(role), lastFor, lastAgainst, score, maxCombo, curves, otherCurves, end - start);
    std::fflush(stdout);
    // The match line is already out by now, so a reader of stdout gets the tally of an aborted
    // match too.
    if (aborted) {
        std::fprintf(stderr, "swerve-sim: the room server went away before the match was decided\n");
        return 1;
    }
    return 0;
}

}  // namespace swerve
