/*
 * Checks the world rules at two levels: most tests set up a few nodes and call a rule directly,
 * while a few let a whole world run and look at what the registered periodic actions did. The
 * tables for grass and plant columns build a new world for each row, so light and leftover nodes
 * cannot carry over. The leaf fixture loads a large cube and has its tests set the search budget
 * by hand, because a direct visit with no budget never searches.
 */
#include "mods/grundel/environment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/server/outbox.h"
#include "engine/testing/fixture.h"
#include "mods/carrowby/carrowby.h"
#include "mods/carrowby/test_util.h"
#include "mods/grundel/test_util.h"

namespace {

using engine::Node;
using engine::Pos;

// A world with the base package, the dropped item and the engine's test nodes.
engine::test::TestWorldOptions options() {
  // The carrowby package supplies the item entity that items_near looks for.
  return grundel::test::world_options({carrowby::test::package(), engine::test::fixture_package()});
}

// The dropped items in the box, by item name.
std::map<std::string, int> items_near(engine::World& w, engine::Vec3 centre, double r) {
  std::map<std::string, int> out;
  // Objects of other kinds are skipped. Counts are summed, so an entity holding a stack of several
  // adds its full count.
  for (engine::ObjectHandle h : w.objects_within(centre, r))
    if (auto* e = h.entity_as<carrowby::ItemEntity>())
      out[engine::ItemStack::parse(e->itemstring).name()] +=
          engine::ItemStack::parse(e->itemstring).count();
  return out;
}

// ---- lava cooling ----

TEST(WorldRules, LavaCoolsWithTheSound) {
  struct Case {
    void (*cool)(engine::World&, Pos);
    const char* result;
  };
  const std::vector<Case> cases{{grundel::cool_lava_flowing, "grundel:stone"},
                                {grundel::cool_lava_source, "grundel:obsidian"}};
  engine::test::TestWorld tw(options());
  for (const Case& c : cases) {
    // Both rows start from the same lava source, since neither function reads the old node before
    // overwriting it.
    tw.set({0, 0, 0}, "grundel:lava_source");
    // The mark is taken after the lava is set, so the entries read below are those sent by the
    // cooling itself.
    const uint64_t mark = tw.w().outbox().mark();
    c.cool(tw.w(), {0, 0, 0});
    EXPECT_EQ(tw.name_at({0, 0, 0}), c.result);
    auto sent = tw.w().outbox().entries_since(mark);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->a, "grundel_cool_lava");
    EXPECT_DOUBLE_EQ(sent[0]->gain, 0.25);
    EXPECT_DOUBLE_EQ(sent[0]->max_hear_distance, 16);
  }
}

TEST(WorldRules, LavaNextToWaterCoolsInARunningWorld) {
  engine::test::TestWorld tw(options());
  tw.fill({-6, -1, -6}, {6, -1, 6}, "grundel:stone");
  // Set into this stone layer, the liquids have no free cell beside or below them to flow into, so
  // the far lava cannot meet the water.
  tw.fill({-6, 0, -6}, {6, 0, 6}, "grundel:stone");
  // One source beside water, one far from any.
  tw.set({-3, 0, 0}, "grundel:lava_source");
  tw.set({-3, 0, 1}, "grundel:water_source");
  tw.set({3, 0, 0}, "grundel:lava_source");
  // Cooling is left to chance in each 1-second interval, so the run covers about twenty of them.
  tw.run_for(20, 0.25);
  EXPECT_EQ(tw.name_at({-3, 0, 0}), "grundel:obsidian");
  EXPECT_EQ(tw.name_at({3, 0, 0}), "grundel:lava_source");
}

// ---- grass ----

