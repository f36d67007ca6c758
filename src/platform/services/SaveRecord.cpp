/*
 * Converts the five counters to and from JSON and sorts a service reply into the kinds of
 * SaveRead. One table of names, members and bounds drives the parser, the range check and the
 * writer, so they can't disagree. FromReply() passes the value it received through Parse(), which
 * holds it to the same rules as any other text.
 */
#include "platform/services/SaveRecord.h"

#include <nlohmann/json.hpp>

#include <array>
#include <limits>
#include <utility>

namespace swerve::cloud {

namespace {
struct Field {
    const char* name;
    int SaveRecord::*member;
    int min;
    int max;
};
// The order of the rows is the order in which Json() writes the members. The message about the
// exact members in Parse() repeats these names by hand and must follow a change here.
constexpr std::array<Field, 5> FIELDS{{
    {"winCnt", &SaveRecord::winCnt, 0, SaveRecord::MAX_COUNT},
    {"defeatCnt", &SaveRecord::defeatCnt, 0, SaveRecord::MAX_COUNT},
    {"mmr", &SaveRecord::mmr, SaveRecord::MIN_MMR, SaveRecord::MAX_MMR},
    {"winningStreak", &SaveRecord::winningStreak, 0, SaveRecord::MAX_COUNT},
    {"difficBoost", &SaveRecord::difficBoost, 0, SaveRecord::MAX_BOOST},
}};

bool Fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}
}  // namespace

bool SaveRecord::InRange(std::string* why) const {
    for (const Field& f : FIELDS) {
        const int v = this->*f.member;
        if (v < f.min || v > f.max)
            return Fail(
                why, std::string(f.name) + " must be within " + std::to_string(f.min) + ".." + std::to_string(f.max));
    }
    return true;
}

std::optional<SaveRecord> SaveRecord::Parse(std::string_view json, std::string* why) {
    const nlohmann::json value = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        Fail(why, "not JSON");
        return std::nullopt;
    }
    if (!value.is_object()) {
        Fail(why, "not an object");
        return std::nullopt;
    }
    // With the count equal and each name found below, no unknown member can be present.
    if (value.size() != FIELDS.size()) {
        Fail(why, "must hold exactly winCnt, defeatCnt, mmr, winningStreak and difficBoost");
        return std::nullopt;
    }
    SaveRecord record;
    for (const Field& f : FIELDS) {
        const auto it = value.find(f.name);
        if (it == value.end()) {
            Fail(why, std::string("missing ") + f.name);
            return std::nullopt;
        }
        // Only JSON integers: 12.0 or "12" is a client bug, not a count.
        if (!it->is_number_integer()) {
            Fail(why, std::string(f.name) + " must be an integer");
            return std::nullopt;
        }
        const bool isUnsigned = it->is_number_unsigned();
        const auto wide = isUnsigned ? std::numeric_limits<int64_t>::max() : it->get<int64_t>();
        // The parser stores non-negative integers as unsigned, and these are tested only against
        // int here, so that the cast can't wrap: 3000000000 is refused at once, while an mmr of 5
        // passes and is left to InRange(). Negative numbers take the next branch, which tests the
        // field's own bounds.
        if (isUnsigned && it->get<uint64_t>() <= uint64_t(std::numeric_limits<int>::max())) {
            record.*f.member = int(it->get<uint64_t>());
        } else if (!isUnsigned && wide >= f.min && wide <= f.max) {
            record.*f.member = int(wide);
        } else {
            Fail(why, std::string(f.name) + " must be within " + std::to_string(f.min) + ".." + std::to_string(f.max));
            return std::nullopt;
        }
    }
    // Needed for the unsigned values, whose field bounds haven't been tested yet.
    if (!record.InRange(why)) return std::nullopt;
    return record;
}

std::string SaveRecord::Json() const {
    std::string out = "{";
    for (const Field& f : FIELDS) {
        // The opening brace is already in the text, so a length above 1 means a member precedes
        // this one.
        if (out.size() > 1) out += ',';
        out += '"';
        out += f.name;
        out += "\":" + std::to_string(this->*f.member);
    }
    return out + "}";
}

SaveRead SaveRead::FromReply(int status, const nlohmann::json& body) {
    // The kind starts as Failed, so the early returns that set only a reason report a failed read.
    SaveRead out;
    if (!body.is_object()) {
        out.why = "the reply is not an object";
        return out;
    }
    if (status == 404) {
        const auto error = body.find("error");
        // A missing code falls back to JSON null, which doesn't equal "absent", so a plain 404
        // from some other route stays a failure.
        if (error != body.end() && error->is_object() && error->value("code", nlohmann::json()) == "absent") {
            out.kind = Kind::Absent;
        } else {
            out.why = "HTTP 404 without an absent record";
        }
        return out;
    }
    if (status != 200) {
        out.why = "HTTP " + std::to_string(status);
        return out;
    }
    const auto revision = body.find("revision");
    const auto value = body.find("value");
    if (revision == body.end() || !revision->is_number_integer() || revision->get<int64_t>() < 1 ||
        value == body.end()) {
        out.why = "the reply has no value with a revision";
        return out;
    }
    // Set before the record is parsed, so that a Bad result carries its revision too.
    out.revision = revision->get<int64_t>();
    std::string why;
    if (auto record = SaveRecord::Parse(value->dump(), &why)) {
        out.kind = Kind::Record;
        out.record = *record;
    } else {
        out.kind = Kind::Bad;
        out.why = why;
    }
    return out;
}

}  // namespace swerve::cloud
