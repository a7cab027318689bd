// The food in the game: its recipes crafted and cooked, a cake baked, placed and eaten.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/core/strings.h"
#include "mods/carrowby/carrowby.h"
#include "mods/grundel/play_test_util.h"
#include "mods/sorvid_basic/test_util.h"

namespace {

using grundel::test::node_slot;
using grundel::test::player_slot;
using Grid = std::vector<std::string>;  // 3 x 3, row-major, "" empty

// Milk buckets come from the creature content, which the game does not have yet.
engine::PackageInfo dairy() {
  // The bucket carries the group that the butter recipes ask for, so `dairy:bucket` matches
  // `group:sorvid_milkbucket` by its group and not by its name.
  return sorvid::test::user("dairy",
                            [](engine::Loader& l) {
                              sorvid::test::item(l, "dairy:bucket", {{"sorvid_milkbucket", 1}});
                            },
                            {});
}

// Both fixtures below start from these options, so the crafting tests and the play tests run
// against the same game with the extra bucket item.
engine::test::TestWorldOptions game_options() {
  engine::test::TestWorldOptions o;
  o.packages = sorvid_basic::test::game_with_buckets();
  o.packages.push_back(dairy());
  o.settings = {{"active_radius", "1"}};
  o.package_roots = {game_source_dir()};
  return o;
}

// Blank cells are parsed too, which keeps one stack per cell: index i of the grid stays index i of
// the craft input.
std::vector<engine::ItemStack> stacks(const Grid& g) {
  std::vector<engine::ItemStack> s;
  for (const std::string& i : g) s.push_back(engine::ItemStack::parse(i));
  return s;
}

// These tests query the registry and craft in local grids, so they can share one world without one
// test disturbing the next.
class FoodRecipes : public grundel::test::SharedWorldTest<FoodRecipes> {
 public:
  static engine::test::TestWorldOptions options() { return game_options(); }

