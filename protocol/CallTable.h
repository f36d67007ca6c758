// CallTable: the list of everything a room lets its peers say to each other: each remote call
// with the kind of networked view it runs on, its argument signature, its target and who may send
// it; each networked template with the view kind it makes, who may create it and what its state
// stream carries; the fixed views that every scene of a kind has. The server drops whatever the
// table does not allow, and the client refuses to send it, so both sides compile the same table.
//
// The mechanism lives here; the game's own table is built by the game (it is the game's content)
// and handed to the server and to the room client.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/WireCodec.h"

namespace swerve::net {

// Where a call goes. Every target passes through the server and takes the room's one order.
enum class CallTarget : uint8_t {
    All = 0,          // every peer, the sender included
    AllBuffered = 1,  // the same, and kept for peers that join later
    Others = 2,       // every peer but the sender
    Host = 3,         // the room host only (the sender itself when it is the host)
};

enum class CallSender : uint8_t {
    Anyone = 0,
    Host = 1,   // the room host at the time the call reaches the server
    Owner = 2,  // the owner of the view (the room host for scene views)
};

const char* CallTargetName(CallTarget target);
const char* CallSenderName(CallSender sender);

struct CallRow {
    std::string name;
    std::string viewKind;
    std::vector<ArgType> args;
    CallTarget target = CallTarget::All;
    CallSender sender = CallSender::Anyone;
    // How often one member may send it on one view while it stays in the room; 0 is unbounded.
    uint16_t maxPerMember = 0;
};

struct TemplateRow {
    std::string name;
    std::string viewKind;
    CallSender creator = CallSender::Anyone;  // Anyone or Host
    uint16_t maxPerMember = 0;                // creations per member per room stay; 0 is unbounded
    std::vector<ArgType> stream;              // one state-stream tick; empty: the view streams nothing
};

// A view that exists in every scene that has it, under a fixed id below kViewsPerActor.
struct SceneViewSpec {
    int32_t viewId = 0;
    std::string viewKind;
};

// View ids: actor * kViewsPerActor + n (n in 1..kViewsPerActor-1) for networked objects; scene
// views use actor 0, so a peer can name only ids under its own prefix when it creates.
inline constexpr int32_t kViewsPerActor = 1000;
inline constexpr int32_t kMaxActor = 2'000'000;

class CallTable {
public:
    // Asserts on a malformed table (duplicate names, a call on an unknown view kind, a long name):
    // the table is code, so a bad one is a programming error.
    CallTable(std::vector<CallRow> calls, std::vector<TemplateRow> templates, std::vector<SceneViewSpec> sceneViews);

    // Calls travel by index; the index is the position in the table.
    const CallRow* Call(uint8_t id) const { return id < calls_.size() ? &calls_[id] : nullptr; }
    std::optional<uint8_t> FindCall(std::string_view name) const;
    const TemplateRow* Template(std::string_view name) const;
    const SceneViewSpec* SceneView(int32_t viewId) const;
    const std::vector<CallRow>& calls() const { return calls_; }
    const std::vector<TemplateRow>& templates() const { return templates_; }
    const std::vector<SceneViewSpec>& sceneViews() const { return sceneViews_; }

    // True when the arguments have exactly the signature's types.
    static bool Matches(const std::vector<ArgType>& signature, const NetArgs& args);
    // "(vec3, vec3, bool)"
    static std::string SignatureText(const std::vector<ArgType>& signature);

private:
    std::vector<CallRow> calls_;
    std::vector<TemplateRow> templates_;
    std::vector<SceneViewSpec> sceneViews_;
};

}  // namespace swerve::net