TEST(WorldRules, DirtGrowsGrassWhereLightReachesIt) {
  struct Case {
    const char* above;
    bool torch_beside;  // in a closed box: a light-13 source beside the cell above
    const char* expected;
  };
  const std::vector<Case> cases{
      {"air", true, "grundel:dirt"},                     // light 12
      {"test:torch", false, "grundel:dirt_with_grass"},  // light 13 in the cell itself
      {"grundel:snow", true, "grundel:dirt"},
      {"grundel:stone", true, "grundel:dirt"},
  };
  for (const Case& c : cases) {
    engine::test::TestWorld tw(options());
    // A sealed stone box with a hollow inside keeps the sky's light out and leaves the torch as
    // the light source.
    tw.fill({-3, -1, -3}, {3, 3, 3}, "grundel:stone");
    tw.fill({-2, 0, -2}, {2, 2, 2}, "air");
    tw.set({0, 0, 0}, "grundel:dirt");
    tw.set({0, 1, 0}, c.above);
    // Light falls by one per node, so the torch's 13 arrives as 12, one short of what growth
    // needs.
    if (c.torch_beside) tw.set({1, 1, 0}, "test:torch");
    grundel::grass_grow_at(tw.w(), {0, 0, 0});
    EXPECT_EQ(tw.name_at({0, 0, 0}), c.expected) << c.above;
  }
}

TEST(WorldRules, DirtUnderTheNoonSky) {
  struct Case {
    const char* above;
    const char* expected;
  };
  // Water is refused for being a liquid, whatever light it carries. Snow lets growth through but
  // selects the snowy cover.
  const std::vector<Case> cases{
      {"air", "grundel:dirt_with_grass"},        {"grundel:snow", "grundel:dirt_with_snow"},
      {"test:glass", "grundel:dirt_with_grass"}, {"grundel:water_source", "grundel:dirt"},
      {"grundel:stone", "grundel:dirt"},
  };
  for (const Case& c : cases) {
    engine::test::TestWorld tw(options());
    tw.w().set_time_of_day(0.5);
    tw.set({0, 0, 0}, "grundel:dirt");
    tw.set({0, 1, 0}, c.above);
    // Daylight must reach the cell above the cover; otherwise the rows that expect plain dirt
    // could pass merely because it was dark.
    ASSERT_GE(tw.w().light_at({0, 2, 0}).value_or(0), 13);
    grundel::grass_grow_at(tw.w(), {0, 0, 0});
    EXPECT_EQ(tw.name_at({0, 0, 0}), c.expected) << c.above;
  }
}

TEST(WorldRules, CoveredGrassDiesBackToDirt) {
  struct Case {
    const char* ground;
    const char* above;  // nullptr: the block above is not loaded
    const char* expected;
  };
  const std::vector<Case> cases{
      {"grundel:dirt_with_grass", "grundel:stone", "grundel:dirt"},
      {"grundel:dirt_with_grass", "grundel:water_source", "grundel:dirt"},
      {"grundel:dirt_with_dry_grass", "grundel:lava_source", "grundel:dirt"},
      {"grundel:dirt_with_grass", "test:torch", "grundel:dirt_with_grass"},
      {"grundel:dirt_with_grass", "air", "grundel:dirt_with_grass"},
      {"grundel:dirt_with_grass", nullptr, "grundel:dirt_with_grass"},
  };
  // Removal looks at the node above and never at the light level, so no time of day is set here.
  for (const Case& c : cases) {
    engine::test::TestWorld tw(options());
    // The cell above, at y 16, belongs to the next block and stays unloaded unless the row sets
    // it.
    const Pos p{0, 15, 0};  // the top of its block
    tw.set(p, c.ground);
    if (c.above) tw.set(p + Pos{0, 1, 0}, c.above);
    grundel::grass_remove_at(tw.w(), p);
    EXPECT_EQ(tw.name_at(p), c.expected) << (c.above ? c.above : "unloaded");
  }
}

