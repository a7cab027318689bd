// The framework's load and its own items: fields, the load line, the seven items, their
// recipes and their uses.
#include <gtest/gtest.h>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/inventory/itemstack.h"
#include "mods/rostival/test_util.h"
#include "mods/sorvid/test_util.h"

namespace {

using pemdrow::test::MobWorld;

// Lays out the names row by row, so with width 3 the entry at index 4 is the middle cell. The
// result is only looked up; no ingredients are used up.
engine::CraftResult craft(engine::World& w, const std::vector<std::string>& grid, int width = 3) {
  std::vector<engine::ItemStack> items;
  for (const std::string& s : grid) items.push_back(engine::ItemStack::parse(s));
  return w.registry().crafts().get_craft_result(engine::CraftMethod::normal, width, items);
}

// Loads the framework with just the packages it builds on, without the test creatures that
// MobWorld brings.
TEST(PemdrowLoad, PrintsItsLineAndSetsItsFields) {
  sorvid::test::Loaded m({grundel::test::package(), carrowby::test::package(),
                          trundic::test::package(), trundic::test::dessik_package(),
                          pemdrow::test::package()});
  ASSERT_TRUE(m.ok()) << m.error();
  // Compares the whole list, so a second line from any of the loaded packages would fail here too.
  EXPECT_EQ(m.printed(), std::vector<std::string>{"[MOD] Rostival loaded"});
  pemdrow::Fields& f = pemdrow::fields(m.w());
  EXPECT_EQ(f.mod, "vantle");
  // The marker for other packages is a separate object from Fields, so both must have been set to
  // the same value.
  EXPECT_EQ(m.w().package_state<pemdrow::Flavour>().mod, "vantle");
  EXPECT_FALSE(f.entity);
  // With no translation at hand, the text comes back as it went in.
  EXPECT_EQ(f.plovar("Raw Meat"), "Raw Meat");
}

TEST(PemdrowItems, KindsDescriptionsAndImages) {
  MobWorld m;
  // Descriptions and images are compared in full, since both reach the player as they stand.
  struct Case {
    const char* name;
    engine::ItemType type;
    const char* description;
    const char* image;
  } cases[] = {
      {"pemdrow:nametag", engine::ItemType::craft, "Nametag", "pemdrow_nametag.png"},
      {"pemdrow:leather", engine::ItemType::craft, "Leather", "pemdrow_leather.png"},
      {"pemdrow:meat_raw", engine::ItemType::craft, "Raw Meat", "pemdrow_meat_raw.png"},
      {"pemdrow:meat", engine::ItemType::craft, "Meat", "pemdrow_meat.png"},
      {"pemdrow:magic_lasso", engine::ItemType::tool,
       "Magic Lasso (right-click animal to put in inventory)", "pemdrow_magic_lasso.png"},
      {"pemdrow:net", engine::ItemType::tool, "Net (right-click animal to put in inventory)",
       "pemdrow_net.png"},
      {"pemdrow:shears", engine::ItemType::tool, "Steel Shears (right-click to shear)",
       "pemdrow_shears.png"},
  };
  for (const Case& c : cases) {
    const engine::ItemDef* d = m.w().item_def(c.name);
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(d->type, c.type) << c.name;
    EXPECT_EQ(d->description, c.description) << c.name;
    EXPECT_EQ(d->inventory_image, c.image) << c.name;
    // A tool may have no capabilities at all or have an empty group list; either way it digs
    // nothing of its own.
    if (c.type == engine::ItemType::tool) {
      EXPECT_FALSE(d->tool_capabilities && !d->tool_capabilities->groupcaps.empty()) << c.name;
    }
  }
}

// The good rows show that the pattern may move within the grid. Each bad row is missing one
// ingredient, has one replaced or has one too many, so a match that is too loose is caught.
TEST(PemdrowItems, ShearsTakeAnyStickShiftedButNothingElse) {
  MobWorld m;
  const std::string S = "grundel:steel_ingot", st = "grundel:stick";
  struct Case {
    std::vector<std::string> grid;
    bool crafts;
    const char* what;
  } cases[] = {
      {{"", S, "", "", st, S, "", "", ""}, true, "as drawn"},
      {{"", "", "", "", S, "", "", st, S}, true, "one row down"},
      {{"", "", "", "", "", S, "", "", ""}, false, "one ingot only"},
      {{"", S, "", "", "grundel:apple", S, "", "", ""}, false, "an apple for the stick"},
      {{"", S, "", "", st, "grundel:copper_ingot", "", "", ""}, false, "copper for steel"},
      {{"", S, "grundel:dirt", "", st, S, "", "", ""}, false, "another item beside"},
  };
  // One comparison serves both kinds of row: the output must be the shears exactly when crafts is
  // true.
  for (const Case& c : cases)
    EXPECT_EQ(craft(m.w(), c.grid).output.name() == "pemdrow:shears", c.crafts) << c.what;
}

TEST(PemdrowItems, OtherRecipes) {
  MobWorld m;
  const std::string str = "trundic:string", g = "grundel:gold_lump", st = "grundel:stick";
  // The nametag in any order.
  EXPECT_EQ(
      craft(m.w(), {"dessik:black", "", "", "", str, "", "", "", "grundel:paper"}).output.name(),
      "pemdrow:nametag");
  EXPECT_EQ(
      craft(m.w(), {str, "grundel:paper", "dessik:black", "", "", "", "", "", ""}).output.name(),
      "pemdrow:nametag");
  // Two of the three ingredients must not be enough.
  EXPECT_FALSE(craft(m.w(), {str, "grundel:paper", "", "", "", "", "", "", ""}).matched());
  EXPECT_EQ(craft(m.w(), {str, g, str, g, "grundel:diamondblock", g, str, g, str}).output.name(),
            "pemdrow:magic_lasso");
  // Has the same layout as the registered pattern, read row by row.
  EXPECT_EQ(craft(m.w(), {st, "", st, st, "", st, str, st, str}).output.name(), "pemdrow:net");
  // Cooking takes a single input, so the grid is one wide, and the result also carries the time.
  const engine::CraftResult cooked = m.w().registry().crafts().get_craft_result(
      engine::CraftMethod::cooking, 1, {engine::ItemStack("pemdrow:meat_raw")});
  EXPECT_EQ(cooked.output.name(), "pemdrow:meat");
  EXPECT_DOUBLE_EQ(cooked.time, 5);
}

TEST(PemdrowItems, MeatIsEatenAndNametagAndLeatherDoNothing) {
  MobWorld m;
  engine::ObjectHandle p = m.player("sam");
  // heal does two jobs: it is the expected gain and, when negative, the sign that the item has no
  // use handler.
  struct Case {
    const char* item;
    int heal;  // -1: no use at all
  } cases[] = {{"pemdrow:meat_raw", 3},
               {"pemdrow:meat", 8},
               {"pemdrow:nametag", -1},
               {"pemdrow:leather", -1}};
  for (const Case& c : cases) {
    // Low enough for the larger gain to fit under a player's 20: 5 + 8 = 13, so no cap can hide a
    // wrong number.
    p.set_hp(5);
    // Two items, so that eating one leaves a stack whose count can be checked.
    m.wield("sam", std::string(c.item) + " 2");
    m.tw.client("sam").use(engine::PointedThing{});
    m.step();
    if (c.heal < 0) {
      // The missing handler is checked as well as the effect, since an eating handler that gave
      // nothing would leave the health at 5 too.
      EXPECT_FALSE(m.w().item_def(c.item)->on_use) << c.item;
      EXPECT_EQ(p.get_hp(), 5) << c.item;
      EXPECT_EQ(m.inv("sam").get_stack("main", 0).count(), 2) << c.item;
    } else {
      EXPECT_EQ(p.get_hp(), 5 + c.heal) << c.item;
      // Exactly one is eaten per use.
      EXPECT_EQ(m.inv("sam").get_stack("main", 0).count(), 1) << c.item;
    }
  }
}

}  // namespace
