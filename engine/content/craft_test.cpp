/*
 * Runs crafting recipes through a real Registry and compares the outcome as item strings. A test
 * registers its recipes, lays out a grid of stacks and asks for the result; the fixture supplies
 * the items and the helpers for this. Queries through get_craft_result report the output, the
 * decremented grid and leftover replacements, while craft_grid is checked for changing the grid it
 * is given. Recipes and aliases pile up in the fixture's registry within a test, so the order of
 * registration and queries inside a test body matters. GoogleTest builds a new fixture for every
 * test, so nothing carries over to the next.
 */
#include "engine/content/craft.h"

#include <gtest/gtest.h>

#include "engine/content/registry.h"

namespace engine {
namespace {

// Holds the registry that the recipes of one test go into. The members are protected because
// TEST_F bodies are compiled as subclasses of this fixture.
class CraftTest : public ::testing::Test {
 protected:
  // The groups are chosen to tell recipes apart: wood and junglewood share a group, as do coal and
  // charcoal, while sand and desert_sand share "sand" but just pkg:sand is also "falling". The
  // ingots have no group, so they can be matched by name alone. Changing a group here can alter
  // the meaning of several tests.
  void SetUp() override {
    item("pkg:wood", {{"wood", 1}});
    item("pkg:junglewood", {{"wood", 1}});
    item("pkg:stick", {{"stick", 1}});
    item("pkg:coal", {{"coal", 1}});
    item("pkg:charcoal", {{"coal", 1}});
    item("pkg:steel_ingot");
    item("pkg:copper_ingot");
    item("pkg:bronze_ingot");
    item("pkg:tree", {{"tree", 1}});
    item("pkg:sand", {{"sand", 1}, {"falling", 1}});
    item("pkg:desert_sand", {{"sand", 1}});
    item("pkg:sandstone");
    item("pkg:glass");
    item("pkg:torch");
    item("pkg:bucket_water", {{"water_bucket", 1}});
    item("pkg:bucket_empty");
    item("pkg:bucket_lava");
    item("pkg:milk");
    ItemDef tool;
    tool.type = ItemType::tool;
    reg.register_item("pkg:pick", tool);
    reg.register_item("pkg:axe", tool);
    reg.register_item("pkg:shovel", tool);
  }
  // Also called in the middle of a test, to register an item after recipes that name it.
  void item(const std::string& name, Groups groups = {}) {
    ItemDef d;
    d.type = ItemType::craft;
    d.groups = std::move(groups);
    reg.register_item(name, d);
  }
  // A 3x3 grid from nine item strings.
  static std::vector<ItemStack> grid(std::initializer_list<const char*> cells) {
    // Cells are row-major, so in a grid three wide index 4 is the centre and index 8 the bottom
    // right. An empty string still adds a stack, which keeps the later cells in place.
    std::vector<ItemStack> g;
    for (const char* c : cells) g.push_back(ItemStack::parse(c));
    return g;
  }
  // Reduces a query to its output string, with "" standing for no craft. That can't tell a failed
  // match from a match without an output, so the fuel test asks matched() instead.
  std::string craft(const std::vector<ItemStack>& g, int width = 3) {
    return reg.crafts().get_craft_result(CraftMethod::normal, width, g).output.to_string();
  }
  Registry reg;
};

// A shaped recipe may sit anywhere in the grid, but its cells must keep their relative places and
// the rest of the grid must be empty.
TEST_F(CraftTest, ShapedMatchesAnywhereButNeverMirrored) {
  // M M / M S / . S
  reg.register_craft(CraftRecipe::shaped("pkg:axe", {{"pkg:steel_ingot", "pkg:steel_ingot"},
                                                     {"pkg:steel_ingot", "group:stick"},
                                                     {"", "group:stick"}}));
  reg.register_craft(CraftRecipe::shaped("pkg:torch 4", {{"group:coal"}, {"group:stick"}}));
  const char* I = "pkg:steel_ingot";
  const char* S = "pkg:stick";
  struct Case {
    const char* what;
    std::vector<ItemStack> g;
    const char* out;
  };
  // The mirrored axe trims to I I / S I / S . and so starts with the same ingot as the recipe; it
  // takes a comparison of the later cells to reject it. The bottom right torch fills indices 5 and
  // 8, which is column 2 in rows 1 and 2, and trims to the recipe's one by two shape.
  const std::vector<Case> cases = {
      {"axe at the left", grid({I, I, "", I, S, "", "", S, ""}), "pkg:axe"},
      {"axe at the right", grid({"", I, I, "", I, S, "", "", S}), "pkg:axe"},
      {"mirrored axe does not match", grid({I, I, "", S, I, "", S, "", ""}), ""},
      {"a missing cell does not match", grid({I, I, "", I, S, "", "", "", ""}), ""},
      {"an extra item does not match", grid({I, I, S, I, S, "", "", S, ""}), ""},
      {"torch at the top left", grid({"pkg:coal", "", "", S, "", "", "", "", ""}), "pkg:torch 4"},
      {"torch at the bottom right, other coal",
       grid({"", "", "", "", "", "pkg:charcoal", "", "", S}), "pkg:torch 4"},
      {"torch split across columns does not match",
       grid({"pkg:coal", "", "", "", S, "", "", "", ""}), ""},
      {"torch upside down does not match", grid({S, "", "", "pkg:coal", "", "", "", "", ""}), ""},
      {"empty grid", grid({"", "", "", "", "", "", "", "", ""}), ""},
  };
  for (const auto& c : cases) {
    // Adds the case's name to a failure message, since all cases fail on the same line.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(craft(c.g), c.out);
  }
  // With width 1 the two stacks lie above each other, which is the torch's shape.
  EXPECT_EQ(craft({ItemStack("pkg:coal"), ItemStack("pkg:stick")}, 1), "pkg:torch 4")
      << "a grid one wide";
  // Index 3 at width 3 is row 1, column 0, right below the coal. The last row has just one of its
  // three cells, and the absent ones have to count as empty instead of being read past the end.
  EXPECT_EQ(craft({ItemStack("pkg:coal"), ItemStack(), ItemStack(), ItemStack("pkg:stick")}, 3),
            "pkg:torch 4")
      << "a grid shorter than its width says";
}

TEST_F(CraftTest, RecipeRowsShorterThanTheWidthAreEmptyCells) {
  // The widest row sets the width, and the short second row is padded with "" to fill it.
  CraftRecipe r = CraftRecipe::shaped("pkg:glass", {{"pkg:sand", "pkg:sand"}, {"pkg:sand"}});
  EXPECT_EQ(r.width, 2);
  EXPECT_EQ(r.height(), 2);
  EXPECT_EQ(r.items, (std::vector<std::string>{"pkg:sand", "pkg:sand", "pkg:sand", ""}));
  reg.register_craft(r);
  // The padded cell is part of the shape: index 7 must be empty here, and the next check puts sand
  // there and gets nothing.
  EXPECT_EQ(craft(grid({"", "", "", "pkg:sand", "pkg:sand", "", "pkg:sand", "", ""})), "pkg:glass");
  EXPECT_EQ(craft(grid({"", "", "", "pkg:sand", "pkg:sand", "", "pkg:sand", "pkg:sand", ""})), "");
}

TEST_F(CraftTest, ShapelessAnyOrder) {
  reg.register_craft(
      CraftRecipe::shapeless("pkg:bronze_ingot", {"pkg:steel_ingot", "pkg:copper_ingot"}));
  reg.register_craft(CraftRecipe::shapeless("pkg:milk", {"group:sand", "group:sand", "pkg:wood"}));
  EXPECT_EQ(craft(grid({"", "", "pkg:copper_ingot", "", "", "", "pkg:steel_ingot", "", ""})),
            "pkg:bronze_ingot");
  EXPECT_EQ(craft(grid({"pkg:steel_ingot", "pkg:copper_ingot", "", "", "", "", "", "", ""})),
            "pkg:bronze_ingot");
  EXPECT_EQ(craft(grid({"pkg:steel_ingot", "pkg:copper_ingot", "pkg:copper_ingot", "", "", "", "",
                        "", ""})),
            "")
      << "an extra ingredient";
  // Two stacks for two ingredients, so the count fits, but no stack can serve as the copper.
  EXPECT_EQ(craft(grid({"pkg:steel_ingot", "pkg:steel_ingot", "", "", "", "", "", "", ""})), "");
  // Each "group:sand" ingredient needs a stack of its own: one takes the sand and the other the
  // desert sand, leaving the wood for the plain ingredient. The check after this has three stacks
  // too, but a single sand.
  EXPECT_EQ(craft(grid({"pkg:sand", "", "pkg:wood", "", "pkg:desert_sand", "", "", "", ""})),
            "pkg:milk");
  EXPECT_EQ(craft(grid({"pkg:sand", "", "pkg:wood", "", "pkg:wood", "", "", "", ""})), "");
}

TEST_F(CraftTest, GroupsNeedEveryListedGroup) {
  // A comma list asks for all its groups at once. Desert sand is in "sand" but not in "falling",
  // so it fails.
  reg.register_craft(CraftRecipe::shaped("pkg:glass", {{"group:sand,falling"}}));
  EXPECT_EQ(craft(grid({"", "", "", "", "pkg:sand", "", "", "", ""})), "pkg:glass");
  EXPECT_EQ(craft(grid({"", "", "", "", "pkg:desert_sand", "", "", "", ""})), "");
}

TEST_F(CraftTest, PlainRecipesWinOverGroupRecipes) {
  // The group recipe is registered first on purpose. Both recipes accept junglewood, so the torch
  // result shows that a plain name beats a group whatever the order here.
  reg.register_craft(CraftRecipe::shaped("pkg:stick 4", {{"group:wood"}}));
  reg.register_craft(CraftRecipe::shaped("pkg:torch", {{"pkg:junglewood"}}));
  EXPECT_EQ(craft(grid({"pkg:junglewood", "", "", "", "", "", "", "", ""})), "pkg:torch");
  EXPECT_EQ(craft(grid({"pkg:wood", "", "", "", "", "", "", "", ""})), "pkg:stick 4");
}

TEST_F(CraftTest, AliasesResolveInRecipesGridsAndOutputs) {
  reg.register_alias("old_ingot", "pkg:steel_ingot");
  reg.register_alias("old_sandstone", "pkg:sandstone");
  // Both the output and an ingredient are aliases. The result must carry the registered name,
  // whether the grid holds the alias or the real item, and a listing by the alias must find the
  // recipe.
  reg.register_craft(CraftRecipe::shaped("old_sandstone", {{"old_ingot", "pkg:sand"}}));
  EXPECT_EQ(craft(grid({"pkg:steel_ingot", "pkg:sand", "", "", "", "", "", "", ""})),
            "pkg:sandstone");
  EXPECT_EQ(craft(grid({"old_ingot", "pkg:sand", "", "", "", "", "", "", ""})), "pkg:sandstone");
  EXPECT_EQ(reg.crafts().get_all_recipes("old_sandstone").size(), 1u);
}

TEST_F(CraftTest, UnknownNamesMatchOnceRegistered) {
  // Recipes may name items that don't exist yet, as ingredient or as output. They are accepted but
  // make nothing until the item is registered.
  reg.register_craft(CraftRecipe::shapeless("pkg:glass", {"later:thing"}));
  reg.register_craft(CraftRecipe::shapeless("later:product", {"pkg:wood"}));
  const auto g = grid({"later:thing", "", "", "", "", "", "", "", ""});
  EXPECT_EQ(craft(g), "");
  EXPECT_EQ(craft(grid({"pkg:wood", "", "", "", "", "", "", "", ""})), "")
      << "an unregistered output makes nothing";
  // Queries have already run by now, so anything the registry compiled for them must not outlive a
  // new item registration, or the two checks below would still get "".
  item("later:thing");
  item("later:product");
  EXPECT_EQ(craft(g), "pkg:glass");
  EXPECT_EQ(craft(grid({"pkg:wood", "", "", "", "", "", "", "", ""})), "later:product");
}

TEST_F(CraftTest, ReplacementsGoIntoTheCellOrToThePlayer) {
  CraftRecipe r = CraftRecipe::shapeless("pkg:milk", {"pkg:sand", "group:water_bucket"});
  // The pair is keyed by the group as the recipe writes it, yet has to apply to the actual water
  // bucket in the grid.
  r.replacements = {{"group:water_bucket", "pkg:bucket_empty"}};
  reg.register_craft(r);
  auto g = grid({"pkg:bucket_water", "pkg:sand 3", "", "", "", "", "", "", ""});
  CraftResult res = reg.crafts().get_craft_result(CraftMethod::normal, 3, g);
  ASSERT_TRUE(res.matched());
  EXPECT_EQ(res.output.to_string(), "pkg:milk");
  // The single bucket is used up, which frees its cell for the empty one, so nothing is left over
  // for the player.
  EXPECT_EQ(res.decremented_grid[0].to_string(), "pkg:bucket_empty");
  EXPECT_EQ(res.decremented_grid[1].to_string(), "pkg:sand 2");
  EXPECT_TRUE(res.replacements.empty());

  // With two buckets one stays in the cell, so the empty bucket has no room there and comes back
  // in the replacements list.
  g[0] = ItemStack("pkg:bucket_water", 2);
  res = reg.crafts().get_craft_result(CraftMethod::normal, 3, g);
  EXPECT_EQ(res.decremented_grid[0].to_string(), "pkg:bucket_water");
  ASSERT_EQ(res.replacements.size(), 1u);
  EXPECT_EQ(res.replacements[0].to_string(), "pkg:bucket_empty");
}

TEST_F(CraftTest, EachReplacementPairServesOneCell) {
  // Two buckets are consumed but one pair is listed, so the first cell gets an empty bucket and
  // the second ends up empty. A recipe that should return both needs the pair twice.
  CraftRecipe r = CraftRecipe::shapeless("pkg:milk", {"pkg:bucket_water", "pkg:bucket_water"});
  r.replacements = {{"pkg:bucket_water", "pkg:bucket_empty"}};
  reg.register_craft(r);
  auto g = grid({"pkg:bucket_water", "pkg:bucket_water", "", "", "", "", "", "", ""});
  CraftResult res = reg.crafts().get_craft_result(CraftMethod::normal, 3, g);
  EXPECT_EQ(res.decremented_grid[0].to_string(), "pkg:bucket_empty");
  EXPECT_TRUE(res.decremented_grid[1].empty());
}

TEST_F(CraftTest, ToolRepair) {
  // The first case traced: wear 49152 leaves 16384 of 65536, so two tools leave 32768 together,
  // which is a wear of 32768. The bonus is 0.02 * 65536, rounded to 1311, and 32768 - 1311 gives
  // 31457. In the second case the sum passes 65536, so the wear stops at 0.
  reg.register_craft(CraftRecipe::toolrepair(-0.02));
  struct Case {
    const char* what;
    const char* a;
    const char* b;
    const char* out;
  };
  // Remaining 16384 + 16384, plus a bonus of 1311 wear taken off.
  const std::vector<Case> cases = {
      {"two worn tools", "pkg:pick 1 49152", "pkg:pick 1 49152", "pkg:pick 1 31457"},
      {"combined past new is new", "pkg:pick 1 1000", "pkg:pick 1 2000", "pkg:pick"},
      {"different tools", "pkg:pick 1 100", "pkg:axe 1 100", ""},
      {"not tools", "pkg:wood", "pkg:wood", ""},
      {"a fresh tool is not repaired", "pkg:pick", "pkg:pick 1 30000", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The tools lie at indices 0 and 7, since a repair doesn't depend on where they are.
    EXPECT_EQ(craft(grid({c.a, "", "", "", "", "", "", c.b, ""})), c.out);
  }
  auto g = grid({"pkg:pick 1 49152", "pkg:pick 1 49152", "pkg:wood", "", "", "", "", "", ""});
  EXPECT_EQ(craft(g), "") << "a third item spoils the repair";
}

TEST_F(CraftTest, CookingAndFuel) {
  // No time is given here, and the result below is expected to report 3 for it.
  reg.register_craft(CraftRecipe::cooking("pkg:glass", "group:sand"));
  reg.register_craft(CraftRecipe::cooking("pkg:charcoal", "pkg:tree", 7.5));
  CraftRecipe lava = CraftRecipe::fuel("pkg:bucket_lava", 60);
  lava.replacements = {{"pkg:bucket_lava", "pkg:bucket_empty"}};
  reg.register_craft(lava);

  CraftResult r =
      reg.crafts().get_craft_result(CraftMethod::cooking, 1, {ItemStack("pkg:sand", 5)});
  EXPECT_EQ(r.output.to_string(), "pkg:glass");
  EXPECT_EQ(r.time, 3);
  EXPECT_EQ(r.decremented_grid[0].to_string(), "pkg:sand 4");
  r = reg.crafts().get_craft_result(CraftMethod::cooking, 1, {ItemStack("pkg:tree")});
  EXPECT_EQ(r.time, 7.5);
  EXPECT_TRUE(r.decremented_grid[0].empty());
  EXPECT_FALSE(
      reg.crafts().get_craft_result(CraftMethod::cooking, 1, {ItemStack("pkg:wood")}).matched());
  // Both stacks could be cooked singly, so it is the second item that makes this fail.
  EXPECT_FALSE(
      reg.crafts()
          .get_craft_result(CraftMethod::cooking, 2, {ItemStack("pkg:sand"), ItemStack("pkg:sand")})
          .matched())
      << "cooking takes one item";
  EXPECT_FALSE(
      reg.crafts().get_craft_result(CraftMethod::normal, 1, {ItemStack("pkg:tree")}).matched())
      << "methods do not mix";

  // A fuel recipe has a burn time but no output, so matched() is what tells success from failure.
  r = reg.crafts().get_craft_result(CraftMethod::fuel, 1, {ItemStack("pkg:bucket_lava")});
  ASSERT_TRUE(r.matched());
  EXPECT_TRUE(r.output.empty());
  EXPECT_EQ(r.time, 60);
  EXPECT_EQ(r.decremented_grid[0].to_string(), "pkg:bucket_empty");
}

TEST_F(CraftTest, ListingRemovalAndOrder) {
  reg.register_craft(CraftRecipe::shaped("pkg:stick 4", {{"group:wood"}}));
  reg.register_craft(CraftRecipe::cooking("pkg:stick", "pkg:tree"));
  reg.register_craft(CraftRecipe::shapeless("pkg:stick 2", {"pkg:tree"}));
  reg.register_craft(CraftRecipe::shapeless("pkg:glass", {"pkg:sand"}));
  // Recipes are found by item name, ignoring the count in "pkg:stick 4", across all methods and in
  // registration order.
  auto all = reg.crafts().get_all_recipes("pkg:stick");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->output, "pkg:stick 4");
  EXPECT_EQ(all[0]->width, 1);
  EXPECT_EQ(all[0]->items, std::vector<std::string>{"group:wood"}) << "kept as written";
  EXPECT_EQ(all[1]->method(), CraftMethod::cooking);
  EXPECT_EQ(all[2]->kind, CraftKind::shapeless);
  EXPECT_EQ(all[2]->width, 0);

  // Without a method argument this removes the shaped and the shapeless recipe, which both belong
  // to the normal method, and leaves the cooking one in place.
  EXPECT_EQ(reg.clear_craft_by_output("pkg:stick"), 2) << "the normal method only";
  EXPECT_EQ(reg.crafts().get_all_recipes("pkg:stick").size(), 1u);
  EXPECT_EQ(craft(grid({"pkg:wood", "", "", "", "", "", "", "", ""})), "");
  EXPECT_EQ(reg.clear_craft_by_output("pkg:stick", CraftMethod::cooking), 1);
  ASSERT_EQ(reg.crafts().all().size(), 1u);
  EXPECT_EQ(reg.crafts().all()[0].output, "pkg:glass");
}

TEST_F(CraftTest, CraftGridConsumesOneSet) {
  CraftRecipe r = CraftRecipe::shapeless("pkg:milk", {"pkg:bucket_water", "pkg:sand"});
  r.replacements = {{"pkg:bucket_water", "pkg:bucket_empty"}};
  reg.register_craft(r);
  auto g = grid({"pkg:bucket_water 2", "", "", "", "pkg:sand 2", "", "", "", ""});
  // Unlike get_craft_result, this takes the ingredients out of g itself. One bucket remains in
  // cell 0, so the empty bucket is returned as a replacement.
  auto out = craft_grid(reg, g, 3);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->output.to_string(), "pkg:milk");
  ASSERT_EQ(out->replacements.size(), 1u);
  EXPECT_EQ(g[0].to_string(), "pkg:bucket_water");
  EXPECT_EQ(g[4].to_string(), "pkg:sand");
  // The second call uses up the last set, and now the empty bucket fits into cell 0.
  out = craft_grid(reg, g, 3);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->replacements.empty());
  EXPECT_EQ(g[0].to_string(), "pkg:bucket_empty");
  EXPECT_TRUE(g[4].empty());
  const auto before = g;
  EXPECT_FALSE(craft_grid(reg, g, 3));
  EXPECT_EQ(g, before) << "no match changes nothing";
}

