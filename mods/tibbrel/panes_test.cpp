/*
 * Checks the panes from placement to registry: which shape a new pane takes, what it connects to,
 * which neighbours follow a change, and what each family registers. Most tests read the result
 * from the node's name, whose number is the sum of the connected sides. The later placement tests
 * build on their own earlier steps, so their order matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/server/players.h"
#include "mods/tibbrel/test_util.h"
#include "mods/tibbrel/tibbrel.h"

namespace {

using engine::Pos;

// The four sides, worth 1, 2, 4 and 8 in a shape's number.
const Pos px{1, 0, 0}, pz{0, 0, 1}, nx{-1, 0, 0}, nz{0, 0, -1};

TEST(Panes, ThePlacedPaneTakesTheShapeOfItsNeighbours) {
  struct Case {
    const char* what;
    std::vector<Pos> stone;  // beside the new pane
    const char* expected;
    bool overlay;  // the sides show the one-side overlay
  };
  // The numbers are sums: stone at +x and -x gives 1 + 4 = 5, and three sides give 1 + 2 + 4 = 7.
  // With nothing around, the mask 0 is replaced by 15.
  const std::vector<Case> cases{
      {"nothing around: a cross", {}, "tibbrel:pane_15", false},
      {"between two blocks on x", {px, nx}, "tibbrel:pane_5", false},
      {"one block at +x: a half pane", {px}, "tibbrel:pane_1", true},
      {"three sides", {px, pz, nx}, "tibbrel:pane_7", false},
      {"one block at -z", {nz}, "tibbrel:pane_8", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new world for each case, so stones from one case do not count in the next.
    grundel::test::Play play(tibbrel::test::play_options());
    const Pos at{2, 1, 2};
    for (Pos d : c.stone) play.tw.set(at + d, "grundel:stone");
    play.join("sam", {0, 1, 0});
    // Two are given so that the one left over shows that placing used up exactly one.
    play.give("sam", 0, "tibbrel:pane 2");
    ASSERT_TRUE(play.client("sam").place(at + Pos{0, -1, 0}, at));
    EXPECT_EQ(play.tw.name_at(at), c.expected);
    EXPECT_EQ(play.inv("sam").get_stack("main", 0).count(), 1);
    const engine::NodeDef& d = play.w().def(play.w().get_node(at));
    ASSERT_EQ(d.tiles.size(), 6u);
    EXPECT_EQ(d.tiles[0], "tibbrel_white.png");
    // Index 2 is the first side tile; 0 and 1 are top and bottom. The overlay appears only where
    // one side is connected.
    EXPECT_EQ(d.tiles[2],
              c.overlay ? "grundel_glass.png^tibbrel_pane_half.png" : "grundel_glass.png");
  }
}

TEST(Panes, WhatAPaneConnectsTo) {
  struct Case {
    const char* what;
    const char* neighbour;  // at +x; "" leaves the cell unloaded, "?" a saved unknown name
    bool connects;
  };
  const std::vector<Case> cases{
      {"another pane", "tibbrel:pane_15", true},
      {"an iron bar", "tibbrel:bar_3", true},
      {"a saved name no package registers", "?", true},
      {"a block", "grundel:stone", true},
      {"a stair", "vormish:stair_wood", true},
      {"air", "air", false},
      {"a liquid", "grundel:water_source", false},
      {"a plant", "grundel:junglegrass", false},
      {"a slab", "vormish:slab_wood", false},
      {"a door", "doorfix:door", false},
      {"a wooden door's lower half", "faskel:door_wood_b_1", false},
      {"a hopper", "glimbor:hopper", false},
      {"unloaded map", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::test::TestWorld tw(tibbrel::test::play_options());
    tw.ensure_area({0, 0, 0}, {15, 15, 15});
    // The pane stands on the edge of the loaded area, so its +x neighbour lies outside it. That is
    // what makes the unloaded case possible.
    const Pos at{15, 0, 0}, beside = at + px;
    if (std::string(c.neighbour) == "?") {
      // Gives an id to a name that no package registers, as for a node saved by a package since
      // removed. The cell is loaded by hand before the raw write.
      engine::content_t id = tw.w().registry_mut().intern_unknown("gone:wall");
      tw.ensure_area(beside, beside);
      ASSERT_TRUE(tw.w().set_node_raw(beside, engine::Node{id, 0, 0}));
    } else if (*c.neighbour) {
      tw.set(beside, c.neighbour);
      // Makes sure the neighbour is still the node under test before the pane is judged by it.
      ASSERT_EQ(tw.name_at(beside), c.neighbour);
    } else {
      ASSERT_FALSE(tw.w().is_loaded(beside));
    }
    // Setting the placeholder runs its construction hook, which picks the shape with no player
    // involved.
    tw.set(at, "tibbrel:pane");
    // No other side has anything to connect to, so the answer is 1 for a connection at +x and
    // otherwise the full cross.
    EXPECT_EQ(tw.name_at(at), c.connects ? "tibbrel:pane_1" : "tibbrel:pane_15");
  }
}

TEST(Panes, NeighboursFollowPanesOnlyOfTheirFamily) {
  grundel::test::Play play(tibbrel::test::play_options());
  const Pos at{1, 1, 1};
  play.tw.set(at, "tibbrel:pane");
  ASSERT_EQ(play.tw.name_at(at), "tibbrel:pane_15");
  play.join("sam", {0, 1, 0});
  engine::Client sam = play.client("sam");
  const Pos below{0, -1, 0};

  // A block placed beside leaves the pane as it is.
  play.give("sam", 0, "grundel:stone");
  // The stone would make the mask 1, but only placing or digging a pane updates neighbours, so the
  // old shape stays.
  ASSERT_TRUE(sam.place(at + px + below, at + px));
  EXPECT_EQ(play.tw.name_at(at), "tibbrel:pane_15");

  // A pane placed beside joins up with it, and the old pane takes its shape from all its
  // neighbours now, the stone included.
  play.give("sam", 0, "tibbrel:pane 5");
  ASSERT_TRUE(sam.place(at + pz + below, at + pz));
  // The new pane has only the old one, at -z.
  EXPECT_EQ(play.tw.name_at(at + pz), "tibbrel:pane_8");
  // Stone at +x and the new pane at +z: 1 + 2 = 3.
  EXPECT_EQ(play.tw.name_at(at), "tibbrel:pane_3");

  // Digging it gives one placeholder and the old pane follows.
  play.inv("sam").set_stack("main", 0, {});
  ASSERT_TRUE(sam.dig(at + pz));
  EXPECT_EQ(play.tw.name_at(at + pz), "air");
  // Only the stone at +x is left to connect to.
  EXPECT_EQ(play.tw.name_at(at), "tibbrel:pane_1");
  EXPECT_EQ(play.inv("sam").get_stack("main", 0).to_string(), "tibbrel:pane");

  // Digging the stone is no pane's business.
  play.give("sam", 1, "grundel:pick_steel");
  ASSERT_TRUE(sam.select_slot(1));
  ASSERT_TRUE(sam.dig(at + px));
  // With the stone gone a fresh look would give 15, but the dug node is not a pane, so nothing is
  // recalculated.
  EXPECT_EQ(play.tw.name_at(at), "tibbrel:pane_1");
}

// Family decides which panes are updated, not what they connect to. The glass pane therefore joins
// the bar at once, while the bar waits for a change in its own family.
TEST(Panes, AGlassPaneBesideABarConnectsButTheBarKeepsItsShape) {
  grundel::test::Play play(tibbrel::test::play_options());
  const Pos bar{1, 1, 1};
  play.tw.set(bar, "tibbrel:bar");
  ASSERT_EQ(play.tw.name_at(bar), "tibbrel:bar_15");
  play.join("sam", {0, 1, 0});
  engine::Client sam = play.client("sam");
  play.give("sam", 0, "tibbrel:pane");
  ASSERT_TRUE(sam.place(bar + px + Pos{0, -1, 0}, bar + px));
  // The bar stands at -x of the pane, which is worth 4.
  EXPECT_EQ(play.tw.name_at(bar + px), "tibbrel:pane_4");
  EXPECT_EQ(play.tw.name_at(bar), "tibbrel:bar_15");
  // A bar placed on its other side updates it.
  play.give("sam", 0, "tibbrel:bar");
  ASSERT_TRUE(sam.place(bar + nx + Pos{0, -1, 0}, bar + nx));
  EXPECT_EQ(play.tw.name_at(bar + nx), "tibbrel:bar_1");
  // Now recalculated, the bar counts the new bar at -x and also the glass pane at +x: 4 + 1 = 5.
  EXPECT_EQ(play.tw.name_at(bar), "tibbrel:bar_5");
  // The glass pane is neither next to the new bar nor of its family.
  EXPECT_EQ(play.tw.name_at(bar + px), "tibbrel:pane_4");
}

// The test on this fixture only reads the registry, so it needs no world of its own.
class PaneContent : public grundel::test::SharedWorldTest<PaneContent> {
 public:
  static engine::test::TestWorldOptions options() { return tibbrel::test::play_options(); }
};

TEST_F(PaneContent, FamiliesShapesPlaceholdersAndRecipes) {
  const engine::Registry& reg = w().registry();
  std::vector<std::string> order;
  for (const std::string& n : reg.registration_order())
    if (n.rfind("tibbrel:", 0) == 0) order.push_back(n);
  // Each family registers its shapes 1 to 15 first and its placeholder last, with panes before
  // bars.
  std::vector<std::string> expected;
  for (const char* f : {"pane", "bar"}) {
    for (int m = 1; m <= 15; ++m)
      expected.push_back("tibbrel:" + std::string(f) + "_" + std::to_string(m));
    expected.push_back("tibbrel:" + std::string(f));
  }
  EXPECT_EQ(order, expected);

  const engine::NodeDef& ph = *reg.node("tibbrel:pane");
  EXPECT_EQ(ph.description, "Glass Pane");
  EXPECT_EQ(ph.inventory_image, "grundel_glass.png");
  // These flags make the placeholder an empty, replaceable cell until it turns into a shape.
  EXPECT_FALSE(ph.pointable);
  EXPECT_FALSE(ph.diggable);
  EXPECT_FALSE(ph.walkable);
  EXPECT_TRUE(ph.buildable_to);
  EXPECT_EQ(ph.drawtype, "airlike");
  EXPECT_EQ(reg.node("tibbrel:bar")->description, "Iron bar");
  EXPECT_EQ(reg.node("tibbrel:bar")->node_sounds, grundel::node_sound_stone_defaults());

  // Two arms, so no overlay on the sides: 9 is 1 + 8.
  const engine::NodeDef& v = *reg.node("tibbrel:bar_9");
  EXPECT_EQ(v.drop.item, std::optional<std::string>("tibbrel:bar"));
  EXPECT_EQ(v.tiles[0], "tibbrel_space.png");
  EXPECT_EQ(v.tiles[2], "tibbrel_bar.png");
  EXPECT_EQ(engine::group_of(v.groups, "pane"), 1);
  EXPECT_EQ(engine::group_of(v.groups, "not_in_creative_inventory"), 0);
  // Mask 9 (+x and -z): two half panes, 1/16 thick, full height.
  const std::vector<engine::Aabb> nine{{{0, -0.5, -1.0 / 32}, {0.5, 0.5, 1.0 / 32}},
                                       {{-1.0 / 32, -0.5, -0.5}, {1.0 / 32, 0.5, 0}}};
  // The comparison depends on order: the half towards +x is built before the one towards -z.
  EXPECT_EQ(v.node_box.fixed, nine);
  // The selection box has the same outline but reaches 0.06 to each side of the centre line.
  EXPECT_EQ(v.selection_box.fixed[0], (engine::Aabb{{0, -0.5, -0.06}, {0.5, 0.5, 0.06}}));
  // Mask 7: one pane along x and a half towards +z.
  EXPECT_EQ(reg.node("tibbrel:pane_7")->node_box.fixed.size(), 2u);
  // The cross is two full-length boxes, not four halves.
  EXPECT_EQ(reg.node("tibbrel:pane_15")->node_box.fixed.size(), 2u);

  auto craft = [&](const char* item) {
    std::vector<engine::ItemStack> grid(9);
    // Fills the first six cells of a grid three wide, which are the two full rows of the recipe.
    for (int i = 0; i < 6; ++i) grid[i] = engine::ItemStack(item);
    return reg.crafts().get_craft_result(engine::CraftMethod::normal, 3, grid).output.to_string();
  };
  EXPECT_EQ(craft("grundel:glass"), "tibbrel:pane 16");
  EXPECT_EQ(craft("grundel:steel_ingot"), "tibbrel:bar 16");
}

TEST(PaneFamily, OfNames) {
  EXPECT_EQ(tibbrel::family_of("tibbrel:pane_5"), std::optional<std::string_view>("pane"));
  EXPECT_EQ(tibbrel::family_of("tibbrel:pane"), std::optional<std::string_view>("pane"));
  EXPECT_EQ(tibbrel::family_of("tibbrel:bar_15"), std::optional<std::string_view>("bar"));
  // 16 lies past the last shape, so the number counts as part of the family's name.
  EXPECT_EQ(tibbrel::family_of("tibbrel:bar_16"), std::optional<std::string_view>("bar_16"));
  // Refused for its leading zero, and 0 is no shape either.
  EXPECT_EQ(tibbrel::family_of("tibbrel:bar_0"), std::optional<std::string_view>("bar_0"));
  EXPECT_EQ(tibbrel::family_of("grundel:stone"), std::nullopt);
}

}  // namespace
