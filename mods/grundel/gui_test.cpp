/*
 * Tests the window strings the package builds, by parsing them back into elements and comparing
 * types, arguments and positions. The hotbar and style strings are checked on their own, then the
 * survival window is read from a loaded world and its parts are looked up by list name or texture.
 * Most layout checks compare elements with each other, so the window may be moved as long as its
 * parts keep their relation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/fixture.h"
#include "engine/testing/form.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/test_util.h"

namespace {

using engine::test::FormElement;
using engine::test::parse_form;

TEST(GrundelGui, HotbarBackdropsAreEightCellsInARow) {
  struct Case {
    double x, y;
    std::vector<std::string> coords;  // expected raw position texts
  };
  // The starts cover a whole, a fractional and a negative x. Only x grows, by 1 per cell, so a
  // start of -2 passes through 0 and ends at 5.
  const std::vector<Case> cases{
      {0, 4.25, {"0,4.25", "1,4.25", "2,4.25", "3,4.25", "4,4.25", "5,4.25", "6,4.25", "7,4.25"}},
      {0.5, 3, {"0.5,3", "1.5,3", "2.5,3", "3.5,3", "4.5,3", "5.5,3", "6.5,3", "7.5,3"}},
      {-2,
       -1.5,
       {"-2,-1.5", "-1,-1.5", "0,-1.5", "1,-1.5", "2,-1.5", "3,-1.5", "4,-1.5", "5,-1.5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coords.front());
    auto elems = parse_form(grundel::get_hotbar_bg(c.x, c.y));
    ASSERT_EQ(elems.size(), 8u);
    for (size_t i = 0; i < elems.size(); ++i) {
      EXPECT_EQ(elems[i].type, "image");
      // A fatal check, because the lines after it index the arguments.
      ASSERT_EQ(elems[i].arg_count(), 3u);
      EXPECT_EQ(elems[i].raw[0], c.coords[i]);
      EXPECT_EQ(elems[i].raw[1], "1,1");
      EXPECT_EQ(elems[i].text(2), "gui_hb_bg.png");
    }
  }
}

TEST(GrundelGui, StyleStringsAreSingleElements) {
  struct Case {
    // A reference is enough here, since the style strings are globals that outlive the table.
    const std::string& text;
    const char* type;
  };
  const std::vector<Case> cases{{grundel::gui_bg, "bgcolor"},
                                {grundel::gui_bg_img, "background"},
                                {grundel::gui_slots, "listcolors"}};
  for (const auto& c : cases) {
    auto elems = parse_form(c.text);
    ASSERT_EQ(elems.size(), 1u) << c.text;
    EXPECT_EQ(elems[0].type, c.type);
  }
  EXPECT_EQ(parse_form(grundel::gui_bg_img)[0].text(2), "gui_formbg.png");
  EXPECT_EQ(parse_form(grundel::gui_slots)[0].arg_count(), 5u);  // slots x3, tooltip x2
}

class GrundelSurvivalForm : public ::testing::Test {
 protected:
  engine::test::TestWorld tw{grundel::test::world_options()};
  // Initialised after the world, which must have finished loading the package before the window
  // can be read.
  std::vector<FormElement> elems = parse_form(grundel::gui_survival_form(tw.w()));

  // Finds the player's list by name and first slot. The main list appears twice, once without a
  // start and once from slot 8, so the start tells the two apart. The pointer refers into elems,
  // and is null when nothing matches.
  const FormElement* list(const std::string& name, const std::string& start = "") {
    for (const auto& e : elems)
      if (e.type == "list" && e.text(0) == "current_player" && e.text(1) == name &&
          e.text(4) == start)
        return &e;
    return nullptr;
  }
};

TEST_F(GrundelSurvivalForm, StartsWithSizeAndTheThreeStyleStrings) {
  ASSERT_GE(elems.size(), 4u);
  EXPECT_EQ(elems[0].type, "size");
  auto size = elems[0].numbers(0);
  ASSERT_EQ(size.size(), 2u);
  EXPECT_EQ(size[0], 8);
  // Parsing each style string alone gives its arguments in the same form as those in the window,
  // so the comparison does not depend on the colours or textures.
  auto style = [](const std::string& s) { return parse_form(s).at(0).raw; };
  EXPECT_EQ(elems[1].raw, style(grundel::gui_bg));
  EXPECT_EQ(elems[2].raw, style(grundel::gui_bg_img));
  EXPECT_EQ(elems[3].raw, style(grundel::gui_slots));
}

TEST_F(GrundelSurvivalForm, CraftGridArrowAndResult) {
  const FormElement* craft = list("craft");
  const FormElement* preview = list("craftpreview");
  ASSERT_NE(craft, nullptr);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(craft->numbers(3), (std::vector<double>{3, 3}));
  EXPECT_EQ(preview->numbers(3), (std::vector<double>{1, 1}));
  // The grid starts at 1.75 and is 3 wide, so it ends at 4.75, left of the result at 5.75.
  double grid_right = craft->numbers(2)[0] + 3;
  double result_left = preview->numbers(2)[0];
  EXPECT_LE(grid_right, result_left);

  const FormElement* arrow = nullptr;
  // Only the start of the texture text is compared, so any rotation suffix is accepted.
  for (const auto& e : elems)
    if (e.type == "image" && e.text(2).rfind("gui_furnace_arrow_bg.png^[transformR", 0) == 0)
      arrow = &e;
  ASSERT_NE(arrow, nullptr);
  double ax = arrow->numbers(0)[0];
  // Half a cell of overlap is allowed on either side. The arrow now spans 4.75 to 5.75, which
  // fills the gap exactly.
  EXPECT_GE(ax, grid_right - 0.5);
  EXPECT_LE(ax + 1, result_left + 0.5);
  // The grid and the result share the arrow's row.
  double ay = arrow->numbers(0)[1];
  // The arrow's top must lie within the three rows of the grid: with the grid at 0.5 the range is
  // 0.5 to 2.5, and the arrow is at 1.5.
  EXPECT_GE(ay, craft->numbers(2)[1]);
  EXPECT_LE(ay, craft->numbers(2)[1] + 2);
}

TEST_F(GrundelSurvivalForm, MainListIsHotbarRowThenThreeRowsBelowWithBackdrops) {
  const FormElement* hotbar = list("main");
  const FormElement* rest = list("main", "8");
  ASSERT_NE(hotbar, nullptr);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(hotbar->numbers(3), (std::vector<double>{8, 1}));
  EXPECT_EQ(rest->numbers(3), (std::vector<double>{8, 3}));
  auto hp = hotbar->numbers(2), rp = rest->numbers(2);
  EXPECT_EQ(hp[0], rp[0]);
  // The hotbar row at 4.25 ends at 5.25 and the other rows start at 5.5, so a gap of 0.25 remains.
  EXPECT_GT(rp[1], hp[1] + 1);  // set a little apart from the first row

  std::vector<std::vector<double>> backdrops;
  for (const auto& e : elems)
    if (e.type == "image" && e.text(2) == "gui_hb_bg.png") backdrops.push_back(e.numbers(0));
  ASSERT_EQ(backdrops.size(), 8u);
  for (size_t i = 0; i < 8; ++i)
    EXPECT_EQ(backdrops[i], (std::vector<double>{hp[0] + double(i), hp[1]}));
}

TEST_F(GrundelSurvivalForm, ShiftClickRingGoesMainThenCraft) {
  std::vector<std::string> ring;
  for (const auto& e : elems)
    if (e.type == "listring") ring.push_back(e.text(0) + ";" + e.text(1));
  // The order matters as well as the content, so the two entries are compared as a sequence.
  EXPECT_EQ(ring, (std::vector<std::string>{"current_player;main", "current_player;craft"}));
}

TEST_F(GrundelSurvivalForm, EveryElementIsWellFormed) {
  for (const auto& e : elems) EXPECT_FALSE(e.type.empty()) << e.raw.at(0);
}

}  // namespace