TEST(WorldRules, SnowCoveredDirtIsNeverTurnedBack) {
  engine::test::TestWorld tw(options());
  tw.fill({0, 0, 0}, {3, 0, 0}, "grundel:dirt_with_snow");
  // This node is the control: its death under the same stone shows that the run was long enough
  // for removal to happen.
  tw.set({5, 0, 0}, "grundel:dirt_with_grass");
  tw.fill({0, 1, 0}, {5, 1, 0}, "grundel:stone");
  // Removal runs at an interval of 2 seconds, so 300 seconds give about 150 rounds.
  tw.run_for(300, 0.5);
  EXPECT_EQ(tw.name_at({5, 0, 0}), "grundel:dirt");
  for (int x = 0; x <= 3; ++x) EXPECT_EQ(tw.name_at({x, 0, 0}), "grundel:dirt_with_snow");
}

// ---- cactus and papyrus ----

struct ColumnCase {
  const char* what;
  const char* plant;
  const char* ground;
  int height;          // the column standing on the ground
  uint8_t state;       // of its bottom node
  const char* cap;     // the node above the column
  int water_distance;  // from the ground node, along x; 0: none
  int expected;        // height after trying often
};

// Counts upward from the base and stops at the first other node, so a gap would hide anything
// above it.
int column_height(engine::test::TestWorld& tw, Pos base, const char* plant) {
  int h = 0;
  while (tw.name_at(base + Pos{0, h, 0}) == plant) ++h;
  return h;
}

TEST(WorldRules, CactusAndPapyrusGrowToFour) {
  const std::vector<ColumnCase> cases{
      {"cactus of 3 on sand", "grundel:cactus", "grundel:sand", 3, 0, "air", 0, 4},
      {"cactus of 1 on sand", "grundel:cactus", "grundel:desert_sand", 1, 0, "air", 0, 4},
      {"cactus on dirt", "grundel:cactus", "grundel:dirt", 1, 0, "air", 0, 1},
      {"cactus on its side", "grundel:cactus", "grundel:sand", 1, 4, "air", 0, 1},
      {"cactus under stone", "grundel:cactus", "grundel:sand", 2, 0, "grundel:stone", 0, 2},
      {"papyrus with water 3 away", "grundel:papyrus", "grundel:dirt", 1, 0, "air", 3, 4},
      {"papyrus on grass", "grundel:papyrus", "grundel:dirt_with_grass", 2, 0, "air", 1, 4},
      {"papyrus with water 4 away", "grundel:papyrus", "grundel:dirt", 1, 0, "air", 4, 1},
      {"papyrus on sand", "grundel:papyrus", "grundel:sand", 1, 0, "air", 1, 1},
  };
  for (const ColumnCase& c : cases) {
    engine::test::TestWorld tw(options());
    const Pos ground{0, 0, 0};
    tw.fill({-5, -1, -5}, {5, -1, 5}, "grundel:stone");
    tw.set(ground, c.ground);
    // The bottom node alone gets the row's state, because it is the one handed to the grow
    // functions.
    for (int i = 1; i <= c.height; ++i)
      tw.set(ground + Pos{0, i, 0}, c.plant, i == 1 ? c.state : 0);
    tw.set(ground + Pos{0, c.height + 1, 0}, c.cap);
    if (c.water_distance > 0) tw.set(ground + Pos{c.water_distance, 0, 0}, "grundel:water_source");
    const Pos bottom = ground + Pos{0, 1, 0};
    const bool cactus = std::string(c.plant) == "grundel:cactus";
    // Going from 1 to 4 takes three successful tries; the rest must be refused without changing
    // the column.
    for (int i = 0; i < 6; ++i) {
      const Node n = tw.w().get_node(bottom);
      const bool grew = cactus ? grundel::grow_cactus(tw.w(), bottom, n)
                               : grundel::grow_papyrus(tw.w(), bottom, n);
      // Try i succeeds while the starting height plus i is below the expected height. A cactus of
      // 3 grows on try 0, as 3 < 4, and is refused on try 1, as 4 < 4 is false.
      EXPECT_EQ(grew, c.height + i < c.expected) << c.what << " try " << i;
    }
    EXPECT_EQ(column_height(tw, bottom, c.plant), c.expected) << c.what;
  }
}

