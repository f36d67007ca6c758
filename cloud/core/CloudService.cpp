/*
 * Carries out the cloud's rules over a CloudStore: sign-in and tokens, the per-user data tree,
 * event batches, leaderboards and house ads. A method checks its input, resolves the bearer token
 * to a uid where one is needed, calls the store and builds a Reply; Guarded() turns exceptions
 * from that work into 503 or 500 answers. Codes and tokens reach the store only as SHA-256 hashes.
 * The save record ties two areas together: its win count bounds the scores on some boards, and
 * writes to it are held to the pace at which matches can be played.
 */
#include "cloud/core/CloudService.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "platform/core/Log.h"
#include "platform/core/VisibleText.h"
#include "platform/services/CloudCrypto.h"
#include "platform/services/CloudPath.h"
#include "platform/services/SaveRecord.h"

namespace swerve::cloud {

using nlohmann::json;

namespace {

// Storage failures since the last request the storage served: a full disk fails every request
// alike, so the first of a stretch is logged and then one in a thousand, without filling the disk.
std::atomic<uint64_t> storageFailures{0};

// A store failure is the service's trouble, not the caller's: 503, and the caller may retry.
template <typename F>
Reply Guarded(F&& body) {
    // The body returns its refusals as ordinary replies and throws only when something broke.
    // SqlError has to be caught ahead of std::exception to get its own 503; anything else that
    // derives from std::exception becomes a 500 whose details go to the log and not to the caller.
    try {
        Reply reply = body();
        // The plain load spares the usual request a write to a counter shared by the threads. When
        // several requests succeed at once after an outage, exchange hands the count to one of
        // them, so the recovery is logged once.
        if (storageFailures.load(std::memory_order_relaxed) != 0) {
            if (const uint64_t n = storageFailures.exchange(0); n > 0)
                Log::Line(LogLevel::Info, "cloud: the storage works again after ", n, " failures");
        }
        return reply;
    } catch (const SqlError& e) {
        // fetch_add returns the count before the addition, hence the + 1: failures 1, 1000, 2000
        // and so on are logged.
        const uint64_t n = storageFailures.fetch_add(1) + 1;
        if (n == 1 || n % 1000 == 0)
            Log::Line(LogLevel::Error, "cloud: storage failed: ", e.what(),
                      n > 1 ? " (" + std::to_string(n) + " times)" : "");
        return ErrorReply(503, "storage_unavailable", "the service's storage failed; try again later");
    } catch (const std::exception& e) {
        Log::Line(LogLevel::Error, "cloud: ", e.what());
        return ErrorReply(500, "internal", "internal error");
    }
}

// Tells whether a JSON value has the form of a device key, code or token: 32 to 128 characters of
// the path alphabet. A path segment ends at 64 characters, so a longer text is checked in two
// halves; one of 100 is tested as 64 and 36. A missing field arrives as null and is refused by the
// first line.
bool IsSecret(const json& v) {
    if (!v.is_string()) return false;
    const std::string& s = v.get_ref<const std::string&>();
    return s.size() >= 32 && s.size() <= 128 && CloudPath::IsSegment(s.substr(0, 64)) &&
           (s.size() <= 64 || CloudPath::IsSegment(s.substr(64)));
}

// The ranges are spelled out instead of using isalnum, so the result does not depend on the
// locale, and bytes of multi-byte characters are refused.
bool IsEventName(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.'))
            return false;
    return true;
}

bool HasControl(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// Counts characters by skipping UTF-8 continuation bytes (10xxxxxx): "é" is two bytes and counts
// as one. It does not check that the text is valid UTF-8.
size_t Utf8Length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Both kinds of quotes are replaced too, because the page puts the result inside attributes such
// as title and alt as well as between tags.
std::string HtmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

CloudService::CloudService(std::shared_ptr<CloudStore> store, CloudSettings settings)
    : store_(std::move(store)), settings_(std::move(settings)) {
    // Tested through the members, since the parameters have been moved from by now. A service that
    // got past these checks has a store and at least one board, which the methods rely on without
    // asking again.
    if (!store_) throw std::invalid_argument("CloudService needs a store");
    if (settings_.boards.empty()) throw std::invalid_argument("CloudService needs at least one leaderboard");
    if (settings_.codeLifetimeMs <= 0 || settings_.tokenLifetimeMs <= 0 || settings_.refreshLifetimeMs <= 0)
        throw std::invalid_argument("CloudService lifetimes must be positive");
}

// Milliseconds since the Unix epoch, or whatever settings_.now returns when it is set. Expiry
// times and the pace clock are compared with this value, so a replacement must use the same unit.
int64_t CloudService::Now() const {
    if (settings_.now) return settings_.now();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The pointer leads into settings_.boards and holds only while that vector is unchanged. Null
// means an unknown id; with duplicate ids the first entry wins.
const BoardConfig* CloudService::Board(const std::string& id) const {
    for (const BoardConfig& b : settings_.boards)
        if (b.id == id) return &b;
    return nullptr;
}

// ---- identity

Reply CloudService::SignInDevice(const json& body) {
    // is_object() has to come first: json::value() throws on anything but an object, and this
    // check runs outside Guarded.
    if (!body.is_object() || !IsSecret(body.value("deviceKey", json())))
        return ErrorReply(400, "bad_request", "deviceKey must be 32 to 128 characters of [A-Za-z0-9_-]");
    return Guarded([&] {
        const int64_t now = Now();
        // A few expired rows at each sign-in: bounded work, and faster than rows pile up.
        store_->PurgeExpired(now);
        // The key itself is not handed to the store, only its hash, so the same key leads to the
        // same lookup at each sign-in. The fresh random id goes along for a device that has no
        // user yet.
        const std::string uid =
            store_->UserForDevice(Sha256Hex(body["deviceKey"].get<std::string>()), RandomHex(12), now);
        const std::string code = RandomHex();
        // The plain code exists only in the reply. The client trades it at ExchangeCode(), which
        // hashes what it receives and looks for this entry.
        store_->AddCode(Sha256Hex(code), uid, now + settings_.codeLifetimeMs);
        return Reply{200, json{{"code", code}, {"expiresIn", settings_.codeLifetimeMs / 1000}}};
    });
}

// Makes an access and a refresh token for a user whose identity the caller has already
// established; nothing is checked here. It has no Guarded of its own, so it must be called from
// inside one, as its three callers do. The expiresIn it reports is that of the access token, in
// whole seconds.
Reply CloudService::IssueTokens(const std::string& uid) {
    const int64_t now = Now();
    const std::string token = RandomHex();
    const std::string refresh = RandomHex();
    store_->AddToken(Sha256Hex(token), uid, "access", now + settings_.tokenLifetimeMs);
    store_->AddToken(Sha256Hex(refresh), uid, "refresh", now + settings_.refreshLifetimeMs);
    return Reply{200, json{{"uid", uid},
                           {"token", token},
                           {"refreshToken", refresh},
                           {"expiresIn", settings_.tokenLifetimeMs / 1000}}};
}

Reply CloudService::ExchangeCode(const json& body) {
    if (!body.is_object() || !IsSecret(body.value("code", json())))
        return ErrorReply(400, "bad_request", "code missing");
    return Guarded([&] {
        // Taking the code deletes it, so a second exchange of the same code finds nothing.
        const auto uid = store_->TakeCode(Sha256Hex(body["code"].get<std::string>()), Now());
        if (!uid) return ErrorReply(401, "code_invalid", "the code is unknown, used or expired; sign in again");
        return IssueTokens(*uid);
    });
}

Reply CloudService::Refresh(const json& body) {
    if (!body.is_object() || !IsSecret(body.value("refreshToken", json())))
        return ErrorReply(400, "bad_request", "refreshToken missing");
    return Guarded([&] {
        // The kind is part of the request, so an access token cannot be used to refresh. Unlike
        // TakeCode, this call gets no time, which is why the expiry is compared below. A token is
        // still good in the very millisecond it expires.
        const auto row = store_->TakeToken(Sha256Hex(body["refreshToken"].get<std::string>()), "refresh");
        if (!row || row->expires < Now())
            return ErrorReply(401, "refresh_invalid", "the refresh token is unknown or expired; sign in again");
        return IssueTokens(row->uid);
    });
}

Reply CloudService::SignOut(const std::string& token) {
    return Guarded([&] {
        // A token that is expired or unknown is refused here too, so signing out needs a live
        // access token. The drop then goes by uid and not by the token presented.
        const Caller caller = Authenticate(token);
        if (caller.refusal) return *caller.refusal;
        store_->DropTokensOf(caller.uid);
        return Reply{200, json{{"signedOut", caller.uid}}};
    });
}

namespace {
// No 0 or O, no 1 or I: a code is read off one screen and typed on another.
constexpr std::string_view TRANSFER_SYMBOLS = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// The alphabet holds 24 letters and 8 digits, 32 symbols in all, so five bits select one with none
// left out or favoured. Changing its size would break the "& 31" in StartTransfer().
constexpr size_t TRANSFER_LENGTH = 12;
}  // namespace

// Brings a typed code to the form that was hashed: dashes and spaces dropped, letters in upper
// case. "abcd-efgh 2345" becomes "ABCDEFGH2345". A symbol outside the alphabet, such as 0 or I, a
// thirteenth symbol or too few of them gives an empty string, which the caller takes as refusal.
std::string CloudService::NormalTransferCode(const std::string& typed) {
    std::string code;
    for (char c : typed) {
        if (c == '-' || c == ' ') continue;
        const char upper = char(std::toupper(static_cast<unsigned char>(c)));
        if (TRANSFER_SYMBOLS.find(upper) == std::string_view::npos || code.size() == TRANSFER_LENGTH) return {};
        code += upper;
    }
    return code.size() == TRANSFER_LENGTH ? code : std::string();
}

Reply CloudService::StartTransfer(const std::string& token) {
    return Guarded([&] {
        const Caller caller = Authenticate(token);
        if (caller.refusal) return *caller.refusal;
        // 5 bits a symbol from 64 random bits: 60 bits, 12 symbols.
        const std::string random = RandomHex(8);
        // Sixteen hex digits fill a uint64_t exactly; a longer random text would make stoull throw
        // out_of_range.
        uint64_t bits = std::stoull(random, nullptr, 16);
        std::string code;
        // Reads the number from its low end, five bits a turn: 0 gives 'A', 31 gives '9'. After
        // twelve turns the top four bits are left unused.
        for (size_t i = 0; i < TRANSFER_LENGTH; ++i, bits >>= 5) code += TRANSFER_SYMBOLS[bits & 31];
        const int64_t now = Now();
        // Transfer codes share the store's codes with sign-in codes. The prefix inside the hash
        // keeps the two kinds apart: a transfer code is found only by ClaimTransfer(), which adds
        // the same prefix. What is hashed is the code without dashes, the form
        // NormalTransferCode() produces.
        store_->AddCode(Sha256Hex("transfer:" + code), caller.uid, now + settings_.transferLifetimeMs);
        const std::string shown = code.substr(0, 4) + "-" + code.substr(4, 4) + "-" + code.substr(8);
        return Reply{200, json{{"transferCode", shown}, {"expiresIn", settings_.transferLifetimeMs / 1000}}};
    });
}

Reply CloudService::ClaimTransfer(const json& body) {
    if (!body.is_object() || !IsSecret(body.value("deviceKey", json())))
        return ErrorReply(400, "bad_request", "deviceKey must be 32 to 128 characters of [A-Za-z0-9_-]");
    // The code is accepted in any spacing up to 32 bytes, while the shown form has 14. A missing
    // or non-text value ends as an empty code and gets the same 400 as a mistyped one.
    const json typed = body.value("transferCode", json());
    const std::string code = typed.is_string() && typed.get_ref<const std::string&>().size() <= 32
                                 ? NormalTransferCode(typed.get<std::string>())
                                 : "";
    if (code.empty()) return ErrorReply(400, "bad_request", "transferCode must be the 12 letters and digits shown");
    return Guarded([&] {
        const int64_t now = Now();
        // Taken before the device is bound, so of two devices claiming the same code only one gets
        // as far as BindDevice.
        const auto uid = store_->TakeCode(Sha256Hex("transfer:" + code), now);
        if (!uid)
            return ErrorReply(401, "code_invalid", "the transfer code is unknown, used or expired; make a new one");
        // This device now signs in as that user; whatever user it was before keeps its record.
        store_->BindDevice(Sha256Hex(body["deviceKey"].get<std::string>()), *uid, now);
        return IssueTokens(*uid);
    });
}

// Gives back either a uid or a refusal, so callers must test refusal before using uid. The three
// error codes tell a client what to do: unauthenticated means no token was sent, token_expired
// means a refresh will help, token_invalid means it will not. A refresh token presented as bearer
// is found by its hash but refused for its kind.
CloudService::Caller CloudService::Authenticate(const std::string& token) {
    if (token.empty()) return {{}, ErrorReply(401, "unauthenticated", "this needs a bearer token")};
    if (!IsSecret(json(token))) return {{}, ErrorReply(401, "token_invalid", "the token is not valid")};
    const auto row = store_->FindToken(Sha256Hex(token));
    if (!row || row->kind != "access") return {{}, ErrorReply(401, "token_invalid", "the token is not valid")};
    if (row->expires < Now()) return {{}, ErrorReply(401, "token_expired", "the token has expired; refresh it")};
    return {row->uid, std::nullopt};
}

CloudService::Caller CloudService::Authorize(const std::string& token, const std::string& pathText,
                                             std::string* canonical) {
    // Goes from the path to the caller: a malformed path gives 400, a path outside the user tree
    // 403, a bad token 401, and another user's record 403. Ownership compares the uid in the path
    // with the uid of the token, so no store lookup of the record is needed.
    const auto path = CloudPath::Parse(pathText);
    if (!path)
        return {{},
                ErrorReply(400, "bad_path", "a path is 1 to 8 segments of [A-Za-z0-9_-], 64 characters each at most")};
    *canonical = path->Text();
    // *canonical is already filled at this point, even when a refusal follows; it may be used only
    // once refusal has been found empty. The callers read and write under this text and not under
    // the path as it was typed.
    const std::string owner = path->OwnerUid();
    if (owner.empty()) {
        // Checked before the token so the answer does not depend on who asks.
        return {{}, ErrorReply(403, "forbidden_path", "only users/<uid>/... may be read or written")};
    }
    Caller caller = Authenticate(token);
    if (caller.refusal) return caller;
    if (caller.uid != owner) return {{}, ErrorReply(403, "forbidden", "this record belongs to another user")};
    return caller;
}

// ---- data tree

Reply CloudService::Read(const std::string& token, const std::string& pathText) {
    return Guarded([&] {
        std::string path;
        const Caller caller = Authorize(token, pathText, &path);
        if (caller.refusal) return *caller.refusal;
        const auto record = store_->Read(path);
        if (!record) return ErrorReply(404, "absent", "no record at " + path);
        // The false makes a text that does not parse yield a discarded value instead of an
        // exception.
        json value = json::parse(record->body, nullptr, false);
        return Reply{200, json{{"path", path}, {"value", std::move(value)}, {"revision", record->revision}}};
    });
}

Reply CloudService::Replace(const std::string& token, const std::string& pathText, const json& value,
                            std::optional<int64_t> ifRevision) {
    return Guarded([&] {
        std::string path;
        const Caller caller = Authorize(token, pathText, &path);
        if (caller.refusal) return *caller.refusal;
        // Zero is a meaningful precondition, "only if there is no record yet", so only negative
        // numbers are refused.
        if (ifRevision && *ifRevision < 0) return ErrorReply(400, "bad_revision", "a revision is 0 (absent) or more");
        // A discarded value is what a non-throwing parse leaves for broken JSON. Null is refused
        // so that storing and removing stay separate operations.
        if (value.is_discarded() || value.is_null())
            return ErrorReply(400, "bad_value", "the value must be JSON (use DELETE to remove)");
        // The limit is measured on the compact form, which is also what gets stored, so whitespace
        // in the request does not count.
        const std::string body = value.dump();
        if (body.size() > settings_.maxValueBytes)
            return ErrorReply(413, "too_large",
                              "a record holds at most " + std::to_string(settings_.maxValueBytes) + " bytes");
        // The text came out of CloudPath, so parsing it again succeeds. Authorize() has already
        // pinned the path to the caller's own tree, which leaves only the length and the last
        // segment to test: users/<uid>/save goes through the pace rules, while users/<uid>/save/x
        // or users/<uid>/other is stored as plain JSON.
        const CloudPath parsed = *CloudPath::Parse(path);
        if (parsed.segments.size() == 3 && parsed.segments[2] == "save") {
            std::string why;
            const auto record = SaveRecord::Parse(body, &why);
            if (!record) return ErrorReply(422, "bad_record", "users/<uid>/save: " + why);
            return ReplaceSave(caller.uid, path, body, *record, ifRevision);
        }
        const auto revision = store_->Write(path, body, ifRevision, Now());
        // No revision back means the precondition failed. The record is read again so that the 409
        // can name the revision now in force.
        if (!revision) return Stale(store_->Read(path));
        return Reply{200, json{{"path", path}, {"revision", *revision}}};
    });
}

// The pace clock: the instant up to which the recorded matches, played back to back at the
// quickest, would have taken the player. It starts firstRecordMatches before the account's first
// sign-in and moves on by minMatchMs for each match a write adds; a write may not push it past
// now (plus the slack). Time not played banks up to a day's play, so a player back after a month
// uploads what was played offline; writing often gains nothing.
Reply CloudService::ReplaceSave(const std::string& uid, const std::string& path, const std::string& body,
                                const SaveRecord& next, std::optional<int64_t> ifRevision) {
    const CloudSettings& s = settings_;
    // Checked against the record it replaces and written only over that revision, so two writers
    // cannot both spend the same time; one that loses the race is checked again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Time and state are read anew on each attempt; the checks below must hold against the
        // same revision the write later names.
        const int64_t now = Now();
        const CloudStore::SaveState state = store_->ReadSaveState(path, uid);
        const std::optional<StoredRecord>& stored = state.record;
        // A missing record counts as revision 0, so If-Match 0 passes only while nothing is
        // stored.
        if (ifRevision && (stored ? stored->revision : 0) != *ifRevision) return Stale(stored);
        // A stored text that is no valid save leaves prior empty, and the new record is then
        // compared with a default SaveRecord, as if it were the first one.
        const auto prior = stored ? SaveRecord::Parse(stored->body) : std::nullopt;
        const SaveRecord before = prior.value_or(SaveRecord{});
        // Where the clock starts, by what is known: the saved pace, else the time of the last
        // update, else the account's start less an allowance. With minMatchMs 60000 and
        // firstRecordMatches 20, a new account starts 1200000 ms, twenty matches, in the past.
        int64_t pace = 0;
        if (state.pace) pace = *state.pace;
        else if (stored) pace = stored->updated;  // a record older than the pace clock
        else pace = state.accountStart.value_or(now) - int64_t(s.firstRecordMatches) * s.minMatchMs;
        // Caps the banked time by pulling an old clock forward. With bankedMatches 100 and 60000
        // ms a match, a clock a month behind is moved to 6000000 ms before now.
        pace = std::max(pace, now - int64_t(s.bankedMatches) * s.minMatchMs);

        // Only increases count as play. Going from 10 wins and 4 defeats to 13 and 3 gives wins 3
        // and matches 3; the lowered defeats do not offset the added wins.
        const int64_t wins = std::max(0, next.winCnt - before.winCnt);
        const int64_t matches = wins + std::max(0, next.defeatCnt - before.defeatCnt);
        const int64_t nextPace = pace + matches * s.minMatchMs;
        // Say a match takes at least 60000 ms, the slack is 1 and pace stands 150000 ms before
        // now. Four new matches put nextPace at now + 90000, past the allowed now + 60000, and are
        // refused; three would land at now + 30000 and pass. A minMatchMs of 0 switches the check
        // off and also keeps the division below from being reached.
        if (s.minMatchMs > 0 && nextPace > now + int64_t(s.paceSlackMatches) * s.minMatchMs) {
            // How many matches would have passed: in the example above 150000 / 60000 + 1 = 3. The
            // slack may already have carried pace beyond now, which makes the first term negative,
            // hence the floor at 0.
            const int64_t room = std::max<int64_t>(0, (now - pace) / s.minMatchMs + s.paceSlackMatches);
            Reply r =
                ErrorReply(422, "too_fast",
                           "wins and defeats rose by " + std::to_string(matches) + "; only " + std::to_string(room) +
                               " matches can have been played since the record was last counted");
            // The time until the same record would fit, rounded up: in the example (90000 - 60000)
            // / 1000 + 1 = 31 seconds.
            r.body["error"]["retryAfter"] =
                (nextPace - now - int64_t(s.paceSlackMatches) * s.minMatchMs) / 1000 + 1;  // seconds
            return r;
        }
        // A record lowered (another device's older copy written back) may bring that copy's
        // rating: each match taken away counts like one played.
        const int64_t changed =
            std::abs(int64_t(next.winCnt) - before.winCnt) + std::abs(int64_t(next.defeatCnt) - before.defeatCnt);
        if (s.minMatchMs > 0 && std::abs(int64_t(next.mmr) - before.mmr) > changed * s.maxRatingChangePerMatch)
            return ErrorReply(422, "bad_record",
                              "mmr moved by " + std::to_string(int64_t(next.mmr) - before.mmr) + " over " +
                                  std::to_string(changed) + " matches; a match moves it by " +
                                  std::to_string(s.maxRatingChangePerMatch) + " at most");
        // An upper bound only: a streak may fall freely, but from 2 with 3 wins added it can reach
        // 5 at most.
        if (s.minMatchMs > 0 && next.winningStreak > before.winningStreak + wins)
            return ErrorReply(422, "bad_record", "winningStreak rose by more than the wins added");

        // Always conditional on the revision that was checked, or on 0 for no record, even when
        // the client named none. An unconditional write would let a record judged against old
        // counts replace a newer one.
        const auto revision = store_->Write(path, body, stored ? stored->revision : 0, now);
        if (!revision) {
            // A client that named a revision gets its 409, because the record has moved past the
            // one it asked for and another attempt could not match. Without a named revision the
            // loop starts over with the new state.
            if (ifRevision) return Stale(store_->Read(path));
            continue;
        }
        // The clock moves only after the record is in place, so refused or lost writes cost no
        // time. A write without new matches leaves a saved clock alone, but the first save stores
        // one in any case, so later writes no longer rely on the fallbacks above.
        if (matches > 0 || !state.pace) store_->SetSavePace(uid, nextPace);
        // Keeps bound boards in line with the cloud record. PostScore() holds a score to the wins
        // at the time of posting, so when the wins drop, or when there was no readable record to
        // compare with, existing scores are brought under the new count.
        if (next.winCnt < before.winCnt || !prior) {
            for (const BoardConfig& b : s.boards)
                if (b.boundByCloudWins) store_->CapScore(b.id, uid, next.winCnt);
        }
        return Reply{200, json{{"path", path}, {"revision", *revision}}};
    }
    return ErrorReply(409, "stale_revision", "the record keeps changing; read it again");
}

// The revision in the error is what the client can send as If-Match next; 0 says the record is
// absent, matching what Replace() expects for creating it.
Reply CloudService::Stale(const std::optional<StoredRecord>& current) {
    Reply r = ErrorReply(409, "stale_revision", "the record changed since it was read; read it again");
    r.body["error"]["revision"] = current ? current->revision : 0;
    return r;
}

Reply CloudService::Remove(const std::string& token, const std::string& pathText, std::optional<int64_t> ifRevision) {
    return Guarded([&] {
        std::string path;
        const Caller caller = Authorize(token, pathText, &path);
        if (caller.refusal) return *caller.refusal;
        switch (store_->Remove(path, ifRevision)) {
            case CloudStore::RemoveOutcome::Removed: return Reply{200, json{{"path", path}, {"removed", true}}};
            case CloudStore::RemoveOutcome::Absent:
                // Removing what is not there succeeds with removed false, so a repeated DELETE
                // does no harm. Only a caller that expected a certain revision is told of the
                // conflict; an expected 0 agrees with the absence.
                if (ifRevision && *ifRevision != 0) return ErrorReply(409, "stale_revision", "the record is gone");
                return Reply{200, json{{"path", path}, {"removed", false}}};
            case CloudStore::RemoveOutcome::Stale: break;
        }
        return ErrorReply(409, "stale_revision", "the record changed since it was read; read it again");
    });
}

// ---- events

Reply CloudService::PostEvents(const std::string& token, const json& body) {
    return Guarded([&] {
        // An empty uid marks an anonymous batch. A token that is present but not valid is refused
        // and not treated as anonymous, so a signed-in player's events are not stored without
        // their uid.
        std::string uid;
        if (!token.empty()) {
            const Caller caller = Authenticate(token);
            if (caller.refusal) return *caller.refusal;
            uid = caller.uid;
        }
        if (!body.is_object()) return ErrorReply(400, "bad_request", "an event batch is an object");
        const json batch = body.value("batch", json());
        // The lower bound of 8 is tested here; the upper bound of 64 and the alphabet come from
        // IsSegment().
        if (!batch.is_string() || batch.get_ref<const std::string&>().size() < 8 ||
            !CloudPath::IsSegment(batch.get<std::string>()))
            return ErrorReply(400, "bad_request", "batch must be an id of 8 to 64 characters of [A-Za-z0-9_-]");
        const auto it = body.find("events");
        if (it == body.end() || !it->is_array() || it->empty() || it->size() > settings_.maxEventsPerBatch)
            return ErrorReply(400, "bad_request",
                              "events must hold 1 to " + std::to_string(settings_.maxEventsPerBatch) + " events");
        // Events are collected first and stored by one call at the end, so a single bad event or
        // parameter refuses the batch with nothing written, and the client can send it again under
        // the same id.
        std::vector<StoredEvent> events;
        for (const json& e : *it) {
            if (!e.is_object()) return ErrorReply(400, "bad_event", "an event is an object");
            const json name = e.value("name", json());
            // Optional: a missing time becomes an empty text. It is kept as the client wrote it,
            // with only length and control characters checked, and is not read as a date.
            const json time = e.value("time", json(""));
            if (!name.is_string() || !IsEventName(name.get<std::string>()))
                return ErrorReply(400, "bad_event", "an event name is 1 to 64 characters of [A-Za-z0-9_.]");
            if (!time.is_string() || time.get_ref<const std::string&>().size() > 40 ||
                HasControl(time.get<std::string>()))
                return ErrorReply(400, "bad_event", "time must be a short text");
            StoredEvent stored{name.get<std::string>(), time.get<std::string>(), {}};
            const json params = e.value("params", json::array());
            if (!params.is_array() || params.size() > settings_.maxParamsPerEvent)
                return ErrorReply(400, "bad_event",
                                  "params must be a list of at most " + std::to_string(settings_.maxParamsPerEvent));
            for (const json& p : params) {
                if (!p.is_object()) return ErrorReply(400, "bad_param", "a parameter is an object");
                const json pname = p.value("name", json());
                const json type = p.value("type", json());
                const auto v = p.find("value");
                if (!pname.is_string() || !IsEventName(pname.get<std::string>()) || !type.is_string() || v == p.end())
                    return ErrorReply(400, "bad_param", "a parameter has a name, a type and a value");
                // The three optionals stand for long, double and string. The branches below fill
                // exactly one of them, chosen by the declared type, or refuse the batch.
                StoredParam sp{pname.get<std::string>(), type.get<std::string>(), std::nullopt, std::nullopt,
                               std::nullopt};
                if (sp.type == "long" && v->is_number_integer() &&
                    !(v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(INT64_MAX))) {
                    // The unsigned test above is needed because the JSON library keeps positive
                    // integers as uint64_t: 9223372036854775808 would otherwise turn negative in
                    // this conversion.
                    sp.longValue = v->get<int64_t>();
                } else if (sp.type == "double" && v->is_number()) {
                    // Whole numbers are accepted as well, so 3 declared as "double" is stored as
                    // 3.0, while 3.5 declared as "long" is refused.
                    sp.doubleValue = v->get<double>();
                } else if (sp.type == "string" && v->is_string() &&
                           Utf8Length(v->get<std::string>()) <= settings_.maxStringParam) {
                    sp.stringValue = v->get<std::string>();
                } else {
                    return ErrorReply(
                        400, "bad_param",
                        "parameter " + sp.name + ": the value does not match its type (long, double, string)");
                }
                stored.params.push_back(std::move(sp));
            }
            events.push_back(std::move(stored));
        }
        // The batch id makes resending harmless: for a batch already known, fresh is false and the
        // answer is still 200, with stored 0 and duplicate true, so a client that missed the first
        // answer can stop retrying.
        const bool fresh = store_->AddEvents(batch.get<std::string>(), uid, events, Now());
        return Reply{200, json{{"stored", fresh ? events.size() : 0}, {"duplicate", !fresh}}};
    });
}

// ---- leaderboards

Reply CloudService::PostScore(const std::string& token, const std::string& boardId, const json& body) {
    return Guarded([&] {
        const Caller caller = Authenticate(token);
        if (caller.refusal) return *caller.refusal;
        const BoardConfig* board = Board(boardId);
        if (!board) return ErrorReply(404, "unknown_board", "no leaderboard " + boardId);
        if (!body.is_object()) return ErrorReply(400, "bad_request", "a score is an object");
        const json value = body.value("value", json());
        // Goes by how the number is written: 5 passes, while 5.0 is a floating-point value to the
        // JSON library and is refused.
        if (!value.is_number_integer()) return ErrorReply(422, "bad_score", "value must be an integer");
        // A positive JSON integer reads as unsigned, however large: compare before converting.
        if ((value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(board->maxValue)) ||
            (!value.is_number_unsigned() && (value.get<int64_t>() < 0 || value.get<int64_t>() > board->maxValue)))
            return ErrorReply(422, "bad_score", "value must be within 0.." + std::to_string(board->maxValue));
        const int64_t v = value.get<int64_t>();
        const json nameValue = body.value("name", json(""));
        const json flag = body.value("flag", json(""));
        // Control characters are looked for in the name as sent, before cleaning, so a name
        // containing one is refused and not quietly repaired.
        if (!nameValue.is_string() || HasControl(nameValue.get<std::string>()))
            return ErrorReply(422, "bad_name", "name must be a text of at most 32 characters");
        // As the game shows nicknames: no direction overrides or invisible characters.
        const json name = VisibleText::Clean(nameValue.get<std::string>());
        // Counted after cleaning and in characters, not bytes: 32 accented letters of two bytes
        // each still fit.
        if (Utf8Length(name.get<std::string>()) > 32)
            return ErrorReply(422, "bad_name", "name must be a text of at most 32 characters");
        // The size test has to stand before the two index accesses. "US" passes, "us" and "USA" do
        // not, and whether the country exists is not checked.
        if (!flag.is_string() || !(flag.get_ref<const std::string&>().empty() ||
                                   (flag.get_ref<const std::string&>().size() == 2 &&
                                    std::isupper(static_cast<unsigned char>(flag.get<std::string>()[0])) &&
                                    std::isupper(static_cast<unsigned char>(flag.get<std::string>()[1])))))
            return ErrorReply(422, "bad_flag", "flag must be empty or a two-letter country code");
        if (board->boundByCloudWins) {
            // Without a readable save the wins count as 0 and only a score of 0 is accepted, so a
            // client has to upload its save before it posts the wins it contains.
            const auto save = store_->Read("users/" + caller.uid + "/save");
            const auto record = save ? SaveRecord::Parse(save->body) : std::nullopt;
            const int64_t wins = record ? record->winCnt : 0;
            if (v > wins)
                return ErrorReply(422, "above_cloud_wins",
                                  "the wins board holds at most the cloud record's " + std::to_string(wins) + " wins");
        }
        // Name and flag are written only once the score has passed its checks, so a refused score
        // does not change how the player appears.
        store_->SetPlayer(caller.uid, name.get<std::string>(), flag.get<std::string>());
        const int64_t kept = store_->PostScore(board->id, caller.uid, v, Now());
        return Reply{200, json{{"board", board->id}, {"best", kept}}};
    });
}

Reply CloudService::Top(const std::string& boardId, int limit) {
    return Guarded([&] {
        const BoardConfig* board = Board(boardId);
        if (!board) return ErrorReply(404, "unknown_board", "no leaderboard " + boardId);
        // Refused and not clamped, so a client learns that it asked for too much; the HTML page
        // clamps instead.
        if (limit < 1 || limit > settings_.maxTopLimit)
            return ErrorReply(400, "bad_limit", "limit must be within 1.." + std::to_string(settings_.maxTopLimit));
        json entries = json::array();
        // The rank is the position in the store's order, so players with equal values get
        // consecutive ranks and do not share one.
        int rank = 0;
        for (const BoardEntry& e : store_->Top(board->id, limit))
            entries.push_back({{"rank", ++rank}, {"name", e.name}, {"flag", e.flag}, {"value", e.value}});
        return Reply{200, json{{"board", board->id}, {"title", board->title}, {"entries", std::move(entries)}}};
    });
}

// Builds the whole page as one string and, unlike the JSON calls, handles store errors board by
// board. An empty me means no player is to be highlighted.
std::string CloudService::LeaderboardPage(int limit, const std::string& me) {
    // A row is rank, flag, name and score on one line: the name takes what the others leave and
    // ends in an ellipsis (min-width:0 lets a flex item shrink below its text), so a long name
    // never widens the page or pushes the score out of sight.
    std::string html =
        "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>Swerve leaderboards</title><style>"
        "*{box-sizing:border-box;}"
        "body{margin:0;font-family:system-ui,sans-serif;background:#10131a;color:#eef;}"
        "h1{font-size:1.4rem;text-align:center;margin:1rem;}"
        ".boards{display:flex;flex-wrap:wrap;gap:1rem;justify-content:center;padding:0 .75rem 1.5rem;}"
        "section{background:#1c2130;border-radius:12px;flex:1 1 18rem;min-width:0;max-width:28rem;padding:.5rem 1rem "
        "1rem;}"
        "h2{font-size:1.1rem;margin:.5rem 0;color:#ffd45e;}"
        "ol{list-style:none;margin:0;padding:0;}"
        "li{display:flex;align-items:center;gap:.6rem;min-width:0;padding:.45rem 0;border-bottom:1px solid "
        "#2c3346;font-size:1rem;}"
        "li.me{background:#2f3a5c;border-radius:6px;padding-left:.3rem;padding-right:.3rem;font-weight:700;}"
        "li.gap{justify-content:center;color:#99a;border-bottom:none;padding:.1rem 0;}"
        ".rank{flex:none;min-width:1.8rem;text-align:right;color:#99a;font-variant-numeric:tabular-nums;}"
        ".flag{flex:none;display:inline-block;min-width:2.2rem;text-align:center;font-size:.75rem;font-weight:700;"
        "background:#e8ecf8;color:#223;border-radius:3px;padding:.15rem .2rem;}"
        "img.flag{width:2.2rem;height:1.5rem;object-fit:cover;padding:0;background:none;border-radius:3px;}"
        ".name{flex:1 1 0;min-width:0;overflow:hidden;text-overflow:ellipsis;white-space:nowrap;}"
        ".score{flex:none;font-variant-numeric:tabular-nums;font-weight:700;}"
        ".empty{color:#99a;padding:.5rem 0;}"
        "</style></head><body><h1>Swerve leaderboards</h1><div class=\"boards\">\n";
    // Makes one table row for both the top list and the player's own line. Texts that come from
    // players or settings pass through HtmlEscape() here. The flag is a dash when none is set, the
    // two letters when there is no picture for it, and an image otherwise.
    const auto row = [&](int64_t rank, const BoardEntry& e, bool mine) {
        const std::string picture =
            e.flag.empty() || !settings_.flagPicture ? std::string() : settings_.flagPicture(e.flag);
        const std::string flagHtml = e.flag.empty()    ? "<span class=\"flag\">&ndash;</span>"
                                     : picture.empty() ? "<span class=\"flag\">" + HtmlEscape(e.flag) + "</span>"
                                                       : "<img class=\"flag\" src=\"" + HtmlEscape(picture) +
                                                             "\" alt=\"" + HtmlEscape(e.flag) + "\">";
        const std::string name = e.name.empty() ? std::string("Player") : HtmlEscape(e.name);
        return std::string(mine ? "<li class=\"me\">" : "<li>") + "<span class=\"rank\">" + std::to_string(rank) +
               "</span>" + flagHtml + "<span class=\"name\" title=\"" + name + "\">" + name +
               "</span><span class=\"score\">" + std::to_string(e.value) + "</span></li>";
    };
    for (const BoardConfig& board : settings_.boards) {
        html += "<section id=\"" + HtmlEscape(board.id) + "\"><h2>" + HtmlEscape(board.title) + "</h2>";
        // Inside the loop on purpose: one board that cannot be read shows a short notice while the
        // others still appear.
        try {
            const std::vector<BoardEntry> top = store_->Top(board.id, std::clamp(limit, 1, settings_.maxTopLimit));
            if (top.empty()) html += "<p class=\"empty\">No scores yet.</p>";
            html += "<ol>";
            bool shown = false;
            int64_t rank = 0;
            for (const BoardEntry& e : top) {
                const bool mine = !me.empty() && e.uid == me;
                shown = shown || mine;
                html += row(++rank, e, mine);
            }
            // The player's own row is added only when it was not among the top ones. With ten rows
            // shown, rank 11 follows directly, while rank 25 gets an ellipsis row first to mark
            // the jump.
            if (!me.empty() && !shown) {
                if (const auto own = store_->RankOf(board.id, me)) {
                    if (own->first > rank + 1) html += "<li class=\"gap\">&hellip;</li>";
                    html += row(own->first, own->second, true);
                }
            }
            html += "</ol></section>\n";
        } catch (const std::exception& e) {
            Log::Line(LogLevel::Error, "cloud: the leaderboard page: ", e.what());
            html += "<p class=\"empty\">Not available right now.</p></section>\n";
        }
    }
    return html + "</div></body></html>\n";
}

// ---- house ads

bool CloudService::CreativeTexts(const nlohmann::json& creative, std::string& texts, std::string& why) {
    // Set before anything else, so a creative without texts is valid and yields an empty object.
    // On a refusal the comma expressions below fill why and return false, and texts still holds
    // "{}".
    texts = "{}";
    if (!creative.is_object() || !creative.contains("texts")) return true;
    const json& given = creative["texts"];
    if (!given.is_object()) return why = "\"texts\" is not an object of language codes to texts", false;
    if (given.size() > 32) return why = "\"texts\" has more than 32 languages", false;
    for (const auto& [code, text] : given.items()) {
        // Lower-case letters and underscores only, 1 to 16 of them: "pt_br" passes, "pt-BR" does
        // not.
        const bool codeOk = !code.empty() && code.size() <= 16 && std::all_of(code.begin(), code.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || c == '_';
        });
        if (!codeOk) return why = "\"texts\" has a key that is no language code: " + code.substr(0, 40), false;
        if (!text.is_string() || text.get<std::string>().size() > 500)
            return why = "the \"" + code + "\" text is not a text of at most 500 bytes", false;
    }
    try {
        // dump() throws before the assignment takes place, so broken UTF-8 leaves "{}" in texts
        // and the reason in why.
        texts = given.dump();  // throws on broken UTF-8
    } catch (const json::exception& e) {
        return why = std::string("\"texts\": ") + e.what(), false;
    }
    return true;
}

// An empty link is valid and means there is none, so callers that need one must test for that
// themselves. Only the form is checked; the host is not looked up.
bool CloudService::IsWebLink(const std::string& link) {
    if (link.empty()) return true;
    if (link.size() > 2048) return false;
    std::string lower;
    for (char c : link) lower += char(std::tolower(static_cast<unsigned char>(c)));
    const size_t rest = lower.rfind("https://", 0) == 0 ? 8 : lower.rfind("http://", 0) == 0 ? 7 : 0;
    if (rest == 0 || rest == link.size() || link[rest] == '/') return false;  // a scheme and a host
    // Spaces, control characters, quotes, angle brackets, backslashes and backticks are refused
    // anywhere in the link. Bytes above 0x7f pass.
    for (unsigned char c : link)
        if (c <= 0x20 || c == 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '`') return false;
    return true;
}

Reply CloudService::Ad(const std::string& unitId, const std::string& device,
                       const std::vector<std::string>& testDevices) {
    return Guarded([&] {
        const AdUnitConfig* unit = nullptr;
        for (const AdUnitConfig& u : settings_.adUnits)
            if (u.id == unitId) unit = &u;
        if (!unit) return ErrorReply(404, "unknown_unit", "no ad unit " + unitId);
        bool test = unit->test;
        // A device on the list gets the test ad even from a live unit. A request without a device
        // name matches nothing, and the list cannot turn a test unit into a live one.
        for (const std::string& d : testDevices)
            if (!device.empty() && d == device) test = true;
        // Answered without reading the store or moving the rotation, so a test unit works with no
        // creatives stored.
        if (test) {
            return Reply{200, json{{"unit", unit->id},
                                   {"kind", unit->kind},
                                   {"test", true},
                                   {"text", "Test ad"},
                                   {"picture", ""},
                                   {"link", ""}}};
        }
        auto ads = store_->AdsOf(unit->id);
        // Stored before links were checked, or by hand: never handed to the game.
        std::erase_if(ads, [](const HouseAd& ad) { return !IsWebLink(ad.link) || !IsWebLink(ad.picture); });
        // Must come before the modulo below, which would divide by zero on an empty list.
        // Creatives dropped for their links count as absent here.
        if (ads.empty()) return ErrorReply(404, "no_fill", "no creative for unit " + unit->id);
        // One counter serves the units together, so a unit's creatives need not follow in strict
        // order when several units are asked in turn. With 3 creatives a counter of 7 picks index
        // 1. The atomic step gives concurrent requests different counts.
        const HouseAd& ad = ads[adRotation_.fetch_add(1) % ads.size()];
        json texts = json::parse(ad.texts, nullptr, false);
        if (!texts.is_object()) texts = json::object();  // stored by hand, or by an earlier build
        return Reply{200, json{{"unit", unit->id},
                               {"kind", unit->kind},
                               {"test", false},
                               {"text", ad.text},
                               {"texts", std::move(texts)},
                               {"picture", ad.picture},
                               {"link", ad.link}}};
    });
}

}  // namespace swerve::cloud
