// NetView: the networked-object view, one object's handle on the room: who owns it, its remote
// calls and its state stream. Two kinds:
//   - a scene view: a component of a scene object with a fixed `sceneViewId` (1..999, the ids of
//     the call table's scene views); it belongs to the room host; each device's copy of the scene
//     has it, so a call made on one runs on the other's;
//   - an object view: on a template that RoomClient::Instantiate clones on every device; the room
//     client gives it its id and owner before any component of the clone is created, so creation
//     handlers can already ask IsMine().
//
// Handlers are bound by call name, usually in Awake: Bind("RPCFindBall", this, &GameCtrl::RPCFindBall).
// A bound method's parameter types must be the call's signature in the table (int32_t, int64_t,
// double, bool, Vector3, std::string); a mismatch stops the program at the Bind, since the table and
// the game's code disagree. Every handler of the name runs, in binding order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/math/Vector3.h"
#include "protocol/CallTable.h"

namespace swerve::net {

class RoomClient;

struct NetMessageInfo {
    int32_t sender = 0;         // the sending actor, stamped by the server
    double sentServerTime = 0;  // state-stream ticks: the shared clock when the owner wrote it
};

// The alternative of a NetValue that carries a T: the game's Vector3 travels as the wire's Vec3.
template <typename T>
struct WireTypeOf {
    using type = T;
};
template <>
struct WireTypeOf<Vector3> {
    using type = Vec3;
};
template <typename T>
using WireType = typename WireTypeOf<std::decay_t<T>>::type;

// One state-stream tick: the owner writes values in a fixed order; the others read them in it.
class NetStream {
public:
    NetStream(bool writing, NetArgs& values) : writing_(writing), values_(values) {}
    bool IsWriting() const { return writing_; }
    bool IsReading() const { return !writing_; }
    void Write(NetValue value) { values_.push_back(std::move(value)); }
    // A wrong type or reading past the end gives T{} and clears ok().
    template <typename T>
    T Read() {
        if (next_ < values_.size()) {
            if (auto* v = std::get_if<WireType<T>>(&values_[next_])) {
                ++next_;
                return T(*v);
            }
        }
        ok_ = false;
        return T{};
    }
    bool ok() const { return ok_; }

private:
    bool writing_;
    NetArgs& values_;
    size_t next_ = 0;
    bool ok_ = true;
};

template <typename T>
constexpr ArgType ArgTypeOf();
template <>
constexpr ArgType ArgTypeOf<int32_t>() {
    return ArgType::I32;
}
template <>
constexpr ArgType ArgTypeOf<int64_t>() {
    return ArgType::I64;
}
template <>
constexpr ArgType ArgTypeOf<double>() {
    return ArgType::F64;
}
template <>
constexpr ArgType ArgTypeOf<bool>() {
    return ArgType::Bool;
}
template <>
constexpr ArgType ArgTypeOf<Vector3>() {
    return ArgType::Vec3;
}
template <>
constexpr ArgType ArgTypeOf<std::string>() {
    return ArgType::String;
}

inline NetValue ToNetValue(int32_t v) { return v; }
inline NetValue ToNetValue(int64_t v) { return v; }
inline NetValue ToNetValue(double v) { return v; }
inline NetValue ToNetValue(bool v) { return v; }
inline NetValue ToNetValue(const Vector3& v) { return Vec3(v); }
inline NetValue ToNetValue(std::string v) { return v; }
inline NetValue ToNetValue(const char* v) { return std::string(v); }

class NetView : public ComponentT<NetView> {
public:
    // ---- editor values ----
    int32_t sceneViewId = 0;  // a scene view's fixed id; 0 on a networked template

    NetView() = default;
    // A clone starts without identity or handlers: the room client gives the first, Awake the others.
    NetView(const NetView& other) : ComponentT<NetView>(other), sceneViewId(other.sceneViewId) {}

    int32_t ViewId() const;
    int32_t OwnerActor() const;  // the room host's actor for a scene view
    bool IsMine() const;
    bool IsSceneView() const { return sceneViewId != 0; }

    // Sends a call of the table to `target` through the room server. False (and logged) when the
    // device is not in a room, or the call, its target, its arguments or this device's role do not
    // fit the table; nothing is sent then.
    template <typename... A>
    bool RPC(std::string_view name, CallTarget target, A&&... args) {
        return RPCArgs(name, target, NetArgs{ToNetValue(std::forward<A>(args))...});
    }
    bool RPCArgs(std::string_view name, CallTarget target, NetArgs args);

    using Handler = std::function<void(const NetArgs&, const NetMessageInfo&)>;
    void BindRaw(std::string_view name, std::vector<ArgType> signature, Handler handler);
    template <typename C, typename... A>
    void Bind(std::string_view name, C* component, void (C::*method)(A...)) {
        Ref<C> ref(component);
        BindRaw(name, {ArgTypeOf<std::decay_t<A>>()...}, [ref, method](const NetArgs& args, const NetMessageInfo&) {
            if (C* c = ref.Get()) Call(c, method, args, std::index_sequence_for<A...>{});
        });
    }

    // The state stream: on the owner, called at the stream rate with a writing stream (write
    // nothing to send nothing this tick); on the others, with each tick that arrives.
    using Observer = std::function<void(NetStream&, const NetMessageInfo&)>;
    void SetObserver(Observer observer) { observer_ = std::move(observer); }

    void Awake() override;
    void OnDestroy() override;

private:
    friend class RoomClient;
    template <typename C, typename M, size_t... I>
    static void Call(C* c, M method, const NetArgs& args, std::index_sequence<I...>) {
        (c->*method)(std::get<WireType<std::tuple_element_t<I, typename MethodArgs<M>::type>>>(args[I])...);
    }
    template <typename M>
    struct MethodArgs;
    template <typename C, typename... A>
    struct MethodArgs<void (C::*)(A...)> {
        using type = std::tuple<A...>;
    };

    struct Binding {
        std::string name;
        std::vector<ArgType> signature;
        Handler handler;
    };
    RoomClient* Client() const;
    void EnsureIdentity() const;

    mutable int32_t viewId_ = 0;  // object views: set by the room client
    mutable int32_t owner_ = 0;
    mutable bool assigned_ = false;
    bool registered_ = false;
    std::vector<Binding> bindings_;
    Observer observer_;
};

}  // namespace swerve::net
