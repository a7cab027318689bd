/*
 * Renders the craft page for a player and parses the resulting form, checking the elements and how
 * they line up. One test looks at an ordinary player, the other at a creative one in the lite
 * layout, whose numbers give a fixed position for the refill slot. Some pieces come from the page
 * and others, such as the main list and the slot backdrop, from the window around it, so positions
 * are compared between the two.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/form.h"
#include "mods/gannock/gannock.h"
#include "mods/gannock/test_util.h"

namespace {

using engine::test::find_form_element;
using engine::test::form_elements;
using engine::test::parse_form;
using gannock::test::Kit;

// Registers nothing: the checks here do not depend on any item or recipe.
void kit_none(engine::Loader&) {}

// Finds a list by its inventory and list name. The result points into elems, so the vector must
// outlive it; it is null when there is no such list. For a list, numbers(2) is the position and
// numbers(3) the size.
const engine::test::FormElement* list_of(const std::vector<engine::test::FormElement>& elems,
                                         const std::string& inv, const std::string& list) {
  for (const auto& e : elems)
    if (e.type == "list" && e.text(0) == inv && e.text(1) == list) return &e;
  return nullptr;
}

TEST(GannockCraftPage, HoldsGridResultTrashAndTheMainListArtwork) {
  Kit k(kit_none);
  k.join("sam");
  const std::string f = gannock::get_formspec(k.w(), "sam", "craft");
  // Kept in a variable because the pointers below refer to its elements.
  const auto elems = parse_form(f);
  EXPECT_TRUE(gannock::test::has_element(f, "label", 1, "Crafting"));
  EXPECT_TRUE(gannock::test::has_element(f, "label", 1, "Trash:"));
  EXPECT_TRUE(gannock::test::has_element(f, "image", 2, "qz_crafting_form.png"));
  const auto* grid = list_of(elems, "current_player", "craft");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->numbers(3), (std::vector<double>{3, 3}));
  const auto* result = list_of(elems, "current_player", "craftpreview");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->numbers(3), (std::vector<double>{1, 1}));
  const auto* trash = list_of(elems, "detached:trash", "main");
  ASSERT_NE(trash, nullptr);
  EXPECT_EQ(trash->numbers(3), (std::vector<double>{1, 1}));
  // The artwork lies where the window puts the main list.
  const auto* art = find_form_element(elems, "image", 2, "qz_main_inventory.png");
  const auto* main = list_of(elems, "current_player", "main");
  ASSERT_NE(art, nullptr);
  ASSERT_NE(main, nullptr);
  // Compared with each other and not with fixed numbers: the image comes from the page and the
  // list from the window, and they must move together.
  EXPECT_EQ(art->numbers(0), main->numbers(2));
  // Shift-click moves between the grid and the main list.
  const auto rings = form_elements(f, "listring");
  ASSERT_EQ(rings.size(), 2u);
  // The page names the grid first and the main list second.
  EXPECT_EQ(rings[0].text(1), "craft");
  EXPECT_EQ(rings[1].text(1), "main");
  // No refill slot outside creative play.
  EXPECT_EQ(list_of(elems, "detached:samrefill", "main"), nullptr);
  EXPECT_FALSE(gannock::test::has_element(f, "label", 1, "Refill:"));
  EXPECT_FALSE(gannock::test::has_element(f, "image", 2, "qz_single_slot.png"));
}

TEST(GannockCraftPage, CreativePlayersGetTheRefillSlotOnItsBackdrop) {
  Kit k(kit_none, {{"gannock_lite", "true"}});
  k.join("sam");
  // Granted after the join, and the slot still shows: the refill inventory is there from the join,
  // and being creative is asked when the page is drawn.
  k.w().grant_privilege("sam", "creative");
  const std::string f = gannock::get_formspec(k.w(), "sam", "craft");
  const auto elems = parse_form(f);
  EXPECT_TRUE(gannock::test::has_element(f, "label", 1, "Refill:"));
  const auto* refill = list_of(elems, "detached:samrefill", "main");
  ASSERT_NE(refill, nullptr);
  const auto* backdrop = find_form_element(elems, "image", 2, "qz_single_slot.png");
  ASSERT_NE(backdrop, nullptr);
  // Two units below the page top (0.47 in the lite layout), at the left edge.
  EXPECT_EQ(refill->numbers(2), (std::vector<double>{0, 2.47}));
  // The backdrop is drawn by the window and the slot by the page, so a change to one position
  // needs the same change to the other.
  EXPECT_EQ(backdrop->numbers(0), refill->numbers(2));
  // The backdrop belongs to page "craft" only.
  EXPECT_FALSE(gannock::test::has_element(gannock::get_formspec(k.w(), "sam", "nowhere"), "image",
                                          2, "qz_single_slot.png"));
}

}  // namespace
