#include <gtest/gtest.h>

#include "engine/map/map.h"
#include "engine/map/map_test_util.h"

namespace engine {
namespace {

using maptest::MapFixture;

struct SearchFixture : MapFixture {
  SearchFixture() { make_blocks({-1, -1, -1}, {0, 0, 0}, CONTENT_AIR); }
};

TEST(FindNodeNear, NearestFirstTiesInScanOrder) {
  SearchFixture f;
  Pos c{0, 0, 0};
  // Four at distance 1 (a tie), one at distance 2, one on the cube's corner.
  for (Pos p : {Pos{1, 0, 0}, Pos{0, 0, -1}, Pos{0, 1, 0}, Pos{-1, 0, 0}}) f.put(p, f.n.dirt);
  struct Case {
    std::vector<Pos> remove;  // removed before the search
    int radius;
    std::optional<Pos> want;
  };
  std::vector<Case> cases = {
      {{}, 1, Pos{0, 0, -1}},            // lowest z wins the tie
      {{{0, 0, -1}}, 1, Pos{-1, 0, 0}},  // then lowest y, then lowest x
      {{{-1, 0, 0}}, 1, Pos{1, 0, 0}},   // y = 0 before y = 1
      {{{1, 0, 0}}, 1, Pos{0, 1, 0}},   {{{0, 1, 0}}, 1, std::nullopt},
  };
  for (auto& cs : cases) {
    for (Pos p : cs.remove) f.put(p, CONTENT_AIR);
    EXPECT_EQ(f.map.find_node_near(c, cs.radius, {"test:dirt"}), cs.want);
  }
  f.put({-3, -3, -3}, f.n.dirt);  // on the corner of the radius-3 cube
  f.put({0, -4, 0}, f.n.dirt);    // nearer, but outside the cube
  EXPECT_EQ(f.map.find_node_near(c, 3, {"test:dirt"}), (Pos{-3, -3, -3}));
  EXPECT_EQ(f.map.find_node_near(c, 2, {"test:dirt"}), std::nullopt);
  EXPECT_EQ(f.map.find_node_near(c, 4, {"test:dirt"}), (Pos{0, -4, 0}));
  EXPECT_EQ(f.map.find_node_near(c, -1, {"test:dirt"}), std::nullopt);
}

TEST(FindNodeNear, CentreGroupsAndIgnore) {
  SearchFixture f;
  f.put({-4, -4, -4}, f.n.tree);
  f.put({-5, -4, -4}, f.n.leaves);
  EXPECT_EQ(f.map.find_node_near({-4, -4, -4}, 2, {"group:tree"}), std::nullopt);
  EXPECT_EQ(f.map.find_node_near({-4, -4, -4}, 2, {"group:tree"}, true), (Pos{-4, -4, -4}));
  EXPECT_EQ(f.map.find_node_near({-4, -4, -4}, 2, {"group:leaves", "test:glass"}),
            (Pos{-5, -4, -4}));
  EXPECT_EQ(f.map.find_node_near({-4, -4, -4}, 2, {"group:nothing", "test:nosuch"}), std::nullopt);
  // Unloaded cells read as "ignore": the loaded blocks end at x = 15.
  EXPECT_EQ(f.map.find_node_near({13, 2, 2}, 3, {"ignore"}), (Pos{16, 2, 2}));
  EXPECT_EQ(f.map.find_node_near({13, 2, 2}, 2, {"ignore"}), std::nullopt);
  EXPECT_EQ(f.map.find_node_near({16, 2, 2}, 1, {"ignore"}, true), (Pos{16, 2, 2}));
  EXPECT_EQ(f.map.find_node_near({16, 2, 2}, 1, {"ignore"}), (Pos{16, 2, 1}));
}

TEST(FindNodesInArea, ScanOrderAndCountsPerName) {
  SearchFixture f;
  std::vector<Pos> dirt = {{5, -2, -9}, {-3, 1, -9}, {0, 0, 0}, {-16, -16, -16}, {15, 15, 15}};
  for (Pos p : dirt) f.put(p, f.n.dirt);
  f.put({2, 2, 2}, f.n.tree);
  auto r = f.map.find_nodes_in_area({15, 15, 15}, {-16, -16, -16},
                                    {"test:dirt", "group:soil", "group:tree", "test:glass"});
  std::vector<Pos> want = dirt;
  want.push_back({2, 2, 2});
  std::sort(want.begin(), want.end());
  EXPECT_EQ(r.positions, want);
  EXPECT_EQ(r.counts, (std::vector<int>{5, 5, 1, 0}));

  auto part = f.map.find_nodes_in_area({0, 0, 0}, {5, 5, 5}, {"test:dirt"});
  EXPECT_EQ(part.positions, (std::vector<Pos>{{0, 0, 0}}));
  // Nothing wanted there: every block is skipped, counts stay 0.
  auto none = f.map.find_nodes_in_area({-16, -16, -16}, {15, 15, 15}, {"test:lamp"});
  EXPECT_TRUE(none.positions.empty());
  EXPECT_EQ(none.counts, std::vector<int>{0});
  // Unloaded cells count as "ignore".
  auto ign = f.map.find_nodes_in_area({14, 0, 0}, {17, 0, 0}, {"ignore"});
  EXPECT_EQ(ign.positions, (std::vector<Pos>{{16, 0, 0}, {17, 0, 0}}));
}

TEST(FindNodesInArea, UnderAirOnly) {
  SearchFixture f;
  f.put({1, 14, 1}, f.n.dirt);  // air above
  f.put({2, 14, 1}, f.n.dirt);
  f.put({2, 15, 1}, f.n.stone);  // covered
  f.put({3, 15, 1}, f.n.dirt);   // above it is the unloaded block: not air
  f.put({4, -1, 1}, f.n.dirt);   // air above in the next block up
  auto r = f.map.find_nodes_in_area_under_air({0, -2, 0}, {5, 15, 2}, {"group:soil"});
  EXPECT_EQ(r.positions, (std::vector<Pos>{{4, -1, 1}, {1, 14, 1}}));
  EXPECT_EQ(r.counts, std::vector<int>{2});
}

TEST(LineOfSight, BlockedByWalkableNodesOnly) {
  SearchFixture f;
  f.put({5, 5, 5}, f.n.stone);
  f.put({5, 8, 5}, f.n.torch);  // not walkable
  f.put({5, 10, 5}, f.n.water);
  struct Case {
    Vec3 a, b;
    bool clear;
    std::optional<Pos> blocker;
  };
  std::vector<Case> cases = {
      {{0, 5, 5}, {10, 5, 5}, false, Pos{5, 5, 5}},   {{10, 5, 5}, {0, 5, 5}, false, Pos{5, 5, 5}},
      {{0, 8, 5}, {10, 8, 5}, true, std::nullopt},    {{0, 10, 5}, {10, 10, 5}, true, std::nullopt},
      {{0, 0, 0}, {10, 10, 10}, false, Pos{5, 5, 5}},  // the diagonal passes the stone
      {{0, 6, 0}, {10, 6, 10}, true, std::nullopt},   {{3, 3, 3}, {3, 3, 3}, true, std::nullopt},
      {{2, 2, 2}, {20, 2, 2}, false, Pos{16, 2, 2}},  // unloaded cells block
  };
  for (auto& c : cases) {
    auto [clear, at] = f.map.line_of_sight(c.a, c.b);
    EXPECT_EQ(clear, c.clear) << pos_to_string(c.a) << " " << pos_to_string(c.b);
    EXPECT_EQ(at, c.blocker);
  }
  EXPECT_FALSE(f.map.line_of_sight({0, 0, 0}, {std::nan(""), 0, 0}).first);
  EXPECT_EQ(f.map.line_of_sight({0, 0, 0}, {1e300, 0, 0}),
            std::make_pair(false, std::optional<Pos>()));
}

// Sampling skips what lies between the samples: a one-node wall may slip through, one as thick
// as the step never does; the ends and unloaded cells are still tested.
TEST(LineOfSight, SampledEveryStep) {
  SearchFixture f;
  f.put({5, 5, 5}, f.n.stone);                       // one node thick
  for (int x : {4, 5}) f.put({x, 9, 5}, f.n.stone);  // two nodes thick
  f.put({10, 12, 5}, f.n.stone);                     // at the far end
  struct Case {
    Vec3 a, b;
    double step;
    bool clear;
  };
  std::vector<Case> cases = {
      {{0, 5, 5}, {10, 5, 5}, 2, true},   // samples at 0, 2, 4, 6, 8 and 10 miss the stone
      {{0, 5, 5}, {10, 5, 5}, 1, false},  // every node
      {{0, 5, 5}, {10, 5, 5}, 0, false},  // no step: every cell
      {{0, 5, 5}, {10, 5, 5}, std::nan(""), false},
      {{0.3, 9, 5}, {10, 9, 5}, 2, false},  // the two-node wall, wherever the samples fall
      {{1.7, 9, 5}, {10, 9, 5}, 2, false},
      {{0, 12, 5}, {10, 12, 5}, 2, false},  // the end itself
      {{0, 12, 5}, {9.4, 12, 5}, 2, true},
      {{2, 2, 2}, {20, 2, 2}, 2, false},  // unloaded cells block
  };
  for (auto& c : cases)
    EXPECT_EQ(f.map.line_of_sight(c.a, c.b, c.step).first, c.clear)
        << pos_to_string(c.a) << " " << pos_to_string(c.b) << " step " << c.step;
  for (double x = 0; x < 4; x += 0.1) {
    auto [clear, at] = f.map.line_of_sight({x, 9, 5}, {12, 9, 5}, 2);
    EXPECT_FALSE(clear) << x;
    ASSERT_TRUE(at);
    EXPECT_TRUE(at->x == 4 || at->x == 5) << x;
  }
  EXPECT_FALSE(f.map.line_of_sight({0, 0, 0}, {std::nan(""), 0, 0}, 2).first);
  EXPECT_FALSE(f.map.line_of_sight({0, 0, 0}, {1e300, 0, 0}, 2).first);
}

// Hostile extents answer nothing instead of running for ever or overflowing.
TEST(Searches, HugeOrFarRequestsFindNothing) {
  SearchFixture f;
  f.put({0, 0, 0}, f.n.dirt);
  EXPECT_EQ(f.map.find_node_near({0, 0, 0}, 1 << 30, {"test:dirt"}), std::nullopt);
  EXPECT_EQ(f.map.find_node_near({2000000000, 0, 0}, 3, {"ignore"}), std::nullopt);
  auto r = f.map.find_nodes_in_area({-30000, -30000, -30000}, {30000, 30000, 30000}, {"ignore"});
  EXPECT_TRUE(r.positions.empty());
  EXPECT_EQ(r.counts, std::vector<int>{0});
  r = f.map.find_nodes_in_area({INT32_MIN, 0, 0}, {INT32_MAX, 0, 0}, {"test:dirt"});
  EXPECT_TRUE(r.positions.empty());
  EXPECT_EQ(f.map.meta_positions({-30000, -30000, -30000}, {30000, 30000, 30000}).size(), 0u);
}

}  // namespace
}  // namespace engine
