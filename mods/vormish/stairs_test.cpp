/*
 * Checks how stairs and slabs are placed, which nodes the package registers and what its recipes
 * yield, with the package loaded into a test world. The placement tests build their own world,
 * place against a node and read back the node's name, its state byte and the remaining stack. The
 * material tests go through one fixture and only read the registry, comparing it with a list of
 * names in registration order and with crafting grids.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/server/players.h"
#include "mods/vormish/test_util.h"
#include "mods/vormish/vormish.h"

namespace {

using engine::Pos;
using engine::Vec3;

// The point of contact is halfway between the two cells, on the face they share: under (0, 3, 0)
// and above (0, 2, 0) give (0, 2.5, 0).
engine::PointedThing pointing(Pos under, Pos above) {
  engine::PointedThing pt;
  pt.type = engine::PointedThing::Type::node;
  pt.under = under;
  pt.above = above;
  pt.intersection = (Vec3(under) + Vec3(above)) * 0.5;
  return pt;
}

// Places through a joined client, so the facing follows from where the player stands. Each case
// gets a fresh world, so no earlier stair or inventory affects it.
TEST(Stairs, PlacementFacingAndUpsideDown) {
  struct Case {
    const char* what;
    Pos dir;         // from the player to the new cell
    bool underside;  // pointing at the underside of a ceiling block
    uint8_t expected;
  };
  // Facings count 0 for +z, 1 for +x, 2 for -z and 3 for -x. On top the state is the facing
  // itself; on the underside 20 is added and 21 and 23 are exchanged, so facing 1 gives 23 and
  // facing 3 gives 21.
  const std::vector<Case> cases{
      {"underside, facing 0", {0, 0, 1}, true, 20},  {"underside, facing 1", {1, 0, 0}, true, 23},
      {"underside, facing 2", {0, 0, -1}, true, 22}, {"underside, facing 3", {-1, 0, 0}, true, 21},
      {"on top, facing 1", {1, 0, 0}, false, 1},     {"on top, facing 2", {0, 0, -1}, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    grundel::test::Play play(vormish::test::play_options());
    const Pos cell{0, 2, 0};
    // The new cell is the same in both situations; only the support moves, to y 3 above it or y 1
    // below it.
    const Pos under = c.underside ? cell + Pos{0, 1, 0} : cell + Pos{0, -1, 0};
    play.tw.set(under, "grundel:stone");
    // Standing two cells back against dir makes the player's horizontal direction to the cell
    // equal dir: for (1, 0, 0) the player is at (-2, 1, 0).
    play.join("sam", Vec3(cell - c.dir * 2) + Vec3{0, -1, 0});
    play.give("sam", 0, "vormish:stair_cobble 3");
    ASSERT_TRUE(play.client("sam").place(under, cell));
    EXPECT_EQ(play.tw.name_at(cell), "vormish:stair_cobble");
    EXPECT_EQ(play.w().get_node(cell).state, c.expected);
    EXPECT_EQ(play.inv("sam").get_stack("main", 0).count(), 2);
  }
}

// An empty handle as placer leaves no direction to derive a facing from, so the state shows only
// the choice of side: 20 under a ceiling, 0 on the ground.
TEST(Stairs, WithoutAPlacerTheFacingIsZero) {
  grundel::test::Play play(vormish::test::play_options());
  play.tw.set({0, 3, 0}, "grundel:stone");
  engine::ItemStack left = play.w().place_item(engine::ItemStack("vormish:stair_wood", 2), {},
                                               pointing({0, 3, 0}, {0, 2, 0}));
  EXPECT_EQ(play.tw.name_at({0, 2, 0}), "vormish:stair_wood");
  EXPECT_EQ(play.w().get_node({0, 2, 0}).state, 20);
  EXPECT_EQ(left.count(), 1);
  play.w().place_item(engine::ItemStack("vormish:stair_wood"), {}, pointing({0, 0, 2}, {0, 1, 2}));
  EXPECT_EQ(play.w().get_node({0, 1, 2}).state, 0);
}

// Calls the handlers directly with a default PointedThing. They must hand back a stack equal to
// the held one, so pointing at nothing costs no item.
TEST(Stairs, PointingAtNothingPlacesNothing) {
  grundel::test::Play play(vormish::test::play_options());
  engine::ItemStack held("vormish:stair_wood", 2);
  EXPECT_EQ(vormish::place_stair(play.w(), held, {}, engine::PointedThing{}), held);
  engine::ItemStack slab("vormish:slab_wood", 2);
  EXPECT_EQ(vormish::place_slab(play.w(), slab, {}, engine::PointedThing{}, "vormish:slab_wood",
                                "grundel:wood"),
            slab);
}

class Materials : public grundel::test::SharedWorldTest<Materials> {
 public:
  static engine::test::TestWorldOptions options() { return vormish::test::play_options(); }
};

TEST_F(Materials, TwentyOneMaterialsWithTheirGroupsAndRecipes) {
  const engine::Registry& reg = w().registry();
  const char* subnames[] = {"wood",
                            "junglewood",
                            "pine_wood",
                            "acacia_wood",
                            "birch_wood",
                            "stone",
                            "cobble",
                            "stonebrick",
                            "desert_stone",
                            "desert_cobble",
                            "desert_stonebrick",
                            "sandstone",
                            "sandstonebrick",
                            "obsidian",
                            "obsidianbrick",
                            "brick",
                            "straw",
                            "steelblock",
                            "copperblock",
                            "bronzeblock",
                            "goldblock"};
  // The whole sequence is compared, 21 materials with each stair before its slab, so a missing,
  // extra or swapped registration among the 42 names fails.
  std::vector<std::string> expected_order;
  for (const char* s : subnames) {
    expected_order.push_back(std::string("vormish:stair_") + s);
    expected_order.push_back(std::string("vormish:slab_") + s);
  }
  std::vector<std::string> order;
  for (const std::string& n : reg.registration_order())
    if (n.rfind("vormish:", 0) == 0) order.push_back(n);
  EXPECT_EQ(order, expected_order);
  for (const std::string& n : expected_order) {
    SCOPED_TRACE(n);
    const engine::NodeDef* d = reg.node(n);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->is_ground_content);
    EXPECT_TRUE(d->carries_light);
    EXPECT_EQ(d->paramtype2, engine::StateUse::facedir);
    EXPECT_TRUE(d->on_place);
    // A stair has its staircase in two mirrored forms, a slab has one row. No slab name here
    // contains "stair", so the search tells the two apart.
    EXPECT_EQ(reg.crafts().get_all_recipes(n).size(),
              n.find("stair") != std::string::npos ? 2u : 1u);
  }
  const engine::NodeDef& stair = *reg.node("vormish:stair_pine_wood");
  EXPECT_EQ(stair.description, "Pine Wood Stair");
  EXPECT_EQ(stair.drawtype, "mesh");
  EXPECT_EQ(stair.mesh, "vormish_stair.obj");
  EXPECT_EQ(stair.tiles, std::vector<std::string>{"grundel_pine_wood.png"});
  EXPECT_EQ(stair.node_sounds, grundel::node_sound_wood_defaults());
  EXPECT_EQ(reg.node("vormish:slab_desert_stonebrick")->description, "Desert Stone Brick Slab");
  EXPECT_EQ(reg.node("vormish:slab_straw")->node_sounds, grundel::node_sound_leaves_defaults());
  EXPECT_EQ(reg.node("vormish:stair_brick")->node_sounds, grundel::node_sound_stone_defaults());
  EXPECT_EQ(reg.node("vormish:slab_wood")->drawtype, "nodebox");
  // Gold has no level, unlike the other metal blocks.
  for (const char* n : {"vormish:stair_goldblock", "vormish:slab_goldblock"}) {
    EXPECT_EQ(reg.group(n, "cracky"), 1) << n;
    EXPECT_EQ(reg.group(n, "level"), 0) << n;
  }
  for (const char* n : {"vormish:stair_steelblock", "vormish:slab_copperblock",
                        "vormish:stair_bronzeblock", "vormish:slab_obsidian"})
    EXPECT_EQ(reg.group(n, "level"), 2) << n;
  EXPECT_EQ(reg.group("vormish:slab_sandstone", "crumbly"), 2);
  EXPECT_EQ(reg.group("vormish:stair_straw", "flammable"), 4);
  EXPECT_EQ(reg.group("vormish:stair_acacia_wood", "flammable"), 3);
  // The spelling without the underscore must lead to the same node, and stair and slab each need
  // that alias.
  EXPECT_EQ(reg.resolve("vormish:stair_pinewood"), "vormish:stair_pine_wood");
  EXPECT_EQ(reg.resolve("vormish:slab_pinewood"), "vormish:slab_pine_wood");
  // The map generators' stairs exist.
  EXPECT_NE(w().node_def("mapgen_stair_cobble"), nullptr);
  // Without the replace setting there are no old nodes.
  EXPECT_EQ(reg.node("vormish:slab_stoneupside_down"), nullptr);
}

TEST_F(Materials, StaircaseBothWaysAndASlabRow) {
  const engine::CraftRegistry& crafts = w().registry().crafts();
  const std::string m = "grundel:cobble";
  // Turns item names into a grid read row by row. An empty name becomes an empty stack, which
  // holds its place so that the pattern keeps its shape.
  auto result = [&](int width, std::vector<std::string> grid) {
    std::vector<engine::ItemStack> items;
    for (const std::string& s : grid)
      items.push_back(s.empty() ? engine::ItemStack() : engine::ItemStack(s));
    return crafts.get_craft_result(engine::CraftMethod::normal, width, items).output.to_string();
  };
  // Six cobble in rows of one, two and three give six stairs; the next grid is the same staircase
  // mirrored.
  EXPECT_EQ(result(3, {m, "", "", m, m, "", m, m, m}), "vormish:stair_cobble 6");
  EXPECT_EQ(result(3, {"", "", m, "", m, m, m, m, m}), "vormish:stair_cobble 6");
  EXPECT_EQ(result(3, {m, m, m, "", "", "", "", "", ""}), "vormish:slab_cobble 6");
  // Straw comes from another package, which play_options() loads along with this one.
  EXPECT_EQ(result(3, {"trundic:straw", "trundic:straw", "trundic:straw", "", "", "", "", "", ""}),
            "vormish:slab_straw 6");
}

}  // namespace
