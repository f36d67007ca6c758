// The match decides once what this device is and hands it to the ball and racket templates; what
// the room reports later (the other player leaving makes this device the room's host) changes no
// component of the match on screen.
#include <gtest/gtest.h>

#include "platform/net/Network.h"
#include "support/MatchFixture.h"

namespace swerve::test {
namespace {

class MatchRoleTest : public MatchFixture {
protected:
    ~MatchRoleTest() override { Network::SetRoomState(false, false); }

    template <class T>
    T* TemplateComponent(ObjectHandle h) {
        Object* o = engine->Get(h);
        return o ? o->GetComponent<T>() : nullptr;
    }
};

TEST_F(MatchRoleTest, TheRoleAtCreationReachesEveryTemplateAndOutlivesTheRoomState) {
    const struct {
        const char* name;
        bool inRoom;
        bool isMaster;
        MatchRole role;
    } cases[] = {
        {"no room: against the computer", false, false, MatchRole::Computer},
        {"room creator", true, true, MatchRole::Host},
        {"joiner", true, false, MatchRole::Guest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Network::SetRoomState(c.inRoom, c.isMaster);
        GameCtrl& game = OpenMatch();
        EXPECT_EQ(game.Role(), c.role);
        EXPECT_EQ(game.IsHost(), c.role == MatchRole::Host);
        EXPECT_EQ(game.isAIBattle, c.role == MatchRole::Computer);

        // The room changes under the match: the guest is left alone and becomes host.
        Network::SetRoomState(true, true);
        BallCtrl* ballTemplate = TemplateComponent<BallCtrl>(game.ballTemplate);
        ASSERT_NE(ballTemplate, nullptr);
        EXPECT_EQ(ballTemplate->Role(), c.role);
        for (ObjectHandle h : {game.myRacketTemplate, game.aiRacketTemplate}) {
            Object* templ = engine->Get(h);
            ASSERT_NE(templ, nullptr);
            Object& clone = engine->Instantiate(*templ, Vector3(0, 0, 3), Quaternion::identity());
            const RacketCtrl* racket = clone.GetComponent<RacketCtrl>();
            ASSERT_NE(racket, nullptr);
            EXPECT_EQ(racket->IsAIBattle(), c.role == MatchRole::Computer) << templ->name();
            EXPECT_EQ(racket->IsHost(), c.role == MatchRole::Host) << templ->name();
            engine->Destroy(clone);
        }
        if (c.role == MatchRole::Computer) {
            ASSERT_TRUE(RunUntil([&] { return Ball() != nullptr; }, 10.0));
            EXPECT_EQ(Ball()->Role(), MatchRole::Computer) << "the round's ball keeps the match's role";
        }
        Step();
    }
}

}  // namespace
}  // namespace swerve::test
