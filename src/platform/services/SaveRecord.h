// SaveRecord: the player's cloud record at users/<uid>/save, the five match counters. Both sides
// read it with the same rules: the service refuses a write that breaks them, the game drops a read
// that does (a record from an older or a broken client must never drive the rating or the
// computer's level).
//
// The JSON form is an object with exactly the members winCnt, defeatCnt, mmr, winningStreak and
// difficBoost, each a JSON integer (not a float, not a string) within the bounds below.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace swerve::cloud {

struct SaveRecord {
    static constexpr int MAX_COUNT = 100'000'000;  // wins, defeats, streak: far past any real player
    static constexpr int MIN_MMR = 10;             // the rating never goes below 10 in play
    static constexpr int MAX_MMR = 10'000'000;
    static constexpr int MAX_BOOST = 1'000;  // a boost grants a handful of wins

    int winCnt = 0;
    int defeatCnt = 0;
    int mmr = 100;
    int winningStreak = 0;
    int difficBoost = 0;

    // nullopt, with the reason in *why when given, for anything but a sound record.
    static std::optional<SaveRecord> Parse(std::string_view json, std::string* why = nullptr);
    // The record as compact JSON, members in the order above.
    std::string Json() const;
    // Whether the values are within the bounds above; *why names the first that is not.
    bool InRange(std::string* why = nullptr) const;

    bool operator==(const SaveRecord&) const = default;
};

// What a read of users/<uid>/save came back with, as the game sees it. Only a 404 "absent" is a
// player without a record; every other failure (no answer, a refusal, a reply of the wrong shape)
// is a failed read, which must never lead to a write over the cloud copy.
struct SaveRead {
    enum class Kind { Record, Absent, Bad, Failed };
    Kind kind = Kind::Failed;
    SaveRecord record;     // Record only
    int64_t revision = 0;  // Record and Bad: the revision read
    std::string why;       // Bad and Failed

    // status and body of the service's reply ({"path","value","revision"} on success).
    static SaveRead FromReply(int status, const nlohmann::json& body);
};

}  // namespace swerve::cloud
