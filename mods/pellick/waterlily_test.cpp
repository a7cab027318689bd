/*
 * Places a waterlily through a player's client against a water cell in the floor, then reads the
 * world, the hand and the protection reports. One test walks a table of surroundings, with a fresh
 * world for each row, and compares both cells, the lilies left and the report count. The other
 * repeats a plain placement in one world to sample the random facing. Both need a second water
 * source beside the aimed cell for the lily to float.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/inventory/metadata.h"
#include "mods/grundel/play_test_util.h"
#include "mods/pellick/pellick.h"
#include "mods/pellick/test_util.h"

namespace {

using engine::Pos;

const Pos water{1, 0, 1};  // in the floor, next to the player at (0, 1, 0)
const Pos above = water + Pos{0, 1, 0};

TEST(Waterlily, PlacedOnWater) {
  struct Case {
    const char* what;
    bool neighbour_source;  // another source beside the aimed one
    const char* over;       // what stands above the water
    bool protect_above;
    const char* lily_cell;   // the aimed cell afterwards
    const char* above_cell;  // the cell above afterwards
    int left;                // lilies in hand afterwards, of 3
    int reports;
  };
  // By the time the code looks around, the lily has overwritten the aimed water, so just the
  // neighbours can count. In the lone source case none is found, the cell ends as air and all 3
  // lilies stay in hand.
  const std::vector<Case> cases{
      {"beside water", true, "air", false, "grundel:water_source", "pellick:waterlily", 2, 0},
      {"in a lone source", false, "air", false, "air", "air", 3, 0},
      {"over a grass stage", true, "grundel:grass_2", false, "grundel:water_source",
       "pellick:waterlily", 2, 0},
      {"under a chest", true, "grundel:chest", false, "grundel:water_source", "grundel:chest", 3,
       0},
      {"protected above", true, "air", true, "grundel:water_source", "air", 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    grundel::test::Reports reports;
    grundel::test::Play play(grundel::test::play_options(
        {pellick::test::package(), grundel::test::report_package(&reports)}));
    play.join("sam");
    play.tw.set(water, "grundel:water_source");
    if (c.neighbour_source) play.tw.set(water + Pos{1, 0, 0}, "grundel:water_source");
    play.tw.set(above, c.over);
    // The 7 cobble would be lost if the chest were set again, which its name alone would not show.
    if (std::string(c.over) == "grundel:chest")
      play.node_inv(above).set_stack("main", 0, engine::ItemStack("grundel:cobble", 7));
    if (c.protect_above) play.protect(above);
    play.give("sam", 0, "pellick:waterlily 3");

    ASSERT_TRUE(play.client("sam").place(water, above));
    EXPECT_EQ(play.tw.name_at(water), c.lily_cell);
    EXPECT_EQ(play.tw.name_at(above), c.above_cell);
    if (std::string(c.above_cell) == "pellick:waterlily") {
      EXPECT_LE(play.w().get_node(above).state, 3);
    }
    if (std::string(c.over) == "grundel:chest") {
      EXPECT_EQ(play.node_inv(above).get_stack("main", 0).to_string(), "grundel:cobble 7");
    }
    EXPECT_EQ(play.inv("sam").get_stack("main", 0).count(), c.left);
    EXPECT_EQ(int(reports.seen.size()), c.reports);
  }
}

TEST(Waterlily, FacesOneOfFourWays) {
  grundel::test::Play play(grundel::test::play_options({pellick::test::package()}));
  play.join("sam");
  std::vector<int> seen(4, 0);
  for (int i = 0; i < 40; ++i) {
    // Each round resets the cells and the hand, as the last one used up its lily.
    play.tw.set(water, "grundel:water_source");
    play.tw.set(water + Pos{0, 0, 1}, "grundel:water_source");
    play.tw.set(above, "air");
    play.give("sam", 0, "pellick:waterlily");
    ASSERT_TRUE(play.client("sam").place(water, above));
    ASSERT_EQ(play.tw.name_at(above), "pellick:waterlily");
    const int state = play.w().get_node(above).state;
    ASSERT_LT(state, 4);
    ++seen[size_t(state)];
  }
  // With even draws, one given facing stays unseen in 40 rounds with a chance of 0.75^40, about 1
  // in 100000.
  for (int n : seen) EXPECT_GT(n, 0);
}

}  // namespace
