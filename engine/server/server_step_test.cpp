// The step loop driving the simulators: timers, periodic actions, liquids, falling nodes.
#include <gtest/gtest.h>

#include "engine/map/map.h"
#include "engine/server/abm.h"
#include "engine/server/world_impl.h"
#include "engine/server/server.h"
#include "engine/testing/fixture.h"

namespace engine {
namespace {

using test::fixture_package;
using test::TestWorld;

// Held through a shared_ptr by both the test and the package's callbacks, so the test can read the
// events after the steps.
struct Seen {
  std::vector<std::string> events;
};

// A package with a timed node and a periodic action; what runs is written into `seen`.
PackageInfo clockwork(std::shared_ptr<Seen> seen) {
  return {"clock",
          [seen](Loader& l) {
            NodeDef timed;
            // Times are written as whole hundredths of a second, with 0.5 added to round, so small
            // drift in the summed steps does not change the text: 0.5 s gives "50".
            timed.on_timer = [seen](World& w, Pos, double elapsed) {
              seen->events.push_back("timer " + std::to_string(int(w.game_time() * 100 + 0.5)) +
                                     " elapsed " + std::to_string(int(elapsed * 100 + 0.5)));
              return false;
            };
            l.register_node("timed", std::move(timed));
            AbmDef abm;
            abm.label = "dirt to stone";
            abm.nodenames = {"test:dirt"};
            abm.interval = 1.0;
            abm.chance = 1;
            abm.action = [seen](World& w, Pos p, Node, int, int) {
              seen->events.push_back("abm");
              // The new node is no longer in nodenames, so each dirt node acts only once, however
              // many intervals pass.
              w.set_node(p, "test:stone");
            };
            l.register_abm(std::move(abm));
          },
          {"test"},
          {},
          ""};
}

TEST(ServerStepModules, NodeTimersFireInActiveBlocks) {
  auto seen = std::make_shared<Seen>();
  TestWorld tw({.packages = {fixture_package(), clockwork(seen)}});
  tw.set({0, 0, 0}, "clock:timed");
  tw.w().timer_start({0, 0, 0}, 0.5);
  // One step brings the clock to 0.25 s, short of the 0.5 s timeout. Of the next three, the first
  // reaches 0.5 s and fires the timer; the other two show that it does not fire again.
  tw.step(1, 0.25);
  EXPECT_TRUE(seen->events.empty());
  tw.step(3, 0.25);
  EXPECT_EQ(seen->events, (std::vector<std::string>{"timer 50 elapsed 50"}));
  EXPECT_FALSE(tw.w().timer_started({0, 0, 0}));
}

TEST(ServerStepModules, PeriodicActionsRunWhenTheirIntervalElapsed) {
  auto seen = std::make_shared<Seen>();
  TestWorld tw({.packages = {fixture_package(), clockwork(seen)}});
  tw.fill({0, 0, 0}, {2, 0, 0}, "test:dirt");
  tw.run_for(0.9);
  EXPECT_EQ(tw.name_at({1, 0, 0}), "test:dirt");
  // The total is now 2.1 s, room for two intervals, yet three events are expected: one for each
  // dirt node, since stone does not match.
  tw.run_for(1.2);
  EXPECT_EQ(seen->events.size(), 3u);
  for (int x = 0; x <= 2; ++x) EXPECT_EQ(tw.name_at({x, 0, 0}), "test:stone");
}

TEST(ServerStepModules, SandFallsAndLandsOnTheFloor) {
  TestWorld tw({.packages = {fixture_package()}});
  tw.fill({-2, 0, -2}, {2, 0, 2}, "test:stone");
  tw.ensure_area({-2, 1, -2}, {2, 10, 2});
  // Five nodes above its resting place at y 1, on top of the stone floor at y 0.
  tw.set({0, 6, 0}, "test:sand");
  tw.run_for(4.0);
  EXPECT_EQ(tw.name_at({0, 6, 0}), "air");
  EXPECT_EQ(tw.name_at({0, 1, 0}), "test:sand");
}

TEST(ServerStepModules, WaterFlowsFromASource) {
  TestWorld tw({.packages = {fixture_package()}});
  tw.fill({-4, 0, -4}, {4, 0, 4}, "test:stone");
  tw.ensure_area({-4, 1, -4}, {4, 3, 4});
  tw.set({0, 1, 0}, "test:water");
  tw.run_for(4.0);
  EXPECT_EQ(tw.name_at({0, 1, 0}), "test:water");
  EXPECT_EQ(tw.name_at({1, 1, 0}), "test:water_flowing");
  // z -1 lies in the neighbouring block, so this also checks that the flow crosses a block border.
  EXPECT_EQ(tw.name_at({0, 1, -1}), "test:water_flowing");
}

TEST(ServerStepModules, FixturePlacementHelpers) {
  TestWorld tw({.packages = {fixture_package()}});
  EXPECT_EQ(tw.name_at({0, 0, 0}), "ignore");
  tw.fill({3, 2, 1}, {1, 0, 0}, "test:stone");  // corners in any order
  EXPECT_EQ(tw.name_at({1, 0, 0}), "test:stone");
  EXPECT_EQ(tw.name_at({3, 2, 1}), "test:stone");
  EXPECT_EQ(tw.name_at({4, 2, 1}), "air");  // the rest of the block is air
  // Blocks are 16 nodes wide, so z 16 is the first node of the next one, which the fill did not
  // touch.
  EXPECT_EQ(tw.name_at({0, 0, 16}), "ignore");
  tw.set({2, 1, 0}, "test:glass");
  EXPECT_EQ(tw.name_at({2, 1, 0}), "test:glass");
  auto found = tw.w().find_nodes_in_area({0, 0, 0}, {15, 15, 15}, {"test:stone"});
  // The box spans x 1..3, y 0..2 and z 0..1, which is 18 nodes; the glass at (2, 1, 0) replaced
  // one of them, leaving 17.
  EXPECT_EQ(found.positions.size(), 3u * 3 * 2 - 1);
}

TEST(ServerStepModules, AWorldSavedAtShutdownComesBackWithItsMapAndTime) {
  TestWorld tw({.packages = {fixture_package()}, .use_database = true});
  tw.fill({0, 0, 0}, {2, 0, 0}, "test:stone");
  tw.w().set_time_of_day(0.6);
  tw.step(10, 0.1);
  double saved_time = tw.w().game_time(), saved_tod = tw.w().time_of_day();
  // Saves the world and closes its database, which has to happen before a second server opens the
  // same folder.
  tw.server().shutdown();

  Server again({.world_dir = tw.dir(), .packages = {fixture_package()}});
  ASSERT_TRUE(again.start()) << again.load_error();
  // The new server's clock first starts from its settings, so these values can match only if
  // opening the database restored them.
  World& w = again.world();
  EXPECT_DOUBLE_EQ(w.game_time(), saved_time);
  EXPECT_DOUBLE_EQ(w.time_of_day(), saved_tod);
  // Brings the saved block into the map before its nodes are read; a node whose block is not there
  // reads as "ignore", not "air".
  ASSERT_NE(w.impl().map->load_block({0, 0, 0}), nullptr);
  EXPECT_EQ(w.node_name(w.get_node({2, 0, 0})), "test:stone");
  EXPECT_EQ(w.node_name(w.get_node({3, 0, 0})), "air");
  again.shutdown();
}

}  // namespace
}  // namespace engine
