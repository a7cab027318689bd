// Liquids inside a running world: flood callbacks and the step loop's once-a-second runs.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/map/liquid.h"
#include "engine/server/sim.h"
#include "engine/server/sim_test_util.h"

namespace engine {
namespace {

using test::TestWorld;

enum class FloodAnswer { keep, wash_away, fail };

// Shared by a test and the callback inside its world, so the answer can be set and the calls read
// from outside.
struct Flood {
  FloodAnswer answer = FloodAnswer::wash_away;
  std::vector<std::pair<Node, Node>> calls;  // old node, liquid
};

// "simtest:lily" (floodable, asks on_flood) and "simtest:oil" (range 3, no viscosity).
test::TestWorldOptions flood_world(std::shared_ptr<Flood> flood) {
  return simtest::options([flood](Loader& l) {
    NodeDef lily;
    lily.walkable = false;
    lily.buildable_to = true;
    lily.floodable = true;
    lily.on_flood = [flood](World&, Pos, Node old_node, Node liquid) {
      // Recorded before the throw, so the failing case also leaves a call to check.
      flood->calls.push_back({old_node, liquid});
      if (flood->answer == FloodAnswer::fail) throw std::runtime_error("lily broke");
      return flood->answer == FloodAnswer::keep;
    };
    l.register_node("lily", lily);
    NodeDef oil;
    oil.walkable = false;
    oil.buildable_to = true;
    oil.liquidtype = LiquidType::source;
    oil.liquid_alternative_source = "simtest:oil";
    oil.liquid_alternative_flowing = "simtest:oil_flowing";
    oil.liquid_range = 3;
    // Copied before either is registered, so both forms share the range and the two alternative
    // names and differ only in liquidtype.
    NodeDef flowing = oil;
    flowing.liquidtype = LiquidType::flowing;
    l.register_node("oil", oil);
    l.register_node("oil_flowing", flowing);
  });
}

TEST(LiquidWorld, FloodCallbacksDecideTheNodesFate) {
  struct Case {
    const char* what;
    FloodAnswer answer;
    const char* after;
    bool error_logged;
  };
  std::vector<Case> cases = {
      {"true keeps the node", FloodAnswer::keep, "simtest:lily", false},
      {"false lets the liquid in", FloodAnswer::wash_away, "simtest:oil_flowing", false},
      {"a failing callback keeps the node", FloodAnswer::fail, "simtest:lily", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto flood = std::make_shared<Flood>();
    flood->answer = c.answer;
    TestWorld tw(flood_world(flood));
    World& w = tw.w();
    w.log().start_capture();
    // The floor at y 0 lies under the oil at y 1, so the oil spreads sideways into the lily
    // instead of falling.
    tw.fill({-4, 0, -4}, {4, 0, 4}, "test:stone");
    tw.set({1, 1, 0}, "simtest:lily");
    // Metadata is a second witness: it must stay with a kept lily and go with a washed-away one.
    w.meta({1, 1, 0})->set_string("k", "v");
    tw.set({0, 1, 0}, "simtest:oil");
    tw.step(2, 1.0);
    EXPECT_EQ(tw.name_at({1, 1, 0}), c.after);
    // ASSERT rather than EXPECT, because the lines below index calls[0]. The number of calls is
    // left open.
    ASSERT_FALSE(flood->calls.empty());
    EXPECT_EQ(flood->calls[0].first.content, w.content_id("simtest:lily"));
    EXPECT_EQ(flood->calls[0].second.content, w.content_id("simtest:oil_flowing"));
    // The lily is one node from the source, so the level is 8 - 1 = 7.
    EXPECT_EQ(flood->calls[0].second.state, 7);
    EXPECT_EQ(w.find_meta({1, 1, 0}) != nullptr, c.answer != FloodAnswer::wash_away);
    EXPECT_EQ(w.log().captured_contains(LogLevel::error, "lily broke"), c.error_logged);
    // Elsewhere the oil spreads to its range whatever the lily said.
    EXPECT_EQ(tw.name_at({-1, 1, 0}), "simtest:oil_flowing");
  }
}

TEST(LiquidWorld, TheStepLoopRunsLiquidsOnceASecond) {
  auto flood = std::make_shared<Flood>();
  TestWorld tw(flood_world(flood));
  World& w = tw.w();
  tw.fill({-6, 0, -6}, {6, 0, 6}, "test:stone");
  tw.set({0, 1, 0}, "simtest:oil");
  // Nineteen steps of 0.05 s stop just short of one second, so no liquid run is due yet.
  tw.step(19);  // 0.95 s
  EXPECT_EQ(tw.name_at({1, 1, 0}), "air");
  // Brings the total to 0.95 + 3.1 = 4.05 s, past four whole seconds.
  tw.run_for(3.1);
  for (int d = 1; d <= 3; ++d) {
    EXPECT_EQ(tw.name_at({d, 1, 0}), "simtest:oil_flowing") << d;
    // The mask leaves just the level, which drops by one per node: 7, 6, 5.
    EXPECT_EQ(w.get_node({d, 1, 0}).state & LIQUID_LEVEL_MASK, 8 - d) << d;
  }
  // The floor reaches x 6, so it is the range of 3 that stops the oil here.
  EXPECT_EQ(tw.name_at({4, 1, 0}), "air");
}

}  // namespace
}  // namespace engine
