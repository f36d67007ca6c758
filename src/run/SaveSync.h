// SaveSync: how the five counters of this device and the cloud record meet, and what this device
// knows of the cloud. Everything the game must remember for that is in the preference store, in
// the same file as the counters:
//   - "CloudSynced": the last cloud record (user, revision, values) that the counters of this
//     device are known to hold, written in the same transaction as any counters a read changes;
//   - "CloudSent": the values of the upload on its way, written before it leaves, so that a run
//     killed after the service took it but before its answer was noted still knows the record
//     for its own.
// What is owed to the cloud follows from these and the counters alone: the counters differ from
// the record last synced. A match is one commit of the counters and owes its upload by that
// alone; no second file has to agree, so no kill or damaged file can lose it.
//
// Merging, when the cloud record has changed since the last sync (another device played):
//   wins, defeats: the cloud's plus the matches this device played since the last sync;
//   rating:        the cloud's plus this device's change since the last sync, within the bounds;
//   streak, boost: this device's when it played since the last sync, else the cloud's.
// A device that never synced counts its matches since the defaults; one synced last with another
// user takes, counter by counter, the larger side. Whatever the case, wins and defeats never go
// below this device's own: a cloud read never takes a match away.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/services/SaveRecord.h"

namespace swerve {

class PrefStore;

class SaveSync {
public:
    static constexpr const char* SYNCED_KEY = "CloudSynced";
    static constexpr const char* SENT_KEY = "CloudSent";

    struct Mark {
        std::string uid;
        int64_t revision = 0;                     // 0: the cloud had no record
        std::optional<cloud::SaveRecord> record;  // none: the cloud held a record we could not use
    };
    struct Sent {
        std::string uid;
        cloud::SaveRecord record;
    };

    static cloud::SaveRecord Local(const PrefStore& prefs);
    static std::optional<Mark> Synced(const PrefStore& prefs);
    static std::optional<Sent> LastSent(const PrefStore& prefs);

    // The counters and the mark, in one transaction.
    static bool Store(PrefStore& prefs, const cloud::SaveRecord& counters, const Mark& mark);
    static bool StoreMark(PrefStore& prefs, const Mark& mark);
    static bool StoreSent(PrefStore& prefs, const Sent& sent);

    // Whether the counters of this device hold something the cloud of uid has not seen.
    static bool Owed(const PrefStore& prefs, const std::string& uid);

    // The counters after reading `cloud` (revision `revision`) for uid, by the rules above.
    static cloud::SaveRecord Merge(const PrefStore& prefs, const std::string& uid, const cloud::SaveRecord& cloud,
                                   int64_t revision);
    // The rules themselves: base is the record last synced with this user, or none when the
    // device synced last with another (then the larger of each counter).
    static cloud::SaveRecord Merge(const cloud::SaveRecord& local, const cloud::SaveRecord& cloud,
                                   const std::optional<cloud::SaveRecord>& base);
};

}  // namespace swerve
