#include "mods/sorvid_basic/sorvid_basic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "mods/sorvid/sorvid.h"
#include "mods/sorvid_basic/test_util.h"

namespace {

using sorvid::test::Loaded;
using sorvid_basic::test::food_packages;
using sorvid_basic::test::game_entry;
using sorvid_basic::test::pemdrow_stand_in;
using sorvid_basic::test::plimsett_stand_in;
using Lines = std::vector<std::string>;
using Names = std::vector<std::string>;

// Keep these in the order in which load_ingredients runs them, because the expected warnings are
// built from this list and compared line by line.
const Names fallback_modules{"wheat", "flour", "potato", "orange", "tomato", "carrot",
                             "milk",  "egg",   "cocoa",  "meat",   "sugar",  "chocolate_powder",
                             "pasta", "bowl",  "butter", "cheese"};
// There is one more item than there are modules: `meat_raw` is registered inside the meat module
// and has no module of its own.
const Names fallback_items{
    "wheat", "flour",  "potato", "orange",   "tomato", "carrot",           "milk",
    "egg",   "cocoa",  "meat",   "meat_raw", "sugar",  "chocolate_powder", "pasta",
    "bowl",  "butter", "cheese"};
// These are kept apart from the fallbacks because they must still be registered when fallbacks are
// disabled.
const Names dish_items{"dark_chocolate",   "milk_chocolate", "baked_potato",    "pasta_bake",
                       "pasta_bake_raw",   "soup_tomato",    "soup_tomato_raw", "soup_chicken",
                       "soup_chicken_raw", "apple_juice",    "orange_juice",    "cactus_juice",
                       "rainbow_juice",    "cake",           "cakemix_plain",   "cake_choco",
                       "cakemix_choco",    "cake_carrot",    "cakemix_carrot"};

std::string sorvid_name(const std::string& n) {
  return "sorvid:" + n;
}

// rfind with position 0 can only match at the start of the line, so it works as a prefix test and
// a marker later in a line does not count.
bool no_food_system_lines(const Lines& printed) {
  return std::none_of(printed.begin(), printed.end(), [](const std::string& l) {
    return l.rfind("[Sorvid", 0) == 0 || l.rfind("Output:", 0) == 0 || l.rfind("Warning:", 0) == 0;
  });
}

TEST(SorvidBasicLoad, PrintsItsLineAndNoFoodSystemWarnings) {
  Loaded lw(food_packages({plimsett_stand_in()}));
  ASSERT_TRUE(lw.ok()) << lw.error();
  // Every module's recipes make only its own items, so no recipe error line either.
  EXPECT_EQ(lw.printed(), Lines{"Sorvid Mod - Version 2.3"});
  for (const std::string& n : fallback_items) EXPECT_TRUE(lw.has(sorvid_name(n))) << n;
  for (const std::string& n : dish_items) EXPECT_TRUE(lw.has(sorvid_name(n))) << n;
}

TEST(SorvidBasicLoad, TheWholeGamePrintsNoFoodSystemWarnings) {
  Loaded lw(sorvid_basic::test::game_with_buckets(), {}, {}, {game_source_dir()});
  ASSERT_TRUE(lw.ok()) << lw.error();
  // A copy is taken so that the one expected warning can be erased before the prefix check, which
  // would otherwise reject it for starting with "[Sorvid".
  Lines p = lw.printed();
  EXPECT_EQ(std::count(p.begin(), p.end(), "Sorvid Mod - Version 2.3"), 1);
  // Until the animal content is in the game, the framework is there without its milk.
  if (lw.w().package_present("pemdrow") && !lw.w().package_present("pemdrow_animal"))
    std::erase(p, "[Sorvid Warning] Item 'pemdrow:bucket_milk' not found");
  EXPECT_TRUE(no_food_system_lines(p)) << testing::PrintToString(p);
}

TEST(SorvidBasicLoad, FallbacksDisabledWithNothingSupported) {
  // Without the base package the support file finds nothing to support; with it, it supports
  // items that replace none of the fallback modules. Either way every fallback warns.
  engine::PackageInfo alone = game_entry("sorvid_basic");
  // The entry's usual dependencies are replaced, so the package can load here with nothing but the
  // food system.
  alone.depends = {"sorvid"};
  struct Case {
    const char* what;
    std::vector<engine::PackageInfo> packages;
  };
  const std::vector<Case> cases{
      {"no support", {game_entry("sorvid"), alone}},
      {"with the base package", food_packages({plimsett_stand_in()})},
  };
  // The version line comes first because load() prints it before it runs any unit. One warning per
  // fallback module follows, in load order.
  Lines want{"Sorvid Mod - Version 2.3"};
  for (const std::string& m : fallback_modules)
    want.push_back("Warning: Fallbacks are disabled, and no item for " + m + " registered!");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded lw(c.packages, {{"sorvid.disable_fallbacks", "true"}});
    ASSERT_TRUE(lw.ok()) << lw.error();
    // Since the lists must be equal, this also shows that the support, dish and cake units print
    // nothing in either case.
    EXPECT_EQ(lw.printed(), want);
    for (const std::string& n : fallback_items) EXPECT_FALSE(lw.has(sorvid_name(n))) << n;
    for (const std::string& n : dish_items) EXPECT_TRUE(lw.has(sorvid_name(n))) << n;
    // The dishes' ingredients then come from nowhere: nothing can be put in their recipes.
    const engine::Registry& reg = lw.w().registry();
    // These four groups have no supported item behind them, so with the fallbacks gone no
    // registered item may carry them.
    for (const char* g : {"sorvid_cocoa", "sorvid_flour", "sorvid_potato", "sorvid_bowl"})
      for (const std::string& name : reg.registration_order())
        EXPECT_EQ(reg.group(name, g), 0) << name << " " << g;
  }
}

