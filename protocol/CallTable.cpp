/*
 * Checks the rows of calls, templates and scene views once, when the table is built, and answers
 * lookups over them afterwards. The constructor takes the rows over and aborts through Require at
 * the first rule they break, so the lookups can stop at the first match: names and view ids are
 * unique by then. Template and SceneView hand out pointers into the table's own vectors, good
 * until the table is destroyed or assigned to. Matches and SignatureText use no table state.
 */
#include "protocol/CallTable.h"

#include <cstdio>
#include <cstdlib>
#include <set>

namespace swerve::net {

const char* CallTargetName(CallTarget target) {
    switch (target) {
        case CallTarget::All: return "all";
        case CallTarget::AllBuffered: return "all, buffered";
        case CallTarget::Others: return "others";
        case CallTarget::Host: return "room host";
    }
    return "?";
}

const char* CallSenderName(CallSender sender) {
    switch (sender) {
        case CallSender::Anyone: return "anyone";
        case CallSender::Host: return "room host";
        case CallSender::Owner: return "owner";
    }
    return "?";
}

namespace {
// The table is code: a bad one is a programming error, caught at start-up in every build.
void Require(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "call table: %s\n", what.c_str());
    std::abort();
}
}  // namespace

CallTable::CallTable(std::vector<CallRow> calls, std::vector<TemplateRow> templates,
                     std::vector<SceneViewSpec> sceneViews)
    : calls_(std::move(calls)), templates_(std::move(templates)), sceneViews_(std::move(sceneViews)) {
    // A call's id is its index in one byte. With 255 rows the last index is 254, so the cast in
    // FindCall loses nothing.
    Require(calls_.size() <= 255, "more than 255 calls");
    std::set<std::string> kinds;
    std::set<std::string> templateNames;
    for (const auto& t : templates_) {
        Require(!t.name.empty() && t.name.size() <= kMaxStringBytes, "template name '" + t.name + "'");
        Require(templateNames.insert(t.name).second, "template '" + t.name + "' twice");
        Require(t.stream.size() <= kMaxArgs, "stream of '" + t.name + "' too long");
        Require(t.creator != CallSender::Owner, "template '" + t.name + "': creator is anyone or the host");
        kinds.insert(t.viewKind);
    }
    std::set<int32_t> ids;
    for (const auto& v : sceneViews_) {
        // Scene views belong to actor 0, so their ids are 0 * 1000 + n with n in 1..999; 1000
        // would already be under actor 1's prefix.
        Require(v.viewId > 0 && v.viewId < kViewsPerActor, "scene view id " + std::to_string(v.viewId));
        Require(ids.insert(v.viewId).second, "scene view id " + std::to_string(v.viewId) + " twice");
        kinds.insert(v.viewKind);
    }
    std::set<std::string> names;
    for (const auto& c : calls_) {
        Require(names.insert(c.name).second, "call '" + c.name + "' twice");
        // The kinds come from templates and scene views together, so both loops above must have
        // run before any call is checked.
        Require(kinds.count(c.viewKind) == 1, "call '" + c.name + "' on unknown view kind '" + c.viewKind + "'");
        Require(c.args.size() <= kMaxArgs, "call '" + c.name + "' has too many arguments");
    }
}

std::optional<uint8_t> CallTable::FindCall(std::string_view name) const {
    for (size_t i = 0; i < calls_.size(); ++i) {
        if (calls_[i].name == name) return static_cast<uint8_t>(i);
    }
    return std::nullopt;
}

const TemplateRow* CallTable::Template(std::string_view name) const {
    for (const auto& t : templates_) {
        if (t.name == name) return &t;
    }
    return nullptr;
}

const SceneViewSpec* CallTable::SceneView(int32_t viewId) const {
    for (const auto& v : sceneViews_) {
        if (v.viewId == viewId) return &v;
    }
    return nullptr;
}

// Types must be equal position by position, with no widening: an I32 does not pass for an F64. An
// empty signature matches only an empty argument list.
bool CallTable::Matches(const std::vector<ArgType>& signature, const NetArgs& args) {
    if (signature.size() != args.size()) return false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (TypeOf(args[i]) != signature[i]) return false;
    }
    return true;
}

std::string CallTable::SignatureText(const std::vector<ArgType>& signature) {
    std::string s = "(";
    for (size_t i = 0; i < signature.size(); ++i) {
        if (i) s += ", ";
        s += ArgTypeName(signature[i]);
    }
    return s + ")";
}

}  // namespace swerve::net