TEST(WorldRules, OnlyTheBottomOfAColumnGrows) {
  engine::test::TestWorld tw(options());
  tw.set({0, 0, 0}, "grundel:sand");
  tw.set({0, 1, 0}, "grundel:cactus");
  tw.set({0, 2, 0}, "grundel:cactus");
  // The column is short and has air above, so the refusal comes from the node below being cactus
  // rather than sand.
  EXPECT_FALSE(grundel::grow_cactus(tw.w(), {0, 2, 0}, tw.w().get_node({0, 2, 0})));
  EXPECT_EQ(tw.name_at({0, 3, 0}), "air");
}

// ---- leaf decay ----

TEST(WorldRules, LeafDecayBudgetFollowsTheStep) {
  struct Case {
    double dtime;
    int64_t budget;
  };
  const std::vector<Case> cases{{0.05, 250}, {0.0001, 0}, {1.0, 5000}, {0.00019, 0}, {-1, 0}};
  engine::test::TestWorld tw(options());
  for (const Case& c : cases) {
    // The leftover of 77 tells replacing from adding: a step of 0.05 must give 250, not 327.
    grundel::leafdecay_state(tw.w()).leafdecay_trunk_find_allow_accumulator = 77;
    grundel::leafdecay_budget_step(tw.w(), c.dtime);
    EXPECT_EQ(grundel::leafdecay_state(tw.w()).leafdecay_trunk_find_allow_accumulator, c.budget)
        << c.dtime;
  }
  // The server runs it on every step, replacing what was left.
  tw.step(1, 0.05);
  EXPECT_EQ(grundel::leafdecay_state(tw.w()).leafdecay_trunk_find_allow_accumulator, 250);
}

class LeafDecay : public ::testing::Test {
 protected:
  // Loading the cube first matters because unloaded cells count as trunks and would keep leaves
  // near them alive.
  LeafDecay() : tw(options()) { tw.ensure_area({-16, -16, -16}, {31, 31, 31}); }
  grundel::LeafDecayState& st() { return grundel::leafdecay_state(tw.w()); }
  // Reads the node at the moment of the call, so a visit sees the current content and state byte.
  void visit(Pos p) { grundel::leafdecay_visit(tw.w(), p, tw.w().get_node(p)); }
  engine::test::TestWorld tw;
};

TEST_F(LeafDecay, LeavesNearATrunkStayAndAreCached) {
  tw.set({0, 0, 0}, "grundel:tree");
  tw.set({3, 0, 0}, "grundel:leaves");
  st().leafdecay_trunk_find_allow_accumulator = 10;
  visit({3, 0, 0});
  EXPECT_EQ(tw.name_at({3, 0, 0}), "grundel:leaves");
  // Nothing is cached for this leaf yet, so the first visit pays for one search.
  EXPECT_EQ(st().leafdecay_trunk_find_allow_accumulator, 9);
  ASSERT_EQ(st().leafdecay_trunk_cache.count({3, 0, 0}), 1u);
  EXPECT_EQ(st().leafdecay_trunk_cache.at({3, 0, 0}).trunk, (Pos{0, 0, 0}));
  // Decided from the cache: no search spent.
  visit({3, 0, 0});
  EXPECT_EQ(st().leafdecay_trunk_find_allow_accumulator, 9);
}

TEST_F(LeafDecay, LeavesWithoutATrunkDecayOnlyWithBudget) {
  tw.set({0, 0, 0}, "grundel:tree");
  tw.set({4, 0, 0}, "grundel:leaves");  // beyond the radius of 3
  // With no budget the visit ends before the search, so the leaf stays although no trunk is in
  // range. A budget of 1 then pays for the search that finds nothing.
  st().leafdecay_trunk_find_allow_accumulator = 0;
  visit({4, 0, 0});
  EXPECT_EQ(tw.name_at({4, 0, 0}), "grundel:leaves");
  st().leafdecay_trunk_find_allow_accumulator = 1;
  visit({4, 0, 0});
  EXPECT_EQ(tw.name_at({4, 0, 0}), "air");
  EXPECT_EQ(st().leafdecay_trunk_find_allow_accumulator, 0);
}

