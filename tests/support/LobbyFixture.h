// LobbyFixture: the game's scenes with the lobby's builder over the shipped resources, an empty
// in-memory preference store (a fresh installation), recording share and URL backends, and taps
// that reach the lobby's buttons through the same pointer events a finger makes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/device/IShare.h"
#include "platform/device/IUrlOpener.h"
#include "platform/prefs/PrefStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "run/GameManager.h"
#include "run/OptionManager.h"
#include "scenes/LobbyScene.h"
#include "support/MatchFixture.h"
#include "ui/FirstMatchObj.h"
#include "ui/LobbyUICtrl.h"

namespace swerve::test {

class RecordingUrlOpener final : public IUrlOpener {
public:
    bool OpenURL(const std::string& url) override {
        urls.push_back(url);
        return true;
    }
    std::vector<std::string> urls;
};

class RecordingShare final : public IShare {
public:
    struct Request {
        std::string subject;
        std::string body;
    };
    ShareResult ShareText(const std::string& subject, const std::string& body) override {
        requests.push_back({subject, body});
        return result;
    }
    ShareResult result = ShareResult::CopiedToClipboard;
    std::vector<Request> requests;
};

class LobbyFixture : public MatchFixture {
protected:
    LobbyFixture() {
        engine->RegisterScene(GameManager::SCENE_LOBBY, BuildLobbyScene);
        engine->Provide<IUrlOpener>(&urls);
        engine->Provide<IShare>(&shares);
    }
    ~LobbyFixture() override { engine.reset(); }

    PrefStore& prefs() { return engine->prefs(); }

    // Builds the lobby, then runs its first frame. Analytics are on whatever the build's test
    // mode, so the tests can see the events.
    void OpenLobby() {
        engine->LoadScene(GameManager::SCENE_LOBBY);
        Step();
        if (GameManager* gm = engine->Service<GameManager>()) gm->isTestMode = false;
        Step();
    }

    LobbyUICtrl& Lobby() {
        auto* ui = engine->FindObjectOfType<LobbyUICtrl>(true);
        EXPECT_NE(ui, nullptr);
        return *ui;
    }
    template <typename T>
    T& Find() {
        T* c = engine->FindObjectOfType<T>(true);
        EXPECT_NE(c, nullptr);
        return *c;
    }

    // A UI object by name, shown or hidden; with `under`, only below that object.
    Object* Named(std::string_view name, const Object* under = nullptr) const {
        for (RectTransform* rt : engine->FindObjectsOfType<RectTransform>(true)) {
            if (rt->object().name() != name) continue;
            if (!under) return &rt->object();
            for (const Object* p = rt->object().parent(); p; p = p->parent()) {
                if (p == under) return &rt->object();
            }
        }
        return nullptr;
    }
    Object& Must(std::string_view name, const Object* under = nullptr) const {
        Object* o = Named(name, under);
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }
    bool Shown(std::string_view name) const {
        Object* o = Named(name);
        return o && o->activeInHierarchy();
    }
    std::string TextOf(std::string_view name, const Object* under = nullptr) const {
        Object* o = Named(name, under);
        Text* t = o ? o->GetComponent<Text>() : nullptr;
        return t ? t->text : "<no text " + std::string(name) + ">";
    }

    // A press and release at the centre of the object's rectangle, one frame each.
    void Tap(const Object& target) {
        const Vector2 centre = target.GetComponent<RectTransform>()->ScreenRect().center();
        EventSystem& events = EventSystem::FindOrCreate(*engine);
        events.PointerDown(centre);
        Step();
        events.PointerUp(centre);
        Step();
    }
    void Tap(std::string_view name, const Object* under = nullptr) { Tap(Must(name, under)); }

    std::string EventName(const std::string& name) const {
        const GameManager* gm = engine->Service<GameManager>();
        return "ver" + (gm ? gm->verStr : std::string(SWERVE_VERSION_LABEL)) + "_" + name;
    }
    int EventCount(const std::string& name) const {
        int n = 0;
        for (const auto& e : analytics.events) n += e.name == EventName(name) ? 1 : 0;
        return n;
    }

    RecordingUrlOpener urls;
    RecordingShare shares;
};

}  // namespace swerve::test
