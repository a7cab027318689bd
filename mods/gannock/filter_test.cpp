/*
 * Checks which items a filter lists for a player, what it leaves in the player's state and window,
 * the listing by group, and the merging and sorting of a main list. kit_browse registers items
 * that differ in recipe, groups and description, and the fixture puts a creative player beside an
 * ordinary one, so one filter can give two lists. The sorting tests each build their own world
 * from kit_sort, fill chosen slots, sort, and compare the list as item strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/inventory/itemstack.h"
#include "mods/gannock/gannock.h"
#include "mods/gannock/test_util.h"

namespace {

using gannock::test::Kit;
using V = std::vector<std::string>;

void kit_browse(engine::Loader& l) {
  using gannock::test::item;
  item(l, "kit:stone", "Smooth rock");
  item(l, "kit:brick", "Stone Brick");
  item(l, "kit:plank", "Plank", {{"wood", 1}, {"flammable", 2}});
  // In the group stone without the word in its name or description, so "group:" filters and text
  // filters give different answers for it.
  item(l, "kit:log", "Log", {{"wood", 1}, {"stone", 1}});
  // The group keeps it out of the browser even though it has a recipe; at 0, as on the next item,
  // the group hides nothing.
  item(l, "kit:hidden", "Hidden stone", {{"not_in_creative_inventory", 1}});
  item(l, "kit:shown", "Shown stone", {{"not_in_creative_inventory", 0}});
  // The empty description keeps it out of the browser, even for a creative player and a filter
  // that its name contains.
  item(l, "kit:stone_nameless", "");
  item(l, "kit:dot", "A.B");
  item(l, "kit:bracket", "x[y");
  // Recipes for the stone, the plank, the hidden stone and the dot only.
  gannock::test::shaped(l, "kit:stone", {{"kit:brick"}});
  gannock::test::shaped(l, "kit:plank 4", {{"kit:log"}});
  gannock::test::shaped(l, "kit:hidden", {{"kit:log", "kit:log"}});
  gannock::test::shaped(l, "kit:dot", {{"kit:plank", "kit:log"}});
  // An empty result leaves both draw switches on, so the window still adds the main list and the
  // browser around a page with no content.
  gannock::register_page(l, "plain",
                         {[](engine::World&, const std::string&,
                             const gannock::Layout&) -> gannock::PageResult { return {}; }});
}

class GannockFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    k.join("sam");
    k.join("cat");
    k.w().grant_privilege("cat", "creative");
  }
  // Filters for the player, checks that the stored size agrees with the list, and returns a copy
  // that later filters do not change.
  V filter(const std::string& who, const std::string& text) {
    EXPECT_TRUE(gannock::apply_filter(k.w(), who, text, "recipe"));
    const auto& ps = k.ps(who);
    EXPECT_EQ(ps.filtered_items_list_size, int(ps.filtered_items_list.size()));
    return ps.filtered_items_list;
  }
  Kit k{kit_browse};
};

TEST_F(GannockFilter, ListsBrowsableItemsByNameOrDescription) {
  struct Case {
    const char* who;
    const char* filter;
    V items;
  };
  // For "STONE" the creative player gets kit:brick and kit:shown by description and kit:stone by
  // name, while kit:log is only in the group and stays out. For "group:wood" the other player
  // misses kit:log because no recipe makes it.
  const std::vector<Case> cases{
      // Creative players see every browsable item; others those with a recipe.
      {"cat",
       "",
       {"kit:bracket", "kit:brick", "kit:dot", "kit:log", "kit:plank", "kit:shown", "kit:stone"}},
      {"sam", "", {"kit:dot", "kit:plank", "kit:stone"}},
      {"cat", "STONE", {"kit:brick", "kit:shown", "kit:stone"}},
      {"sam", "STONE", {"kit:stone"}},
      {"cat", "rock", {"kit:stone"}},
      {"cat", "group:wood", {"kit:log", "kit:plank"}},
      {"sam", "group:wood", {"kit:plank"}},
      {"cat", "GROUP:WOOD,stone", {"kit:log"}},
      {"cat", "group:wood,,flammable,", {"kit:plank"}},
      {"cat", "group:wood, stone", {}},  // the second group is " stone"
      {"cat",
       "group:",
       {"kit:bracket", "kit:brick", "kit:dot", "kit:log", "kit:plank", "kit:shown", "kit:stone"}},
      {"cat", "group:flammable", {"kit:plank"}},  // any value above 0
      {"cat", ".", {"kit:dot"}},                  // no patterns: a dot is a dot
      {"cat", "[", {"kit:bracket"}},
      {"cat", "kit:s", {"kit:shown", "kit:stone"}},
      {"cat", "nothing like it", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.who) + " \"" + c.filter + "\"");
    EXPECT_EQ(filter(c.who, c.filter), c.items);
  }
}

TEST_F(GannockFilter, KeepsTheFilterAsTypedAndStartsAtTheFirstPage) {
  auto& ps = k.ps("cat");
  // A later page and a page other than the default are set first, to show that the filter resets
  // the index but leaves the page alone.
  ps.current_index = 25;
  ps.current_page = "plain";
  filter("cat", "STONE");
  EXPECT_EQ(ps.activefilter, "STONE");
  EXPECT_EQ(ps.current_index, 1);
  EXPECT_EQ(ps.active_search_direction, "recipe");
  // The current page is shown again, with the filter line.
  EXPECT_EQ(gannock::test::labels(k.window("cat")).back(), "Filter: STONE");
  gannock::apply_filter(k.w(), "cat", "", "usage");
  EXPECT_EQ(ps.active_search_direction, "usage");
  // The direction given to the filter becomes part of the field name of each browser button, with
  // the colon of kit:dot written as _58_.
  EXPECT_TRUE(gannock::test::has_element(k.window("cat"), "item_image_button", 3,
                                         "item_button_usage_kit_58_dot"));
}

TEST_F(GannockFilter, ItemsInGroupListEachNamedGroupItCarries) {
  // Registration order puts the plank first; the browser, sorted by name, would start with the
  // log.
  EXPECT_EQ(gannock::items_in_group(k.w(), "wood"), (V{"kit:plank", "kit:log"}));
  // Value 0 counts; an item in two named groups is listed twice.
  EXPECT_EQ(gannock::items_in_group(k.w(), "not_in_creative_inventory"),
            (V{"kit:hidden", "kit:shown"}));
  // The groups are tried item by item, so the two entries of kit:log stand next to each other.
  EXPECT_EQ(gannock::items_in_group(k.w(), "wood,stone"), (V{"kit:plank", "kit:log", "kit:log"}));
  EXPECT_TRUE(gannock::items_in_group(k.w(), "").empty());
}

// ---- sorting ----

void kit_sort(engine::Loader& l) {
  gannock::test::item(l, "kit:cobble", "Cobble");
  gannock::test::item(l, "kit:dirt", "Dirt");
  gannock::test::item(l, "kit:pick", "Pick", {}, 1);
}

// The list as item strings, without the empty slots at its end. A gap between stacks stays in as
// "" and so fails a comparison.
std::vector<std::string> main_list(engine::Inventory& inv) {
  std::vector<std::string> out;
  for (const auto& s : inv.get_list("main")) out.push_back(s.to_string());
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

TEST(GannockSort, MergesAndSortsTheMainList) {
  Kit k(kit_sort);
  k.join("sam");
  engine::Inventory& inv = k.inv("sam");
  auto put = [&](int i, const std::string& s) {
    inv.set_stack("main", i, engine::ItemStack::parse(s));
  };
  // Metadata is part of what must match for a merge, so this dirt may not join the plain dirt.
  engine::ItemStack signed_dirt("kit:dirt", 2);
  signed_dirt.meta().set_string("by", "sam");

  // The worn pick stands in an earlier slot than the new one, so the expected order can only come
  // from the wear.
  put(3, "kit:pick 1 500");
  put(5, "kit:cobble 40");
  put(9, "kit:dirt 5");
  put(20, "kit:cobble 30");
  inv.set_stack("main", 21, signed_dirt);
  put(22, "kit:pick");
  put(30, "kit:dirt 98");
  gannock::sort_inventory(k.w(), inv);
  // Cobble 70 in one stack; dirt 103 as 99 and 4 with the signed dirt apart after it; the
  // new pick before the worn one.
  EXPECT_EQ(main_list(inv),
            (V{"kit:cobble 70", "kit:dirt 99", "kit:dirt 4",
               engine::ItemStack(signed_dirt).to_string(), "kit:pick", "kit:pick 1 500"}));
  // Six stacks remain of the seven put in, but the list keeps all its slots.
  EXPECT_EQ(inv.get_size("main"), 32);
}

TEST(GannockSort, WholeStacksLeaveNoEmptyRemainder) {
  Kit k(kit_sort);
  k.join("sam");
  engine::Inventory& inv = k.inv("sam");
  inv.set_stack("main", 0, engine::ItemStack("kit:cobble", 66));
  // Three times 66 is 198, exactly two stacks of 99, so the split has to stop at 0 without adding
  // a third, empty stack.
  inv.set_stack("main", 7, engine::ItemStack("kit:cobble", 66));
  inv.set_stack("main", 8, engine::ItemStack("kit:cobble", 66));
  gannock::sort_inventory(k.w(), inv);
  EXPECT_EQ(main_list(inv), (V{"kit:cobble 99", "kit:cobble 99"}));
}

TEST(GannockSort, ListThatWouldOverflowStaysUnchanged) {
  Kit k(kit_sort);
  k.join("sam");
  engine::Inventory& inv = k.inv("sam");
  // Two slots only, so that one stack more than before is already too many.
  inv.set_size("main", 2);
  inv.set_stack("main", 0, engine::ItemStack("kit:cobble", 60));
  inv.set_stack("main", 1, engine::ItemStack("kit:dirt", 60));
  gannock::sort_inventory(k.w(), inv);  // fits: the order changes nothing here
  EXPECT_EQ(main_list(inv), (V{"kit:cobble 60", "kit:dirt 60"}));
  // A stack above its maximum (as a package may write it) would need a third slot.
  inv.set_stack("main", 0, engine::ItemStack("kit:dirt", 60));
  // 150 splits into 99 and 51, which with the 60 dirt makes three stacks for two slots. Dirt
  // stands first on purpose: a list that had been sorted would start with the cobble.
  inv.set_stack("main", 1, engine::ItemStack("kit:cobble", 150));
  gannock::sort_inventory(k.w(), inv);
  EXPECT_EQ(main_list(inv), (V{"kit:dirt 60", "kit:cobble 150"}));
}

}  // namespace
