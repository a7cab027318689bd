/*
 * Checks slab placement by clicking in a fresh world for each row of a table, then comparing the
 * nodes, the held stack and the protection reports. The rows cover merging, upright and
 * upside-down placement, a protected target and a merge that has to be undone. Two further tests
 * cover the player's facing and creative mode.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/server/players.h"
#include "mods/vormish/test_util.h"
#include "mods/vormish/vormish.h"

namespace {

using engine::Pos;

// A slab whose material is no node: the engine refuses to place it, so a merge must undo
// itself.
engine::PackageInfo odd_slab_package() {
  return {"oddslab",
          [](engine::Loader& l) {
            // The stick is both the recipe item and what a merge tries to place, so this slab
            // reaches the branch that puts the old slab back.
            vormish::register_slab(l, "odd", "grundel:stick", {{"cracky", 3}}, {"odd.png"},
                                   "Odd Slab", {});
          },
          {"vormish"},
          {},
          ""};
}

// A cell to set up or to expect. The default state 0 means an upright slab, and it also fits full
// blocks and air.
struct Cell {
  Pos pos;
  const char* name;
  uint8_t state = 0;
};

TEST(Slabs, PlacementAndMerging) {
  // The cell a lies one above the floor, with down as the floor cell under it. The cell high hangs
  // two further up, so below_high is free and a click on the underside has room for a slab.
  const Pos a{1, 1, 1}, up = a + Pos{0, 1, 0}, down = a + Pos{0, -1, 0}, side = a + Pos{1, 0, 0};
  const Pos high{1, 3, 1}, below_high{1, 2, 1};
  // The pair under and above is the click: the node pointed at and the cell in front of the
  // clicked face. The after list names only the cells worth checking.
  struct Case {
    const char* what;
    const char* held;
    std::vector<Cell> before;
    Pos under, above;
    std::vector<Pos> protect;
    std::vector<Cell> after;
    int left;  // of 5
    size_t reports;
  };
  // Each row takes a branch of place_slab. Clicking the underside of a wood slab with state 20
  // finds the same kind, upside down, and merges; with state 0 the same click places a slab with
  // state 20 underneath. Beside an upside-down stone slab the names differ, so a wood slab stays
  // at state 0.
  const std::vector<Case> cases{
      {"top of the same upright slab merges",
       "vormish:slab_wood",
       {{a, "vormish:slab_wood"}},
       a,
       up,
       {},
       {{a, "grundel:wood"}, {up, "air"}},
       4,
       0},
      {"straw slabs make straw",
       "vormish:slab_straw",
       {{a, "vormish:slab_straw"}},
       a,
       up,
       {},
       {{a, "trundic:straw"}, {up, "air"}},
       4,
       0},
      {"another material goes above",
       "vormish:slab_wood",
       {{a, "vormish:slab_stone"}},
       a,
       up,
       {},
       {{a, "vormish:slab_stone"}, {up, "vormish:slab_wood", 0}},
       4,
       0},
      {"underside of the same upside-down slab merges",
       "vormish:slab_wood",
       {{high, "vormish:slab_wood", 20}},
       high,
       below_high,
       {},
       {{high, "grundel:wood"}, {below_high, "air"}},
       4,
       0},
      {"underside of an upright slab: upside down below",
       "vormish:slab_wood",
       {{high, "vormish:slab_wood", 0}},
       high,
       below_high,
       {},
       {{high, "vormish:slab_wood", 0}, {below_high, "vormish:slab_wood", 20}},
       4,
       0},
      {"underside of a block: upside down",
       "vormish:slab_wood",
       {{high, "grundel:stone"}},
       high,
       below_high,
       {},
       {{below_high, "vormish:slab_wood", 20}},
       4,
       0},
      {"side of an upside-down slab: upside down",
       "vormish:slab_wood",
       {{a, "vormish:slab_wood", 20}},
       a,
       side,
       {},
       {{a, "vormish:slab_wood", 20}, {side, "vormish:slab_wood", 20}},
       4,
       0},
      {"side of an upright slab: upright",
       "vormish:slab_wood",
       {{a, "vormish:slab_wood", 0}},
       a,
       side,
       {},
       {{a, "vormish:slab_wood", 0}, {side, "vormish:slab_wood", 0}},
       4,
       0},
      {"side of an upside-down slab of another kind: upright",
       "vormish:slab_wood",
       {{a, "vormish:slab_stone", 20}},
       a,
       side,
       {},
       {{side, "vormish:slab_wood", 0}},
       4,
       0},
      {"top of an upside-down slab: upright above",
       "vormish:slab_wood",
       {{a, "vormish:slab_wood", 20}},
       a,
       up,
       {},
       {{a, "vormish:slab_wood", 20}, {up, "vormish:slab_wood", 0}},
       4,
       0},
      {"through the empty half of an upright slab",
       "vormish:slab_wood",
       {{a, "grundel:stone"}, {side, "vormish:slab_wood", 0}},
       a,
       side,
       {},
       {{a, "grundel:stone"}, {side, "grundel:wood"}},
       4,
       0},
      {"through the empty half of an upside-down slab",
       "vormish:slab_wood",
       {{a, "grundel:stone"}, {side, "vormish:slab_wood", 20}},
       a,
       side,
       {},
       {{side, "grundel:wood"}},
       4,
       0},
      {"protected target: nothing changes, one report",
       "vormish:slab_wood",
       {{a, "vormish:slab_wood"}},
       a,
       up,
       {a},
       {{a, "vormish:slab_wood", 0}, {up, "air"}},
       5,
       1},
      {"the material cannot be placed: the slab comes back",
       "vormish:slab_odd",
       {{a, "vormish:slab_odd", 0}},
       a,
       up,
       {},
       {{a, "vormish:slab_odd", 0}, {up, "air"}},
       5,
       0},
      {"onto the floor", "vormish:slab_wood", {}, down, a, {}, {{a, "vormish:slab_wood", 0}}, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the world, so it outlives the package that holds a pointer to it.
    grundel::test::Reports reports;
    grundel::test::Play play(
        vormish::test::play_options({odd_slab_package(), grundel::test::report_package(&reports)}));
    for (const Cell& b : c.before) play.tw.set(b.pos, b.name, b.state);
    for (Pos p : c.protect) play.protect(p);
    // Stands clear of every cell the rows use.
    play.join("sam", {-1, 1, -1});
    play.give("sam", 0, std::string(c.held) + " 5");
    // The reply is not looked at, as the table also holds rows where nothing is placed; the checks
    // below decide.
    play.client("sam").place(c.under, c.above);
    for (const Cell& e : c.after) {
      EXPECT_EQ(play.tw.name_at(e.pos), e.name) << engine::pos_to_string(e.pos);
      EXPECT_EQ(play.w().get_node(e.pos).state, e.state) << engine::pos_to_string(e.pos);
    }
    // Of the 5 given, one is used by a placement or a merge, and none when the target is protected
    // or the merge is undone.
    EXPECT_EQ(play.inv("sam").get_stack("main", 0).count(), c.left);
    // Stops the test on a mismatch, so that the first report is read only when there is one.
    ASSERT_EQ(reports.seen.size(), c.reports);
    if (c.reports) {
      // The report names the slab to be merged, not the free cell above it that the click also
      // carries.
      EXPECT_EQ(reports.seen[0].first, c.protect[0]);
    }
  }
}

TEST(Slabs, AnUprightSlabNeverTakesThePlayersFacing) {
  grundel::test::Play play(vormish::test::play_options());
  // The offset from player to cell is -2 along x, from which place_stair would work out a facing;
  // place_slab passes its own state byte instead.
  play.join("sam", {3, 1, 1});  // the new cell lies to -x of the player
  play.give("sam", 0, "vormish:slab_stone 2");
  ASSERT_TRUE(play.client("sam").place({1, 0, 1}, {1, 1, 1}));
  EXPECT_EQ(play.w().get_node({1, 1, 1}).state, 0);
}

// The merge takes its count from the stack of blocks it placed from, and creative mode leaves that
// stack whole, so all 3 slabs remain although the block was made.
TEST(Slabs, MergingInCreativeModeKeepsTheStack) {
  grundel::test::Play play(vormish::test::play_options({}, {{"creative_mode", "true"}}));
  play.tw.set({1, 1, 1}, "vormish:slab_cobble");
  play.join("sam", {-1, 1, -1});
  play.give("sam", 0, "vormish:slab_cobble 3");
  ASSERT_TRUE(play.client("sam").place({1, 1, 1}, {1, 2, 1}));
  EXPECT_EQ(play.tw.name_at({1, 1, 1}), "grundel:cobble");
  EXPECT_EQ(play.inv("sam").get_stack("main", 0).count(), 3);
}

}  // namespace
