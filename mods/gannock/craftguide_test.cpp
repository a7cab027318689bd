#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/form.h"
#include "mods/gannock/gannock.h"
#include "mods/gannock/test_util.h"

namespace {

using engine::test::find_form_element;
using engine::test::form_elements;
using engine::test::FormElement;
using gannock::test::has_element;
using gannock::test::Kit;
using gannock::test::labels;

void kit_guide(engine::Loader& l) {
  using gannock::test::item;
  item(l, "kit:a", "A", {{"wood", 1}});
  item(l, "kit:b", "B", {{"wood", 1}});
  item(l, "kit:c", "C", {{"stone", 1}});
  item(l, "kit:ab", "AB");
  item(l, "kit:plank", "Plank");
  item(l, "kit:two", "Two");
  item(l, "kit:dust", "Dust");
  item(l, "kit:lone", "Lone");
  gannock::test::shaped(l, "kit:ab 2", {{"kit:a"}, {"kit:b"}});
  gannock::test::shaped(l, "kit:plank 4", {{"group:wood", "group:wood"}, {"", "group:stone"}});
  gannock::test::shaped(l, "kit:two", {{"kit:c"}});
  gannock::test::shapeless(l, "kit:two", {"kit:a", "kit:b"});
  l.register_craft(engine::CraftRecipe::cooking("kit:dust", "kit:c"));
}

class GannockGuide : public ::testing::Test {
 protected:
  void SetUp() override { k.join("sam"); }
  // Opens the guide on an item through its item button.
  std::string open(const std::string& item, const std::string& dir = "recipe") {
    k.submit("sam", {{"item_button_" + dir + "_" + gannock::mangle_for_formspec(item), "1"}});
    EXPECT_EQ(k.ps("sam").current_item, item);
    EXPECT_EQ(k.ps("sam").current_page, "craftguide");
    return k.window("sam");
  }
  const FormElement* at(const std::vector<FormElement>& elems, const std::string& type, double x,
                        double y) {
    for (const auto& e : elems)
      if (e.type == type && e.numbers(0) == std::vector<double>{x, y}) return &e;
    return nullptr;
  }
  // Item buttons of the page, not of the browser beside it.
  static int page_buttons(const std::string& f) {
    int n = 0;
    for (const auto& e : form_elements(f, "item_image_button")) n += e.numbers(0).at(0) < 8;
    return n;
  }
  Kit k{kit_guide};
};

TEST_F(GannockGuide, StackButtonShowsGroupsAndCounts) {
  struct Case {
    const char* stack;
    const char* shown;
    const char* field;
    const char* label;
  };
  const std::vector<Case> cases{
      {"kit:a", "kit:a", "p_kit_58_a", ""},
      {"kit:a 4", "kit:a", "p_kit_58_a", "\n\n        4"},
      {"kit:a 12345", "kit:a", "p_kit_58_a", "\n\n    12345"},
      // One member: shown and sent as itself, unmarked.
      {"group:stone", "kit:c", "p_kit_58_c", ""},
      // Several: the first member shown, marked, the group sent.
      {"group:wood", "kit:a", "p_group_58_wood", "\n\n  G\n      ."},
      {"group:wood 3", "kit:a", "p_group_58_wood", "\n\n  G\n      3"},
      {"group:nothing", "unknown", "p_group_58_nothing", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stack);
    engine::ItemStack s = engine::ItemStack::parse(c.stack);
    if (s.empty()) s = engine::ItemStack(c.stack, 1);  // "group:" names are no item strings
    const std::string f = gannock::stack_image_button(k.w(), {1, 2}, {1, 1}, "p_", s).str();
    const auto elems = form_elements(f, "item_image_button");
    ASSERT_EQ(elems.size(), 1u) << f;
    EXPECT_EQ(elems[0].numbers(0), (std::vector<double>{1, 2}));
    EXPECT_EQ(elems[0].text(2), c.shown);
    EXPECT_EQ(elems[0].text(3), c.field);
    EXPECT_EQ(elems[0].text(4), c.label);
  }
}

TEST_F(GannockGuide, WithoutAnItemOnlyTheHeader) {
  const std::string f = gannock::get_formspec(k.w(), "sam", "craftguide");
  EXPECT_TRUE(has_element(f, "label", 1, "Crafting Guide"));
  EXPECT_TRUE(has_element(f, "image", 2, "qz_main_inventory.png"));
  EXPECT_FALSE(has_element(f, "image", 2, "qz_craftguide_form.png"));
  EXPECT_TRUE(has_element(f, "image_button", 3, "searchbutton"));  // the browser stays
}

TEST_F(GannockGuide, ShowsARecipeInItsGrid) {
  const std::string f = open("kit:ab");
  const auto elems = engine::test::parse_form(f);
  const double fy = 1;  // the full layout's page top
  EXPECT_TRUE(has_element(f, "image", 2, "qz_craftguide_form.png"));
  EXPECT_TRUE(has_element(f, "textarea", 4, "Result: kit:ab"));
  // The item at the top left flips the direction; the output leads to its usages.
  const auto* self = at(elems, "item_image_button", 0, fy);
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->text(3), "item_button_usage_kit_58_ab");
  const auto* out = at(elems, "item_image_button", 6.5, fy + 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->text(3), "item_button_usage_kit_58_ab");
  EXPECT_EQ(out->text(4), "\n\n        2");
  // A recipe one wide is drawn in the rightmost of the three columns, 4.5 from the left.
  EXPECT_EQ(at(elems, "item_image_button", 4.5, fy)->text(3), "item_button_recipe_kit_58_a");
  EXPECT_EQ(at(elems, "item_image_button", 4.5, fy + 1)->text(3), "item_button_recipe_kit_58_b");
  EXPECT_EQ(page_buttons(f), 4);                        // itself, output, A, B
  EXPECT_TRUE(has_element(f, "label", 1, "Crafting"));  // the type's description
  EXPECT_TRUE(has_element(f, "image", 2, "qz_craftgrid_icon.png"));
  EXPECT_TRUE(has_element(f, "label", 1, "To craft grid:"));
  for (const char* b : {"craftguide_craft_1", "craftguide_craft_10", "craftguide_craft_max"})
    EXPECT_TRUE(has_element(f, "button", 2, b)) << b;
  EXPECT_EQ(find_form_element(elems, "button", 2, "craftguide_craft_max")->text(3), "All");
  // Giving needs "give"; one recipe needs no alternate button.
  EXPECT_FALSE(has_element(f, "label", 1, "Give me:"));
  EXPECT_FALSE(has_element(f, "button", 2, "alternate"));
  k.w().grant_privilege("sam", "give");
  const std::string g = gannock::get_formspec(k.w(), "sam", "craftguide");
  EXPECT_TRUE(has_element(g, "label", 1, "Give me:"));
  for (const char* b : {"craftguide_giveme_1", "craftguide_giveme_10", "craftguide_giveme_99"})
    EXPECT_TRUE(has_element(g, "button", 2, b)) << b;
}

