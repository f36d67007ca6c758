// MatchHandshake: where the start of a networked match stands on one device. Both devices announce
// that their match screen has loaded; the host then hands out the one seed of the match; each
// device needs the other's racket and profile before the first round. Calls arrive from the
// network in any order and may repeat, so each is counted once per sender, the seed only from the
// host and only once; what is still missing can be named for the log when the wait runs out.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace swerve {

class MatchHandshake {
public:
    static constexpr int PLAYERS = 2;
    // Seconds of real time from the match screen's first frame to a complete handshake; past it
    // the device leaves the room and goes back to the lobby with a notice.
    static constexpr double TIMEOUT_SECONDS = 10.0;
    // Seeds are drawn from 0..SEED_MAX.
    static constexpr int32_t SEED_MAX = 99;

    // A load announcement from a player. True exactly once: on the announcement that completes the
    // set of players, when each device creates its racket.
    bool OnLoadComplete(int32_t actor);
    int LoadCount() const { return int(loaded_.size()); }
    bool AllLoaded() const { return LoadCount() >= PLAYERS; }

    // The match's seed. Taken only from the room host, the first time, and only in range: a seed
    // from the guest or a second one would leave the two devices' generators apart.
    bool OnSeed(bool fromHost, int32_t seed);
    bool HasSeed() const { return hasSeed_; }
    int32_t Seed() const { return seed_; }

    void SetEnemyRacket(bool found) { enemyRacket_ = found; }
    void SetEnemyProfile(bool known) { enemyProfile_ = known; }
    bool Complete() const { return AllLoaded() && hasSeed_ && enemyRacket_ && enemyProfile_; }
    // "loads 1/2, seed, racket": what the handshake still waits for, for the log.
    std::string Missing() const;

private:
    std::set<int32_t> loaded_;
    int32_t seed_ = 0;
    bool hasSeed_ = false;
    bool enemyRacket_ = false;
    bool enemyProfile_ = false;
};

}  // namespace swerve