 protected:
  static const engine::Registry& reg() { return w().registry(); }
  // This is a lookup with a grid width of 3. The input is a temporary, so a test that cares what
  // stays in the grid has to use craft_grid instead.
  static engine::CraftResult craft(const Grid& g) {
    return reg().crafts().get_craft_result(engine::CraftMethod::normal, 3, stacks(g));
  }
  static engine::CraftResult cook(const std::string& item) {
    return reg().crafts().get_craft_result(engine::CraftMethod::cooking, 1,
                                           {engine::ItemStack(item)});
  }
  // Turns a recipe entry into an item that can be put in a grid. "group:" is six characters long,
  // so "group:sorvid_flour" is looked up as "sorvid_flour" and the first registered item with a
  // positive rating wins. A group without members gives "", which the caller must tell apart from
  // a blank cell.
  static std::string first_member(const std::string& entry) {
    if (!engine::starts_with(entry, "group:")) return entry;
    for (const std::string& name : reg().registration_order())
      if (reg().group(name, entry.substr(6)) > 0) return name;
    return "";
  }
};

// Each recipe is filled with real items and crafted again. Comparing the result with the recipe's
// own output also catches a different recipe that claims the same items.
TEST_F(FoodRecipes, EveryFoodRecipeCraftsFromRegisteredItems) {
  int checked = 0;
  for (const engine::CraftRecipe& r : reg().crafts().all()) {
    if (!engine::starts_with(r.output, "sorvid:")) continue;
    SCOPED_TRACE(r.output);
    ++checked;
    Grid g(9);
    for (size_t i = 0; i < r.items.size(); ++i) {
      const std::string item = first_member(r.items[i]);
      // Both sides are empty for a blank cell and both are filled for a usable entry. They differ
      // only when a group has no member, and that stops the test.
      ASSERT_EQ(r.items[i].empty(), item.empty()) << r.items[i] << " has no item";
      if (!item.empty()) {
        ASSERT_NE(reg().item(item), nullptr) << item;
      }
      // Shaped items are stored at the recipe's own width and must be spread over a grid of width
      // 3. With width 1, item 1 goes to (1 / 1) * 3 + 0 = cell 3, directly below item 0; with
      // width 2 it goes to cell 1. Other kinds fill the cells in order.
      const size_t cell =
          r.kind == engine::CraftKind::shaped ? (i / size_t(r.width)) * 3 + i % size_t(r.width) : i;
      g[cell] = item;
    }
    const engine::CraftResult got = r.kind == engine::CraftKind::cooking ? cook(g[0]) : craft(g);
    EXPECT_EQ(got.output.to_string(), engine::ItemStack::parse(r.output).to_string());
  }
  // Without a lower bound the test would pass even if no output matched the prefix and the loop
  // skipped every recipe.
  EXPECT_GT(checked, 30);
}

// craft_grid works on the grid it is given, so `after` is read from the same stacks that went in.
// A water or milk bucket leaves an empty bucket in its own cell, while the other ingredients leave
// nothing.
TEST_F(FoodRecipes, BucketsComeBack) {
  const std::string water = "plimsett:bucket_water", empty = "plimsett:bucket_empty";
  struct Case {
    const char* what;
    Grid grid;
    std::string output;
    Grid after;
  };
  const std::vector<Case> cases{
      {"milk",
       {"", "grundel:sand", "", "", water, "", "", "", ""},
       "sorvid:milk",
       {"", "", "", "", empty, "", "", "", ""}},
      {"soup",
       {"", "", "", water, "sorvid:tomato", water, "", "sorvid:bowl", ""},
       "sorvid:soup_tomato_raw",
       {"", "", "", empty, "", empty, "", "", ""}},
      {"butter from two milk buckets",
       {"dairy:bucket", "dairy:bucket", "", "", "", "", "", "", ""},
       "sorvid:butter",
       {empty, empty, "", "", "", "", "", "", ""}},
      {"butter from milk and a bucket",
       {"sorvid:milk", "dairy:bucket", "", "", "", "", "", "", ""},
       "sorvid:butter",
       {"", empty, "", "", "", "", "", "", ""}},
      {"butter from two milk",
       {"", "", "", "sorvid:milk", "sorvid:milk", "", "", "", ""},
       "sorvid:butter",
       {"", "", "", "", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<engine::ItemStack> grid = stacks(c.grid);
    auto out = engine::craft_grid(reg(), grid, 3);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->output.to_string(), c.output);
    // Each cell held a single item, so the returned bucket fits where the full one was and none is
    // left over to hand out separately.
    EXPECT_TRUE(out->replacements.empty());
    Grid after;
    for (const engine::ItemStack& s : grid) after.push_back(s.to_string());
    EXPECT_EQ(after, c.after);
  }
}

TEST_F(FoodRecipes, OutputCounts) {
  const std::string c = "sorvid:cocoa", glass = "grundel:glass";
  struct Case {
    Grid grid;
    std::string output;
  };
  // The grids also vary the position: papyrus sits in a corner, and the flour and eggs of the
  // shapeless pasta are scattered. An output of one is written without a count, hence plain
  // "sorvid:carrot".
  const std::vector<Case> cases{
      {{"grundel:papyrus", "", "", "", "", "", "", "", ""}, "sorvid:sugar 20"},
      {{c, c, c, c, c, c, c, c, c}, "sorvid:chocolate_powder 16"},
      {{"", "", "", "", "grundel:apple", "", "", glass, ""}, "sorvid:apple_juice 4"},
      {{"", "", "", "", "sorvid:orange", "", "", glass, ""}, "sorvid:orange_juice 4"},
      {{"", "", "", "", "grundel:cactus", "", "", glass, ""}, "sorvid:cactus_juice 4"},
      {{"", "", "", "", "grundel:drevin_rainbow", "", "", glass, ""}, "sorvid:rainbow_juice 99"},
      {{"sorvid:egg", "", "sorvid:flour", "", "", "", "", "sorvid:egg", ""}, "sorvid:pasta 4"},
      {{"grundel:apple", "grundel:apple", "grundel:apple", "", "", "", "", "", ""},
       "sorvid:carrot"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(craft(k.grid).output.to_string(), k.output) << testing::PrintToString(k.grid);
}

TEST_F(FoodRecipes, CookingTimes) {
  struct Case {
    std::string input, output;
    double time;
  };
  // Raw meat gets its time of 30 from the group recipe in meat_recipes, which it matches through
  // its `sorvid_meat_raw` group.
  const std::vector<Case> cases{
      {"sorvid:potato", "sorvid:baked_potato", 3},
      {"sorvid:pasta_bake_raw", "sorvid:pasta_bake", 3},
      {"sorvid:soup_tomato_raw", "sorvid:soup_tomato", 3},
      {"sorvid:soup_chicken_raw", "sorvid:soup_chicken", 3},
      {"sorvid:meat_raw", "sorvid:meat", 30},
      {"sorvid:cakemix_plain", "sorvid:cake", 10},
      {"sorvid:cakemix_choco", "sorvid:cake_choco", 10},
      {"sorvid:cakemix_carrot", "sorvid:cake_carrot", 10},
  };
  for (const Case& c : cases) {
    const engine::CraftResult r = cook(c.input);
    EXPECT_EQ(r.output.to_string(), c.output) << c.input;
    EXPECT_DOUBLE_EQ(r.time, c.time) << c.input;
  }
}

// ---- playing ----

class CakePlay : public ::testing::Test {
 protected:
  // A world is built for each test here, since these tests change nodes, inventories and health.
  // The stone floor is 9 by 9 nodes at y = 0 and is laid before the player joins.
  CakePlay() : play(game_options()) {
    play.tw.fill({-4, 0, -4}, {4, 0, 4}, "grundel:stone");
    sam = play.join("sam");
  }
  engine::Client client() { return play.client("sam"); }

  grundel::test::Play play;
  engine::ObjectHandle sam;
};

TEST_F(CakePlay, BakedInTheFurnaceAndEaten) {
  const engine::Pos furnace{1, 1, 1};
  play.tw.set(furnace, "grundel:furnace");
  play.tw.step(1, 1.0);  // the furnace gets its lists
  play.give("sam", 1, "sorvid:cakemix_plain");
  play.give("sam", 2, "grundel:coal_lump");
  ASSERT_TRUE(client().move_item(player_slot("main", 1), node_slot(furnace, "src", 0)));
  ASSERT_TRUE(client().move_item(player_slot("main", 2), node_slot(furnace, "fuel", 0)));
  // Twelve steps of 1.0 cover the cake mix's cooking time of 10 and leave two to spare.
  play.tw.step(12, 1.0);
  EXPECT_EQ(play.node_inv(furnace).get_stack("dst", 0).to_string(), "sorvid:cake");

  ASSERT_TRUE(client().move_item(node_slot(furnace, "dst", 0), player_slot("main", 0)));
  // Starting at 14 keeps the result below the limit of 20, so the cake's full value of 4 shows up
  // as 18.
  sam.set_hp(14);
  ASSERT_TRUE(client().use({}));
  EXPECT_EQ(sam.get_hp(), 18);
  EXPECT_TRUE(play.inv("sam").get_stack("main", 0).empty());
}

// Placing takes one cake from the stack of two, so the node and the remaining item can both be
// checked.
TEST_F(CakePlay, APlacedCakeIsWalkedThrough) {
  play.give("sam", 0, "sorvid:cake 2");
  ASSERT_TRUE(client().place({2, 0, 0}, {2, 1, 0}));
  ASSERT_EQ(play.tw.name_at({2, 1, 0}), "sorvid:cake");
  EXPECT_EQ(play.inv("sam").get_stack("main", 0).to_string(), "sorvid:cake");
  // Dropped beside each other, over the cake and over the bare floor: both come to rest on the
  // floor.
  engine::ObjectHandle over_cake =
      carrowby::spawn_item(play.w(), {2, 3, 0}, engine::ItemStack("grundel:dirt"));
  // This one is the control: it falls onto bare floor and gives the height that the item over the
  // cake has to match.
  engine::ObjectHandle over_floor =
      carrowby::spawn_item(play.w(), {-2, 3, 0}, engine::ItemStack("grundel:dirt"));
  play.tw.step(80);
  ASSERT_TRUE(over_cake.valid());
  ASSERT_TRUE(over_floor.valid());
  EXPECT_NEAR(over_cake.get_pos().y, over_floor.get_pos().y, 1e-9);
  // Equal heights alone would also hold if both items still hung in the air. The cake's node is
  // centred at y = 1, so a value below that shows that they came down.
  EXPECT_LT(over_cake.get_pos().y, 1.0);
}

}  // namespace