TEST_F(GannockGuide, GridTwoWideStandsInTheRightTwoColumns) {
  const std::string f = open("kit:plank");
  const auto elems = engine::test::parse_form(f);
  const double fy = 1;
  // Columns at 3.5 and 4.5; the empty cell is a blank button without a field.
  const auto* g1 = at(elems, "item_image_button", 3.5, fy);
  ASSERT_NE(g1, nullptr);
  EXPECT_EQ(g1->text(3), "item_button_recipe_group_58_wood");
  EXPECT_EQ(g1->text(4), "\n\n  G\n      .");
  EXPECT_NE(at(elems, "item_image_button", 4.5, fy), nullptr);
  const auto* blank = at(elems, "image_button", 3.5, fy + 1);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->text(2), "qz_blank_image.png");
  EXPECT_EQ(blank->text(3), "");
  // The one-member group shows its member.
  EXPECT_EQ(at(elems, "item_image_button", 4.5, fy + 1)->text(3), "item_button_recipe_kit_58_c");
  EXPECT_EQ(at(elems, "item_image_button", 2.5, fy), nullptr);
}

TEST_F(GannockGuide, TwoRecipesShowTheCounterAndAlternate) {
  std::string f = open("kit:two");
  EXPECT_TRUE(has_element(f, "label", 1, "Recipe 1 of 2"));
  const auto elems = engine::test::parse_form(f);
  const auto* alt = find_form_element(elems, "button", 2, "alternate");
  ASSERT_NE(alt, nullptr);
  EXPECT_EQ(alt->text(3), "Alternate");
  k.submit("sam", {{"alternate", "1"}});
  f = k.window("sam");
  EXPECT_TRUE(has_element(f, "label", 1, "Recipe 2 of 2"));
  // The shapeless one: two items in a 2 x 1 grid in the right two columns.
  const auto e2 = engine::test::parse_form(f);
  EXPECT_EQ(at(e2, "item_image_button", 3.5, 1)->text(3), "item_button_recipe_kit_58_a");
  EXPECT_EQ(at(e2, "item_image_button", 4.5, 1)->text(3), "item_button_recipe_kit_58_b");
}

