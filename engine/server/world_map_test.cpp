// The World facade over the map: node callbacks around set_node, swaps, unloaded positions,
// failing and endlessly nesting callbacks, light by time of day, searches and kept blocks.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/inventory/metadata.h"
#include "engine/map/map.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"
#include "engine/testing/fixture.h"

namespace engine {
namespace {

using Events = std::vector<std::string>;

// "mt:a" and "mt:b" log their callbacks; "mt:bad" throws from its construction; "mt:chain"
// constructs another chain node to its +x side, without end.
PackageInfo logging_package(std::shared_ptr<Events> ev) {
  // The callbacks live on in the registered definitions, so they capture the shared pointer by
  // value and keep the event list alive with them.
  PackageInfo p;
  p.name = "mt";
  p.load = [ev](Loader& l) {
    for (std::string n : {"a", "b"}) {
      NodeDef d;
      d.on_construction = [ev, n](World& w, Pos) {
        // The text reports the node at the origin, whatever position the callback was given, so
        // the "sees" part has a meaning for writes to (0,0,0).
        ev->push_back("construct " + n + " sees " + w.node_name(w.get_node({0, 0, 0})));
      };
      d.on_destruction = [ev, n](World& w, Pos) {
        ev->push_back("destruct " + n + " sees " + w.node_name(w.get_node({0, 0, 0})));
      };
      // By this time the cell holds the new node, so the old name has to come from the argument.
      d.after_destruction = [ev, n](World& w, Pos, Node old) {
        ev->push_back("after " + n + " old " + w.node_name(old));
      };
      l.register_node(n, d);
    }
    NodeDef bad;
    bad.on_construction = [](World&, Pos) { throw std::runtime_error("boom"); };
    l.register_node("bad", bad);
    NodeDef chain;
    chain.on_construction = [](World& w, Pos p) { w.set_node(p + Pos{1, 0, 0}, "mt:chain"); };
    l.register_node("chain", chain);
  };
  return p;
}

// Members are initialised in the order declared: the package captures `ev` and `w` refers into
// `tw`, so the three must stay in this order.
struct WorldMapTest : ::testing::Test {
  std::shared_ptr<Events> ev = std::make_shared<Events>();
  test::TestWorld tw{{.packages = {test::fixture_package(), logging_package(ev)}}};
  World& w = tw.w();
  // The area reaches x = 127 so that the nesting test, which fills x = 0 to 63 and is refused at
  // 64, stops at the depth limit and not at the edge of the loaded map.
  WorldMapTest() { tw.ensure_area({-16, -16, -16}, {127, 15, 15}); }
};

TEST_F(WorldMapTest, SetNodeRunsCallbacksInOrderAndClearsMetaAndTimer) {
  ASSERT_TRUE(w.set_node({0, 0, 0}, "mt:a"));
  w.meta({0, 0, 0})->set_string("k", "v");
  w.timer_start({0, 0, 0}, 3.0);
  // Drops the event from the construction of "mt:a" above, leaving the list to the replacement
  // alone.
  ev->clear();
  ASSERT_TRUE(w.set_node({0, 0, 0}, "mt:b"));
  // The "sees" parts fix the moment of the write: destruction runs before it and construction
  // after it.
  EXPECT_EQ(*ev, (Events{"destruct a sees mt:a", "construct b sees mt:b", "after a old mt:a"}));
  EXPECT_EQ(w.find_meta({0, 0, 0}), nullptr);
  EXPECT_FALSE(w.timer_started({0, 0, 0}));

  // A swap keeps both and calls nothing.
  w.meta({0, 0, 0})->set_string("k", "v");
  // An elapsed time of 1.0 shows a timer that was restarted by the swap, which a timer at 0 would
  // hide.
  w.timer_set({0, 0, 0}, 3.0, 1.0);
  ev->clear();
  ASSERT_TRUE(w.swap_node({0, 0, 0}, "mt:a", 5));
  EXPECT_TRUE(ev->empty());
  EXPECT_EQ(w.get_node({0, 0, 0}), w.make_node("mt:a", 5));
  ASSERT_NE(w.find_meta({0, 0, 0}), nullptr);
  EXPECT_EQ(w.find_meta({0, 0, 0})->get_string("k"), "v");
  EXPECT_EQ(w.timer_timeout({0, 0, 0}), 3.0);
  EXPECT_EQ(w.timer_elapsed({0, 0, 0}), 1.0);

  ASSERT_TRUE(w.remove_node({0, 0, 0}));
  EXPECT_EQ(w.node_name(w.get_node({0, 0, 0})), "air");
  // The "mt:a" here arrived by a swap and was never constructed, yet its callback runs: set_node
  // picks callbacks by what the cell holds now.
  EXPECT_EQ(ev->back(), "after a old mt:a");
}

TEST_F(WorldMapTest, UnloadedPositionsDoNothing) {
  // Far beyond the area the fixture loads, which ends at x = 127.
  Pos far{5000, 0, 0};
  EXPECT_EQ(w.get_node(far).content, CONTENT_IGNORE);
  EXPECT_EQ(w.get_node_if_loaded(far), std::nullopt);
  EXPECT_FALSE(w.is_loaded(far));
  EXPECT_FALSE(w.set_node(far, "mt:a"));
  EXPECT_FALSE(w.swap_node(far, "mt:a"));
  EXPECT_FALSE(w.remove_node(far));
  EXPECT_FALSE(w.set_node_raw(far, w.make_node("mt:a")));
  EXPECT_EQ(w.meta(far), nullptr);
  EXPECT_EQ(w.light_at(far), std::nullopt);
  // timer_start gives no answer, so the query after it has to show that nothing was started.
  w.timer_start(far, 1.0);
  EXPECT_FALSE(w.timer_started(far));
  EXPECT_TRUE(ev->empty());
  // "ignore" is never written.
  EXPECT_FALSE(w.set_node({1, 1, 1}, Node{CONTENT_IGNORE, 0, 0}));
}

TEST_F(WorldMapTest, FailingCallbackIsLoggedAndSkipped) {
  w.log().start_capture();
  EXPECT_TRUE(w.set_node({3, 4, 5}, "mt:bad"));
  // Construction runs after the write, so its failure leaves the new node in place and set_node
  // still answers true.
  EXPECT_EQ(w.node_name(w.get_node({3, 4, 5})), "mt:bad");
  EXPECT_TRUE(w.log().captured_contains(LogLevel::error, "mt:bad"));
  EXPECT_TRUE(w.log().captured_contains(LogLevel::error, "(3,4,5)"));
  EXPECT_TRUE(w.log().captured_contains(LogLevel::error, "boom"));
}

TEST_F(WorldMapTest, EndlessNestingStopsAtTheDepthLimit) {
  w.log().start_capture();
  // The outermost call succeeds although the innermost is refused, because the chain's callback
  // ignores the answer of its own set_node.
  EXPECT_TRUE(w.set_node({0, 1, 0}, "mt:chain"));
  int placed = 0;
  while (w.node_name(w.get_node({placed, 1, 0})) == "mt:chain") ++placed;
  // The call at x = 0 finds depth 0 and the one at x = 63 finds 63. The call at x = 64 finds 64
  // and is refused, which leaves 64 nodes.
  EXPECT_EQ(placed, 64);
  EXPECT_TRUE(w.log().captured_contains(LogLevel::error, "nested"));
  // The guard unwound: a later write nests from zero again.
  EXPECT_TRUE(w.set_node({0, 2, 0}, "mt:a"));
}

TEST_F(WorldMapTest, LightFollowsTheTimeOfDay) {
  w.set_time_of_day(0.5);
  EXPECT_EQ(w.light_at({0, 5, 0}), 15);
  // The world stands at noon here, so the 0 shows that the time passed in wins over the world's
  // own, even when it is 0.0.
  EXPECT_EQ(w.light_at({0, 5, 0}, 0.0), 0);
  w.set_time_of_day(0.0);
  EXPECT_EQ(w.light_at({0, 5, 0}), 0);
  ASSERT_TRUE(w.set_node({0, 5, 0}, "test:torch"));
  EXPECT_EQ(w.light_at({1, 5, 0}), 12);  // a source of 13, one step away
}

TEST_F(WorldMapTest, SearchesCountPerWantedName) {
  w.set_node({1, 0, 1}, "test:dirt");
  w.set_node({2, 0, 1}, "test:dirt");
  w.set_node({3, 0, 1}, "test:stone");
  FoundNodes f =
      w.find_nodes_in_area({0, 0, 0}, {5, 5, 5}, {"test:dirt", "group:crumbly", "test:glass"});
  // Both dirt nodes match "test:dirt" as well as "group:crumbly". Each position is listed once,
  // while each of the two names counts it, so two positions give counts of 2 and 2. The stone at
  // (3,0,1) matches none of the names.
  EXPECT_EQ(f.positions, (std::vector<Pos>{{1, 0, 1}, {2, 0, 1}}));
  EXPECT_EQ(f.counts.at("test:dirt"), 2);
  EXPECT_EQ(f.counts.at("group:crumbly"), 2);
  EXPECT_EQ(f.counts.at("test:glass"), 0);
  // From (3,0,0) the stone is one step away along z, while the nearer dirt at (2,0,1) is a step
  // off in both x and z, so the stone wins.
  EXPECT_EQ(w.find_node_near({3, 0, 0}, 2, {"test:stone", "test:dirt"}), (Pos{3, 0, 1}));
  EXPECT_EQ(w.find_nodes_in_area_under_air({0, 0, 0}, {5, 5, 5}, {"test:stone"}).positions,
            (std::vector<Pos>{{3, 0, 1}}));
}

TEST_F(WorldMapTest, BuffersAndLineOfSight) {
  MapBuffer buf = w.read_buffer({2, 2, 2}, {2, 2, 2});
  // One requested cell widens to its whole block of 16 nodes a side, which is why the index below
  // is taken from the buffer's own area.
  EXPECT_EQ(buf.area(), VoxelArea({0, 0, 0}, {15, 15, 15}));
  buf.content()[buf.area().index(2, 2, 2)] = w.content_id("test:stone");
  w.write_buffer(buf);
  EXPECT_EQ(w.node_name(w.get_node({2, 2, 2})), "test:stone");
  // The line runs along x at y = 2, z = 2 and meets the stone just written at x = 2. One node
  // higher, at y = 3, the way is free.
  auto [clear, at] = w.line_of_sight({0.0, 2.0, 2.0}, {6.0, 2.0, 2.0});
  EXPECT_FALSE(clear);
  EXPECT_EQ(at, (Pos{2, 2, 2}));
  EXPECT_TRUE(w.line_of_sight({0.0, 3.0, 2.0}, {6.0, 3.0, 2.0}).first);
}

TEST_F(WorldMapTest, KeptLoadedBlocks) {
  Pos p{40, 2, 3};  // block (2,0,0): loaded and kept by the fixture
  // The fixture already holds this block, so it is released first; otherwise the keep_loaded below
  // would prove nothing.
  w.release_loaded(p);
  auto kept = w.kept_loaded_blocks();
  EXPECT_EQ(std::count(kept.begin(), kept.end(), Pos{2, 0, 0}), 0);
  EXPECT_TRUE(w.keep_loaded(p));
  kept = w.kept_loaded_blocks();
  EXPECT_EQ(std::count(kept.begin(), kept.end(), Pos{2, 0, 0}), 1);
  EXPECT_FALSE(w.keep_loaded({0, 1000, 0}));  // nothing there to load, but it is kept
  kept = w.kept_loaded_blocks();
  // 1000 / 16 is 62.5, so the block is (0,62,0). It is listed despite the false above: the answer
  // tells whether the block is loaded, not whether the hold was taken.
  EXPECT_EQ(std::count(kept.begin(), kept.end(), block_of({0, 1000, 0})), 1);
}

}  // namespace
}  // namespace engine
