/*
 * Ties one game object to the RoomClient, which does the sending and holds the room's state. A
 * scene view takes its id from sceneViewId and its owner from the current host, while an object
 * view fetches both from the client the first time it is asked. Awake registers the view and
 * OnDestroy removes it.
 */
#include "platform/net/NetView.h"

#include <cstdio>
#include <cstdlib>

#include "platform/core/Log.h"
#include "platform/net/RoomClient.h"

namespace swerve::net {

RoomClient* NetView::Client() const { return engine().FindSystem<RoomClient>(); }

void NetView::EnsureIdentity() const {
    // Once assigned, the identity is not asked for again; a failed attempt leaves assigned_ false,
    // so the next question retries.
    if (assigned_ || IsSceneView()) return;
    // Asked during the creation of a networked clone, before this view's own Awake.
    if (RoomClient* client = Client(); client && client->TakePendingIdentity(viewId_, owner_)) assigned_ = true;
}

int32_t NetView::ViewId() const {
    if (IsSceneView()) return sceneViewId;
    EnsureIdentity();
    return viewId_;
}

int32_t NetView::OwnerActor() const {
    if (IsSceneView()) {
        RoomClient* client = Client();
        return client ? client->HostActor() : 0;
    }
    EnsureIdentity();
    return owner_;
}

bool NetView::IsMine() const {
    RoomClient* client = Client();
    if (!client) return false;
    if (IsSceneView()) return client->IsHost();
    EnsureIdentity();
    // The zero test keeps a view without an owner from counting as ours if the local actor is 0 as
    // well.
    return assigned_ && owner_ != 0 && owner_ == client->LocalActor();
}

bool NetView::RPCArgs(std::string_view name, CallTarget target, NetArgs args) {
    RoomClient* client = Client();
    if (!client) {
        Log::Line(LogLevel::Warning, "room client: ", std::string(name), " not sent: no room client");
        return false;
    }
    return client->SendRpc(*this, name, target, std::move(args));
}

void NetView::BindRaw(std::string_view name, std::vector<ArgType> signature, Handler handler) {
    // Without a client or a loaded table the handler is stored unchecked.
    if (RoomClient* client = engine().FindSystem<RoomClient>(); client && client->table()) {
        const CallTable& table = *client->table();
        const auto id = table.FindCall(name);
        // The table and the game's handlers are both code: a mismatch is a programming error.
        if (!id || table.Call(*id)->args != signature) {
            std::fprintf(stderr, "NetView::Bind: %.*s%s %s does not fit the call table\n", int(name.size()),
                         name.data(), CallTable::SignatureText(signature).c_str(), id ? "" : "(unknown call)");
            std::abort();
        }
    }
    // The name is copied because the view may not outlive this call. Binding a name again adds a
    // second handler after the first.
    bindings_.push_back(Binding{std::string(name), std::move(signature), std::move(handler)});
}

void NetView::Awake() { engine().System<RoomClient>().RegisterView(*this); }

void NetView::OnDestroy() {
    if (RoomClient* client = Client()) client->UnregisterView(*this);
}

}  // namespace swerve::net