TEST(SorvidBasicLoad, SupportFileMarksBaseItems) {
  Loaded lw(food_packages({plimsett_stand_in()}));
  ASSERT_TRUE(lw.ok()) << lw.error();
  engine::World& w = lw.w();
  // Support adds a group with rating 1 to an item that another package registered, which is how a
  // recipe can ask for an apple without naming the base package.
  EXPECT_EQ(w.item_group("grundel:apple", "sorvid_apple"), 1);
  EXPECT_EQ(w.item_group("grundel:apple", "fleshy"), 3);  // its own groups stay
  EXPECT_EQ(w.item_group("grundel:cactus", "sorvid_cactus"), 1);
  EXPECT_EQ(w.item_group("grundel:glass", "sorvid_cup"), 1);
  // The milk bucket's package is absent, so that module name stays enabled; no fallback is
  // named after a supported ingredient.
  EXPECT_EQ(sorvid::state(w).disabled_modules,
            (std::set<std::string, std::less<>>{"apple", "cactus", "cup"}));
}

TEST(SorvidBasicLoad, ItemCatalogue) {
  struct Row {
    std::string name, description;
    int eat;  // 0: not eaten
    engine::Groups groups;
    int stack_max = 99;
  };
  // The rows serve two checks: each one is compared with its item, and their number must equal the
  // number of registered `sorvid:` items.
  const std::vector<Row> rows{
      {"wheat", "Wheat", 0, {{"sorvid_wheat", 1}}},
      {"flour", "Flour", 0, {{"sorvid_flour", 1}}},
      {"potato", "Potato", 0, {{"sorvid_potato", 1}}},
      {"orange", "Orange", 0, {{"sorvid_orange", 1}}},
      {"tomato", "Tomato", 0, {{"sorvid_tomato", 1}}},
      {"carrot", "Carrot", 3, {{"sorvid_carrot", 1}}},
      {"milk", "Milk", 1, {{"eatable", 1}, {"sorvid_milk", 1}}, 10},
      {"egg", "Egg", 0, {{"sorvid_egg", 1}}},
      {"cocoa", "Cocoa Bean", 0, {{"sorvid_cocoa", 1}}},
      {"meat", "Venison", 0, {{"sorvid_meat", 1}, {"sorvid_chicken", 1}}},
      {"meat_raw", "Raw meat", 1, {{"meat", 1}, {"eatable", 1}, {"sorvid_meat_raw", 1}}, 25},
      {"sugar", "Sugar", 0, {{"sorvid_sugar", 1}}},
      {"chocolate_powder", "Chocolate Powder", 0, {{"sorvid_choco_powder", 1}}},
      {"pasta", "Pasta", 0, {{"sorvid_pasta", 1}}},
      {"bowl", "Bowl", 0, {{"sorvid_bowl", 1}}},
      {"butter", "Butter", 0, {{"sorvid_butter", 1}}},
      {"cheese", "Cheese", 4, {{"sorvid_cheese", 1}}},
      {"dark_chocolate", "Dark Chocolate", 3, {{"sorvid_dark_chocolate", 1}}},
      {"milk_chocolate", "Milk Chocolate", 3, {{"sorvid_milk_chocolate", 1}}},
      {"baked_potato", "Baked Potato", 6, {}},
      {"pasta_bake", "Pasta Bake", 4, {{"food", 3}}},
      {"pasta_bake_raw", "Raw Pasta Bake", 0, {}},
      {"soup_tomato", "tomato Soup", 4, {{"food", 3}}},
      {"soup_tomato_raw", "Uncooked tomato Soup", 0, {}},
      {"soup_chicken", "chicken Soup", 4, {{"food", 3}}},
      {"soup_chicken_raw", "Uncooked chicken Soup", 0, {}},
      {"apple_juice", "apple Juice", 2, {}},
      {"orange_juice", "orange Juice", 2, {}},
      {"cactus_juice", "cactus Juice", 2, {}},
      {"rainbow_juice", "Rainbow Juice", 20, {}},
      {"cake", "Cake", 4, {{"food", 3}, {"crumbly", 3}}},
      {"cakemix_plain", "Cake Mix", 0, {}},
      {"cake_choco", "Chocolate Cake", 4, {{"food", 3}, {"crumbly", 3}}},
      {"cakemix_choco", "Chocolate Cake Mix", 0, {}},
      {"cake_carrot", "Carrot Cake", 4, {{"food", 3}, {"crumbly", 3}}},
      {"cakemix_carrot", "Carrot Cake Mix", 0, {}},
  };
  Loaded lw(food_packages({plimsett_stand_in(), game_entry("carrowby")}));
  ASSERT_TRUE(lw.ok()) << lw.error();
  engine::ObjectHandle sam = lw.tw.add_player("sam");
  size_t listed = 0;
  for (const std::string& name : lw.w().registry().registration_order())
    listed += name.rfind("sorvid:", 0) == 0;
  // Each name with the prefix adds 1 to the sum, so an item that is registered but not listed here
  // fails the test.
  EXPECT_EQ(listed, rows.size());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const engine::ItemDef* d = lw.w().item_def(sorvid_name(r.name));
    ASSERT_NE(d, nullptr);
    // "cake_choco" starts with "cake" and has no "mix", so it must be a node. "cakemix_choco"
    // starts the same way but is a craft item.
    const bool cake = r.name.rfind("cake", 0) == 0 && r.name.find("mix") == std::string::npos;
    EXPECT_EQ(d->type, cake ? engine::ItemType::node : engine::ItemType::craft);
    EXPECT_EQ(d->description, r.description);
    EXPECT_EQ(d->groups, r.groups);
    EXPECT_EQ(d->stack_max, r.stack_max);
    // Cakes are drawn from node tiles, which the next test checks, so they are left out of the
    // image comparison.
    if (!cake) {
      EXPECT_EQ(d->inventory_image, "sorvid_" + r.name + ".png");
    }
    if (r.eat == 0) {
      EXPECT_FALSE(d->on_use);
      continue;
    }
    ASSERT_TRUE(d->on_use);
    // Starting at 1 leaves room for the gain to show. A carrot gives 1 + 3 = 4, while rainbow
    // juice would give 21 and stops at 20.
    sam.set_hp(1);
    // The stack holds two so that something is left to inspect: one is eaten, and the remaining
    // single item prints as the bare name.
    auto left = d->on_use(lw.w(), engine::ItemStack(sorvid_name(r.name), 2), sam, {});
    ASSERT_TRUE(left);
    EXPECT_EQ(left->to_string(), sorvid_name(r.name));  // one eaten
    EXPECT_EQ(sam.get_hp(), std::min(20, 1 + r.eat));
  }
}