TEST_F(CraftTest, BadRecipesNeverMatch) {
  // Filled in by hand because shaped() works out the width from its rows, and this recipe needs a
  // width that doesn't fit its items.
  CraftRecipe zero_width;
  zero_width.kind = CraftKind::shaped;
  zero_width.output = "pkg:glass";
  zero_width.items = {"pkg:sand"};
  reg.register_craft(zero_width);
  reg.register_craft(CraftRecipe::shaped("pkg:glass", {{"", ""}}));
  // An ingredient that lists no group must not match everything just because there is no group
  // left to fail.
  reg.register_craft(CraftRecipe::shapeless("pkg:glass", {"group:"}));
  // The ingredient is fine and would match the sand below; the output string is what rules this
  // recipe out.
  reg.register_craft(CraftRecipe::shapeless("not an item string \"", {"pkg:sand"}));
  EXPECT_EQ(craft(grid({"pkg:sand", "", "", "", "", "", "", "", ""})), "");
  // A width of 0 can't divide the stacks into rows, so the query must answer with no match.
  EXPECT_EQ(craft({ItemStack("pkg:sand")}, 0), "");
}

// "air" is no item: a recipe cell naming it (or an alias of it) matches neither an empty cell
// nor a stack named "air", so such a recipe is never made.
TEST_F(CraftTest, ACellOfAirNeverMatches) {
  reg.register_alias("mapgen_air", "air");
  reg.register_craft(CraftRecipe::shaped("pkg:pick", {{"air", "air"}, {"", "group:stick"}}));
  reg.register_craft(CraftRecipe::shaped("pkg:axe", {{"mapgen_air", "pkg:stick"}}));
  reg.register_craft(CraftRecipe::shapeless("pkg:shovel", {"pkg:stick", "ignore"}));
  reg.register_craft(CraftRecipe::cooking("pkg:glass", "unknown", 3));
  struct Case {
    const char* what;
    std::vector<ItemStack> grid;
    int width;
  };
  // Each grid puts the stick just where its recipe wants it, so the cell that names air or
  // "ignore" alone decides the result. In the first two, the stick at index 4 is the lower right
  // of the two by two shape whose top row is air.
  const std::vector<Case> cases = {
      {"empty cells", grid({"", "", "", "", "pkg:stick", "", "", "", ""}), 3},
      {"air stacks", grid({"air", "air", "", "", "pkg:stick", "", "", "", ""}), 3},
      {"alias: empty cell", grid({"", "pkg:stick", "", "", "", "", "", "", ""}), 3},
      {"alias: air stack", grid({"air", "pkg:stick", "", "", "", "", "", "", ""}), 3},
      {"shapeless", {ItemStack("pkg:stick"), ItemStack("ignore")}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(craft(c.grid, c.width), "") << c.what;
  // Asked separately because craft() queries the normal method and would not reach a cooking
  // recipe.
  EXPECT_EQ(reg.crafts()
                .get_craft_result(CraftMethod::cooking, 1, {ItemStack("unknown")})
                .output.to_string(),
            "");
}

TEST(CraftMethodNames, RoundTrip) {
  for (CraftMethod m : {CraftMethod::normal, CraftMethod::cooking, CraftMethod::fuel})
    EXPECT_EQ(parse_craft_method(craft_method_name(m)), m);
  // An empty name is accepted as the normal method, while an unknown one gives no value.
  EXPECT_EQ(parse_craft_method(""), CraftMethod::normal);
  EXPECT_FALSE(parse_craft_method("baking"));
}

}  // namespace
}  // namespace engine
