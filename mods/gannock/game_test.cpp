// The interface over the base package's items and recipes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/strings.h"
#include "mods/gannock/gannock.h"
#include "mods/gannock/test_util.h"
#include "mods/grundel/test_util.h"

namespace {

// Used by the tests with a world of their own and by the shared world, so all of them run on the
// same packages and settings.
engine::test::TestWorldOptions game_options() {
  return grundel::test::world_options({gannock::test::lirrow_package(), gannock::test::package()}, {{"active_radius", "1"}});
}

TEST(GannockGame, TorchFromTheGuideIntoTheCraftGrid) {
  engine::test::TestWorld tw(game_options());
  tw.add_player("sam");
  // A reference into the player's record, so the checks further down see what the submitted fields
  // did to the lists.
  engine::Inventory& inv = tw.w().player_record("sam")->inventory;
  inv.add_item("main", engine::ItemStack("grundel:coal_lump", 2));
  inv.add_item("main", engine::ItemStack("grundel:stick", 2));
  const std::string joined = tw.w().inventory_window("sam");
  EXPECT_TRUE(gannock::test::has_element(joined, "image_button", 3, "craftguide"));
  EXPECT_NE(joined.find("Page: 1 of"), std::string::npos);

  engine::Client sam = tw.client("sam");
  // Has to come before the craft button, which acts on the item the guide is showing.
  sam.submit_window("", {{"item_button_recipe_grundel_58_torch", "1"}});
  const std::string guide = tw.w().inventory_window("sam");
  EXPECT_TRUE(gannock::test::has_element(guide, "textarea", 4, "Result: grundel:torch"));
  EXPECT_TRUE(gannock::test::has_element(guide, "label", 1, "To craft grid:"));
  sam.submit_window("", {{"craftguide_craft_1", "1"}});
  // The grid is three cells wide, so slot 3 lies directly below slot 0: coal over stick, the
  // torch's shape. One of each is moved, although the player holds two.
  EXPECT_EQ(inv.get_stack("craft", 0).to_string(), "grundel:coal_lump");
  EXPECT_EQ(inv.get_stack("craft", 3).to_string(), "grundel:stick");
  EXPECT_EQ(inv.get_stack("craftpreview", 0).to_string(), "grundel:torch 4");
  // Nothing to give without the privilege.
  sam.submit_window("", {{"craftguide_giveme_99", "1"}});
  // The four torches in the preview are in a list of their own and do not count here.
  EXPECT_FALSE(inv.contains_item("main", engine::ItemStack("grundel:torch")));
}

TEST(GannockGame, CreativeStoneFilter) {
  engine::test::TestWorld tw(game_options());
  tw.add_player("cat");
  // A creative player also gets the items that no recipe makes.
  tw.w().grant_privilege("cat", "creative");
  gannock::apply_filter(tw.w(), "cat", "STONE", "recipe");
  const auto& list = gannock::player_state(tw.w(), "cat").filtered_items_list;
  // The name grundel:cobble does not contain "stone", so that item has to be found by its
  // description.
  for (const char* item : {"grundel:stone", "grundel:cobble", "grundel:stonebrick"})
    EXPECT_NE(std::find(list.begin(), list.end(), item), list.end()) << item;
  for (const std::string& item : list) {
    const engine::ItemDef* def = tw.w().item_def(item);
    // Stops the test here, because the next check reads the definition through this pointer.
    ASSERT_NE(def, nullptr);
    EXPECT_TRUE(engine::to_lower(item).find("stone") != std::string::npos ||
                engine::to_lower(def->description).find("stone") != std::string::npos)
        << item;
  }
  EXPECT_TRUE(
      gannock::test::has_element(tw.w().inventory_window("cat"), "label", 1, "Filter: STONE"));
}

// The base takes this class as its template argument, which lets it reach the static options()
// without a test object.
class GannockGameShared : public grundel::test::SharedWorldTest<GannockGameShared> {
 public:
  static engine::test::TestWorldOptions options() { return game_options(); }
};

TEST_F(GannockGameShared, EveryRecipeIngredientLeadsSomewhere) {
  const gannock::CraftsFor& cf = gannock::crafts_for(w());
  EXPECT_FALSE(cf.recipe.empty());
  // Follows each recipe one step back: the item made must be registered, and each ingredient must
  // lead to a group member or to a list of uses.
  for (const auto& [item, recipes] : cf.recipe) {
    EXPECT_NE(w().item_def(item), nullptr) << item;
    for (const gannock::Recipe& r : recipes)
      for (const std::string& ing : r.items) {
        // An empty cell of a shaped recipe, not an ingredient.
        if (ing.empty()) continue;
        if (engine::starts_with(ing, "group:"))
          EXPECT_TRUE(gannock::get_group_item(w(), ing.substr(6)).item) << ing << " for " << item;
        else
          EXPECT_FALSE(cf.of("usage", ing).empty()) << ing << " for " << item;
      }
  }
  // Torches take any coal: the lump is used by name and as a group member.
  bool torch = false;
  // The output is a full item string, count included, so the comparison needs the " 4". The whole
  // list is searched, since the lump may have other uses.
  for (const auto& r : cf.of("usage", "grundel:coal_lump"))
    torch = torch || r.output == "grundel:torch 4";
  EXPECT_TRUE(torch);
}

}  // namespace
