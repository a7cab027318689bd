/*
 * Drives the creative inventory the way a client does and checks what comes back. The tests build
 * a world through Kit with a chosen set of items, join a player, then submit window fields or move
 * stacks. A page press changes the player's Record and the window text; Kit's start and counter
 * read the result out of that text, while record and the detached list are compared directly. The
 * setting creative_mode can change in mid-test, so several checks depend on the order of the calls
 * before them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/server/inventory_actions.h"
#include "mods/mordak/test_util.h"

namespace {

using mordak::test::Kit;

// The list is addressed by its owner's name, separately from the client that makes the move, so a
// test can let one player reach for another's list.
engine::InvEnd creative_slot(const std::string& player, int index) {
  return {engine::InvLocation::of_detached(mordak_inventory::inventory_name(player)), "main",
          index};
}
// The empty player name stands for whichever client makes the move: when sam moves a stack to
// own("main", 0), it arrives in sam's slot 0.
engine::InvEnd own(const std::string& list, int index) {
  return {engine::InvLocation::of_player(""), list, index};
}

// Presses the buttons one at a time and compares the start slot after each, so a wrong wrap shows
// at the press that caused it and not just in the final counter.
TEST(CreativeInventory, Paging) {
  struct Case {
    const char* what;
    int items;
    std::vector<const char*> presses;
    std::vector<int> starts;  // after each press
    const char* counter;      // at the end
  };
  // Starts move in steps of 24 and wrap at both ends. With 50 items page_count gives floor(49 / 24
  // + 1) = 3, so the starts are 0, 24 and 48, and a third press forward returns to 0. With exactly
  // 48 items it gives floor(47 / 24 + 1) = 2, so going back from 0 lands on 24 and not on an empty
  // page at 48. With no items it gives 0, hence the counter "1 / 0".
  const std::vector<Case> cases = {
      {"50: forward wraps",
       50,
       {"mordak_next", "mordak_next", "mordak_next"},
       {24, 48, 0},
       "1 / 3"},
      {"50: back from page 1", 50, {"mordak_prev", "mordak_prev"}, {48, 24}, "2 / 3"},
      {"48: back to page 2", 48, {"mordak_prev"}, {24}, "2 / 2"},
      {"48: other buttons keep the page", 48, {"mordak_next", "quit"}, {24, 24}, "2 / 2"},
      {"24: one page", 24, {"mordak_next", "mordak_prev"}, {0, 0}, "1 / 1"},
      {"0 items", 0, {"mordak_next", "mordak_prev", "quit"}, {0, 0, 0}, "1 / 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kit k([&](engine::Loader& l) { mordak::test::items(l, "i", c.items); });
    k.join("sam");
    EXPECT_EQ(k.start("sam"), 0);
    for (size_t i = 0; i < c.presses.size(); ++i) {
      ASSERT_TRUE(k.submit("sam", {{c.presses[i], "1"}}).ok);
      EXPECT_EQ(k.start("sam"), c.starts[i]) << c.presses[i];
    }
    EXPECT_EQ(k.counter("sam"), c.counter);
    // Paging must leave the size alone; it changes when the list is rebuilt for a filter.
    EXPECT_EQ(mordak_inventory::record(k.w(), "sam")->size, c.items);
  }
}

// All 30 names of the first group contain a 4 and none of the 20 others do, so the filter "4" must
// yield 30 items on two pages. The player names have a hyphen, an underscore and a digit because
// the name becomes part of the detached inventory's name.
TEST(CreativeInventory, PagingWithDigitFilterAndOddNames) {
  Kit k([](engine::Loader& l) {
    mordak::test::items(l, "four4_", 30);
    mordak::test::items(l, "other_", 20);
  });
  for (const char* name : {"sam", "a-b", "x_9"}) {
    SCOPED_TRACE(name);
    k.join(name);
    ASSERT_TRUE(k.submit(name, {{"search", "1"}, {"filter", "4"}}).ok);
    k.tw.step();
    EXPECT_EQ(mordak_inventory::record(k.w(), name)->size, 30);
    EXPECT_EQ(k.start(name), 0);
    // The text field travels along with a page press. Without "search" among the fields it must
    // not start a new search, which would put the player back on the first page.
    ASSERT_TRUE(k.submit(name, {{"mordak_next", "1"}, {"filter", "4"}}).ok);
    EXPECT_EQ(k.start(name), 24);
    EXPECT_EQ(k.counter(name), "2 / 2");
    // This press carries no filter field, yet the stored filter still holds: 24 + 24 passes the 30
    // matches and wraps to 0, whereas the unfiltered 50 items would have a page at 48.
    ASSERT_TRUE(k.submit(name, {{"mordak_next", "1"}}).ok);
    EXPECT_EQ(k.start(name), 0);
  }
}

TEST(CreativeInventory, ListRule) {
  Kit k([](engine::Loader& l) {
    mordak::test::item(l, "kit:stone", "Stone");
    mordak::test::item(l, "kit:cobblestone", "Cobblestone");
    // The filter looks in the item name and not in the description, so a search for "stone" must
    // miss this one.
    mordak::test::item(l, "kit:rock", "Stone-like rock");
    mordak::test::item(l, "kit:stone_hidden", "Hidden", {{"not_in_creative_inventory", 1}});
    // Hiding takes the group value 1 exactly; an item with the value 2 stays listed.
    mordak::test::item(l, "kit:stone_two", "Listed", {{"not_in_creative_inventory", 2}});
    mordak::test::item(l, "kit:stone_nameless", "");
    // The filter text is made lower case but item names are not, so "stone" does not match this
    // name, although the unfiltered list has it.
    mordak::test::item(l, "kit:Stone_upper", "Upper");
  });
  using L = std::vector<std::string>;
  // The order is byte by byte, which puts the capital S before every lower-case letter. The hidden
  // item and the one with an empty description are absent.
  EXPECT_EQ(mordak_inventory::creative_list(k.w(), std::nullopt),
            (L{"kit:Stone_upper", "kit:cobblestone", "kit:rock", "kit:stone", "kit:stone_two"}));
  k.join("sam");
  ASSERT_TRUE(k.submit("sam", {{"search", "1"}, {"filter", "STONE"}}).ok);
  EXPECT_EQ(mordak_inventory::record(k.w(), "sam")->filter, "stone");
  engine::Inventory* inv =
      k.w().inventory(engine::InvLocation::of_detached(mordak_inventory::inventory_name("sam")));
  ASSERT_NE(inv, nullptr);
  std::vector<std::string> listed;
  for (const engine::ItemStack& s : inv->get_list("main")) listed.push_back(s.to_string());
  EXPECT_EQ(listed, (L{"kit:cobblestone", "kit:stone", "kit:stone_two"}));
  k.tw.step();
  const auto fields = engine::test::form_elements(k.window("sam"), "field");
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].text(4), "stone");
  ASSERT_TRUE(k.submit("sam", {{"clear", "1"}}).ok);
  // Clearing brings back the five items of the unfiltered list and leaves the filter unset, which
  // differs from an empty text.
  EXPECT_EQ(mordak_inventory::record(k.w(), "sam")->size, 5);
  EXPECT_FALSE(mordak_inventory::record(k.w(), "sam")->filter);
}

// The input is 5 + 300 = 305 bytes and is cut to 128 after which it must be lower case throughout
// its visible start. The characters ] and ; separate elements and their parts in the window text,
// so unescaped they would break the field apart.
TEST(CreativeInventory, FilterIsCutAndEscaped) {
  Kit k([](engine::Loader& l) { mordak::test::items(l, "i", 3); });
  k.join("sam");
  ASSERT_TRUE(k.submit("sam", {{"search", "1"}, {"filter", "a]b;c" + std::string(300, 'Q')}}).ok);
  k.tw.step();
  const std::string& f = *mordak_inventory::record(k.w(), "sam")->filter;
  EXPECT_EQ(f.size(), mordak_inventory::kFilterMax);
  EXPECT_EQ(f.substr(0, 6), "a]b;cq");
  const auto elems = engine::test::parse_form(k.window("sam"));
  // The parser marks a piece it cannot read with an empty type, so this loop catches a filter that
  // spilled out of its field.
  for (const auto& e : elems) ASSERT_FALSE(e.type.empty()) << "malformed window";
  // Parsing undoes the escaping, so the field must give back exactly the stored text.
  EXPECT_EQ(engine::test::form_elements(k.window("sam"), "field")[0].text(4), f);
}

// Pins the layout by looking for elements with a given text at a given part, counted from 0.
TEST(CreativeInventory, WindowElements) {
  Kit k([](engine::Loader& l) { mordak::test::items(l, "i", 30); });
  k.join("sam");
  const std::string form = k.window("sam");
  const auto elems = engine::test::parse_form(form);
  using engine::test::find_form_element;
  ASSERT_NE(find_form_element(elems, "size", 0, "13,7.5"), nullptr);
  EXPECT_NE(find_form_element(elems, "bgcolor", 0, "#0C0C0CB4"), nullptr);
  EXPECT_NE(find_form_element(elems, "listcolors", 0, "#00000066"), nullptr);
  EXPECT_NE(find_form_element(elems, "image", 2, "gui_hb_bg.png"), nullptr);
  EXPECT_NE(find_form_element(elems, "image", 2, "gui_furnace_arrow_bg.png^[transformR270"),
            nullptr);
  EXPECT_NE(find_form_element(elems, "list", 1, "craft"), nullptr);
  EXPECT_NE(find_form_element(elems, "list", 1, "craftpreview"), nullptr);
  EXPECT_NE(find_form_element(elems, "list", 0, "detached:mordak_trash"), nullptr);
  EXPECT_NE(find_form_element(elems, "label", 1, "Trash:"), nullptr);
  EXPECT_NE(find_form_element(elems, "button", 2, "mordak_prev"), nullptr);
  EXPECT_NE(find_form_element(elems, "button", 2, "mordak_next"), nullptr);
  EXPECT_NE(find_form_element(elems, "button", 3, "?"), nullptr);
  EXPECT_NE(find_form_element(elems, "button", 3, "X"), nullptr);
  EXPECT_NE(find_form_element(elems, "tooltip", 1, "Search"), nullptr);
  EXPECT_NE(find_form_element(elems, "tooltip", 1, "Reset"), nullptr);
  const auto* list = k.creative_list("sam");
  ASSERT_NE(list, nullptr);
  // 4 by 6 slots make 24, the same as kPageSize. Should one change without the other, pages would
  // hide items or show some twice.
  EXPECT_EQ(list->text(3), "4,6");
  // The hotbar row and the three rows after it.
  int mains = 0;
  for (const auto& e : engine::test::form_elements(form, "list"))
    mains += e.text(0) == "current_player" && e.text(1) == "main";
  EXPECT_EQ(mains, 2);
  std::vector<std::string> ring;
  for (const auto& e : engine::test::form_elements(form, "listring"))
    ring.push_back(e.text(0) + " " + e.text(1));
  // The ring is compared in order, with the player's main list standing between the craft grid and
  // the creative list as well as at the start.
  EXPECT_EQ(ring, (std::vector<std::string>{"current_player main", "current_player craft",
                                            "current_player main", "detached:mordak_sam main"}));
  EXPECT_EQ(k.counter("sam"), "1 / 2");
}

// Follows one list through taking, putting, moving within it, a second player and the setting
// being switched off.
TEST(CreativeInventory, TakesPutsAndTheSetting) {
  Kit k([](engine::Loader& l) { mordak::test::items(l, "i", 3); });
  k.join("sam");
  // Capturing has to begin before the first take, whose log line is checked below.
  k.w().log().start_capture();
  engine::ActionResult r = k.client("sam").move_item(creative_slot("sam", 0), own("main", 0));
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(k.inv("sam").get_stack("main", 0).to_string(), "kit:iaa");
  EXPECT_TRUE(k.w().log().captured_contains(engine::LogLevel::action,
                                            "sam takes \"kit:iaa\" from creative inventory"));
  // The slot keeps its item; taking again works.
  engine::Inventory* list =
      k.w().inventory(engine::InvLocation::of_detached(mordak_inventory::inventory_name("sam")));
  EXPECT_EQ(list->get_stack("main", 0).to_string(), "kit:iaa");
  EXPECT_TRUE(k.client("sam").move_item(creative_slot("sam", 0), own("main", 1)).ok);
  // Nothing goes in.
  EXPECT_FALSE(k.client("sam").move_item(own("main", 0), creative_slot("sam", 2)).ok);
  // A refused put must leave the stack with the player.
  EXPECT_EQ(k.inv("sam").get_stack("main", 0).to_string(), "kit:iaa");
  // Moves inside the list are allowed.
  EXPECT_TRUE(k.client("sam").move_item(creative_slot("sam", 0), creative_slot("sam", 1)).ok);

  // Another player cannot reach sam's list.
  k.join("ann");
  EXPECT_FALSE(k.client("ann").move_item(creative_slot("sam", 0), own("main", 0)).ok);

  // sam's list and record already exist at this point, so the refusals below show that the setting
  // is read at the time of the move and not just at join.
  k.w().settings().set_bool("creative_mode", false);
  EXPECT_FALSE(k.client("sam").move_item(creative_slot("sam", 0), own("main", 5)).ok);
  EXPECT_FALSE(k.client("sam").move_item(creative_slot("sam", 0), creative_slot("sam", 1)).ok);
  EXPECT_FALSE(
      k.client("sam")
          .move_item(own("main", 0), {engine::InvLocation::of_detached("mordak_trash"), "main", 0})
          .ok);
  EXPECT_TRUE(k.inv("sam").get_stack("main", 5).empty());
}

// The whole stack of 7 goes in with one move, and the trash slot is empty again afterwards, ready
// for the next stack.
TEST(CreativeInventory, Trash) {
  Kit k([](engine::Loader& l) { mordak::test::items(l, "i", 3); });
  k.join("sam");
  k.inv("sam").set_stack("main", 0, engine::ItemStack("kit:iab", 7));
  const engine::InvEnd trash{engine::InvLocation::of_detached("mordak_trash"), "main", 0};
  engine::ActionResult r = k.client("sam").move_item(own("main", 0), trash);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.count, 7);
  EXPECT_TRUE(k.inv("sam").get_stack("main", 0).empty());
  EXPECT_TRUE(k.w().inventory(trash.loc)->is_empty("main"));
}

// inventory_name("trash") is "mordak_trash", the name of the shared slot. Such a player gets no
// list of their own, since filling it would overwrite the slot that everyone uses.
TEST(CreativeInventory, PlayerNamedTrash) {
  Kit k([](engine::Loader& l) { mordak::test::items(l, "i", 30); });
  // The error is logged during the join, so capturing starts first.
  k.w().log().start_capture();
  k.join("trash");
  EXPECT_TRUE(k.w().log().captured_contains(engine::LogLevel::error,
                                            "\"mordak_trash\" is taken; trash gets no"));
  // Its name would be the shared trash's: the only list of that name is the trash slot.
  int lists = 0;
  for (const auto& e : engine::test::form_elements(k.window("trash"), "list"))
    lists += e.text(0) == "detached:mordak_trash";
  EXPECT_EQ(lists, 1);
  // Still one slot: the 30 items were not written into the shared inventory.
  EXPECT_EQ(k.w().inventory(engine::InvLocation::of_detached("mordak_trash"))->get_size("main"), 1);
  ASSERT_TRUE(k.submit("trash", {{"mordak_next", "1"}}).ok);
  // With no list the size stays 0, and a page press must cope with that: the player remains on
  // page 1 of 0.
  EXPECT_EQ(k.counter("trash"), "1 / 0");
  EXPECT_FALSE(
      k.client("trash")
          .move_item({engine::InvLocation::of_detached("mordak_trash"), "main", 0}, own("main", 0))
          .ok);
}

TEST(CreativeInventory, AnyWindowSetsTheCreativeWindow) {
  Kit k([](engine::Loader& l) { mordak::test::items(l, "i", 30); });
  k.join("sam");
  k.w().set_inventory_window("sam", "size[1,1]");
  // A submission from an unrelated window is enough to put the creative window back, at start 0.
  ASSERT_TRUE(k.submit("sam", {{"ok", "1"}}, "some:form").ok);
  EXPECT_EQ(k.start("sam"), 0);
  // A window that is not the creative window pages from the start.
  ASSERT_TRUE(k.submit("sam", {{"mordak_next", "1"}}).ok);
  k.w().set_inventory_window("sam", "size[1,1]");
  ASSERT_TRUE(k.submit("sam", {{"mordak_next", "1"}}).ok);
  // Paging on from the 24 reached before would pass the 30 items and wrap to 0. Getting 24 shows
  // that the count began at 0 again, because the window was not the one stored in the record.
  EXPECT_EQ(k.start("sam"), 24);
}

TEST(CreativeInventory, OffAtLoadThenOn) {
  Kit k([](engine::Loader& l) { mordak::test::items(l, "i", 30); }, false);
  k.join("sam");
  EXPECT_EQ(mordak_inventory::record(k.w(), "sam"), nullptr);
  ASSERT_TRUE(k.submit("sam", {{"mordak_next", "1"}}).ok);
  EXPECT_EQ(k.creative_list("sam"), nullptr);
  // Trash exists, but refuses while creative mode is off.
  ASSERT_NE(k.w().inventory(engine::InvLocation::of_detached("mordak_trash")), nullptr);
  k.w().settings().set_bool("creative_mode", true);
  // Switching the setting on needs no second join. A submission leaves the player with a record,
  // and its button counts as well, so the start is 24 and not 0.
  ASSERT_TRUE(k.submit("sam", {{"mordak_next", "1"}}).ok);
  ASSERT_NE(mordak_inventory::record(k.w(), "sam"), nullptr);
  EXPECT_EQ(k.start("sam"), 24);
  EXPECT_TRUE(k.client("sam").move_item(creative_slot("sam", 0), own("main", 0)).ok);
}

}  // namespace