TEST(SorvidBasicLoad, CakesAreSmallNodesOneWalksThrough) {
  Loaded lw(food_packages({plimsett_stand_in()}));
  ASSERT_TRUE(lw.ok()) << lw.error();
  // The boxes are written out again here and not read from the state, so a change to the values in
  // load() has to be repeated on purpose.
  const std::vector<engine::Aabb> box{
      {{-0.25, -0.5, -0.29688}, {0.25, -0.25, 0.312502}},
      {{-0.309375, -0.5, -0.25}, {0.309375, -0.25, 0.25}},
      {{-0.25, -0.25, -0.25}, {0.25, -0.2, 0.25}},
  };
  EXPECT_EQ(sorvid::state(lw.w()).cake_box, box);
  struct Case {
    const char* name;
    const char* texture;
  };
  for (const Case c : {Case{"sorvid:cake", "sorvid_cake_texture"},
                       Case{"sorvid:cake_choco", "sorvid_cake_choco_texture"},
                       Case{"sorvid:cake_carrot", "sorvid_cake_carrot_texture"}}) {
    SCOPED_TRACE(c.name);
    const engine::NodeDef* d = lw.w().node_def(c.name);
    ASSERT_NE(d, nullptr);
    const std::string top = std::string(c.texture) + ".png",
                      side = std::string(c.texture) + "_side.png";
    // The first two tiles are the top and the bottom, which share a texture; the other four are
    // the sides.
    EXPECT_EQ(d->tiles, (Names{top, top, side, side, side, side}));
    EXPECT_EQ(d->drawtype, "nodebox");
    EXPECT_EQ(d->node_box.type, engine::NodeBoxDef::Type::fixed);
    // The state was compared with `box` above; this checks that the node definition ended up with
    // the same boxes.
    EXPECT_EQ(d->node_box.fixed, box);
    EXPECT_FALSE(d->walkable);
    EXPECT_TRUE(d->carries_light);
  }
}

