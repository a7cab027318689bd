/*
 * Tests the water and lava nodes in small worlds built afresh for each scenario. The first two
 * tests read the registered definitions against tables of expected values. The others put sources
 * into stone surroundings, run the world for a while and look at the cells or at a player's
 * health. Since the engine does the moving, these check that the values given at registration lead
 * to the right flow, renewal and damage.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/testing/fixture.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/test_util.h"

namespace {

using engine::Pos;

// Expected values for one node. Light, damage and renewal agree within a pair; only the kind and
// the creative listing differ.
struct LiquidRow {
  const char* name;
  engine::LiquidType kind;
  int light;
  int damage;
  bool renewable;
  bool in_creative;
};

TEST(Liquids, BothPairsNameEachOtherAndShareTheLiquidRules) {
  const std::vector<LiquidRow> rows{
      {"grundel:water_source", engine::LiquidType::source, 0, 0, true, true},
      {"grundel:water_flowing", engine::LiquidType::flowing, 0, 0, true, false},
      {"grundel:lava_source", engine::LiquidType::source, 13, 8, false, true},
      {"grundel:lava_flowing", engine::LiquidType::flowing, 13, 8, false, false},
  };
  engine::test::TestWorld tw(grundel::test::world_options());
  for (const LiquidRow& r : rows) {
    const engine::NodeDef* d = tw.w().node_def(r.name);
    ASSERT_NE(d, nullptr) << r.name;
    // The name up to its first underscore: "grundel:lava_source" gives "grundel:lava", from which
    // the names of both partners are built.
    const std::string liquid = std::string(r.name).substr(0, std::string(r.name).find('_'));
    EXPECT_EQ(d->liquid_alternative_source, liquid + "_source") << r.name;
    EXPECT_EQ(d->liquid_alternative_flowing, liquid + "_flowing") << r.name;
    EXPECT_EQ(d->liquidtype, r.kind) << r.name;
    EXPECT_EQ(d->light_source, r.light) << r.name;
    EXPECT_EQ(d->damage_per_second, r.damage) << r.name;
    EXPECT_EQ(d->liquid_renewable, r.renewable) << r.name;
    // A group that is absent reads as 0, so a node without it counts as listed in the creative
    // inventory.
    EXPECT_EQ(engine::group_of(d->groups, "not_in_creative_inventory") == 0, r.in_creative)
        << r.name;
    EXPECT_FALSE(d->pointable) << r.name;
    EXPECT_TRUE(d->buildable_to) << r.name;
    EXPECT_EQ(d->drowning, 1) << r.name;
    EXPECT_EQ(d->drop.item, std::optional<std::string>("")) << r.name;
    EXPECT_GT(engine::group_of(d->groups, "liquid"), 0) << r.name;
  }
}

// Other packages find the liquids by these groups (fire, armor, creatures, the dropped item),
// and the client draws the view colour and transparency from the rest.
TEST(Liquids, EachNodeHasItsDescriptionGroupsAndLook) {
  struct Row {
    const char* name;
    const char* description;
    int viscosity;
    engine::Groups groups;
    const char* view_colour;
    bool translucent;
  };
  const engine::Groups water{{"water", 3}, {"liquid", 3}, {"puts_out_fire", 1}};
  const engine::Groups lava{{"lava", 3}, {"liquid", 2}, {"hot", 3}, {"igniter", 1}};
  // Takes the groups by value, so the flowing rows gain the extra group while the lists used by
  // the source rows stay as they are.
  auto hidden = [](engine::Groups g) {
    g["not_in_creative_inventory"] = 1;
    return g;
  };
  const std::vector<Row> rows{
      {"grundel:water_source", "Water Source", 1, water, "#781E3C5A", true},
      {"grundel:water_flowing", "Flowing Water", 1, hidden(water), "#781E3C5A", true},
      {"grundel:lava_source", "Lava Source", 7, lava, "#C0FF4000", false},
      {"grundel:lava_flowing", "Flowing Lava", 7, hidden(lava), "#C0FF4000", false},
  };
  engine::test::TestWorld tw(grundel::test::world_options());
  for (const Row& r : rows) {
    const engine::NodeDef* d = tw.w().node_def(r.name);
    ASSERT_NE(d, nullptr) << r.name;
    EXPECT_EQ(d->description, r.description) << r.name;
    EXPECT_EQ(d->liquid_viscosity, r.viscosity) << r.name;
    EXPECT_EQ(d->groups, r.groups) << r.name;
    EXPECT_EQ(d->post_effect_color, r.view_colour) << r.name;
    // Only a pair with an alpha above 0 sets this field, so for lava it must still be empty.
    EXPECT_EQ(!d->use_texture_alpha.empty(), r.translucent) << r.name;
    EXPECT_FALSE(d->walkable) << r.name;
    EXPECT_FALSE(d->diggable) << r.name;
    EXPECT_FALSE(d->is_ground_content) << r.name;
  }
}

TEST(Liquids, CannotBeDugAndAreBuiltOver) {
  engine::test::TestWorld tw(grundel::test::world_options());
  for (const char* name : {"grundel:water_source", "grundel:lava_source"}) {
    tw.set({0, 0, 0}, name);
    // Digging has to report failure and also leave the node where it was.
    EXPECT_FALSE(tw.w().dig_node({0, 0, 0})) << name;
    EXPECT_EQ(tw.name_at({0, 0, 0}), name);
    engine::PointedThing pt;
    pt.type = engine::PointedThing::Type::node;
    pt.under = {0, 0, 0};
    pt.above = {0, 1, 0};
    // Pointing at the top face of a solid node would fill the cell above it. The liquid is
    // buildable_to, so the stone takes the liquid's own cell instead.
    tw.w().place_item(engine::ItemStack("grundel:stone"), {}, pt);
    EXPECT_EQ(tw.name_at({0, 0, 0}), "grundel:stone") << name;
  }
}

// Cells of the liquid on a flat floor after `seconds` from one source.
int spread(const char* source, const char* flowing, double seconds) {
  // Each call gets its own world: a stone floor of 21 by 21 cells, with the layers above it loaded
  // so that the liquid can flow there.
  engine::test::TestWorld tw(grundel::test::world_options());
  tw.fill({-10, -1, -10}, {10, -1, 10}, "grundel:stone");
  tw.ensure_area({-10, 0, -10}, {10, 1, 10});
  tw.set({0, 0, 0}, source);
  tw.run_for(seconds, 0.25);
  // Looks only at the layer of the source and counts flowing cells, so the source itself is left
  // out.
  return tw.w().find_nodes_in_area({-10, 0, -10}, {10, 0, 10}, {flowing}).counts[flowing];
}

TEST(Liquids, LavaSpreadsMuchMoreSlowlyThanWater) {
  const int water = spread("grundel:water_source", "grundel:water_flowing", 8);
  const int lava = spread("grundel:lava_source", "grundel:lava_flowing", 8);
  EXPECT_GT(water, 20);
  EXPECT_GT(lava, 0);
  // Water must cover more than three times as many cells: with 7 of lava, 21 of water would fail
  // and 22 would pass.
  EXPECT_LT(lava * 3, water);
}

TEST(Liquids, OnlyWaterRenewsItself) {
  struct Case {
    const char* source;
    bool renews;
  };
  for (const Case& c : {Case{"grundel:water_source", true}, Case{"grundel:lava_source", false}}) {
    engine::test::TestWorld tw(grundel::test::world_options());
    tw.fill({-4, -1, -4}, {4, -1, 4}, "grundel:stone");
    // The layer is filled solid first and the trough is then cut out of it, so its walls keep the
    // liquid in.
    tw.fill({-4, 0, -4}, {4, 0, 4}, "grundel:stone");
    // A trough of three cells with a source at each end.
    tw.fill({-1, 0, 0}, {1, 0, 0}, "air");
    tw.set({-1, 0, 0}, c.source);
    tw.set({1, 0, 0}, c.source);
    tw.run_for(30, 0.25);
    // The middle cell touches a source on both sides. For water it must have become a source; for
    // lava it may be anything else.
    EXPECT_EQ(tw.name_at({0, 0, 0}) == c.source, c.renews)
        << c.source << ": " << tw.name_at({0, 0, 0});
  }
}

TEST(Liquids, WaterPouredOnASlopeRunsDownIt) {
  engine::test::TestWorld tw(grundel::test::world_options());
  // Steps going down towards +x.
  for (int x = 0; x < 6; ++x) tw.fill({x, -8, -1}, {x, 4 - x, 1}, "grundel:stone");
  tw.fill({0, 5, -1}, {5, 6, 1}, "air");
  tw.set({0, 5, 0}, "grundel:water_source");
  tw.run_for(30, 0.25);
  EXPECT_EQ(tw.name_at({5, 0, 0}), "grundel:water_flowing");
}

TEST(Liquids, LavaHurtsAndWaterDoesNot) {
  for (const char* name : {"grundel:lava_source", "grundel:water_source"}) {
    engine::test::TestWorld tw(grundel::test::world_options());
    tw.fill({-2, -1, -2}, {2, -1, 2}, "grundel:stone");
    // Solid stone around the player leaves a shaft of just two liquid cells, so feet and head are
    // both in the liquid and it cannot drain away.
    tw.fill({-2, 0, -2}, {2, 1, 2}, "grundel:stone");
    tw.set({0, 0, 0}, name);
    tw.set({0, 1, 0}, name);
    engine::ObjectHandle player = tw.add_player("sam", {0, -0.5, 0});
    const int hp = player.get_hp();
    // Just over one second: long enough for one round of damage, 8 for lava, and too short for a
    // second.
    tw.run_for(1.05, 0.05);
    const bool lava = std::string(name) == "grundel:lava_source";
    EXPECT_EQ(hp - player.get_hp(), lava ? 8 : 0) << name;
  }
}

}  // namespace
