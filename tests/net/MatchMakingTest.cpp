// Matchmaking from the lobby of two devices over the in-memory room hub: a private room by its
// code, random rooms that meet or fall back to the computer, and the notices of what fails.
#include <gtest/gtest.h>

#include <string>

#include "net/MatchDevices.h"
#include "net/MatchMgr.h"
#include "net/MatchStateBtn.h"
#include "platform/net/RoomClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"

namespace swerve::test {
namespace {

struct Lobbies : MatchPair {
    Lobbies() {
        for (MatchDevice* d : {&host, &guest}) {
            Engine::Scope scope(*d->engine);
            d->engine->LoadScene(GameManager::SCENE_LOBBY);
            d->Frame();
            d->Frame();
        }
        SetNick(host, "Host");
        SetNick(guest, "Guest");
    }
    static void SetNick(MatchDevice& d, const std::string& nick) {
        Engine::Scope scope(*d.engine);
        if (GameManager* gm = d.engine->Service<GameManager>()) gm->SetProfileData(nick, 5);
    }
    // Presses the lobby button with that purpose (its MatchStateBtn), as a tap does.
    static void Press(MatchDevice& d, const char* button) {
        Engine::Scope scope(*d.engine);
        MatchMgr* mm = d.engine->FindObjectOfType<MatchMgr>(true);
        Object* o = nullptr;
        for (MatchStateBtn* b : d.engine->FindObjectsOfType<MatchStateBtn>(true)) {
            if (b->object().name() == button) o = &b->object();
        }
        ASSERT_TRUE(mm && o) << button;
        mm->ConnectServerAndBehavior(*o->GetComponent<MatchStateBtn>());
    }
    static std::string TextNamed(MatchDevice& d, const char* name) {
        Engine::Scope scope(*d.engine);
        for (Text* t : d.engine->FindObjectsOfType<Text>(true)) {
            if (t->object().name() == name) return t->text;
        }
        return "";
    }
    // Counts the lobby's pictures with nothing over them to say that a match is on its way: it
    // looks last before each frame is drawn (the screen changes after the drawing).
    struct BareLobbyWitness : ComponentT<BareLobbyWitness> {
        int* bare = nullptr;
        void LateUpdate() override {
            for (RectTransform* rt : engine().FindObjectsOfType<RectTransform>(true)) {
                const std::string& name = rt->object().name();
                if ((name == "ProgressPanel" || name == "RoomCodePanel") && rt->object().activeInHierarchy()) return;
            }
            ++*bare;
        }
    };
    // Counts the lobby's frames, once both players are in the room, without the progress over
    // everything (the match is being set up: the code is no longer what the screen is about).
    struct FullRoomWitness : ComponentT<FullRoomWitness> {
        int* full = nullptr;
        int* withoutProgress = nullptr;
        void LateUpdate() override {
            const net::RoomInfo* room = net::RoomClient::Of(engine()).CurrentRoom();
            if (!room || room->playerCount < 2) return;
            ++*full;
            for (RectTransform* rt : engine().FindObjectsOfType<RectTransform>(true)) {
                if (rt->object().name() == "ProgressPanel" && rt->object().activeInHierarchy()) return;
            }
            ++*withoutProgress;
        }
    };
    static void WatchTheFullRoom(MatchDevice& d, int& full, int& withoutProgress) {
        Engine::Scope scope(*d.engine);
        auto* w = d.engine->CreateObject("FullRoomWitness").AddComponent<FullRoomWitness>();
        w->full = &full;
        w->withoutProgress = &withoutProgress;
    }
    static void WatchForBareLobby(MatchDevice& d, int& bare) {
        Engine::Scope scope(*d.engine);
        d.engine->CreateObject("BareLobbyWitness").AddComponent<BareLobbyWitness>()->bare = &bare;
    }
    static std::string FieldText(MatchDevice& d, const char* name) {
        Engine::Scope scope(*d.engine);
        for (InputField* f : d.engine->FindObjectsOfType<InputField>(true)) {
            if (f->object().name() == name) return f->text();
        }
        return "<no field>";
    }
    static void TypeCode(MatchDevice& d, const std::string& code) {
        Engine::Scope scope(*d.engine);
        for (InputField* f : d.engine->FindObjectsOfType<InputField>(true)) {
            if (f->object().name() == "RoomCodeInput") f->SetText(code);
        }
    }
    bool BothInMatch(double seconds = 10) {
        return RunUntil([&] { return host.InMatch() && guest.InMatch() && host.Ball() && guest.Ball(); }, seconds);
    }
    static UserInfo EnemyOf(MatchDevice& d) {
        Engine::Scope scope(*d.engine);
        return d.engine->Service<GameManager>()->GetEnemyProfileData();
    }
    static MatchRole RoleOf(MatchDevice& d) {
        Engine::Scope scope(*d.engine);
        GameCtrl* g = d.engine->FindObjectOfType<GameCtrl>();
        return g ? g->Role() : MatchRole::Computer;
    }
};

// The friend opens the join panel and types at once: the field has the keys from the start.
// Then OK, or Enter as a keyboard player presses it.
TEST(MatchMakingTest, AFriendJoinsAPrivateRoomByItsCodeAndBothPlay) {
    for (const bool byEnter : {false, true}) {
        SCOPED_TRACE(byEnter ? "Enter in the code field" : "the OK button");
        Lobbies l;
        l.Press(l.host, "CreateRoomBtn");
        ASSERT_TRUE(l.RunUntil([&] { return l.TextNamed(l.host, "RoomCodeTxt").size() == 4; }, 5))
            << "the code panel shows the code";
        const std::string code = l.TextNamed(l.host, "RoomCodeTxt");
        {
            Engine::Scope scope(*l.guest.engine);
            Button* open = nullptr;
            for (Button* b : l.guest.engine->FindObjectsOfType<Button>(true)) {
                if (b->object().name() == "JoinRoomBtn") open = b;
            }
            ASSERT_NE(open, nullptr);
            open->onClick.Invoke();
            EventSystem::FindOrCreate(*l.guest.engine).TextInput(code);
        }
        l.RunFor(0.1);
        ASSERT_EQ(l.FieldText(l.guest, "RoomCodeInput"), code);
        int full = 0, withoutProgress = 0;
        l.WatchTheFullRoom(l.host, full, withoutProgress);
        l.WatchTheFullRoom(l.guest, full, withoutProgress);
        if (byEnter) {
            Engine::Scope scope(*l.guest.engine);
            EventSystem::FindOrCreate(*l.guest.engine).Submit();
        } else {
            l.Press(l.guest, "ConfirmBtn");
        }
        ASSERT_TRUE(l.BothInMatch());
        EXPECT_GT(full, 0);
        EXPECT_EQ(withoutProgress, 0) << "the setting up shows the progress on both devices, over the host's code";
        EXPECT_EQ(l.RoleOf(l.host), MatchRole::Host);
        EXPECT_EQ(l.RoleOf(l.guest), MatchRole::Guest);
        EXPECT_EQ(l.EnemyOf(l.host).nickname, "Guest");
        EXPECT_EQ(l.EnemyOf(l.guest).nickname, "Host");
    }
}

TEST(MatchMakingTest, TwoRandomPressesMeetAndALoneOneFallsBackToTheComputer) {
    {
        Lobbies l;
        l.Press(l.host, "RandomBtn");
        // No open room: the host opens one and says how long it waits.
        ASSERT_TRUE(l.RunUntil([&] { return !l.TextNamed(l.host, "WaitTxt").empty(); }, 5));
        EXPECT_NE(l.TextNamed(l.host, "WaitTxt").find(std::to_string(MatchMgr::RANDOM_WAIT_SECONDS)),
                  std::string::npos);
        EXPECT_EQ(l.TextNamed(l.host, "ErrNoticeTxt"), "no open room") << "the service's word on the failed join";
        l.RunFor(3);  // a while later, someone else presses it
        l.Press(l.guest, "RandomBtn");
        // From the press to the match screen the progress stays up: the bare lobby never shows.
        int bareFrames = 0;
        l.WatchForBareLobby(l.host, bareFrames);
        l.WatchForBareLobby(l.guest, bareFrames);
        ASSERT_TRUE(l.BothInMatch());
        EXPECT_EQ(bareFrames, 0);
        EXPECT_EQ(l.RoleOf(l.host), MatchRole::Host);
        EXPECT_EQ(l.RoleOf(l.guest), MatchRole::Guest);
    }
    {
        Lobbies l;
        l.Press(l.host, "RandomBtn");
        l.RunFor(MatchMgr::RANDOM_WAIT_SECONDS - 1);
        EXPECT_FALSE(l.host.InMatch()) << "still waiting";
        ASSERT_TRUE(l.RunUntil([&] { return l.host.InMatch() && l.host.Ball(); }, 10));
        EXPECT_EQ(l.RoleOf(l.host), MatchRole::Computer) << "alone: the computer steps in";
        Engine::Scope s(*l.host.engine);
        EXPECT_FALSE(l.host.client().InRoom());
    }
}

// Each failure ends on the notice line in the lobby's language, with nothing left under way.
TEST(MatchMakingTest, FailedJoinsEndOnTheirNotice) {
    const struct {
        const char* name;
        const char* code;  // typed by the guest; "" : the host's own room's code
        bool fill;         // a third device fills the room first
        const char* key;
    } cases[] = {
        {"no such room", "0000", false, "NOTICE_ROOM_NOT_FOUND"},
        {"a full room", "", true, "NOTICE_ROOM_FULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lobbies l;
        std::string code = c.code;
        std::unique_ptr<MatchDevice> third;
        if (code.empty()) {
            l.Press(l.host, "CreateRoomBtn");
            ASSERT_TRUE(l.RunUntil([&] { return l.TextNamed(l.host, "RoomCodeTxt").size() == 4; }, 5));
            code = l.TextNamed(l.host, "RoomCodeTxt");
            third = std::make_unique<MatchDevice>(l.clock, l.hub, 99);
            {
                Engine::Scope s(*third->engine);
                third->engine->LoadScene(GameManager::SCENE_LOBBY);
            }
            third->Frame();
            third->Frame();
            l.TypeCode(*third, code);
            l.Press(*third, "ConfirmBtn");
            for (int i = 0; i < 60; ++i) {
                l.Frame();
                third->Frame();
            }
        }
        l.TypeCode(l.guest, code);
        l.Press(l.guest, "ConfirmBtn");
        l.RunFor(1.0);
        const auto [shown, expected] = l.guest.LobbyNotice(c.key);
        EXPECT_EQ(shown, expected);
        Engine::Scope s(*l.guest.engine);
        EXPECT_FALSE(l.guest.client().IsConnected()) << "a failed join disconnects";
    }
}

// Every code the room server answers with has its own notice; anything else shows its number and
// the server's words.
TEST(MatchMakingTest, EachErrorCodeHasItsNotice) {
    Lobbies l;
    Engine::Scope scope(*l.host.engine);
    const MatchMgr& mm = *l.host.engine->FindObjectOfType<MatchMgr>(true);
    const struct {
        int32_t code;
        const char* key;  // null: "code - message"
    } cases[] = {
        {net::code::kNoSuchRoom, "NOTICE_ROOM_NOT_FOUND"},  {net::code::kFull, "NOTICE_ROOM_FULL"},
        {net::code::kClosed, "NOTICE_ROOM_CLOSED"},         {net::code::kNameInUse, "NOTICE_ROOM_CODE_TAKEN"},
        {net::code::kRateLimited, "NOTICE_TOO_MANY_TRIES"}, {12345, nullptr},
    };
    for (const auto& c : cases) {
        const std::string notice = mm.NoticeFor(c.code, "the server's words");
        EXPECT_EQ(notice, c.key ? mm.MatchmakingText(c.key) : "12345 - the server's words") << c.code;
        if (c.key) {
            EXPECT_NE(notice, c.key) << "the language's text, not the key";
        }
    }
}

}  // namespace
}  // namespace swerve::test