TEST(SorvidBasicLoad, ChickenSoupIngredientFollowsTheFlavourMarker) {
  struct Case {
    const char* what;
    std::vector<engine::PackageInfo> extra;
    const char* preset;  // the marker before anything loads
    std::string ingredient;
  };
  // The chicken group needs both the framework package and the right marker. The last two rows
  // each supply only one of them and fall back to meat.
  const std::vector<Case> cases{
      {"framework with the marker", {pemdrow_stand_in("vantle")}, "", "group:sorvid_chicken"},
      {"framework, other marker", {pemdrow_stand_in("other")}, "", "group:sorvid_meat"},
      {"framework without a marker yet", {pemdrow_stand_in("")}, "", "group:sorvid_meat"},
      {"marker without the framework", {}, "vantle", "group:sorvid_meat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<engine::PackageInfo> extra = c.extra;
    extra.push_back(plimsett_stand_in());
    Loaded lw(food_packages(extra), {},
              [&c](engine::World& w) { w.package_state<pemdrow::Flavour>().mod = c.preset; });
    ASSERT_TRUE(lw.ok()) << lw.error();
    const auto recipes = lw.w().registry().crafts().get_all_recipes("sorvid:soup_chicken_raw");
    ASSERT_EQ(recipes.size(), 1u);
    ASSERT_EQ(recipes[0]->items.size(), 9u);
    // The recipe is 3 wide and stored row by row, so index 4 is the centre cell, between the two
    // water buckets and above the bowl.
    EXPECT_EQ(recipes[0]->items[4], c.ingredient);
    // Venison serves either way.
    std::vector<engine::ItemStack> grid(9);
    grid[3] = engine::ItemStack("plimsett:bucket_water");
    grid[4] = engine::ItemStack("sorvid:meat");
    grid[5] = engine::ItemStack("plimsett:bucket_water");
    grid[7] = engine::ItemStack("sorvid:bowl");
    auto r = lw.w().registry().crafts().get_craft_result(engine::CraftMethod::normal, 3, grid);
    // Venison carries both `sorvid_meat` and `sorvid_chicken`, so the same grid has to work in all
    // four cases.
    EXPECT_EQ(r.output.to_string(), "sorvid:soup_chicken_raw");
  }
}

TEST(SorvidBasicLoad, RawMeatDependsOnTheAnimalMaterialsPackage) {
  auto lumbrel = sorvid::test::user(
      "lumbrel", [](engine::Loader& l) { sorvid::test::item(l, "lumbrel:meat_raw"); }, {});
  // This package registers nothing; the meat recipes only ask whether it is present.
  auto elsket = sorvid::test::user("elsket", [](engine::Loader&) {}, {});
  struct Case {
    const char* what;
    std::vector<engine::PackageInfo> extra;
    bool own_raw_meat, cooks_lumbrel_meat;
  };
  // `elsket` is tested only after `lumbrel` was found, so on its own it changes nothing and the
  // food keeps its own raw meat. With both present, neither the own raw meat nor the recipe for
  // the other one is added.
  const std::vector<Case> cases{
      {"neither", {}, true, false},
      {"lumbrel", {lumbrel}, false, true},
      {"lumbrel and elsket", {lumbrel, elsket}, false, false},
      {"elsket alone", {elsket}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded lw(food_packages(c.extra));
    ASSERT_TRUE(lw.ok()) << lw.error();
    EXPECT_EQ(lw.has("sorvid:meat_raw"), c.own_raw_meat);
    auto r = lw.w().registry().crafts().get_craft_result(engine::CraftMethod::cooking, 1,
                                                         {engine::ItemStack("lumbrel:meat_raw")});
    EXPECT_EQ(r.matched(), c.cooks_lumbrel_meat);
    // The output and time mean something only after a match, and a match is expected in just one
    // of the four rows.
    if (r.matched()) {
      EXPECT_EQ(r.output.to_string(), "sorvid:meat");
      EXPECT_DOUBLE_EQ(r.time, 30);
    }
  }
}

TEST(SorvidBasicLoad, AnotherPackageCanSwitchModulesOff) {
  auto first = sorvid::test::user("picky", [](engine::Loader& l) {
    // Disabling has to happen before the modules are declared, since a module is skipped at the
    // moment it would load.
    sorvid::disable(l.world(), {"cake", "wheat"});
  });
  engine::PackageInfo basic = game_entry("sorvid_basic");
  // The added dependency makes `picky` load ahead of the food content; without it nothing here
  // would ensure that order.
  basic.depends.push_back("picky");
  Loaded lw({game_entry("grundel"), game_entry("sorvid"), first, basic, plimsett_stand_in()});
  ASSERT_TRUE(lw.ok()) << lw.error();
  // Switching off the cake module removes its mix as well, because both belong to that one module.
  for (const char* gone : {"sorvid:cake", "sorvid:cakemix_plain", "sorvid:wheat"})
    EXPECT_FALSE(lw.has(gone)) << gone;
  EXPECT_TRUE(lw.has("sorvid:cake_choco"));
  // Flour is a module of its own and also has a recipe from sand, so it remains even though wheat
  // is gone.
  EXPECT_TRUE(lw.has("sorvid:flour"));
}

}  // namespace
