/*
 * Tests the package's load and the hand it registers. Worlds are created with different map
 * generators, and the recorded unit list, the registration order and a few registered definitions
 * are compared with the expected ones. A probe package that depends on the base one shows what a
 * later package can see during its own load. The hand is tested through the engine's digging rule,
 * so its table is checked by its effect on node groups.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/content/tool.h"
#include "engine/testing/fixture.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/test_util.h"

namespace {

using Units = std::vector<std::string>;

// The fixed units are split around the one optional place in the load, so a test only has to name
// the unit that goes between them.
const Units units_before_mapgen_choice{"gui",   "functions", "environment", "nodes",
                                       "items", "crafting",  "mapgen"};
const Units units_after_mapgen_choice{"trees", "player", "aliases", "legacy", "chat_cmds"};

// A null name leaves the middle out, giving the 12 fixed units; a real name gives 13.
Units expected_units(const char* mapgen_unit) {
  Units u = units_before_mapgen_choice;
  if (mapgen_unit) u.emplace_back(mapgen_unit);
  u.insert(u.end(), units_after_mapgen_choice.begin(), units_after_mapgen_choice.end());
  return u;
}

TEST(GrundelLoad, MapgenUnitFollowsTheGeneratorName) {
  struct Case {
    const char* name;
    grundel::MapgenUnit unit;
  };
  // The last rows pin down that matching is exact: an empty name, a capital letter or a trailing
  // space selects no unit.
  const std::vector<Case> cases{
      {"v6", grundel::MapgenUnit::v6},   {"v5", grundel::MapgenUnit::v57},
      {"v7", grundel::MapgenUnit::v57},  {"flat", grundel::MapgenUnit::none},
      {"", grundel::MapgenUnit::none},   {"V7", grundel::MapgenUnit::none},
      {"v6 ", grundel::MapgenUnit::none}};
  for (const auto& c : cases)
    EXPECT_EQ(grundel::mapgen_unit_for(c.name), c.unit) << '"' << c.name << '"';
}

TEST(GrundelLoad, UnitsLoadInOrderWithTheChosenMapgenUnit) {
  struct Case {
    const char* mapgen;
    const char* unit;  // nullptr: neither map-generation unit
  };
  const std::vector<Case> cases{
      {"v6", "mapgenv6"}, {"v5", "mapgenv57"}, {"v7", "mapgenv57"}, {"flat", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mapgen);
    // A fresh world for each case, because the unit list belongs to the world and is filled once
    // during its load.
    engine::test::TestWorld tw(grundel::test::world_options({}, {}, c.mapgen));
    auto& st = tw.w().package_state<grundel::State>();
    EXPECT_EQ(st.mapgen_name, c.mapgen);
    // The whole list is compared, so an extra, missing, repeated or moved unit fails, not only a
    // wrong map-generation unit.
    EXPECT_EQ(st.units_loaded, expected_units(c.unit));
  }
}

TEST(GrundelLoad, WindowsAndSoundsAreReadyBeforeNodesLoad) {
  // A package loaded after the base one sees what the base units built while loading.
  std::string form_seen;
  // Naming the base package as a dependency makes the probe load after it. The lambda copies the
  // window text into a local that is declared before the world and so outlives it.
  engine::PackageInfo probe{
      "grundelprobe",
      [&](engine::Loader& l) { form_seen = grundel::gui_survival_form(l.world()); },
      {"grundel"},
      {},
      ""};
  engine::test::TestWorld tw(grundel::test::world_options({probe}));
  auto& units = tw.w().package_state<grundel::State>().units_loaded;
  // Gives a unit's position in the load. A name that is absent gets the list's size, so a missing
  // unit on the left of a comparison makes it fail.
  auto at = [&](const char* u) { return std::find(units.begin(), units.end(), u) - units.begin(); };
  EXPECT_LT(at("gui"), at("nodes"));
  EXPECT_LT(at("environment"), at("nodes"));
  EXPECT_LT(at("nodes"), at("items"));
  EXPECT_FALSE(form_seen.empty());
  // Nodes built with the sound helpers carry full tables.
  const engine::NodeDef* stone = tw.w().node_def("grundel:stone");
  // Fatal, because the next line reads through the pointer.
  ASSERT_NE(stone, nullptr);
  EXPECT_TRUE(stone->node_sounds.footstep && stone->node_sounds.dug && stone->node_sounds.place);
}

TEST(GrundelLoad, NodesAndItemsRegisterInCatalogueOrder) {
  engine::test::TestWorld tw(grundel::test::world_options());
  // Only the relative order of the sampled names is tested. Other registrations may lie between
  // them, so adding a node or an item does not break the test unless it moves these.
  const auto& order = tw.w().registry().registration_order();
  // A few names from each unit, in the order the units and their tables give them.
  const std::vector<std::string> expected{"grundel:stone_with_coal",
                                          "grundel:mese",
                                          "grundel:diamondblock",
                                          "grundel:clay",
                                          "grundel:dirt",
                                          "grundel:dirt_with_snow",
                                          "grundel:sand",
                                          "grundel:desert_sand",
                                          "grundel:gravel",
                                          "grundel:stone",
                                          "grundel:obsidian",
                                          "grundel:cobble",
                                          "grundel:desert_cobble",
                                          "grundel:ice",
                                          "grundel:snow",
                                          "grundel:snowblock",
                                          "grundel:glass",
                                          "grundel:obsidian_glass",
                                          "grundel:wood",
                                          "grundel:birch_wood",
                                          "grundel:brick",
                                          "grundel:obsidianbrick",
                                          "grundel:meselamp",
                                          "grundel:drevin",
                                          "grundel:drevin_rainbow",
                                          "grundel:cloud",
                                          "grundel:pick_wood",
                                          "grundel:pick_diamond",
                                          "grundel:shovel_wood",
                                          "grundel:axe_diamond",
                                          "grundel:sword_wood",
                                          "grundel:sword_diamond",
                                          "grundel:mese_crystal",
                                          "grundel:gold_ingot",
                                          "grundel:stick",
                                          "grundel:charcoal"};
  // Starts at 0 and the comparison below allows equality, so the first sampled name may be the
  // very first registration.
  size_t last = 0;
  for (const auto& name : expected) {
    auto it = std::find(order.begin(), order.end(), name);
    // Fatal, since a missing name has no index to compare and would spoil the check of the names
    // after it.
    ASSERT_NE(it, order.end()) << name;
    size_t idx = size_t(it - order.begin());
    EXPECT_GE(idx, last) << name;
    last = idx;
  }
}

TEST(GrundelHand, PointingOnlyItemWithItsLooks) {
  engine::test::TestWorld tw(grundel::test::world_options());
  const engine::ItemDef* hand = tw.w().item_def("");
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(hand->type, engine::ItemType::none);
  EXPECT_EQ(hand->wield_image, "wieldhand.png");
  EXPECT_EQ(hand->wield_scale, (engine::Vec3{1, 1, 2.5}));
  // The capabilities are read from the registry and not from the item, which shows that the
  // registered hand is the one the engine digs with.
  const auto& caps = tw.w().registry().hand_capabilities();
  EXPECT_EQ(caps.full_punch_interval, 0.9);
  EXPECT_EQ(caps.max_drop_level, 0);
  EXPECT_EQ(caps.damage_groups, (engine::Groups{{"fleshy", 1}}));
}

TEST(GrundelHand, DigRule) {
  engine::test::TestWorld tw(grundel::test::world_options());
  const auto& caps = tw.w().registry().hand_capabilities();
  struct Case {
    engine::Groups groups;
    bool digs;
    double time;
  };
  // The rows follow the hand's table: every listed rating with its time, then ratings and groups
  // it lacks. Crumbly 3 passes at level 1 and fails at level 2 because that group's maximum level
  // is 1.
  const std::vector<Case> cases{
      {{{"crumbly", 3}}, true, 0.70},
      {{{"crumbly", 2}}, true, 3.00},
      {{{"crumbly", 1}}, false, 0},
      {{{"snappy", 3}}, true, 0.40},
      {{{"snappy", 2}}, false, 0},
      {{{"snappy", 1}}, false, 0},
      {{{"oddly_breakable_by_hand", 1}}, true, 3.50},
      {{{"oddly_breakable_by_hand", 2}}, true, 2.00},
      {{{"oddly_breakable_by_hand", 3}}, true, 0.70},
      // The hand's unset maximum level for this group counts as 0.
      {{{"oddly_breakable_by_hand", 3}, {"level", 1}}, false, 0},
      {{{"crumbly", 3}, {"level", 1}}, true, 0.70},
      {{{"crumbly", 3}, {"level", 2}}, false, 0},
      {{{"cracky", 3}}, false, 0},
      {{{"choppy", 3}}, false, 0},
      // Several groups: the shortest time wins.
      {{{"choppy", 2}, {"oddly_breakable_by_hand", 1}}, true, 3.50},
      {{{"crumbly", 2}, {"oddly_breakable_by_hand", 2}}, true, 2.00},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    auto r = engine::dig_params(cases[i].groups, caps);
    EXPECT_EQ(r.diggable, cases[i].digs);
    // The time is compared only for nodes that can be dug, so the 0 in the refused rows is a
    // filler and not an expected result.
    if (cases[i].digs) {
      EXPECT_DOUBLE_EQ(r.time, cases[i].time);
      EXPECT_EQ(r.wear, 0);  // the hand never wears
    }
  }
}

TEST(GrundelLoad, LightMaximumReachesTheLamp) {
  engine::test::TestWorld tw(grundel::test::world_options());
  EXPECT_EQ(grundel::LIGHT_MAX, 14);
  // Comparing with the constant as well as checking its value ties the lamp to it: a lamp with its
  // own number would fail once the constant changed.
  EXPECT_EQ(tw.w().node_def("grundel:meselamp")->light_source, grundel::LIGHT_MAX);
}

}  // namespace
