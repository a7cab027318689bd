/*
 * Checks farmland: how it wets and dries, which groups and soil links its nodes carry, and what
 * happens when another package stores those links with the wrong type. The tests call
 * farmland_wetting, hoe_on_use and grow directly on single cells, so neither the interval nor the
 * chance of a timed action plays a part. Definitions are read from the registry of a freshly
 * loaded world.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "mods/trundic/test_util.h"
#include "mods/trundic/trundic.h"

namespace {

using engine::Pos;

TEST(Farmland, WaterWetsItAndItsLackDriesIt) {
  struct Case {
    const char* what;
    const char* node;
    const char* water;  // "" none
    Pos water_at;
    bool map_edge;  // an unloaded block within 3
    const char* expected;
  };
  // The search radius is 3, so these two lie on its limit and one cell beyond it.
  const Pos near{3, 0, 0}, far{4, 0, 0};
  const std::vector<Case> cases{
      {"dry, water within 3", "trundic:soil", "grundel:water_source", near, false,
       "trundic:soil_wet"},
      {"dry, flowing water", "trundic:soil", "grundel:water_flowing", near, false,
       "trundic:soil_wet"},
      {"dry, water 4 away", "trundic:soil", "grundel:water_source", far, false, "trundic:soil"},
      {"dry, no water", "trundic:soil", "", near, false, "trundic:soil"},
      {"wet, water within 3", "trundic:soil_wet", "grundel:water_source", near, false,
       "trundic:soil_wet"},
      {"wet, no water", "trundic:soil_wet", "", near, false, "trundic:soil"},
      {"wet, water 4 away", "trundic:soil_wet", "grundel:water_source", far, false, "trundic:soil"},
      {"wet at the map's edge", "trundic:soil_wet", "", near, true, "trundic:soil_wet"},
      {"desert, water", "trundic:desert_sand_soil", "grundel:water_source", near, false,
       "trundic:desert_sand_soil_wet"},
      {"desert wet, no water", "trundic:desert_sand_soil_wet", "", near, false,
       "trundic:desert_sand_soil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new world for each case, so water or loaded blocks from one case cannot sway the next.
    engine::test::TestWorld tw(trundic::test::play_options());
    // From x 14 a radius of 3 reaches x 17, past the last loaded column at 15; from 0 it stays
    // within -3 to 3, which is all loaded.
    const Pos p = c.map_edge ? Pos{14, 0, 0} : Pos{0, 0, 0};
    // Blocks -1..0 on every axis are loaded; x 16 and beyond is not.
    tw.ensure_area({-16, -16, -16}, {15, 15, 15});
    tw.set(p, c.node);
    // With an empty name no water is placed, and the case's water position has no effect.
    if (*c.water) tw.set(c.water_at, c.water);
    trundic::farmland_wetting(tw.w(), p, tw.w().get_node(p));
    EXPECT_EQ(tw.name_at(p), c.expected);
  }
}

TEST(Farmland, NodesAndTheSoilLinks) {
  engine::test::TestWorld tw(trundic::test::play_options());
  const engine::Registry& reg = tw.w().registry();
  struct Row {
    const char* name;
    int soil;
    int grassland, desert;
  };
  // Soil 2 is dry and 3 is wet, the values farmland_wetting branches on. Each farmland has just
  // one of the two fertility groups, and a group it lacks reads as 0.
  for (const Row& r :
       {Row{"trundic:soil", 2, 1, 0}, Row{"trundic:soil_wet", 3, 1, 0},
        Row{"trundic:desert_sand_soil", 2, 0, 1}, Row{"trundic:desert_sand_soil_wet", 3, 0, 1}}) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(reg.group(r.name, "soil"), r.soil);
    EXPECT_EQ(reg.group(r.name, "grassland"), r.grassland);
    EXPECT_EQ(reg.group(r.name, "desert"), r.desert);
  }
  for (const char* dirt :
       {"grundel:dirt", "grundel:dirt_with_grass", "grundel:dirt_with_dry_grass"}) {
    // All three kinds of dirt share one link, so whichever is tilled leads to the same pair of dry
    // and wet nodes.
    const trundic::SoilField* f = trundic::soil_of(*reg.node(dirt));
    ASSERT_NE(f, nullptr) << dirt;
    EXPECT_EQ(f->dry, "trundic:soil");
    EXPECT_EQ(f->wet, "trundic:soil_wet");
  }
  // Nothing tills into desert farmland; snow-covered dirt keeps no link.
  EXPECT_EQ(trundic::soil_of(*reg.node("grundel:desert_sand")), nullptr);
  // Only the dirt names listed in load_nodes get the link; being a variant of dirt is not enough.
  EXPECT_EQ(trundic::soil_of(*reg.node("grundel:dirt_with_snow")), nullptr);
  EXPECT_EQ(reg.group("grundel:desert_sand", "soil"), 0);
  EXPECT_GT(reg.group("trundic:straw", "flammable"), 0);
}

// A `soil` or `fertility` field of another type counts as absent.
TEST(Farmland, FieldsOfTheWrongTypeCountAsAbsent) {
  // The added package depends on trundic, so its overrides run after the seed exists and after
  // trundic has set its own link on dirt, which they replace.
  engine::test::TestWorld tw(
      trundic::test::play_options({{"odd",
                                    [](engine::Loader& l) {
                                      l.override_node("grundel:dirt", [](engine::NodeDef& d) {
                                        // A string where a SoilField is expected: soil_of then
                                        // finds no link, and the hoe has nothing to turn the dirt
                                        // into.
                                        d.extras.set(trundic::soil_field, std::string("x"));
                                      });
                                      l.override_node("trundic:seed_wheat", [](engine::NodeDef& d) {
                                        // A number where the list of fertility names is expected.
                                        // The seed keeps its groups, but grow no longer takes it
                                        // for a seed.
                                        d.extras.set(trundic::fertility_field, 1);
                                      });
                                    },
                                    {"trundic"},
                                    {},
                                    ""}}));
  engine::World& w = tw.w();
  w.set_time_of_day(0.5);
  tw.set({0, 0, 0}, "grundel:dirt");
  // Built by hand as a click on the top face of the dirt, so the wrong field type is what stops
  // the hoe.
  engine::PointedThing pt;
  pt.type = engine::PointedThing::Type::node;
  pt.under = {0, 0, 0};
  pt.above = {0, 1, 0};
  EXPECT_FALSE(trundic::hoe_on_use(w, engine::ItemStack("trundic:hoe_wood"), {}, pt, 30));
  EXPECT_EQ(tw.name_at({0, 0, 0}), "grundel:dirt");

  // Not a seed any more: it is left alone as no stage of wheat.
  tw.set({0, 0, 0}, "trundic:soil_wet");
  // State 1 is what place_seed gives a sown seed, and the wet farmland below suits wheat, so the
  // ground is no reason for it to stay.
  tw.set({0, 1, 0}, "trundic:seed_wheat", 1);
  trundic::grow(w, {0, 1, 0}, *trundic::find_crop(w, "trundic:wheat"));
  EXPECT_EQ(tw.name_at({0, 1, 0}), "trundic:seed_wheat");
}

}  // namespace
