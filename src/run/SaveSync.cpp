/*
 * Reconciles this device's match counters with the cloud record, using two JSON notes kept in the
 * preference store beside the counters. Reading a note back yields nothing when it is absent or
 * malformed, so a damaged store falls through to a more cautious case instead of throwing. The
 * first Merge picks the common starting point from those notes, and the second does the arithmetic
 * from it without touching the store. Nothing is written by merging: the caller passes the result
 * and a new mark to Store.
 */
#include "run/SaveSync.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "platform/prefs/PrefStore.h"
#include "run/GameManager.h"

namespace swerve {

using cloud::SaveRecord;
using nlohmann::json;

namespace {

int Bounded(int64_t value, int low, int high) { return int(std::clamp<int64_t>(value, low, high)); }

// A record kept in the preference store; none when the text is not one (a hand-edited store).
std::optional<SaveRecord> RecordFrom(const json& j) {
    if (!j.is_object()) return std::nullopt;
    return SaveRecord::Parse(j.dump());
}

// Gives a null json for a missing key, broken text or a non-object, so callers need only one
// is_object check.
json Parsed(const PrefStore& prefs, const char* key) {
    if (!prefs.HasKey(key)) return json();
    const json j = json::parse(prefs.GetString(key), nullptr, false);
    return j.is_object() ? j : json();
}

int64_t Matches(const SaveRecord& r) { return int64_t{r.winCnt} + r.defeatCnt; }

}  // namespace

SaveRecord SaveSync::Local(const PrefStore& prefs) {
    return {prefs.GetInt(GameManager::SAVESTR_MULTI_WIN, 0), prefs.GetInt(GameManager::SAVESTR_MULTI_DEFEAT, 0),
            prefs.GetInt(GameManager::SAVESTR_MULTI_MMR, 100),
            prefs.GetInt(GameManager::SAVESTR_MULTI_WINNING_STREAK, 0),
            prefs.GetInt(GameManager::SAVESTR_MULTI_DIFFICULTY_BOOST_CNT, 0)};
}

std::optional<SaveSync::Mark> SaveSync::Synced(const PrefStore& prefs) {
    const json j = Parsed(prefs, SYNCED_KEY);
    // value() throws on anything but an object, so is_object comes first; the null default makes a
    // missing field fail its type test like a wrong one.
    if (!j.is_object() || !j.value("uid", json()).is_string() || !j.value("revision", json()).is_number_integer())
        return std::nullopt;
    return Mark{j["uid"].get<std::string>(), j["revision"].get<int64_t>(), RecordFrom(j.value("record", json()))};
}

std::optional<SaveSync::Sent> SaveSync::LastSent(const PrefStore& prefs) {
    const json j = Parsed(prefs, SENT_KEY);
    if (!j.is_object() || !j.value("uid", json()).is_string()) return std::nullopt;
    const auto record = RecordFrom(j.value("record", json()));
    if (!record) return std::nullopt;
    return Sent{j["uid"].get<std::string>(), *record};
}

namespace {
std::string MarkText(const SaveSync::Mark& mark) {
    json j{{"uid", mark.uid}, {"revision", mark.revision}};
    // A missing record is written as null, which RecordFrom turns back into none.
    j["record"] = mark.record ? json::parse(mark.record->Json()) : json();
    return j.dump();
}
}  // namespace

bool SaveSync::Store(PrefStore& prefs, const SaveRecord& counters, const Mark& mark) {
    // If the counters were kept without their mark, the next merge would take the cloud matches
    // just added for ones played here and add them again.
    PrefStore::Batch batch(prefs);
    prefs.SetInt(GameManager::SAVESTR_MULTI_WIN, counters.winCnt);
    prefs.SetInt(GameManager::SAVESTR_MULTI_DEFEAT, counters.defeatCnt);
    prefs.SetInt(GameManager::SAVESTR_MULTI_MMR, counters.mmr);
    prefs.SetInt(GameManager::SAVESTR_MULTI_WINNING_STREAK, counters.winningStreak);
    prefs.SetInt(GameManager::SAVESTR_MULTI_DIFFICULTY_BOOST_CNT, counters.difficBoost);
    prefs.SetString(SYNCED_KEY, MarkText(mark));
    return batch.Commit();
}

bool SaveSync::StoreMark(PrefStore& prefs, const Mark& mark) { return prefs.SetString(SYNCED_KEY, MarkText(mark)); }

bool SaveSync::StoreSent(PrefStore& prefs, const Sent& sent) {
    return prefs.SetString(SENT_KEY, json{{"uid", sent.uid}, {"record", json::parse(sent.record.Json())}}.dump());
}

bool SaveSync::Owed(const PrefStore& prefs, const std::string& uid) {
    const auto mark = Synced(prefs);
    if (!mark || mark->uid != uid || !mark->record) return true;
    return Local(prefs) != *mark->record;
}

SaveRecord SaveSync::Merge(const PrefStore& prefs, const std::string& uid, const SaveRecord& cloud, int64_t revision) {
    const SaveRecord local = Local(prefs);
    const auto mark = Synced(prefs);
    const auto sent = LastSent(prefs);
    std::optional<SaveRecord> base;
    // NOLINTNEXTLINE(bugprone-branch-clone): the first and the last case take the mark for two reasons
    if (mark && mark->uid == uid && mark->revision == revision && mark->record) {
        base = mark->record;  // the cloud has not changed since the last sync
    } else if (sent && sent->uid == uid && sent->record == cloud) {
        // With mark 10 wins, upload and cloud 12 and local 13, this base counts 1 new win and
        // gives 13; the mark would count 3 and give 15.
        base = cloud;  // our own upload, whose answer this device never noted
    } else if (mark && mark->uid == uid) {
        base = mark->record;  // none when the record synced last could not be used
    } else if (!mark) {
        base = SaveRecord{};  // never synced: everything here was played here
    }
    // A mark of another user leaves base empty unless the sent note matched.
    return Merge(local, cloud, base);
}

SaveRecord SaveSync::Merge(const SaveRecord& local, const SaveRecord& cloud, const std::optional<SaveRecord>& base) {
    if (local == cloud) return local;
    SaveRecord out;
    if (base) {
        const int64_t winsHere = std::max(0, local.winCnt - base->winCnt);
        const int64_t defeatsHere = std::max(0, local.defeatCnt - base->defeatCnt);
        // Base 10, local 12 and cloud 15 give 15 + 2 = 17; with cloud 5 the sum is 7, so local's
        // 12 stands.
        out.winCnt = Bounded(std::max<int64_t>(local.winCnt, cloud.winCnt + winsHere), 0, SaveRecord::MAX_COUNT);
        out.defeatCnt =
            Bounded(std::max<int64_t>(local.defeatCnt, cloud.defeatCnt + defeatsHere), 0, SaveRecord::MAX_COUNT);
        // The change may be negative: base 100, local 90 and cloud 120 give 110 before the bounds.
        out.mmr = Bounded(int64_t{cloud.mmr} + local.mmr - base->mmr, SaveRecord::MIN_MMR, SaveRecord::MAX_MMR);
        const bool playedHere = Matches(local) > Matches(*base);
        out.winningStreak = playedHere ? local.winningStreak : cloud.winningStreak;
        out.difficBoost = playedHere ? local.difficBoost : cloud.difficBoost;
    } else {
        // Without a base, shared matches can't be told apart, and adding both sides could count
        // them twice.
        out.winCnt = std::max(local.winCnt, cloud.winCnt);
        out.defeatCnt = std::max(local.defeatCnt, cloud.defeatCnt);
        out.mmr = std::max(local.mmr, cloud.mmr);
        // On a tie this device's streak and boost win.
        const bool localAhead = Matches(local) >= Matches(cloud);
        out.winningStreak = localAhead ? local.winningStreak : cloud.winningStreak;
        out.difficBoost = localAhead ? local.difficBoost : cloud.difficBoost;
    }
    out.winningStreak = Bounded(out.winningStreak, 0, SaveRecord::MAX_COUNT);
    out.difficBoost = Bounded(out.difficBoost, 0, SaveRecord::MAX_BOOST);
    return out;
}

}  // namespace swerve
