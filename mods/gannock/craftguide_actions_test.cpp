/*
 * Drives the craft guide's buttons the way a player would: a test opens an item through its item
 * button, submits a button's field and compares the inventory lists afterwards. Opening comes
 * first because the handlers take the recipe or item from the player's stored state, not from the
 * field. The larger tests run a table of cases on one player, so lists and privileges are set
 * again for each case. The others cover the page shown afterwards, recipes that must be refused,
 * and which fields and windows count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/gannock/gannock.h"
#include "mods/gannock/test_util.h"

namespace {

using gannock::test::Kit;
using V = std::vector<std::string>;

// The first list is taken by value, so the caller's own stays as it was.
V plus(V a, const V& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A small set of items in which each recipe exercises one rule of the grid. kit:a and kit:b share
// the wood group, so a group ingredient has a choice to make.
void kit_actions(engine::Loader& l) {
  using gannock::test::item;
  item(l, "kit:a", "A", {{"wood", 1}});
  item(l, "kit:b", "B", {{"wood", 1}});
  item(l, "kit:c", "C", {{"stone", 1}});
  item(l, "kit:d", "D");
  item(l, "kit:ab", "AB");
  item(l, "kit:four", "Four");
  item(l, "kit:plank", "Plank");
  item(l, "kit:wide", "Wide");
  item(l, "kit:dust", "Dust");
  // The last argument is the stack limit; GiveMe relies on it to get a single tool from a request
  // for 10.
  item(l, "kit:tool", "Tool", {}, 1);
  gannock::test::shaped(l, "kit:ab", {{"kit:a"}, {"kit:b"}});
  // Registered before the other recipes that take kit:c, which makes it usage 1 of that item; a
  // later test counts on this.
  gannock::test::shapeless(l, "kit:four", {"kit:a", "kit:b", "kit:c", "kit:d"});
  gannock::test::shaped(l, "kit:plank", {{"group:wood", "group:wood"}, {"kit:c", ""}});
  // Four in a row, one more than the craft grid can hold.
  gannock::test::shaped(l, "kit:wide", {{"kit:a", "kit:a", "kit:a", "kit:a"}});
  gannock::test::shaped(l, "kit:tool", {{"kit:c"}, {"kit:c"}});
  // A recipe whose type has no use for the craft grid.
  l.register_craft(engine::CraftRecipe::cooking("kit:dust", "kit:c"));
}

class GannockActions : public ::testing::Test {
 protected:
  void SetUp() override { k.join("sam"); }
  // Goes through the real item button, which also sets the alternate back to 1. The assertion
  // leaves only this helper when it fails, not the test that called it.
  void open(const std::string& item, const std::string& dir = "recipe") {
    k.submit("sam", {{"item_button_" + dir + "_" + gannock::mangle_for_formspec(item), "1"}});
    ASSERT_EQ(k.ps("sam").current_item, item);
  }
  // Empties all 32 slots before filling the first ones, so nothing remains from an earlier case.
  void main(const V& stacks) {
    k.inv("sam").set_list("main", std::vector<engine::ItemStack>(32));
    for (size_t i = 0; i < stacks.size(); ++i)
      k.inv("sam").set_stack("main", int(i), engine::ItemStack::parse(stacks[i]));
  }
  // Trailing empty slots are dropped so that expected lists can be short. Empty slots in between
  // stay as "", which keeps positions visible: in a grid list, index 3 is the first cell of the
  // second row.
  V list(const std::string& name) {
    V out;
    for (const auto& s : k.inv("sam").get_list(name)) out.push_back(s.to_string());
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }
  Kit k{kit_actions};
};

// Each case gives the main list and grid before the press and both after it, so an item lost or
// doubled on the way shows up as well as a wrong cell.
TEST_F(GannockActions, CraftToGrid) {
  struct Case {
    const char* name;
    const char* item;
    const char* button;
    V main, grid_before;
    V grid, main_after;
  };
  // In "a group cell keeps its item", the first cell holds kit:a and so draws kit:a in both
  // passes. The second is empty, takes kit:b as the first wood in the main list, and stays with
  // it. That leaves 3 and 2 in the grid and 3 of each in the main list; the kit:c cell stays empty
  // as there is none.
  const std::vector<Case> cases{
      {"all of A over B",
       "kit:ab",
       "max",
       {"kit:a 5", "kit:b 3"},
       {},
       {"kit:a 5", "", "", "kit:b 3"},
       {}},
      {"one",
       "kit:ab",
       "1",
       {"kit:a 5", "kit:b 3"},
       {},
       {"kit:a", "", "", "kit:b"},
       {"kit:a 4", "kit:b 2"}},
      {"ten",
       "kit:ab",
       "10",
       {"kit:b 3", "kit:a 20"},
       {},
       {"kit:a 10", "", "", "kit:b 3"},
       {"", "kit:a 10"}},
      {"shapeless four: first row and the first cell of the second",
       "kit:four",
       "1",
       {"kit:d", "kit:c", "kit:b", "kit:a"},
       {},
       {"kit:a", "kit:b", "kit:c", "kit:d"},
       {}},
      {"a group takes the first member in the main list",
       "kit:plank",
       "1",
       {"kit:c 2", "kit:b 2", "kit:a 2"},
       {},
       {"kit:b", "kit:b", "", "kit:c"},
       {"kit:c", "", "kit:a 2"}},
      {"a group cell keeps its item",
       "kit:plank",
       "2",
       {"kit:b 5", "kit:a 5"},
       {"kit:a", "", "", ""},
       {"kit:a 3", "kit:b 2"},
       {"kit:b 3", "kit:a 3"}},
      {"a full cell takes nothing",
       "kit:ab",
       "max",
       {"kit:a 5", "kit:b 3"},
       {"kit:a 99"},
       {"kit:a 99", "", "", "kit:b 3"},
       {"kit:a 5"}},
      {"another item in a cell blocks it",
       "kit:ab",
       "max",
       {"kit:a 5", "kit:b 3"},
       {"kit:c"},
       {"kit:c", "", "", "kit:b 3"},
       {"kit:a 5"}},
      {"wider than the grid is refused", "kit:wide", "max", {"kit:a 9"}, {}, {}, {"kit:a 9"}},
      {"a text that is no number is all",
       "kit:ab",
       "abc",
       {"kit:a 5", "kit:b 3"},
       {},
       {"kit:a 5", "", "", "kit:b 3"},
       {}},
      {"thirty digits are capped",
       "kit:ab",
       "123456789012345678901234567890",
       {"kit:a 200", "kit:b 3"},
       {},
       {"kit:a 99", "", "", "kit:b 3"},
       {"kit:a 101"}},
      {"below one is nothing",
       "kit:ab",
       "-3",
       {"kit:a 5", "kit:b 3"},
       {},
       {},
       {"kit:a 5", "kit:b 3"}},
      {"zero is nothing", "kit:ab", "0", {"kit:a 5", "kit:b 3"}, {}, {}, {"kit:a 5", "kit:b 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    main(c.main);
    // The grid is cleared to nine empty slots, since the previous case left its items there.
    k.inv("sam").set_list("craft", std::vector<engine::ItemStack>(9));
    for (size_t i = 0; i < c.grid_before.size(); ++i)
      k.inv("sam").set_stack("craft", int(i), engine::ItemStack::parse(c.grid_before[i]));
    // Needed in each round: the previous press may have moved the player to the craft page, and
    // the recipe differs between cases.
    open(c.item);
    k.submit("sam", {{std::string("craftguide_craft_") + c.button, "1"}});
    EXPECT_EQ(list("craft"), c.grid);
    EXPECT_EQ(list("main"), c.main_after);
  }
}

TEST_F(GannockActions, CraftToGridShowsTheCraftPageWithTheResult) {
  main({"kit:a 5", "kit:b 3"});
  open("kit:ab");
  k.submit("sam", {{"craftguide_craft_1", "1"}});
  EXPECT_EQ(k.ps("sam").current_page, "craft");
  // The preview holds the result although nobody touched the grid by hand, so the handler has to
  // ask for the prediction itself.
  EXPECT_EQ(k.inv("sam").get_stack("craftpreview", 0).to_string(), "kit:ab");
}

TEST_F(GannockActions, CraftToGridNeedsAGridRecipeOnShow) {
  main({"kit:c 5"});
  // Cooking has no craft grid.
  open("kit:dust");
  // kit:c is in the main list and is the ingredient, so only the type of the recipe can stop the
  // move.
  k.submit("sam", {{"craftguide_craft_max", "1"}});
  EXPECT_EQ(list("craft"), V{});
  // Usage 1 of kit:c is the shapeless Four, which takes it third: the recipe on show counts,
  // whatever the direction.
  open("kit:c", "usage");
  k.submit("sam", {{"craftguide_craft_1", "1"}});
  // The other three ingredients are missing, yet kit:c still goes to its own place, the third
  // cell.
  EXPECT_EQ(list("craft"), (V{"", "", "kit:c"}));
  // No current item, or an alternate past the list: nothing.
  k.inv("sam").set_list("craft", std::vector<engine::ItemStack>(9));
  // Set directly, as the buttons would not leave an alternate beyond the end of the list.
  k.ps("sam").alternate = 7;
  k.submit("sam", {{"craftguide_craft_1", "1"}});
  k.ps("sam").current_item.clear();
  k.submit("sam", {{"craftguide_craft_1", "1"}});
  EXPECT_EQ(list("craft"), V{});
  // One of the five went into the grid in the usage step; the refused presses took nothing more.
  EXPECT_EQ(list("main"), V{"kit:c 4"});
}

TEST_F(GannockActions, GiveMe) {
  struct Case {
    const char* name;
    const char* item;
    const char* button;
    bool give_priv;
    V main, after;
  };
  // In the case that does not fit, 31 slots are full of kit:d and the last holds 90 of kit:a, so 9
  // of the 99 asked for go in and the rest are dropped.
  const std::vector<Case> cases{
      {"without give nothing", "kit:a", "99", false, {}, {}},
      {"one", "kit:a", "1", true, {}, {"kit:a"}},
      {"zero", "kit:a", "0", true, {}, {}},
      {"not digits", "kit:a", "-5", true, {}, {}},
      {"a word", "kit:a", "max", true, {}, {}},
      {"over 99 is 99", "kit:a", "150", true, {}, {"kit:a 99"}},
      {"thirty digits", "kit:a", "999999999999999999999999999999", true, {}, {"kit:a 99"}},
      {"a tool is one", "kit:tool", "10", true, {}, {"kit:tool"}},
      {"what does not fit is not given", "kit:a", "99", true, plus(V(31, "kit:d 99"), {"kit:a 90"}),
       plus(V(31, "kit:d 99"), {"kit:a 99"})},
      {"a group gives its first member", "group:wood", "10", true, {}, {"kit:a 10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    main(c.main);
    // Set in both directions for each case, because the world and its privileges outlive a round
    // of the loop.
    if (c.give_priv)
      k.w().grant_privilege("sam", "give");
    else
      k.w().revoke_privilege("sam", "give");
    // For group:wood the stored item remains the group name, and give_me picks the member at the
    // press.
    open(c.item);
    k.submit("sam", {{std::string("craftguide_giveme_") + c.button, "1"}});
    EXPECT_EQ(list("main"), c.after);
  }
}

TEST_F(GannockActions, FieldsCountAtTheStartOfTheNameOnTheInventoryWindowOnly) {
  // With the privilege granted and the ingredients at hand, a field that was wrongly accepted
  // would change a list.
  k.w().grant_privilege("sam", "give");
  main({"kit:a 5", "kit:b 3"});
  open("kit:ab");
  // Pairs of field and window name: a prefix that is not at the start of the field, or a correct
  // field sent from another window.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"xcraftguide_craft_1", ""},
      {"craftguide_craft_1", "kit:chest"},
      {"my_craftguide_giveme_9", ""},
      {"craftguide_giveme_9", "other_form"},
  };
  for (const auto& [field, form] : cases) {
    SCOPED_TRACE(field + " on \"" + form + "\"");
    EXPECT_TRUE(k.submit("sam", {{field, "1"}}, form));  // it reached the packages
    EXPECT_EQ(list("main"), (V{"kit:a 5", "kit:b 3"}));
    EXPECT_EQ(list("craft"), V{});
  }
  // The first such field decides.
  k.submit("sam", {{"craftguide_giveme_1", "1"}, {"craftguide_craft_1", "1"}});
  // The give field was submitted first, so one kit:ab arrives and the craft field after it is not
  // acted on.
  EXPECT_EQ(list("main"), (V{"kit:a 5", "kit:b 3", "kit:ab"}));
  EXPECT_EQ(list("craft"), V{});
}

}  // namespace
