/*
 * Grows trees in real worlds with the base package and reads the result back from the map. Grove
 * provides a lit, loaded area and plants saplings on their own soil; the tests then call a builder
 * directly, go through grow_sapling, or step time until the periodic action does it. The world's
 * generator name decides whether the code-built or the schematic route runs. Because growth is
 * random, most shape checks are ranges, column heights and counts. The last test reads the
 * schematic files without placing them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/mapgen/schematic.h"
#include "engine/testing/fixture.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/test_util.h"

namespace {

using engine::Pos;

// A sunlit open area with the base package, in a world of the given generator.
class Grove {
 public:
  // The generator name matters to these tests because grow_sapling compares it with "v6". The
  // default takes the schematic route.
  explicit Grove(const std::string& mapgen = "void")
      : tw_(grundel::test::world_options({}, {}, mapgen)) {
    w().set_time_of_day(0.5);
    // Spots used by the tests must lie inside this area with room for the crown. Those far away
    // load their own.
    tw_.ensure_area({-48, -16, -48}, {47, 31, 47});
  }
  engine::World& w() { return tw_.w(); }
  engine::test::TestWorld& tw() { return tw_; }

  // A sapling at p on a 3 x 3 patch of soil over stone (so that sand stays).
  void plant(Pos p, const std::string& sapling, const std::string& soil = "grundel:dirt") {
    tw_.fill(p + Pos{-1, -2, -1}, p + Pos{1, -2, 1}, "grundel:stone");
    tw_.fill(p + Pos{-1, -1, -1}, p + Pos{1, -1, 1}, soil);
    tw_.set(p, sapling);
  }
  std::string at(Pos p) { return tw_.name_at(p); }
  // Consecutive cells of `name` from p upward.
  int column(Pos p, const std::string& name) {
    // Stops at the first other node, so the result is 0 when p itself is not `name`, and a block
    // in the trunk cuts the count short.
    int n = 0;
    while (at(p + Pos{0, n, 0}) == name) ++n;
    return n;
  }
  int count(Pos a, Pos b, const std::string& name) {
    // Both corners are included. at() throws if the result has no entry for the name, so tests
    // that expect 0 rely on an entry being there even when nothing was found.
    return w().find_nodes_in_area(a, b, {name}).counts.at(name);
  }

 private:
  engine::test::TestWorld tw_;
};

// Each case changes one condition, so a refusal can be traced to the soil or to the light. The
// spots are 10 apart and the patches 3 wide, so neighbours do not touch.
TEST(GrundelSaplings, GrowOnlyOnSoilInTheLight) {
  Grove g;
  struct Case {
    const char* label;
    Pos p;
    const char* soil;
    std::function<void(Grove&, Pos)> arrange;
    bool grows;
  };
  // Sets the 3 x 3 cells at the sapling's level and the one above, except the sapling's own cell:
  // 9 + 9 - 1 = 17 stones. The soil remains dirt, so only the missing light can refuse.
  const auto enclose = [](Grove& gr, Pos p) {
    for (int dz = -1; dz <= 1; ++dz)
      for (int dy = 0; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (dx || dz || dy) gr.tw().set(p + Pos{dx, dy, dz}, "grundel:stone");
  };
  const std::vector<Case> cases{
      {"dirt in sunlight", {-30, 1, -30}, "grundel:dirt", {}, true},
      {"dirt with grass in sunlight", {-20, 1, -30}, "grundel:dirt_with_grass", {}, true},
      {"sand", {-10, 1, -30}, "grundel:sand", {}, false},
      {"gravel", {0, 1, -30}, "grundel:gravel", {}, false},
      {"walled in", {10, 1, -30}, "grundel:dirt", enclose, false},
  };
  // All spots are arranged before the first check, so each answer is about the finished scene.
  for (const auto& c : cases) {
    g.plant(c.p, "grundel:sapling", c.soil);
    if (c.arrange) c.arrange(g, c.p);
  }
  for (const auto& c : cases) EXPECT_EQ(grundel::can_grow(g.w(), c.p), c.grows) << c.label;

  // The spot that passed at noon must now fail, which shows that light is read at the time of the
  // call.
  g.w().set_time_of_day(0.0);
  EXPECT_FALSE(grundel::can_grow(g.w(), cases[0].p)) << "at midnight";

  // The soil's block is not loaded.
  engine::test::TestWorld& tw = g.tw();
  // y 16 is the bottom of its map block and y 15 belongs to the block below, so loading this one
  // cell leaves the soil's block unloaded.
  tw.ensure_area({200, 16, 200}, {200, 16, 200});
  tw.set({200, 16, 200}, "grundel:sapling");
  // Back to noon, so that darkness cannot be the reason for the refusal.
  g.w().set_time_of_day(0.5);
  EXPECT_FALSE(g.w().is_loaded({200, 15, 200}));
  EXPECT_FALSE(grundel::can_grow(g.w(), {200, 16, 200}));
  // grow_sapling has to make the same test itself and leave the sapling in place.
  grundel::grow_sapling(g.w(), {200, 16, 200}, g.w().get_node({200, 16, 200}));
  EXPECT_EQ(g.at({200, 16, 200}), "grundel:sapling");
}

// Runs the registered action rather than calling a builder, so it also covers the list of node
// names in load_trees. The world is not "v6", so all five trees come from schematics.
TEST(GrundelSaplings, PeriodicActionGrowsEveryKindAndLogsIt) {
  Grove g;
  struct Case {
    const char* sapling;
    const char* trunk;
    const char* line;
  };
  const std::vector<Case> cases{
      {"grundel:sapling", "grundel:tree", "A sapling grows into a tree at "},
      {"grundel:junglesapling", "grundel:jungletree", "A jungle sapling grows into a tree at "},
      {"grundel:pine_sapling", "grundel:pine_tree", "A pine sapling grows into a tree at "},
      {"grundel:acacia_sapling", "grundel:acacia_tree", "An acacia sapling grows into a tree at "},
      {"grundel:birch_sapling", "grundel:birch_tree", "An birch sapling grows into a tree at "},
  };
  std::vector<Pos> spots;
  for (size_t i = 0; i < cases.size(); ++i) {
    // The saplings stand at x -36, -20, -4, 12 and 28, far enough apart that one crown does not
    // reach the next.
    spots.push_back({-36 + int(i) * 16, 1, 0});
    g.plant(spots.back(), cases[i].sapling);
  }
  // A sapling on sand in the same blocks never grows.
  g.plant({0, 1, 30}, "grundel:sapling", "grundel:sand");
  // Capture must start before the first step, or an early growth line would be missed.
  g.w().log().start_capture();
  auto all_grown = [&] {
    for (size_t i = 0; i < cases.size(); ++i)
      if (g.at(spots[i]) == cases[i].sapling) return false;
    return true;
  };
  // Growth comes by chance, so time is stepped until every sapling is gone, with 400 rounds as the
  // limit. Noon is set again each round because the steps could otherwise carry the world into
  // night, where can_grow refuses.
  for (int i = 0; i < 400 && !all_grown(); ++i) {
    g.w().set_time_of_day(0.5);
    g.tw().step(1, 10.0);
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].sapling);
    EXPECT_EQ(g.at(spots[i]), cases[i].trunk);
    // The line ends with the position, so each message is matched to its own sapling.
    EXPECT_TRUE(g.w().log().captured_contains(engine::LogLevel::action,
                                              cases[i].line + engine::pos_to_string(spots[i])));
  }
  EXPECT_EQ(g.at({0, 1, 30}), "grundel:sapling");
  g.w().log().stop_capture();
}

// Calls the schematic builders directly, without the soil and light test, and checks that the
// trunk starts on the sapling's cell and not beside it.
TEST(GrundelTrees, SchematicTreesStandOnTheSaplingCell) {
  struct Case {
    void (*grow)(engine::World&, Pos);
    const char* sapling;
    const char* trunk;
    const char* leaves;
    int min_trunk;
  };
  const std::vector<Case> cases{
      {grundel::grow_new_apple_tree, "grundel:sapling", "grundel:tree", "grundel:leaves", 4},
      {grundel::grow_new_jungle_tree, "grundel:junglesapling", "grundel:jungletree",
       "grundel:jungleleaves", 8},
      {grundel::grow_new_pine_tree, "grundel:pine_sapling", "grundel:pine_tree",
       "grundel:pine_needles", 8},
      {grundel::grow_new_acacia_tree, "grundel:acacia_sapling", "grundel:acacia_tree",
       "grundel:acacia_leaves", 3},
      {grundel::grow_new_birch_tree, "grundel:birch_sapling", "grundel:birch_tree",
       "grundel:birch_leaves", 6},
  };
  Grove g;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.sapling);
    const Pos p{-36 + int(i) * 16, 1, 0};
    g.plant(p, c.sapling);
    // A wall beside the sapling, inside the crown's reach.
    g.tw().fill(p + Pos{1, 3, -1}, p + Pos{1, 8, 1}, "grundel:cobble");
    c.grow(g.w(), p);
    // A lower bound, counted from the sapling's cell upward. A shifted schematic would give 0.
    EXPECT_GE(g.column(p, c.trunk), c.min_trunk);
    EXPECT_GT(g.count(p + Pos{-4, 0, -4}, p + Pos{4, 16, 4}, c.leaves), 4);
    // The placement starts one layer below the sapling, but that layer has chance 0 in the files,
    // so the soil must survive.
    EXPECT_EQ(g.at(p + Pos{0, -1, 0}), "grundel:dirt");
    // The wall is 1 x 6 x 3 = 18 cells, and the crown must not have taken one of them.
    EXPECT_EQ(g.count(p + Pos{1, 3, -1}, p + Pos{1, 8, 1}, "grundel:cobble"), 18);
  }
}

// "v6" sends the other three kinds to code builders. These two must still go through grow_sapling
// to their schematics.
TEST(GrundelTrees, AcaciaAndBirchUseTheirSchematicsInV6Worlds) {
  Grove g("v6");
  const Pos acacia{-20, 1, 0}, birch{20, 1, 0};
  g.plant(acacia, "grundel:acacia_sapling");
  g.plant(birch, "grundel:birch_sapling");
  grundel::grow_sapling(g.w(), acacia, g.w().get_node(acacia));
  grundel::grow_sapling(g.w(), birch, g.w().get_node(birch));
  EXPECT_EQ(g.column(acacia, "grundel:acacia_tree"), 3);
  EXPECT_GT(g.count(acacia + Pos{-4, 0, -4}, acacia + Pos{4, 9, 4}, "grundel:acacia_leaves"), 10);
  EXPECT_GE(g.column(birch, "grundel:birch_tree"), 6);
}

TEST(GrundelTrees, V6AppleTreesHaveShortTrunksAndSometimesApples) {
  Grove g("v6");
  int with_apples = 0, apple_cells = 0, leaf_cells = 0;
  const int trees = 36;
  // A 6 x 6 grid with 16 cells between trees, from -42 to 38 on both axes. Tree 7, for example,
  // stands at x -26, z -26.
  for (int i = 0; i < trees; ++i) {
    const Pos p{-42 + (i % 6) * 16, 1, -42 + (i / 6) * 16};
    g.plant(p, "grundel:sapling");
    grundel::grow_sapling(g.w(), p, g.w().get_node(p));
    const int h = g.column(p, "grundel:tree");
    EXPECT_TRUE(h == 4 || h == 5) << h;
    // The tallest crown ends 6 above the sapling (height 5, plus 1), so a box up to 7 holds it
    // all.
    const int apples = g.count(p + Pos{-2, 0, -2}, p + Pos{2, 7, 2}, "grundel:apple");
    // Trees without apples are left out of the leaf count, since they would pull the share below
    // one in eight.
    if (apples == 0) continue;
    ++with_apples;
    apple_cells += apples;
    leaf_cells += g.count(p + Pos{-2, 0, -2}, p + Pos{2, 7, 2}, "grundel:leaves");
  }
  // About one tree in four, and one crown cell in eight of those.
  EXPECT_GE(with_apples, 3);
  EXPECT_LE(with_apples, 18);
  const double share = double(apple_cells) / double(apple_cells + leaf_cells);
  EXPECT_GT(share, 0.05);
  EXPECT_LT(share, 0.25);
}

TEST(GrundelTrees, CodeBuiltTreesLeaveWallsStanding) {
  Grove g("v6");
  const Pos p{0, 1, 0};
  g.plant(p, "grundel:sapling");
  // A slab of 1 x 8 x 5 = 40 cells beside the trunk, running through the crown, so leaves have
  // many chances to overwrite it.
  g.tw().fill(p + Pos{1, 0, -2}, p + Pos{1, 7, 2}, "grundel:cobble");
  // A block in the trunk's own column. The trunk is at least 4 high, so the cell above at + 3 must
  // still become trunk.
  g.tw().set(p + Pos{0, 2, 0}, "grundel:cobble");
  grundel::grow_tree(g.w(), p, false);
  EXPECT_EQ(g.count(p + Pos{1, 0, -2}, p + Pos{1, 7, 2}, "grundel:cobble"), 40);
  EXPECT_EQ(g.at(p), "grundel:tree");
  EXPECT_EQ(g.at(p + Pos{0, 1, 0}), "grundel:tree");
  EXPECT_EQ(g.at(p + Pos{0, 2, 0}), "grundel:cobble");
  EXPECT_EQ(g.at(p + Pos{0, 3, 0}), "grundel:tree");
  EXPECT_EQ(g.count(p + Pos{-2, 0, -2}, p + Pos{2, 7, 2}, "grundel:apple"), 0);
  // Counts only the trunk's side of the wall, to show that the wall did not stop the crown.
  EXPECT_GT(g.count(p + Pos{-2, 0, -2}, p + Pos{0, 7, 2}, "grundel:leaves"), 8);
  // Leaves keep the cell's state byte, so they decay like generated ones.
  for (Pos l :
       g.w().find_nodes_in_area(p + Pos{-2, 0, -2}, p + Pos{2, 7, 2}, {"grundel:leaves"}).positions)
    EXPECT_EQ(g.w().get_node(l).state, 0);
}

TEST(GrundelTrees, JungleTreeIsTallWithRoots) {
  Grove g("v6");
  const Pos p{0, 1, 0};
  g.plant(p, "grundel:junglesapling");
  grundel::grow_jungle_tree(g.w(), p);
  const int h = g.column(p, "grundel:jungletree");
  EXPECT_GE(h, 8);
  EXPECT_LE(h, 12);
  // The soil under the roots stays: they take the sapling's level instead.
  EXPECT_EQ(g.count(p + Pos{-1, -1, -1}, p + Pos{1, -1, 1}, "grundel:dirt"), 9);
  // The trunk alone gives 2 cells in this box, so a higher count means that at least one root took
  // the sapling's level.
  EXPECT_GT(g.count(p + Pos{-1, 0, -1}, p + Pos{1, 0, 1}, "grundel:jungletree"), 2);
  EXPECT_GT(g.count(p + Pos{-3, 0, -3}, p + Pos{3, 14, 3}, "grundel:jungleleaves"), 20);
}

TEST(GrundelTrees, PineLayersAtAnyHeightAndSnowWhereTheGroundIsSnowy) {
  struct Case {
    Pos p;
    bool snowy;
  };
  const std::vector<Case> cases{{{-30, 1, -30}, false}, {{30, 1, 30}, true}};
  Grove g("v6");
  // Works out the other heights from the trunk found in the map, so the same checks hold for any
  // random height and any y. A failed ASSERT leaves only this lambda, not the test.
  auto check_pine = [&](Pos p, bool snowy) {
    const int trunk = g.column(p, "grundel:pine_tree");
    ASSERT_GE(trunk, 10);
    ASSERT_LE(trunk, 14);
    // The y of the highest trunk cell: 10 trunk cells from y 1 give t = 10.
    const int t = p.y + trunk - 1;
    // Upper layers from t - 1, lower squares at most at t - 5 with two layers over them.
    EXPECT_GT(g.count({p.x - 2, t - 4, p.z - 2}, {p.x + 2, t - 4, p.z + 2}, "grundel:pine_needles"),
              3);
    // The lower part ends at t - 3 at the highest and the upper begins at t - 1, so this level
    // must be free of needles.
    EXPECT_EQ(g.count({p.x - 3, t - 2, p.z - 3}, {p.x + 3, t - 2, p.z + 3}, "grundel:pine_needles"),
              0);
    EXPECT_EQ(g.at({p.x, t + 2, p.z}), "grundel:pine_needles");
    // Nothing outside the box the tree read.
    EXPECT_EQ(g.count({p.x - 6, p.y, p.z - 6}, {p.x + 6, t + 6, p.z + 6}, "grundel:pine_needles"),
              g.count({p.x - 3, p.y, p.z - 3}, {p.x + 3, t + 3, p.z + 3}, "grundel:pine_needles"));
    const auto snow = g.w().find_nodes_in_area({p.x - 3, p.y, p.z - 3}, {p.x + 3, t + 3, p.z + 3},
                                               {"grundel:snow"});
    if (!snowy) {
      EXPECT_TRUE(snow.positions.empty());
      return;
    }
    EXPECT_GT(snow.positions.size(), 10u);
    EXPECT_EQ(g.at({p.x, t + 3, p.z}), "grundel:snow");
    for (Pos s : snow.positions) {
      const std::string below = g.at(s + Pos{0, -1, 0});
      EXPECT_TRUE(below == "grundel:pine_needles" || below == "grundel:pine_tree") << below;
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.snowy);
    g.plant(c.p, "grundel:pine_sapling");
    // One snowy soil cell next to the sapling is within the builder's scan. It is not a
    // grundel:snow node, so the snow counted later comes from the tree.
    if (c.snowy) g.tw().set(c.p + Pos{1, -1, 0}, "grundel:dirt_with_snow");
    grundel::grow_pine_tree(g.w(), c.p);
    check_pine(c.p, c.snowy);
  }
  // High above and deep below, the layers keep their places relative to the trunk.
  for (int y : {20000, -20000}) {
    SCOPED_TRACE(y);
    const Pos p{0, y, 0};
    // The tree can reach 16 above the sapling and the check looks up to 19 above, so 24 cells are
    // loaded.
    g.tw().ensure_area(p + Pos{-8, -8, -8}, p + Pos{8, 24, 8});
    g.plant(p, "grundel:pine_sapling");
    grundel::grow_pine_tree(g.w(), p);
    check_pine(p, false);
  }
}

TEST(GrundelTrees, DeprecatedArgumentsStopTheCall) {
  Grove g("v6");
  const Pos p{0, 1, 0};
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  const std::vector<Case> cases{
      {[&] { grundel::grow_tree(g.w(), p, true, true); }, "Deprecated use of grundel.grow_tree"},
      {[&] { grundel::grow_jungle_tree(g.w(), p, true); },
       "Deprecated use of grundel.grow_jungle_tree"},
  };
  g.plant(p, "grundel:sapling");
  // Both calls share one sapling, so the first must leave it untouched for the second check to
  // mean anything.
  for (const auto& c : cases) {
    try {
      c.call();
      // Reached only if the call returned without an exception.
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(g.at(p), "grundel:sapling");
    EXPECT_EQ(g.at(p + Pos{0, 1, 0}), "air");
  }
}

TEST(GrundelSchematics, FilesHoldTheirTreesOnTheRightCells) {
  // No Grove is needed, as nothing is grown: the world only supplies the schematic path and the
  // node definitions.
  engine::test::TestWorld tw{grundel::test::world_options()};
  engine::World& w = tw.w();
  struct Case {
    const char* file;
    Pos base;          // the trunk base (or the first cell of the plant)
    const char* node;  // what stands there
    bool sapling;      // grown from a sapling: soil layer untouched, base forced
  };
  const std::vector<Case> cases{
      {"apple_tree.vxm", {2, 0, 2}, "grundel:tree", false},
      {"jungle_tree.vxm", {2, 0, 2}, "grundel:jungletree", false},
      {"pine_tree.vxm", {2, 0, 2}, "grundel:pine_tree", false},
      {"acacia_tree.vxm", {4, 0, 4}, "grundel:acacia_tree", false},
      {"birch_tree.vxm", {2, 0, 2}, "grundel:birch_tree", false},
      {"large_cactus.vxm", {2, 0, 0}, "grundel:cactus", false},
      {"papyrus.vxm", {0, 0, 0}, "grundel:papyrus", false},
      {"apple_tree_from_sapling.vxm", {2, 1, 2}, "grundel:tree", true},
      {"jungle_tree_from_sapling.vxm", {2, 1, 2}, "grundel:jungletree", true},
      {"pine_tree_from_sapling.vxm", {2, 1, 2}, "grundel:pine_tree", true},
      {"acacia_tree_from_sapling.vxm", {4, 1, 4}, "grundel:acacia_tree", true},
      {"birch_tree_from_sapling.vxm", {2, 1, 2}, "grundel:birch_tree", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string error;
    auto s = engine::load_schematic_file(grundel::schematic_path(w, c.file), &error);
    ASSERT_TRUE(s.has_value()) << error;
    // Names other than air must be known nodes, so a renamed node shows up here.
    for (const auto& name : s->palette)
      if (name != "air") {
        EXPECT_NE(w.node_def(name), nullptr) << name;
      }
    const engine::SchematicCell& base = s->cell(c.base.x, c.base.y, c.base.z);
    EXPECT_EQ(s->palette[base.palette], c.node);
    EXPECT_EQ(base.chance, 255);
    // The base must be forced in the sapling files because the sapling still occupies that cell
    // during placement.
    EXPECT_EQ(base.force, c.sapling);
    if (!c.sapling) continue;
    // Layer 0 falls on the soil, so every cell of it must have chance 0.
    for (int z = 0; z < s->size.z; ++z)
      for (int x = 0; x < s->size.x; ++x) EXPECT_EQ(s->cell(x, 0, z).chance, 0);
  }
}

}  // namespace
