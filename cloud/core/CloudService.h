// CloudService: the rules of the game's online service, shared by the HTTP front (swerve-cloud)
// and the game's local backend (both through Route, CloudRoutes.h), so both behave alike. Every operation returns a
// Reply: an HTTP status and a JSON body, {"error":{"code":...,"message":...}} when refused.
//
// Sections: settings | identity | data tree | events | leaderboards | house ads.
//
// Identity comes in two steps. A device key (random, kept by the game in its data folder) buys a
// single-use code that lives a minute; the code buys a user id, an access token and a refresh
// token. Tokens go in "Authorization: Bearer" headers; the store keeps only their SHA-256.
//
// Who may do what: users/<uid>/... is read and written only with that user's access token (401
// without a valid one, 403 with another user's); every other path is refused (403). The record
// users/<uid>/save must be a sound SaveRecord whose counters moved no faster than matches can be
// played (CloudSettings). Scores need a token too; the wins board never holds more than the
// player's cloud record counts, and follows it down when the record is lowered. Events may come without a token (a
// player who never signed in still counts), but a token that is sent must be valid.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/core/CloudStore.h"
#include "platform/services/CloudCall.h"
#include "platform/services/SaveRecord.h"

namespace swerve::cloud {

struct BoardConfig {
    std::string id;
    std::string title;
    int64_t maxValue = 0;  // above this a post is refused as absurd
    bool boundByCloudWins = false;
};

struct AdUnitConfig {
    std::string id;
    std::string kind;  // "banner" or "interstitial"
    bool test = false;
};

struct CloudSettings {
    int64_t codeLifetimeMs = 60'000;
    int64_t transferLifetimeMs = int64_t{10} * 60'000;
    int64_t tokenLifetimeMs = 3'600'000;
    int64_t refreshLifetimeMs = 30LL * 24 * 3'600'000;
    size_t maxValueBytes = size_t{16} * 1024;
    size_t maxEventsPerBatch = 100;
    size_t maxParamsPerEvent = 25;
    size_t maxStringParam = 100;
    int maxTopLimit = 100;
    // The save says what its owner likes, so its counters are held to what play can do: no match
    // is shorter than minMatchMs (a versus panel of 3 s and three points of a 1.5 s serve and a
    // 2 s pause each already take 13.5 s), so wins + defeats rise by at most the time since the
    // account's first sign-in divided by it, less the matches already recorded, plus
    // firstRecordMatches (those played before the player ever signed in) and paceSlackMatches
    // (an upload overtaken by the next). Time without uploads banks up to bankedMatches (a day of
    // play without a pause: a player back after a month brings what was played offline), so a
    // record lowered cannot be raised back at once. A match moves the rating by at most
    // maxRatingChangePerMatch and the streak by one. A minMatchMs of 0 holds the save to none of
    // this (a service of one player).
    int64_t minMatchMs = 15'000;
    int firstRecordMatches = 200;
    int paceSlackMatches = 2;
    int bankedMatches = 5'760;
    int maxRatingChangePerMatch = 50;
    std::vector<BoardConfig> boards = {
        {BOARD_BEST_SCORE, "Best score", 10'000'000, false},
        {BOARD_WINS, "Wins", 100'000'000, true},
        {BOARD_BEST_COMBO, "Best combo", 1'000'000, false},
    };
    std::vector<AdUnitConfig> adUnits = {
        {UNIT_BANNER, "banner", false},
        {UNIT_INTERSTITIAL, "interstitial", false},
        {UNIT_INTERSTITIAL_ONLINE, "interstitial", false},
        {UNIT_TEST_BANNER, "banner", true},
        {UNIT_TEST_INTERSTITIAL, "interstitial", true},
    };
    // The address of a flag's picture for the leaderboard page, by two-letter code; empty (or no
    // function) shows the code as text.
    std::function<std::string(const std::string& code)> flagPicture;
    // A production service: test builds of the game read /v1/info and write nothing to it.
    bool production = false;
    // Milliseconds since the Unix epoch; tests put a virtual clock here.
    std::function<int64_t()> now;
};

class CloudService {
public:
    // Throws std::invalid_argument for settings that make no sense (no boards, a zero lifetime).
    CloudService(std::shared_ptr<CloudStore> store, CloudSettings settings = {});

