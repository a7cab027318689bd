/*
 * Sends form fields as a player's window would and checks what becomes of them in the player's
 * state and in the window text. kit_events fills a world with items, recipes, pages and buttons;
 * the fixture builds a new world from it for each test, in the small layout, and lets one player
 * join. Some steps call apply_filter or set_inventory_formspec directly, or write to the state, to
 * set up a condition. Within a test the submissions build on one another, so their order matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/gannock/gannock.h"
#include "mods/gannock/test_util.h"

namespace {

using gannock::test::Kit;

void kit_events(engine::Loader& l) {
  using gannock::test::item;
  // Counting from 100 gives every number three digits, so the order by name is also the order by
  // number.
  for (int i = 0; i < 50; ++i) {
    std::string n = std::to_string(100 + i);
    item(l, "kit:i" + n, "Item " + n);
    // The recipe is what brings the item into the browser of a player who is not creative.
    gannock::test::shaped(l, "kit:i" + n, {{"kit:base"}});
  }
  // No recipe makes it, so the browser leaves it out for sam. It is the one member of the group
  // wood, which the group button needs.
  item(l, "kit:base", "Base", {{"wood", 1}});
  item(l, "kit:two", "Two ways");
  gannock::test::shaped(l, "kit:two", {{"kit:base", "kit:base"}});
  // A second recipe for the same item, a column instead of a row, so that the guide has an
  // alternate to turn to.
  gannock::test::shaped(l, "kit:two", {{"kit:base"}, {"kit:base"}});
  // The page function keeps only the pointer, so the text has to outlive the world; string
  // literals do.
  auto page = [](const char* text) {
    return gannock::PageDef{
        [text](engine::World&, const std::string&, const gannock::Layout&) -> gannock::PageResult {
          engine::Window f;
          f.label({0, 0}, text);
          return {f.str()};
        }};
  };
  gannock::register_page(l, "craftguide", page("the guide"));
  gannock::register_page(l, "other", page("another page"));
  // Without an action, a press shows the page of the same name, registered just above.
  gannock::register_button(l, "other", {.image = "other.png"});
  gannock::register_button(
      l, "act", {.image = "act.png", .action = [](engine::World& w, engine::ObjectHandle p) {
                   w.chat_send(p.player_name(), "acted");
                 }});
}

class GannockEvents : public ::testing::Test {
 protected:
  void SetUp() override { k.join("sam"); }
  // The setting gives the small layout to a player without "qz_full"; the page starts expected
  // below count on its 24 items a page.
  Kit k{kit_events, {{"gannock_lite", "true"}}};
};

TEST_F(GannockEvents, JoinShowsTheCraftPageWithTheFullList) {
  const auto& ps = k.ps("sam");
  EXPECT_EQ(ps.current_page, "craft");
  EXPECT_EQ(ps.current_index, 1);
  EXPECT_EQ(ps.activefilter, "");
  EXPECT_EQ(ps.active_search_direction, "recipe");
  EXPECT_EQ(ps.filtered_items_list_size, 51);  // fifty items and "Two ways"
  EXPECT_TRUE(gannock::test::has_element(k.window("sam"), "label", 1, "Crafting"));
  // 51 items at 24 a page make two full pages and a third with 3 items.
  EXPECT_TRUE(gannock::test::has_element(k.window("sam"), "label", 1, "Page: 1 of 3"));
}

TEST_F(GannockEvents, PagerMovesWithinTheList) {
  // 51 items, 24 a page: pages start at 1, 25 and 49.
  struct Step {
    const char* button;
    int index;
  };
  // Each step starts where the one before stopped. Three pages on from 1 would pass the end, so
  // forward3 stops at the last page start, 49; rewind3 from there stops at 1.
  const std::vector<Step> steps{
      {"forward1", 25}, {"forward1", 49}, {"forward1", 49},  {"rewind1", 25},  {"rewind3", 1},
      {"rewind1", 1},   {"forward3", 49}, {"start_list", 1}, {"end_list", 49}, {"rewind3", 1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.button);
    k.submit("sam", {{s.button, "1"}});
    EXPECT_EQ(k.ps("sam").current_index, s.index);
  }
  EXPECT_TRUE(gannock::test::has_element(k.window("sam"), "label", 1, "Page: 1 of 3"));
  k.submit("sam", {{"end_list", "1"}});
  EXPECT_TRUE(gannock::test::has_element(k.window("sam"), "label", 1, "Page: 3 of 3"));
}

TEST_F(GannockEvents, PagerOnAnEmptyListStaysAtOne) {
  // With no items there is no last page to compute a start from, yet the index has to stay at 1
  // and not fall to 0 or below.
  gannock::apply_filter(k.w(), "sam", "no such item", "recipe");
  for (const char* b : {"forward1", "forward3", "end_list", "rewind1", "rewind3", "start_list"}) {
    k.submit("sam", {{b, "1"}});
    EXPECT_EQ(k.ps("sam").current_index, 1) << b;
  }
}

TEST_F(GannockEvents, IndexFollowsAChangeOfPageSize) {
  k.submit("sam", {{"end_list", "1"}});
  EXPECT_EQ(k.ps("sam").current_index, 49);
  // The full layout shows 56 a page: one page only.
  k.w().grant_privilege("sam", "qz_full");
  k.submit("sam", {{"rewind1", "1"}});
  EXPECT_EQ(k.ps("sam").current_index, 1);
  k.w().revoke_privilege("sam", "qz_full");
  k.ps("sam").current_index = 30;  // not a page start
  // Showing the page moves the index back to the start of its page: 30 lies in the page from 25 to
  // 48, so it becomes 25.
  gannock::set_inventory_formspec(k.w(), "sam", "craft");
  EXPECT_EQ(k.ps("sam").current_index, 25);
}

TEST_F(GannockEvents, SearchKeepsTheTextAndFilters) {
  k.submit("sam", {{"searchbox", "Item 14"}, {"searchbutton", ""}});
  const auto& ps = k.ps("sam");
  EXPECT_EQ(ps.current_searchbox, "Item 14");
  EXPECT_EQ(ps.activefilter, "Item 14");
  // The ten are "Item 140" to "Item 149", found by description, since their names have no "item"
  // in them.
  EXPECT_EQ(ps.filtered_items_list_size, 10);
  // The search text is cut (at a whole character).
  std::string long_text = std::string(127, 'a') + "\xc3\xa9" + "tail";
  // The two-byte character takes bytes 128 and 129. A cut between them would leave half a
  // character, so it goes as a whole and 127 letters remain.
  k.submit("sam", {{"searchbox", long_text}, {"searchbutton", ""}});
  EXPECT_EQ(ps.current_searchbox, std::string(127, 'a'));
  // Without the button the box is not taken.
  k.submit("sam", {{"searchbox", "Base"}});
  EXPECT_EQ(ps.current_searchbox, std::string(127, 'a'));
  // The button without a box field counts as an empty search, which brings back the full list.
  k.submit("sam", {{"searchbutton", ""}});
  EXPECT_EQ(ps.current_searchbox, "");
  EXPECT_EQ(ps.filtered_items_list_size, 51);
}

TEST_F(GannockEvents, ToolbarButtonsShowTheirPageOrAct) {
  k.submit("sam", {{"other", "1"}});
  EXPECT_EQ(k.ps("sam").current_page, "other");
  EXPECT_TRUE(gannock::test::has_element(k.window("sam"), "label", 1, "another page"));
  k.submit("sam", {{"act", "1"}});
  EXPECT_EQ(k.w().outbox().last_chat_to("sam"), "acted");
  EXPECT_EQ(k.ps("sam").current_page, "other");
}

TEST_F(GannockEvents, ItemButtonOpensTheGuideAndAlternateCycles) {
  // 58 is the decimal code of the colon, so the field names kit:two. No recipe takes that item,
  // and the guide opens on it all the same.
  k.submit("sam", {{"item_button_usage_kit_58_two", "1"}});
  const auto& ps = k.ps("sam");
  EXPECT_EQ(ps.current_item, "kit:two");
  EXPECT_EQ(ps.current_craft_direction, "usage");
  EXPECT_EQ(ps.current_page, "craftguide");
  k.submit("sam", {{"item_button_recipe_kit_58_two", "1"}});
  EXPECT_EQ(ps.current_craft_direction, "recipe");
  EXPECT_EQ(ps.alternate, 1);
  k.submit("sam", {{"alternate", "1"}});
  EXPECT_EQ(ps.alternate, 2);
  k.submit("sam", {{"alternate", "1"}});
  EXPECT_EQ(ps.alternate, 1);
  // A new item starts at its first recipe again; an item of one recipe stays at 1.
  k.submit("sam", {{"alternate", "1"}});
  // The press before this one left alternate at 2, so the 1 expected next can only come from the
  // change of item.
  k.submit("sam", {{"item_button_recipe_kit_58_i100", "1"}});
  EXPECT_EQ(ps.alternate, 1);
  k.submit("sam", {{"alternate", "1"}});
  EXPECT_EQ(ps.alternate, 1);
  // A group with a member is a valid item.
  k.submit("sam", {{"item_button_usage_group_58_wood", "1"}});
  EXPECT_EQ(ps.current_item, "group:wood");
}

TEST_F(GannockEvents, BadFieldsChangeNothing) {
  // An item with two recipes is chosen so that an "alternate" taken by mistake would show as 2.
  k.submit("sam", {{"item_button_recipe_kit_58_two", "1"}});
  // A copy, because a reference would follow the live state and compare it with itself.
  const gannock::PlayerState before = k.ps("sam");
  const std::string window = k.window("sam");
  // Each case pairs the fields with the form they come from. Under the empty form name the field
  // itself is malformed or names an unknown direction or item; under the other names the fields
  // would work in the inventory window but come from a different form.
  const std::vector<std::pair<engine::Fields, std::string>> cases{
      {{{"item_button_bogus_kit_58_i100", "1"}}, ""},
      {{{"item_button_recipe_kit_58_missing", "1"}}, ""},
      {{{"item_button_recipe_group_58_nothing", "1"}}, ""},
      {{{"item_button_recipe_", "1"}}, ""},
      {{{"item_button_recipe", "1"}}, ""},
      {{{"item_button_usage_", "1"}}, ""},  // the hand "" is no item to show
      {{{"xitem_button_recipe_kit_58_i100", "1"}}, ""},
      {{{"item_button_recipe_kit_58_i100", "1"}}, "other_form"},
      {{{"forward1", "1"}}, "kit:chest"},
      {{{"other", "1"}}, "other_form"},
      {{{"alternate", "1"}}, "other_form"},
      {{{"searchbutton", "1"}, {"searchbox", "x"}}, "other_form"},
  };
  // Nothing is reset between cases, so a change made by one also fails those after it.
  for (const auto& [fields, form] : cases) {
    SCOPED_TRACE(fields[0].first + " on \"" + form + "\"");
    EXPECT_TRUE(k.submit("sam", fields, form));  // it reached the packages
    const auto& ps = k.ps("sam");
    EXPECT_EQ(ps.current_item, before.current_item);
    EXPECT_EQ(ps.current_page, before.current_page);
    EXPECT_EQ(ps.current_index, before.current_index);
    EXPECT_EQ(ps.alternate, before.alternate);
    EXPECT_EQ(ps.current_searchbox, before.current_searchbox);
    EXPECT_EQ(k.window("sam"), window);
  }
}

}  // namespace