TEST_F(GannockGuide, UsagesAndCooking) {
  std::string f = open("kit:c", "usage");
  EXPECT_TRUE(has_element(f, "textarea", 4, "Ingredient: kit:c"));
  // kit:c is taken by the plank (as the stone group), by "Two" and by the dust.
  EXPECT_TRUE(has_element(f, "label", 1, "Usage 1 of 3"));
  const auto use_elems = engine::test::parse_form(f);
  const auto* self = at(use_elems, "item_image_button", 0, 1);
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->text(3), "item_button_recipe_kit_58_c");
  k.submit("sam", {{"alternate", "1"}});
  k.submit("sam", {{"alternate", "1"}});
  f = k.window("sam");
  EXPECT_TRUE(has_element(f, "label", 1, "Usage 3 of 3"));
  EXPECT_TRUE(has_element(f, "label", 1, "Cooking"));
  EXPECT_FALSE(has_element(f, "label", 1, "To craft grid:"));
  // A 1 x 1 grid in the rightmost column.
  const auto cook_elems = engine::test::parse_form(f);
  EXPECT_EQ(at(cook_elems, "item_image_button", 4.5, 1)->text(3), "item_button_recipe_kit_58_c");
}

TEST_F(GannockGuide, NothingToShow) {
  k.w().grant_privilege("sam", "give");
  std::string f = open("kit:lone");
  auto elems = engine::test::parse_form(f);
  EXPECT_TRUE(has_element(f, "label", 1, "No recipes"));
  ASSERT_NE(at(elems, "image", 3.5, 2), nullptr);  // "no" on the ingredient side
  EXPECT_EQ(at(elems, "image", 3.5, 2)->text(2), "qz_no.png");
  EXPECT_EQ(at(elems, "item_image_button", 6.5, 2)->text(3), "item_button_usage_kit_58_lone");
  EXPECT_TRUE(has_element(f, "button", 2, "craftguide_giveme_1"));
  EXPECT_FALSE(has_element(f, "label", 1, "To craft grid:"));

  f = open("kit:lone", "usage");
  elems = engine::test::parse_form(f);
  EXPECT_TRUE(has_element(f, "label", 1, "No usages"));
  ASSERT_NE(at(elems, "image", 6.5, 2), nullptr);
  EXPECT_EQ(at(elems, "image", 6.5, 2)->text(2), "qz_no.png");
  EXPECT_EQ(at(elems, "item_image_button", 3.5, 2)->text(3), "item_button_recipe_kit_58_lone");
}

TEST_F(GannockGuide, UnknownTypeTakesTheDefaults) {
  gannock::state(k.w()).registered_craft_types.erase("cooking");
  const std::string f = open("kit:dust");
  // Its name as description, a 3 x 3 grid with the one ingredient at its first cell, no
  // craft grid buttons.
  EXPECT_TRUE(has_element(f, "label", 1, "cooking"));
  EXPECT_FALSE(has_element(f, "label", 1, "To craft grid:"));
  const auto elems = engine::test::parse_form(f);
  EXPECT_EQ(at(elems, "item_image_button", 2.5, 1)->text(3), "item_button_recipe_kit_58_c");
  int blanks = 0;
  for (const auto& e : form_elements(f, "image_button"))
    blanks += e.text(2) == "qz_blank_image.png";
  EXPECT_EQ(blanks, 8);
}

}  // namespace
