/*
 * Records the handshake's arrivals so that repeats change nothing, and lists the gaps left.
 */
#include "match/MatchHandshake.h"

namespace swerve {

bool MatchHandshake::OnLoadComplete(int32_t actor) {
    // A repeat after the set is full would otherwise return true again.
    if (AllLoaded()) return false;
    loaded_.insert(actor);
    return AllLoaded();
}

bool MatchHandshake::OnSeed(bool fromHost, int32_t seed) {
    // Seed 0 is valid, so hasSeed_ marks it taken.
    if (!fromHost || hasSeed_ || seed < 0 || seed > SEED_MAX) return false;
    seed_ = seed;
    hasSeed_ = true;
    return true;
}

// Empty exactly when Complete() is true.
std::string MatchHandshake::Missing() const {
    std::string s;
    auto add = [&s](const std::string& part) { s += (s.empty() ? "" : ", ") + part; };
    if (!AllLoaded()) add("loads " + std::to_string(LoadCount()) + "/" + std::to_string(PLAYERS));
    if (!hasSeed_) add("seed");
    if (!enemyRacket_) add("racket");
    if (!enemyProfile_) add("profile");
    return s;
}

}  // namespace swerve
