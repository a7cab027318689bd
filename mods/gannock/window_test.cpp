/*
 * Checks the inventory window by building form strings for a test player and parsing them back
 * into elements, whose positions, names and texts are then compared. The name encoding is tested
 * first, on plain strings without a world. The window tests share one set of registered pages and
 * buttons, and build a second kit where they need the other layout. Several write the player's
 * state directly before asking for the form, since the browser draws from that state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/form.h"
#include "mods/gannock/gannock.h"
#include "mods/gannock/test_util.h"

namespace {

using engine::test::form_elements;
using engine::test::parse_form;
using gannock::test::Kit;
using gannock::test::labels;

// The samples include an empty string, control and high bytes, and the characters that have a
// meaning in a form. The string with the zero byte is given its length, because a plain literal
// would end there.
TEST(GannockMangle, EncodingRoundTrips) {
  const std::vector<std::string> texts{
      "grundel:stone", "a_b",    "", "x y\tz", "group:wood,stone", std::string("\0\xff\x80", 3),
      "[]\\;,",        "Ünïcode"};
  for (const std::string& t : texts) {
    std::string m = gannock::mangle_for_formspec(t);
    // Only letters, digits and underscores may appear in an element name. The cast matters because
    // isalnum is undefined for negative char values.
    for (char c : m) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_') << m;
    EXPECT_EQ(gannock::demangle_for_formspec(m), t) << m;
  }
  EXPECT_EQ(gannock::mangle_for_formspec("grundel:stone"), "grundel_58_stone");
  // The underscore is encoded as well; left alone, a name that happens to contain "_58_" would
  // decode to something else.
  EXPECT_EQ(gannock::mangle_for_formspec("_"), "_95_");
}

TEST(GannockMangle, MalformedRunsStayUndecoded) {
  // Thirty digits are far beyond 32 bits, so these cases fail if the decoder lets its number wrap.
  const std::string thirty(30, '7');
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases{
      {"_256_", "_256_"},
      {"_255_", "\xff"},
      {"_12", "_12"},
      {"a_58_b", "a:b"},
      {"_" + thirty + "_", "_" + thirty + "_"},
      {"_" + thirty + "_58_", "_" + thirty + ":"},
      {"__58_", "_:"},
      {"_058_", ":"},
      {"_x_", "_x_"},
      {"__", "__"},
      {"_-1_", "_-1_"},
      {"_", "_"},
  };
  // In the case of thirty digits followed by "_58_", the first run is refused, and its closing
  // underscore then opens the valid one. Leading zeros are accepted, as "_058_" shows.
  for (const Case& c : cases) EXPECT_EQ(gannock::demangle_for_formspec(c.in), c.out) << c.in;
}

// A kit with one page of each kind and a few buttons; the lite layout when asked.
void kit_pages(engine::Loader& l) {
  // Gives only its text, so the main list and the browser are drawn by default.
  gannock::register_page(
      l, "plain",
      {[](engine::World&, const std::string&, const gannock::Layout& lay) -> gannock::PageResult {
        engine::Window f;
        f.label({0, lay.formspec_y}, "plain page");
        return {f.str()};
      }});
  // Turns off both the main list and the browser, which leaves the toolbar as the only content.
  gannock::register_page(
      l, "bare",
      {[](engine::World&, const std::string&, const gannock::Layout&) -> gannock::PageResult {
        return {"", false, false};
      }});
  // b1 has an empty tooltip and b2 is hidden in lite; the other five are ordinary, enough to fill
  // one lite row and begin a second.
  for (int i = 1; i <= 7; ++i)
    gannock::register_button(l, "b" + std::to_string(i),
                             {.image = "b" + std::to_string(i) + ".png",
                              .tooltip = i == 1 ? "" : "Button " + std::to_string(i),
                              .hide_lite = i == 2});
  gannock::test::item(l, "kit:a", "Item A");
}

class GannockWindow : public ::testing::Test {
 protected:
  void SetUp() override { k.join("sam"); }
  Kit k{kit_pages};
};

// Walks through the full layout from the frame inwards. The first two elements are checked by
// index because size and background must open the form.
TEST_F(GannockWindow, FullFrameHoldsPageToolbarMainListAndBrowser) {
  const std::string f = gannock::get_formspec(k.w(), "sam", "plain");
  const auto elems = parse_form(f);
  ASSERT_FALSE(elems.empty());
  EXPECT_EQ(elems[0].type, "size");
  EXPECT_EQ(elems[0].numbers(0), (std::vector<double>{14, 10}));
  ASSERT_EQ(elems[1].type, "background");
  EXPECT_EQ(elems[1].text(2), "qz_form_bg.png");
  EXPECT_TRUE(gannock::test::has_element(f, "label", 1, "plain page"));
  // All seven buttons in one row, 0.65 apart, with their tooltips.
  const auto buttons = form_elements(f, "image_button");
  std::vector<std::string> names;
  for (const auto& b : buttons) names.push_back(b.text(3));
  for (int i = 1; i <= 7; ++i) {
    const auto* b =
        engine::test::find_form_element(buttons, "image_button", 3, "b" + std::to_string(i));
    ASSERT_NE(b, nullptr) << i;
    ASSERT_EQ(b->numbers(0).size(), 2u);
    // The x values are multiples of 0.65 and are compared with a tolerance; y stays the same
    // because the full layout has a single row.
    EXPECT_NEAR(b->numbers(0)[0], (i - 1) * 0.65, 1e-9);
    EXPECT_EQ(b->numbers(0)[1], 9);
    // Written short: "1.95", never "1.9500000000000002".
    EXPECT_LE(b->raw[0].size(), 7u) << b->raw[0];
    EXPECT_EQ(b->text(2), "b" + std::to_string(i) + ".png");
  }
  const auto tips = form_elements(f, "tooltip");
  EXPECT_NE(engine::test::find_form_element(tips, "tooltip", 0, "b3"), nullptr);
  EXPECT_EQ(engine::test::find_form_element(tips, "tooltip", 0, "b3")->text(1), "Button 3");
  EXPECT_EQ(engine::test::find_form_element(tips, "tooltip", 0, "b1")->text(1), "");
  // The main list 3.5 below the page top, the six pager buttons and the search.
  const auto lists = form_elements(f, "list");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].text(0), "current_player");
  EXPECT_EQ(lists[0].text(1), "main");
  // The page top is at 1 in the full layout, so the list stands at 1 + 3.5 = 4.5.
  EXPECT_EQ(lists[0].numbers(2), (std::vector<double>{0, 4.5}));
  EXPECT_EQ(lists[0].numbers(3), (std::vector<double>{8, 4}));
  for (const char* name :
       {"start_list", "rewind3", "rewind1", "forward1", "forward3", "end_list", "searchbutton"})
    EXPECT_NE(engine::test::find_form_element(buttons, "image_button", 3, name), nullptr) << name;
  EXPECT_EQ(engine::test::find_form_element(tips, "tooltip", 0, "rewind3")->text(1),
            "Back three pages");
  EXPECT_EQ(engine::test::find_form_element(buttons, "image_button", 3, "searchbutton")->text(2),
            "qz_search_icon.png");
  EXPECT_TRUE(gannock::test::has_element(f, "field", 2, "searchbox"));
}

// Builds its own kit because the lite setting is given when the kit is made; the fixture's kit has
// the full layout.
TEST_F(GannockWindow, LiteToolbarLeavesHiddenButtonsOutFourARow) {
  Kit lite(kit_pages, {{"gannock_lite", "true"}});
  lite.join("ann");
  const std::string f = gannock::get_formspec(lite.w(), "ann", "plain");
  const auto elems = parse_form(f);
  EXPECT_EQ(elems[0].numbers(0), (std::vector<double>{11, 7.7}));
  const auto buttons = form_elements(f, "image_button");
  EXPECT_EQ(engine::test::find_form_element(buttons, "image_button", 3, "b2"), nullptr);
  // b1, b3, b4, b5 in the first row from 8.2, b6 and b7 below it.
  const std::vector<std::pair<const char*, std::vector<double>>> where{
      {"b1", {8.2, 6.5}},        {"b3", {8.2 + 0.65, 6.5}},
      {"b4", {8.2 + 1.3, 6.5}},  {"b5", {8.2 + 3 * 0.65, 6.5}},
      {"b6", {8.2, 6.5 + 0.65}}, {"b7", {8.2 + 0.65, 6.5 + 0.65}}};
  // b2 takes no place, so b5 is the fourth drawn button at 8.2 + 3 * 0.65, and b6 wraps to the
  // second row.
  for (const auto& [name, pos] : where) {
    const auto* b = engine::test::find_form_element(buttons, "image_button", 3, name);
    ASSERT_NE(b, nullptr) << name;
    ASSERT_EQ(b->numbers(0).size(), 2u);
    EXPECT_NEAR(b->numbers(0)[0], pos[0], 1e-9) << name;
    EXPECT_NEAR(b->numbers(0)[1], pos[1], 1e-9) << name;
  }
  // Four pager buttons only.
  EXPECT_EQ(engine::test::find_form_element(buttons, "image_button", 3, "rewind3"), nullptr);
  EXPECT_EQ(engine::test::find_form_element(buttons, "image_button", 3, "forward3"), nullptr);
  EXPECT_NE(engine::test::find_form_element(buttons, "image_button", 3, "forward1"), nullptr);
  // The privilege "qz_full" brings the full layout back.
  lite.w().grant_privilege("ann", "qz_full");
  // The layout is chosen anew on each call, so the privilege counts at once, without joining
  // again.
  EXPECT_FALSE(gannock::get_per_player_formspec(lite.w(), "ann").lite);
  const std::string full = gannock::get_formspec(lite.w(), "ann", "plain");
  EXPECT_TRUE(gannock::test::has_element(full, "image_button", 3, "b2"));
}

// An empty form is the answer both for an unknown page and for an unknown player, but only the
// first leaves a trace in a player's state.
TEST_F(GannockWindow, UnregisteredPageGivesNothingButBecomesCurrent) {
  EXPECT_EQ(gannock::get_formspec(k.w(), "sam", "nowhere"), "");
  EXPECT_EQ(k.ps("sam").current_page, "nowhere");
  gannock::set_inventory_formspec(k.w(), "sam", "nowhere");
  EXPECT_EQ(k.window("sam"), "");
  // No player, no window.
  EXPECT_EQ(gannock::get_formspec(k.w(), "nobody", "plain"), "");
  EXPECT_FALSE(gannock::apply_filter(k.w(), "nobody", "", "recipe"));
}

// The search button stands for the whole browser here, as it is drawn whenever the browser is.
TEST_F(GannockWindow, PageCanLeaveOutMainListAndBrowser) {
  const std::string f = gannock::get_formspec(k.w(), "sam", "bare");
  EXPECT_TRUE(form_elements(f, "list").empty());
  EXPECT_FALSE(gannock::test::has_element(f, "image_button", 3, "searchbutton"));
  EXPECT_TRUE(gannock::test::has_element(f, "image_button", 3, "b1"));  // the toolbar stays
}

// The page counter in the lite layout (24 items a page).
TEST(GannockPageCounter, CountsPagesOfTheList) {
  Kit k(kit_pages, {{"gannock_lite", "true"}});
  k.join("sam");
  struct Case {
    int items, index;
    std::string header;
    int buttons;
  };
  // With 25 items the second page starts at index 25 and holds one button; 24 and 48 items check
  // that a full last page does not count as one more.
  const std::vector<Case> cases{{0, 1, "No matches.", 0},
                                {24, 1, "Page: 1 of 1", 24},
                                {25, 1, "Page: 1 of 2", 24},
                                {25, 25, "Page: 2 of 2", 1},
                                {48, 25, "Page: 2 of 2", 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.items) + " items from " + std::to_string(c.index));
    gannock::PlayerState& ps = k.ps("sam");
    // The same item is repeated, since only the length of the list matters to the counter.
    ps.filtered_items_list.assign(size_t(c.items), "kit:a");
    ps.filtered_items_list_size = c.items;
    ps.current_index = c.index;
    const std::string f = gannock::get_formspec(k.w(), "sam", "plain");
    const auto ls = labels(f);
    ASSERT_FALSE(ls.empty());
    // The page draws its own label first and no filter is set, so the header is the last label.
    EXPECT_EQ(ls.back(), c.header);
    EXPECT_EQ(int(form_elements(f, "item_image_button").size()), c.buttons);
  }
  Kit full(kit_pages);
  full.join("sam");
  full.ps("sam").filtered_items_list.clear();
  EXPECT_EQ(labels(gannock::get_formspec(full.w(), "sam", "plain")).back(), "No matching items");
}

// The field name carries the search direction and the encoded item, so a click can be understood
// from the name alone, while the item element keeps the plain name.
TEST_F(GannockWindow, BrowserButtonsCarryDirectionAndEncodedName) {
  gannock::PlayerState& ps = k.ps("sam");
  ps.filtered_items_list = {"kit:a"};
  ps.filtered_items_list_size = 1;
  ps.active_search_direction = "usage";
  const std::string f = gannock::get_formspec(k.w(), "sam", "plain");
  const auto items = form_elements(f, "item_image_button");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text(2), "kit:a");
  EXPECT_EQ(items[0].text(3), "item_button_usage_kit_58_a");
  // The first cell stands at the browser's left edge, 0.25 below the page top at 1.
  EXPECT_EQ(items[0].numbers(0), (std::vector<double>{8.2, 1.25}));
}

// Both texts hold characters that close or separate form elements. Written unescaped, the filter
// would add a second size element to the form.
TEST_F(GannockWindow, TypedTextIsEscapedInSearchAndFilterLines) {
  gannock::PlayerState& ps = k.ps("sam");
  ps.current_searchbox = "a]b;c[d,e\\";
  ps.activefilter = "x]size[1,1]";
  const std::string f = gannock::get_formspec(k.w(), "sam", "plain");
  const auto elems = parse_form(f);
  for (const auto& e : elems) EXPECT_NE(e.type, "") << f;
  EXPECT_EQ(
      std::count_if(elems.begin(), elems.end(), [](const auto& e) { return e.type == "size"; }), 1);
  const auto* field = engine::test::find_form_element(elems, "field", 2, "searchbox");
  ASSERT_NE(field, nullptr);
  // The parser undoes the escaping, so the typed text must come back exactly.
  EXPECT_EQ(field->text(4), "a]b;c[d,e\\");
  EXPECT_EQ(labels(f).back(), "Filter: x]size[1,1]");
}

}  // namespace
