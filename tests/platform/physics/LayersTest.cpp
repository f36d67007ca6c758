// Layer names: the engine's two, the ones a game declares in one engine, and what is refused.
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/physics/Layers.h"

namespace swerve {
namespace {

// Both engines run on one clock, but only game gets declarations, so bare shows that a name
// declared in one engine stays unknown in another.
TEST(LayersTest, NamesAreDeclaredPerEngineBesideTheEnginesOwn) {
    VirtualClock clock;
    Engine game(&clock);
    Engine bare(&clock);
    Layers::Declare(game, 8, "Ball");
    // Layer 31 is accepted and 32 refused, which pins the upper bound; -1 probes the lower one.
    Layers::Declare(game, 31, "Last");
    Layers::Declare(game, 32, "Outside");  // refused, logged
    Layers::Declare(game, -1, "Negative");
    struct Case {
        const Engine& engine;
        const char* name;
        int layer;
    };
    // A layer of -1 marks a name that must not resolve: a refused declaration, the empty name, or
    // one declared only in the other engine.
    const Case cases[] = {{game, "Default", Layers::Default},
                          {game, "UI", Layers::UI},
                          {game, "Ball", 8},
                          {game, "Last", 31},
                          {game, "Outside", -1},
                          {game, "Negative", -1},
                          {game, "", -1},
                          {bare, "Ball", -1},
                          {bare, "UI", Layers::UI}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Layers::NameToLayer(c.engine, c.name), c.layer);
        // The reverse lookup is checked only for names that resolve, since -1 is no layer.
        if (c.layer >= 0) {
            EXPECT_EQ(Layers::LayerToName(c.engine, c.layer), c.name);
        }
    }
    EXPECT_EQ(Layers::LayerToName(game, 32), "");
    EXPECT_EQ(Layers::LayerToName(bare, 8), "");
    // Declaring 8 again replaces its name, so the old one stops resolving.
    Layers::Declare(game, 8, "Orb");  // renamed
    EXPECT_EQ(Layers::NameToLayer(game, "Ball"), -1);
    EXPECT_EQ(Layers::NameToLayer(game, "Orb"), 8);
}

}  // namespace
}  // namespace swerve