    CloudStore& store() { return *store_; }
    const CloudSettings& settings() const { return settings_; }

    // ---- identity. Bodies as the HTTP front receives them.
    Reply SignInDevice(const nlohmann::json& body);  // {"deviceKey"} -> {"code","expiresIn"}
    Reply ExchangeCode(const nlohmann::json& body);  // {"code"} -> {"uid","token","refreshToken","expiresIn"}
    Reply Refresh(const nlohmann::json& body);       // {"refreshToken"} -> the same, the refresh token replaced
    Reply SignOut(const std::string& token);         // drops every token of the user
    // Carrying the identity to a new device (a reinstall, a new phone): a short code shown on the
    // device signed in, typed on the other, joins the other's device key to the same user. Taken
    // with the care of a sign-in code: random (60 bits), stored hashed, single-use, alive for
    // transferLifetimeMs; a claim buys tokens as a code exchange does.
    Reply StartTransfer(const std::string& token);  // -> {"transferCode","expiresIn"}
    Reply ClaimTransfer(
        const nlohmann::json& body);  // {"transferCode","deviceKey"} -> {"uid","token","refreshToken","expiresIn"}
    // A transfer code as typed ("abcd efgh-jkmn"): the 12 symbols, or empty when it is not one.
    static std::string NormalTransferCode(const std::string& typed);

    // ---- data tree. ifRevision: replace/remove only when the stored revision is that one (0:
    // only when absent); a stale one gets 409 with the current revision.
    Reply Read(const std::string& token, const std::string& path);
    Reply Replace(const std::string& token, const std::string& path, const nlohmann::json& value,
                  std::optional<int64_t> ifRevision);
    Reply Remove(const std::string& token, const std::string& path, std::optional<int64_t> ifRevision);

    // ---- events: {"batch":"<id>","events":[{"name","time","params":[{"name","type","value"}]}]}
    Reply PostEvents(const std::string& token, const nlohmann::json& body);

    // ---- leaderboards
    Reply PostScore(const std::string& token, const std::string& board,
                    const nlohmann::json& body);  // {"value","name","flag"}
    Reply Top(const std::string& board, int limit);
    // The page of every board, for a phone as much as a desktop. With `me` (a user id), that
    // player's row stands out, and follows the top with its rank when it is not among them.
    std::string LeaderboardPage(int limit = 20, const std::string& me = {});

    // ---- house ads: a creative for the unit; test units and named test devices always fill.
    // Whether a creative's link or picture may be stored and handed to the game: empty, or an
    // http(s) address with a host (never javascript:, file:, intent: or the like).
    static bool IsWebLink(const std::string& link);
    // A creative's "texts" from an ads file (absent: none) as HouseAd::texts keeps them: an object
    // of at most 32 language codes (1 to 16 of a-z and _) to texts of at most 500 bytes of UTF-8.
    // False, with the reason, for anything else.
    static bool CreativeTexts(const nlohmann::json& creative, std::string& texts, std::string& why);
    Reply Ad(const std::string& unit, const std::string& device = {}, const std::vector<std::string>& testDevices = {});

private:
    struct Caller {
        std::string uid;
        std::optional<Reply> refusal;
    };
    Caller Authenticate(const std::string& token);
    Caller Authorize(const std::string& token, const std::string& path, std::string* canonical);
    Reply IssueTokens(const std::string& uid);
    Reply ReplaceSave(const std::string& uid, const std::string& path, const std::string& body, const SaveRecord& next,
                      std::optional<int64_t> ifRevision);
    static Reply Stale(const std::optional<StoredRecord>& current);
    int64_t Now() const;
    const BoardConfig* Board(const std::string& id) const;

    std::shared_ptr<CloudStore> store_;
    CloudSettings settings_;
    std::atomic<uint64_t> adRotation_{0};
};

}  // namespace swerve::cloud