TEST_F(LeafDecay, PlayerPlacedLeavesNeverDecay) {
  tw.set({0, 0, 0}, "grundel:leaves", 1);
  tw.set({2, 0, 0}, "grundel:apple", 1);
  st().leafdecay_trunk_find_allow_accumulator = 100;
  visit({0, 0, 0});
  visit({2, 0, 0});
  EXPECT_EQ(tw.name_at({0, 0, 0}), "grundel:leaves");
  EXPECT_EQ(tw.name_at({2, 0, 0}), "grundel:apple");
  // The state byte is tested before the cache and the budget, so neither visit spends a search.
  EXPECT_EQ(st().leafdecay_trunk_find_allow_accumulator, 100);
}

TEST_F(LeafDecay, UnloadedCellsCountAsTrunks) {
  const Pos edge{31, 5, 5};  // +x lies outside the loaded area
  tw.set(edge, "grundel:leaves");
  st().leafdecay_trunk_find_allow_accumulator = 10;
  // No trunk is placed in this test. The search reaches x 32, where the unloaded cell matches the
  // "ignore" name.
  visit(edge);
  EXPECT_EQ(tw.name_at(edge), "grundel:leaves");
}

TEST_F(LeafDecay, DecayDropsSaplingsAndFruitButNotTheLeaves) {
  // 200 leaves and 20 apples far from any trunk, each visited once.
  for (int i = 0; i < 200; ++i) tw.set({(i % 20) * 2 - 10, 0, (i / 20) * 2 - 10}, "grundel:leaves");
  for (int i = 0; i < 20; ++i) tw.set({i * 2 - 10, 10, 0}, "grundel:apple");
  // The 220 visits find no trunk and cost one search each, so 1000 is ample.
  st().leafdecay_trunk_find_allow_accumulator = 1000;
  for (int i = 0; i < 200; ++i) visit({(i % 20) * 2 - 10, 0, (i / 20) * 2 - 10});
  for (int i = 0; i < 20; ++i) visit({i * 2 - 10, 10, 0});
  std::map<std::string, int> items = items_near(tw.w(), {0, 5, 0}, 40);
  EXPECT_EQ(items.count("grundel:leaves"), 0u);
  EXPECT_GT(items["grundel:sapling"], 0);
  // Sapling drops are random, so the bounds are loose: at least one, but fewer than one for every
  // five leaves.
  EXPECT_LT(items["grundel:sapling"], 40);
  // An apple is also a drop named like its node, yet it falls as an item, unlike the leaves.
  EXPECT_EQ(items["grundel:apple"], 20);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(tw.name_at({i * 2 - 10, 10, 0}), "air");
  // Thrown within half a node of where each grew.
  for (engine::ObjectHandle h : tw.w().objects_within({0, 10, 0}, 40)) {
    auto* e = h.entity_as<carrowby::ItemEntity>();
    if (!e || e->itemstring != "grundel:apple") continue;
    // The apples share y 10 and z 0 but differ in x, so these two axes can be checked without
    // knowing which apple an item came from.
    EXPECT_NEAR(h.get_pos().y, 10, 0.5);
    EXPECT_NEAR(h.get_pos().z, 0, 0.5);
  }
}

