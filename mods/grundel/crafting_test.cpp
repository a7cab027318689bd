/*
 * Checks the registered recipes both as a whole and by example. Some tests walk over the
 * registry's recipe list, so a new recipe is covered without being added here; the others use
 * tables of grids with the output expected. For the walks, members finds the items behind a group
 * entry, grid_of lays a recipe out as a player would, and craft asks the registry what that grid
 * makes. Results are compared as item strings with their counts, and where it matters by the
 * identity of the matched recipe.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/core/strings.h"
#include "engine/testing/fixture.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/test_util.h"

namespace {

using Grid = std::vector<std::string>;  // 3 x 3, row-major, "" empty

// The helpers are static and only read the registry, so no test here leaves anything behind for
// another.
class Recipes : public grundel::test::SharedWorldTest<Recipes> {
 protected:
  static const engine::Registry& reg() { return w().registry(); }
  static engine::CraftResult craft(const Grid& grid, int width = 3) {
    std::vector<engine::ItemStack> items;
    // Cell i of the grid is row i / width, column i % width, and an empty string becomes an empty
    // stack.
    for (const std::string& s : grid) items.push_back(engine::ItemStack::parse(s));
    return reg().crafts().get_craft_result(engine::CraftMethod::normal, width, items);
  }
  // Every registered item that has all the groups of a "group:a,b" entry.
  static std::vector<std::string> members(const std::string& entry) {
    std::vector<std::string> out;
    // Drops the six characters of "group:", so "group:a,b" gives the groups a and b. The caller
    // has to check the prefix first, since an item name would lose its start here.
    const auto groups = engine::split(entry.substr(6), ',');
    for (const std::string& name : reg().registration_order()) {
      // An item stays in only if its rating is above 0 in each listed group; a rating of 0 counts
      // as not being a member.
      bool all = true;
      for (const std::string& g : groups) all = all && reg().group(name, g) > 0;
      if (all) out.push_back(name);
    }
    return out;
  }
  // The grid a recipe asks for, at the top left, each group standing for `pick[group]` (its
  // first member when not chosen).
  static Grid grid_of(const engine::CraftRecipe& r,
                      const std::map<std::string, std::string>& pick) {
    Grid g(9);
    auto item = [&](const std::string& entry) -> std::string {
      if (!engine::starts_with(entry, "group:")) return entry;
      // The key is the full entry with its "group:" prefix. Cells with the same entry all get the
      // same member.
      auto it = pick.find(entry);
      if (it != pick.end()) return it->second;
      const auto m = members(entry);
      // A group without members leaves the cell empty instead of failing here;
      // EveryNamedItemExistsAndEveryGroupHasMembers reports such a group by name.
      return m.empty() ? "" : m.front();
    };
    if (r.kind == engine::CraftKind::shaped) {
      // Recipe items are packed at the recipe's own width, while the grid is always 3 wide. In a
      // recipe of width 2, item 3 is row 1, column 1 and goes to cell 4; item 4 is row 2, column 0
      // and goes to cell 6.
      for (size_t i = 0; i < r.items.size(); ++i)
        g[(i / size_t(r.width)) * 3 + i % size_t(r.width)] = item(r.items[i]);
    } else {
      // A shapeless recipe has no width to respect, so its items simply fill the first cells.
      for (size_t i = 0; i < r.items.size(); ++i) g[i] = item(r.items[i]);
    }
    return g;
  }
  static std::vector<const engine::CraftRecipe*> grid_recipes() {
    std::vector<const engine::CraftRecipe*> out;
    // r has to be a reference: its address is kept, and EachGridMatchesOnlyItsOwnRecipe compares
    // that address with the recipe the registry reports.
    for (const engine::CraftRecipe& r : reg().crafts().all())
      if (r.kind == engine::CraftKind::shaped || r.kind == engine::CraftKind::shapeless)
        out.push_back(&r);
    return out;
  }
};

TEST_F(Recipes, EveryNamedItemExistsAndEveryGroupHasMembers) {
  for (const engine::CraftRecipe& r : reg().crafts().all()) {
    if (!r.output.empty()) {
      // Parsing strips the count: "grundel:stick 4" is looked up as grundel:stick.
      const engine::ItemStack out = engine::ItemStack::parse(r.output);
      EXPECT_NE(reg().item(out.name()), nullptr) << r.output;
    }
    for (const std::string& entry : r.items) {
      if (entry.empty()) continue;
      if (engine::starts_with(entry, "group:"))
        EXPECT_FALSE(members(entry).empty()) << entry << " in the recipe for " << r.output;
      else
        EXPECT_NE(reg().item(entry), nullptr) << entry << " in the recipe for " << r.output;
    }
  }
}

// Each grid recipe, with each member of each of its groups, matches itself and no other.
TEST_F(Recipes, EachGridMatchesOnlyItsOwnRecipe) {
  for (const engine::CraftRecipe* r : grid_recipes()) {
    // Starts with one empty pick, so a recipe without groups is still tried once and one with
    // groups is tried with their first members. Each further pick sets one group to one member and
    // leaves the other groups at their first. An entry that fills several cells adds its picks
    // again for each cell, which only repeats the same grids.
    std::vector<std::map<std::string, std::string>> picks{{}};
    for (const std::string& entry : r->items)
      if (engine::starts_with(entry, "group:"))
        for (const std::string& m : members(entry)) picks.push_back({{entry, m}});
    for (const auto& pick : picks) {
      const Grid g = grid_of(*r, pick);
      const engine::CraftResult res = craft(g);
      // The output alone would not be enough: both axe shapes give the same item, and only the
      // recipe pointer compared next tells them apart.
      EXPECT_EQ(res.output.to_string(), r->output) << engine::join(g, " / ");
      EXPECT_EQ(res.recipe, r) << r->output << " from " << engine::join(g, " / ")
                               << " matched another recipe for "
                               << (res.recipe ? res.recipe->output : "nothing");
    }
  }
}

// Shapes are matched as they stand; a mirrored shape works only where it is a recipe itself.
TEST_F(Recipes, NoShapeMatchesMirrored) {
  for (const engine::CraftRecipe* r : grid_recipes()) {
    if (r->kind != engine::CraftKind::shaped) continue;
    // The copy keeps width and kind, and only the items are swapped within each row. For the axe
    // row "MS" at row 1 of width 2, cell 2 takes item 2 + (2 - 1 - 0) = 3, so the row becomes
    // "SM".
    engine::CraftRecipe mirrored = *r;
    for (int row = 0; row < r->height(); ++row)
      for (int col = 0; col < r->width; ++col)
        mirrored.items[size_t(row * r->width + col)] =
            r->items[size_t(row * r->width + (r->width - 1 - col))];
    // A symmetric shape is its own mirror and rightly matches itself, so there is nothing to test.
    if (mirrored.items == r->items) continue;
    const engine::CraftResult res = craft(grid_of(mirrored, {}));
    // No match is the usual good outcome. A match is accepted only if the recipe found is written
    // in exactly the mirrored form, as the second axe recipe is for the first.
    if (!res.matched()) continue;
    EXPECT_EQ(res.recipe->items, mirrored.items)
        << "the mirror of " << r->output << " matched " << res.recipe->output;
  }
}

TEST_F(Recipes, GridsGiveWhatThePlayerExpects) {
  const std::string S = "grundel:stick", W = "grundel:wood", P = "grundel:pine_wood";
  // T is cobble where the recipes ask for group:stone, so the pickaxe and furnace cases also show
  // that the group accepts it.
  const std::string I = "grundel:steel_ingot", T = "grundel:cobble";
  struct Case {
    const char* what;
    Grid grid;
    const char* output;  // "" : nothing
  };
  // Several grids place a small shape away from the top left corner, such as the axe in the right
  // column, because a shape may lie anywhere it fits. The pickaxe lacking one head cell has to
  // give nothing.
  const std::vector<Case> cases{
      {"trunk to planks", {"grundel:tree"}, "grundel:wood 4"},
      {"jungle trunk to its planks",
       {"", "", "", "", "grundel:jungletree"},
       "grundel:junglewood 4"},
      {"birch trunk to its planks", {"grundel:birch_tree"}, "grundel:birch_wood 4"},
      {"any planks to sticks", {"grundel:acacia_wood"}, "grundel:stick 4"},
      {"six sticks", {S, S, S, S, S, S}, "grundel:fence_wood 2"},
      {"sticks beside planks", {S, W, S, S, W, S}, "grundel:fence_wood 4"},
      {"sticks beside pine planks", {S, P, S, S, P, S}, "grundel:fence_pinewood 4"},
      {"axe", {W, W, "", W, S, "", "", S, ""}, "grundel:axe_wood"},
      {"mirrored axe", {W, W, "", S, W, "", S, "", ""}, "grundel:axe_wood"},
      {"mirrored axe, right column", {"", W, W, "", S, W, "", S, ""}, "grundel:axe_wood"},
      {"pickaxe", {T, T, T, "", S, "", "", S, ""}, "grundel:pick_stone"},
      {"pickaxe short of the top row", {T, T, "", "", S, "", "", S, ""}, ""},
      {"steel sword", {"", I, "", "", I, "", "", S, ""}, "grundel:sword_steel"},
      {"diamond shovel",
       {"grundel:diamond", "", "", S, "", "", S, "", ""},
       "grundel:shovel_diamond"},
      {"torch from coal", {"grundel:coal_lump", "", "", S}, "grundel:torch 4"},
      {"torch from charcoal", {"", "grundel:charcoal", "", "", S}, "grundel:torch 4"},
      {"four sand",
       {"grundel:sand", "grundel:sand", "", "grundel:sand", "grundel:sand"},
       "grundel:sandstone"},
      {"four desert sand",
       {"grundel:desert_sand", "grundel:desert_sand", "", "grundel:desert_sand",
        "grundel:desert_sand"},
       "grundel:sandstone"},
      {"mixed sand",
       {"grundel:sand", "grundel:desert_sand", "", "grundel:desert_sand", "grundel:sand"},
       "grundel:sandstone"},
      {"sandstone back to sand", {"grundel:sandstone"}, "grundel:sand 4"},
      {"clay lumps",
       {"grundel:clay_lump", "grundel:clay_lump", "", "grundel:clay_lump", "grundel:clay_lump"},
       "grundel:clay"},
      {"brick block to bricks", {"grundel:brick"}, "grundel:clay_brick 4"},
      {"mese crystal to fragments", {"grundel:mese_crystal"}, "grundel:mese_crystal_fragment 9"},
      {"fragments make nothing", Grid(9, "grundel:mese_crystal_fragment"), ""},
      {"nine coal", Grid(9, "grundel:coal_lump"), "grundel:coalblock"},
      {"coal block back", {"grundel:coalblock"}, "grundel:coal_lump 9"},
      {"nine snow", Grid(9, "grundel:snow"), "grundel:snowblock"},
      {"bronze anywhere", {"", "", "grundel:copper_ingot", "", "", "", I}, "grundel:bronze_ingot"},
      {"chest", {W, W, W, W, "", W, W, W, W}, "grundel:chest"},
      {"locked chest", {W, W, W, W, I, W, W, W, W}, "grundel:chest_locked"},
      {"furnace from cobble", Grid{T, T, T, T, "", T, T, T, T}, "grundel:furnace"},
      {"rails", {I, "", I, I, S, I, I, "", I}, "grundel:rail 24"},
      {"paper",
       {"", "", "", "grundel:papyrus", "grundel:papyrus", "grundel:papyrus"},
       "grundel:paper"},
      {"book", {"grundel:paper", "", "", "grundel:paper", "", "", "grundel:paper"}, "grundel:book"},
      {"book copy", {"grundel:book", "grundel:book_written"}, "grundel:book_written"},
      {"mese lamp",
       {"", "grundel:mese_crystal", "", "grundel:mese_crystal", "grundel:glass",
        "grundel:mese_crystal"},
       "grundel:meselamp"},
  };
  for (const Case& c : cases) {
    Grid g = c.grid;
    // The table leaves out trailing empty cells. {"grundel:tree"} grows from one cell to nine, the
    // added ones being empty strings.
    g.resize(9);
    // An unmatched grid has an empty output, which prints as "" and so equals the entry for
    // nothing.
    EXPECT_EQ(craft(g).output.to_string(), c.output) << c.what;
  }
}

TEST_F(Recipes, WornToolsOfOneKindCombine) {
  auto worn = [](const char* name, int wear) { return engine::ItemStack(name, 1, wear); };
  std::vector<engine::ItemStack> grid(9);
  grid[0] = worn("grundel:pick_steel", 40000);
  // Cells 0 and 4 touch only diagonally, so the repair is shown not to depend on a shape.
  grid[4] = worn("grundel:pick_steel", 40000);
  const engine::CraftResult r =
      reg().crafts().get_craft_result(engine::CraftMethod::normal, 3, grid);
  ASSERT_TRUE(r.matched());
  EXPECT_EQ(r.output.name(), "grundel:pick_steel");
  // The result has to be less worn than either of the two tools put in.
  EXPECT_LT(r.output.wear(), 40000);
  EXPECT_DOUBLE_EQ(r.recipe->additional_wear, -0.02);
  // Same material but another kind of tool: the pair must no longer combine.
  grid[4] = worn("grundel:axe_steel", 40000);
  EXPECT_FALSE(reg().crafts().get_craft_result(engine::CraftMethod::normal, 3, grid).matched());
}

TEST_F(Recipes, CookingResults) {
  struct Case {
    const char* input;
    const char* output;
  };
  const std::vector<Case> cases{
      {"grundel:sand", "grundel:glass"},
      {"grundel:desert_sand", "grundel:glass"},
      {"grundel:obsidian_shard", "grundel:obsidian_glass"},
      {"grundel:cobble", "grundel:stone"},
      {"grundel:mossycobble", "grundel:stone"},
      {"grundel:desert_cobble", "grundel:desert_stone"},
      {"grundel:iron_lump", "grundel:steel_ingot"},
      {"grundel:copper_lump", "grundel:copper_ingot"},
      {"grundel:gold_lump", "grundel:gold_ingot"},
      {"grundel:clay_lump", "grundel:clay_brick"},
      {"grundel:tree", "grundel:charcoal"},
      {"grundel:birch_tree", "grundel:charcoal"},
      {"grundel:stone", ""},
      {"grundel:wood", ""},
  };
  for (const Case& c : cases) {
    // Cooking takes a single stack in a grid of width 1. The stack holds 5 so that the amount used
    // up can be seen.
    const engine::CraftResult r = reg().crafts().get_craft_result(engine::CraftMethod::cooking, 1,
                                                                  {engine::ItemStack(c.input, 5)});
    EXPECT_EQ(r.output.to_string(), c.output) << c.input;
    // Inputs that cook to nothing have no time or remaining grid worth checking.
    if (r.matched()) {
      EXPECT_EQ(r.time, 3) << c.input;
      // One item is used for each cooking, so 5 go in and 4 remain.
      EXPECT_EQ(r.decremented_grid.at(0).to_string(), std::string(c.input) + " 4");
    }
  }
  // Burn times come from groups only.
  for (const engine::CraftRecipe& r : reg().crafts().all())
    EXPECT_NE(r.kind, engine::CraftKind::fuel) << r.items.at(0);
}

}  // namespace
