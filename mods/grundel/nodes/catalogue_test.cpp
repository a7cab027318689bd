/*
 * Checks the terrain and building nodes, first as registered data and then in action. The
 * catalogue list drives the tests on drops, sounds and textures, and tables of cases cover light,
 * groups and fuel. Those tests only read definitions, so they use one shared world. The snow rule
 * and falling tests change the map and therefore build worlds of their own.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/random.h"
#include "engine/inventory/metadata.h"
#include "engine/map/map_buffer.h"
#include "engine/testing/fixture.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/test_util.h"

namespace {

// Every node of the terrain and building catalogue.
const std::vector<std::string> catalogue{"grundel:stone_with_coal",
                                         "grundel:stone_with_iron",
                                         "grundel:stone_with_copper",
                                         "grundel:stone_with_mese",
                                         "grundel:mese",
                                         "grundel:stone_with_diamond",
                                         "grundel:stone_with_gold",
                                         "grundel:coalblock",
                                         "grundel:steelblock",
                                         "grundel:copperblock",
                                         "grundel:bronzeblock",
                                         "grundel:goldblock",
                                         "grundel:diamondblock",
                                         "grundel:clay",
                                         "grundel:dirt",
                                         "grundel:dirt_with_grass",
                                         "grundel:dirt_with_grass_footsteps",
                                         "grundel:dirt_with_dry_grass",
                                         "grundel:dirt_with_snow",
                                         "grundel:sand",
                                         "grundel:desert_sand",
                                         "grundel:gravel",
                                         "grundel:stone",
                                         "grundel:desert_stone",
                                         "grundel:sandstone",
                                         "grundel:obsidian",
                                         "grundel:cobble",
                                         "grundel:mossycobble",
                                         "grundel:desert_cobble",
                                         "grundel:ice",
                                         "grundel:snow",
                                         "grundel:snowblock",
                                         "grundel:glass",
                                         "grundel:obsidian_glass",
                                         "grundel:wood",
                                         "grundel:junglewood",
                                         "grundel:pine_wood",
                                         "grundel:acacia_wood",
                                         "grundel:birch_wood",
                                         "grundel:brick",
                                         "grundel:stonebrick",
                                         "grundel:desert_stonebrick",
                                         "grundel:sandstonebrick",
                                         "grundel:obsidianbrick",
                                         "grundel:meselamp",
                                         "grundel:drevin",
                                         "grundel:drevin_rainbow",
                                         "grundel:cloud"};

// The world is shared by the tests of this class, so they must not change it.
class GrundelCatalogue : public grundel::test::SharedWorldTest<GrundelCatalogue> {
 protected:
  static const engine::NodeDef& def(const std::string& name) {
    const engine::NodeDef* d = w().node_def(name);
    // Reports the missing name as a failure but goes on with the definition of the unknown node,
    // so the caller gets a valid reference and the remaining names are still checked.
    if (!d) ADD_FAILURE() << "missing " << name;
    return d ? *d : w().def(engine::CONTENT_UNKNOWN);
  }
};

// The text form includes the count, as in "grundel:clay_lump 4", so one comparison covers item and
// amount and a failure is easy to read.
std::vector<std::string> drop_strings(const std::vector<engine::ItemStack>& drops) {
  std::vector<std::string> out;
  for (const auto& s : drops) out.push_back(s.to_string());
  return out;
}

TEST_F(GrundelCatalogue, Drops) {
  // Only the exceptions are listed. A catalogue node that is absent here must drop itself, so a
  // new node with a drop of its own needs an entry.
  const std::map<std::string, std::string> special{
      {"grundel:stone", "grundel:cobble"},
      {"grundel:desert_stone", "grundel:desert_cobble"},
      {"grundel:clay", "grundel:clay_lump 4"},
      {"grundel:dirt_with_grass", "grundel:dirt"},
      {"grundel:dirt_with_grass_footsteps", "grundel:dirt"},
      {"grundel:dirt_with_dry_grass", "grundel:dirt"},
      {"grundel:dirt_with_snow", "grundel:dirt"},
      {"grundel:stone_with_coal", "grundel:coal_lump"},
      {"grundel:stone_with_iron", "grundel:iron_lump"},
      {"grundel:stone_with_copper", "grundel:copper_lump"},
      {"grundel:stone_with_mese", "grundel:mese_crystal"},
      {"grundel:stone_with_diamond", "grundel:diamond"},
      {"grundel:stone_with_gold", "grundel:gold_lump"},
  };
  // Drops go through the seeded source: repeated digs give the same every time.
  engine::Random rng(7);
  // The random source is created once, outside the loop, and moves on from dig to dig. Equal
  // results therefore mean that the drop does not depend on the roll.
  for (const auto& name : catalogue) {
    SCOPED_TRACE(name);
    auto it = special.find(name);
    const std::string want = it == special.end() ? name : it->second;
    // Three tools with three digs each make nine checks per node. A drop that depended on the tool
    // or on chance, or that gave more than one stack, would fail here.
    for (const char* tool : {"", "grundel:pick_diamond", "grundel:shovel_wood"})
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(drop_strings(engine::drops_of(w().registry(), def(name), tool, rng)),
                  std::vector<std::string>{want});
    // Every drop is a registered item.
    EXPECT_NE(w().item_def(engine::ItemStack::parse(want).name()), nullptr);
  }
}

TEST_F(GrundelCatalogue, EveryNodeHasASoundTableAndATexture) {
  for (const auto& name : catalogue) {
    SCOPED_TRACE(name);
    const auto& d = def(name);
    EXPECT_FALSE(d.description.empty());
    EXPECT_FALSE(d.tiles.empty());
    // All three entries must be present. Tables may start out partial, as sound_entries in
    // blocks.h makes them, and a helper has to complete them before the node is registered.
    EXPECT_TRUE(d.node_sounds.footstep && d.node_sounds.dug && d.node_sounds.place);
  }
}

TEST_F(GrundelCatalogue, LightAndGroundContent) {
  struct Case {
    const char* name;
    int light;
    // Whether light passes through, whether sunlight passes through, and whether cave carving may
    // remove the node.
    bool carries_light, sunlight, ground;
  };
  // The rows set near relatives apart. Ice lets light through but not sunlight, while glass lets
  // both through. Thin snow carries light and the full snow block does not. Stone is ground
  // content, whereas cobble and stone brick are not.
  const std::vector<Case> cases{
      {"grundel:stone", 0, false, false, true},
      {"grundel:stone_with_mese", 1, true, false, true},
      {"grundel:mese", 3, true, false, true},
      {"grundel:meselamp", 14, true, true, false},
      {"grundel:glass", 0, true, true, false},
      {"grundel:obsidian_glass", 0, true, true, false},
      {"grundel:ice", 0, true, false, false},
      {"grundel:snow", 0, true, false, true},
      {"grundel:snowblock", 0, false, false, true},
      {"grundel:cobble", 0, false, false, false},
      {"grundel:mossycobble", 0, false, false, false},
      {"grundel:goldblock", 0, false, false, false},
      {"grundel:coalblock", 0, false, false, false},
      {"grundel:wood", 0, false, false, false},
      {"grundel:stonebrick", 0, false, false, false},
      {"grundel:drevin", 0, false, false, false},
      {"grundel:cloud", 0, false, false, false},
      {"grundel:obsidian", 0, false, false, true},
      {"grundel:sandstone", 0, false, false, true},
      {"grundel:gravel", 0, false, false, true},
      {"grundel:dirt_with_grass", 0, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& d = def(c.name);
    EXPECT_EQ(d.light_source, c.light);
    EXPECT_EQ(d.carries_light, c.carries_light);
    EXPECT_EQ(d.sunlight_propagates, c.sunlight);
    EXPECT_EQ(d.is_ground_content, c.ground);
  }
}

TEST_F(GrundelCatalogue, FuelAndFireGroups) {
  struct Case {
    const char* name;
    const char* group;
    // 0 also stands for a group that the item does not have.
    int value;
  };
  // Birch wood is the odd one among the planks: it is flammable but has no fuel value, where the
  // other four kinds have 8. The rows with 0 pin down such absences, such as a snow block that
  // does not fall and clay that is not soil.
  const std::vector<Case> cases{
      {"grundel:wood", "fuel", 8},
      {"grundel:junglewood", "fuel", 8},
      {"grundel:pine_wood", "fuel", 8},
      {"grundel:acacia_wood", "fuel", 8},
      {"grundel:birch_wood", "fuel", 0},
      {"grundel:birch_wood", "flammable", 3},
      {"grundel:coalblock", "fuel", 370},
      {"grundel:snow", "puts_out_fire", 1},
      {"grundel:snowblock", "puts_out_fire", 1},
      {"grundel:ice", "puts_out_fire", 1},
      {"grundel:sand", "falling_node", 1},
      {"grundel:snowblock", "falling_node", 0},
      {"grundel:dirt_with_snow", "soil", 1},
      {"grundel:clay", "soil", 0},
      {"grundel:goldblock", "level", 0},
      {"grundel:steelblock", "level", 2},
      {"grundel:diamondblock", "level", 3},
      {"grundel:cloud", "not_in_creative_inventory", 1},
  };
  // The name and group are added to the message because the loop sets no trace of its own.
  for (const auto& c : cases)
    EXPECT_EQ(w().item_group(c.name, c.group), c.value) << c.name << " " << c.group;
}

TEST_F(GrundelCatalogue, SnowIsALowBuildOverSlab) {
  const auto& snow = def("grundel:snow");
  // Building onto the snow replaces it instead of placing the new node beside it.
  EXPECT_TRUE(snow.buildable_to);
  EXPECT_EQ(snow.wield_image, "grundel_snowball.png");
  EXPECT_EQ(snow.inventory_image, "grundel_snowball.png");
  // The bottom quarter of a node: from -0.5 up to -0.25 is a height of 0.25.
  const engine::Aabb slab{{-0.5, -0.5, -0.5}, {0.5, -0.25, 0.5}};
  // What is drawn, what stops a player and what can be pointed at must all be this same slab.
  for (const auto* box : {&snow.node_box, &snow.collision_box, &snow.selection_box}) {
    EXPECT_EQ(box->type, engine::NodeBoxDef::Type::fixed);
    EXPECT_EQ(box->fixed, std::vector<engine::Aabb>{slab});
  }
  EXPECT_FALSE(def("grundel:snowblock").buildable_to);
}

// Gives each test a world of its own and two positions, one directly on top of the other.
class GrundelSnowRule : public ::testing::Test {
 protected:
  engine::test::TestWorld tw{grundel::test::world_options()};
  const engine::Pos ground{0, 0, 0}, above{0, 1, 0};
};

// Covers both sides of the rule: other ground under the same snow, and other nodes placed on the
// same grass. Only the pair of green grass and thin snow changes the ground.
TEST_F(GrundelSnowRule, OnlyGrassUnderNewSnowTurnsSnowy) {
  struct Case {
    const char* below;
    const char* placed;
    const char* below_after;
  };
  const std::vector<Case> cases{
      {"grundel:dirt_with_grass", "grundel:snow", "grundel:dirt_with_snow"},
      {"grundel:dirt_with_dry_grass", "grundel:snow", "grundel:dirt_with_dry_grass"},
      {"grundel:dirt", "grundel:snow", "grundel:dirt"},
      {"grundel:stone", "grundel:snow", "grundel:stone"},
      {"grundel:dirt_with_grass", "grundel:snowblock", "grundel:dirt_with_grass"},
      {"grundel:dirt_with_grass", "grundel:dirt", "grundel:dirt_with_grass"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.placed) + " on " + c.below);
    // The order matters. The snow of the row before is cleared first, then the new ground is laid,
    // and the tested node comes last because its construction is what looks at the ground below.
    tw.set(above, "air");
    tw.set(ground, c.below);
    tw.set(above, c.placed);
    EXPECT_EQ(tw.name_at(ground), c.below_after);
    // The placed node itself must stay where it was put.
    EXPECT_EQ(tw.name_at(above), c.placed);
  }
}

TEST_F(GrundelSnowRule, SnowyDirtIsAFreshNode) {
  // State 3 and the metadata mark are there to be lost: if only the node's name were exchanged,
  // both would survive.
  tw.set(ground, "grundel:dirt_with_grass", 3);
  tw.w().meta(ground)->set_string("mark", "x");
  tw.set(above, "grundel:snow");
  engine::Node n = tw.w().get_node(ground);
  EXPECT_EQ(tw.w().node_name(n), "grundel:dirt_with_snow");
  EXPECT_EQ(n.state, 0);
  const engine::NodeMeta* m = tw.w().find_meta(ground);
  // Having no metadata at all and having some without the mark are both accepted.
  EXPECT_TRUE(m == nullptr || m->get_string("mark").empty());
}

// Tries three ways of writing snow that do not run its construction step: a raw write, a swap and
// a map buffer. The position is set back to air between them, so that each one really places new
// snow.
TEST_F(GrundelSnowRule, WritesWithoutConstructionLeaveTheGrass) {
  tw.set(ground, "grundel:dirt_with_grass");
  tw.w().set_node_raw(above, tw.w().make_node("grundel:snow"));
  EXPECT_EQ(tw.name_at(ground), "grundel:dirt_with_grass");
  tw.w().set_node(above, "air");
  tw.w().swap_node(above, "grundel:snow");
  EXPECT_EQ(tw.name_at(ground), "grundel:dirt_with_grass");
  tw.w().set_node(above, "air");
  // The buffer spans both positions, so writing it back also rewrites the ground, with the grass
  // that was read.
  engine::MapBuffer buf = tw.w().read_buffer(ground, above);
  buf.set(above, tw.w().make_node("grundel:snow"));
  tw.w().write_buffer(buf);
  // Shows that the snow did arrive; without it, unchanged grass would prove nothing about the
  // buffer.
  EXPECT_EQ(tw.name_at(above), "grundel:snow");
  EXPECT_EQ(tw.name_at(ground), "grundel:dirt_with_grass");
}

TEST_F(GrundelSnowRule, SnowAtTheEdgeOfTheLoadedMap) {
  // Nothing below is loaded: the hook must neither fail nor write there.
  tw.ensure_area({0, 0, 0}, {0, 0, 0});
  const engine::Pos bottom{0, 0, 0};
  // The test means something only if the node below is really not loaded, so a fixture that loads
  // more has to stop it here.
  ASSERT_FALSE(tw.w().is_loaded(bottom - engine::Pos{0, 1, 0}));
  // The write must still succeed although the snow's hook finds no ground to look at.
  EXPECT_TRUE(tw.w().set_node(bottom, "grundel:snow"));
  EXPECT_EQ(tw.name_at(bottom), "grundel:snow");
}

// Takes the support away from under each node and looks at where the node is afterwards.
TEST(GrundelFalling, LooseNodesFallAndTheSnowBlockStays) {
  struct Case {
    const char* name;
    bool falls;
  };
  const std::vector<Case> cases{{"grundel:sand", true},       {"grundel:desert_sand", true},
                                {"grundel:gravel", true},     {"grundel:snow", true},
                                {"grundel:snowblock", false}, {"grundel:dirt", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each row, so no fallen node is left over from the one before.
    engine::test::TestWorld tw(grundel::test::world_options());
    // The stone floor at y 0 catches what falls. The dirt at y 1 holds up the tested node at y 2
    // until it is removed.
    tw.fill({-1, 0, -1}, {1, 0, 1}, "grundel:stone");
    tw.set({0, 1, 0}, "grundel:dirt");
    tw.set({0, 2, 0}, c.name);
    tw.w().remove_node({0, 1, 0});
    // Falling takes time, so the world runs for three seconds before the result is read.
    tw.run_for(3.0);
    // A loose node ends one lower, at y 1 on the stone, and leaves air at y 2. One that stays
    // keeps y 2 with air beneath it.
    EXPECT_EQ(tw.name_at({0, 2, 0}), c.falls ? "air" : c.name);
    EXPECT_EQ(tw.name_at({0, 1, 0}), c.falls ? c.name : "air");
  }
}

}  // namespace