TEST_F(LeafDecay, TrunkCacheStaysBoundedWithTheSameResults) {
  // There are 24 leaves, three times the limit. The ninth entry triggers pruning; since every leaf
  // is still there, nothing is dropped, 9 exceeds half of 8, and the cache is cleared.
  st().cache_limit = 8;
  tw.set({0, 0, 0}, "grundel:tree");
  std::vector<Pos> leaves;
  for (int x = -2; x <= 2; ++x)
    for (int z = -2; z <= 2; ++z)
      if (x != 0 || z != 0) leaves.push_back({x, 1, z});
  for (Pos p : leaves) tw.set(p, "grundel:leaves");
  st().leafdecay_trunk_find_allow_accumulator = 1000;
  for (Pos p : leaves) {
    visit(p);
    EXPECT_LE(st().leafdecay_trunk_cache.size(), 8u);
  }
  for (Pos p : leaves) EXPECT_EQ(tw.name_at(p), "grundel:leaves");
  // Entries still in the cache now point at an empty cell. They must not keep their leaves alive,
  // and leaves whose entries were cleared must decay just the same.
  tw.w().remove_node({0, 0, 0});
  for (Pos p : leaves) visit(p);
  for (Pos p : leaves) EXPECT_EQ(tw.name_at(p), "air");
}

TEST_F(LeafDecay, PruningDropsOnlyEntriesWhoseLeafIsGone) {
  st().cache_limit = 8;
  tw.set({0, 0, 0}, "grundel:tree");
  st().leafdecay_trunk_find_allow_accumulator = 1000;
  for (int x = 1; x <= 8; ++x) {
    // The numbers 1 to 8 map to distinct cells of a 3 by 3 square: 5 gives x 2, z 1. The cell for
    // 0, right above the trunk, stays free.
    tw.set({x % 3, 1, x / 3}, "grundel:leaves");
    visit({x % 3, 1, x / 3});
  }
  // Eight entries are at the limit but not over it, so nothing has been pruned yet.
  ASSERT_EQ(st().leafdecay_trunk_cache.size(), 8u);
  for (int x = 1; x <= 5; ++x) tw.w().remove_node({x % 3, 1, x / 3});
  tw.set({0, 2, 0}, "grundel:leaves");
  visit({0, 2, 0});
  // The ninth entry starts the pruning. Five entries lose their leaf, and the three old ones plus
  // the new one make 4, which is not above half of 8, so they are kept.
  EXPECT_EQ(st().leafdecay_trunk_cache.size(), 4u);
  for (int x = 6; x <= 8; ++x) EXPECT_EQ(st().leafdecay_trunk_cache.count({x % 3, 1, x / 3}), 1u);
}

TEST(WorldRules, LeavesDecayAfterTheirTrunkIsDug) {
  engine::test::TestWorld tw(options());
  tw.fill({-8, -1, -8}, {8, -1, 8}, "grundel:stone");
  for (int y = 0; y <= 3; ++y) tw.set({0, y, 0}, "grundel:tree");
  std::vector<Pos> leaves;
  for (int x = -2; x <= 2; ++x)
    for (int z = -2; z <= 2; ++z)
      if (x != 0 || z != 0) leaves.push_back({x, 3, z});
  for (Pos p : leaves) tw.set(p, "grundel:leaves");
  tw.set({0, 4, 0}, "grundel:leaves_with_apple");
  tw.set({3, 3, 0}, "grundel:leaves", 1);  // placed by a player
  // The server's own step refills the search budget here, to 1250 for each step of 0.25 seconds,
  // so the test does not set it.
  tw.run_for(20, 0.25);
  for (Pos p : leaves) ASSERT_EQ(tw.name_at(p), "grundel:leaves") << "held by the trunk";

  for (int y = 3; y >= 0; --y) ASSERT_TRUE(tw.w().dig_node({0, y, 0}));
  // At an interval of 2 seconds this gives about fifty rounds, enough for leaves that decay by
  // chance.
  tw.run_for(100, 0.25);
  for (Pos p : leaves) EXPECT_EQ(tw.name_at(p), "air");
  EXPECT_EQ(tw.name_at({0, 4, 0}), "air");
  EXPECT_EQ(tw.name_at({3, 3, 0}), "grundel:leaves");
  // The apple has a different name from the node that dropped it, so the rule against leaves
  // dropping themselves does not hold it back.
  EXPECT_EQ(items_near(tw.w(), {0, 0, 0}, 10)["grundel:apple"], 1);
}

}  // namespace
