// The rail functions: where the rails lead, the path check, directions and seating.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/objects/properties.h"
#include "mods/grundel/player.h"
#include "mods/quibbet/quibbet.h"
#include "mods/quibbet/test_util.h"

namespace {

using engine::Pos;
using engine::Vec3;

class RailFunctions : public ::testing::Test, public quibbet::test::Rails {};

TEST_F(RailFunctions, DirectionFollowsTheTrack) {
  // A level line along x from 0 to 4 joining at 4 a branch to +z and one to -z; a slope up
  // at 10 -> 11 and down at 20 -> 21 (y 0 lies on a lowered floor there).
  rails({0, 1, 0}, {4, 1, 0});
  // No rail lies at x 5, so a cart arriving at x 4 cannot go straight on and has to pick one of
  // these two sides.
  rails({4, 1, 1}, {4, 1, 2});
  rails({4, 1, -2}, {4, 1, -1});
  rails({9, 1, 0}, {10, 1, 0});
  // The stone takes up the level place at x 11, which leaves the rail one node higher as the way
  // on from x 10.
  tw.fill({11, 1, 0}, {12, 1, 0}, "grundel:stone");
  rails({11, 2, 0}, {12, 2, 0});
  rails({19, 1, 0}, {20, 1, 0});
  // Floor for rails one node lower: from (20, 1, 0) neither the level nor the upper place holds a
  // rail, so the step down is found last.
  tw.fill({21, -1, 0}, {22, -1, 0}, "grundel:stone");
  rails({21, 0, 0}, {22, 0, 0});
  // The end of a line at 30; a left curve at 26 and a right one at 34.
  rails({29, 1, 0}, {30, 1, 0});
  rails({25, 1, 0}, {26, 1, 0});
  tw.set({26, 1, 1}, quibbet::test::RAIL);
  rails({33, 1, 0}, {34, 1, 0});
  // The +z side stays empty here, so a left key has nothing to act on and must come back as switch
  // 1.
  tw.set({34, 1, -1}, quibbet::test::RAIL);

  engine::PlayerControls left, right;
  left.left = true;
  right.right = true;
  struct Case {
    const char* what;
    Vec3 at;
    Pos heading;
    const engine::PlayerControls* controls;
    int old_switch;
    Pos want;
    int want_switch;
  };
  // With heading +x, left is +z and right is -z. The last column is the switch to carry to the
  // next node: 0 once a key or a remembered value was used for the turn, the key's own number when
  // it was not.
  const Case cases[] = {
      {"straight", {1, 1, 0}, {1, 0, 0}, nullptr, 0, {1, 0, 0}, 0},
      {"straight, between nodes", {1.3, 1, 0.2}, {1, 0, 0}, nullptr, 0, {1, 0, 0}, 0},
      {"backwards", {3, 1, 0}, {-1, 0, 0}, nullptr, 0, {-1, 0, 0}, 0},
      {"a key on straight track is remembered", {2, 1, 0}, {1, 0, 0}, &right, 0, {1, 0, 0}, 2},
      {"junction, no key: the left turn", {4, 1, 0}, {1, 0, 0}, nullptr, 0, {0, 0, 1}, 0},
      {"junction, left key", {4, 1, 0}, {1, 0, 0}, &left, 0, {0, 0, 1}, 0},
      {"junction, right key", {4, 1, 0}, {1, 0, 0}, &right, 0, {0, 0, -1}, 0},
      {"junction, remembered right", {4, 1, 0}, {1, 0, 0}, nullptr, 2, {0, 0, -1}, 0},
      {"back from the branch", {4, 1, 2}, {0, 0, -1}, nullptr, 0, {0, 0, -1}, 0},
      {"left curve", {26, 1, 0}, {1, 0, 0}, nullptr, 0, {0, 0, 1}, 0},
      {"right curve", {34, 1, 0}, {1, 0, 0}, nullptr, 0, {0, 0, -1}, 0},
      {"right curve, left key held", {34, 1, 0}, {1, 0, 0}, &left, 0, {0, 0, -1}, 1},
      {"slope up", {10, 1, 0}, {1, 0, 0}, nullptr, 0, {1, 1, 0}, 0},
      {"on the slope", {11, 2, 0}, {1, 0, 0}, nullptr, 0, {1, 0, 0}, 0},
      {"slope down", {20, 1, 0}, {1, 0, 0}, nullptr, 0, {1, -1, 0}, 0},
      {"end of the track", {30, 1, 0}, {1, 0, 0}, nullptr, 0, {0, 0, 0}, 0},
      {"no heading", {1, 1, 0}, {0, 0, 0}, nullptr, 0, {0, 0, 0}, 0},
      {"heading only down", {1, 1, 0}, {0, -1, 0}, nullptr, 0, {0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const quibbet::RailWay way =
        quibbet::get_rail_direction(w(), c.at, c.heading, c.controls, c.old_switch, 1);
    EXPECT_EQ(way.dir, c.want);
    EXPECT_EQ(way.switch_value, c.want_switch);
  }
  // Rail type 0 (a cart that never found rails) and another type match nothing.
  EXPECT_EQ(quibbet::get_rail_direction(w(), {1, 1, 0}, {1, 0, 0}, nullptr, 0, 0).dir, Pos{});
  // These rails are of type 1, so the same spot that leads straight on in the first case is a dead
  // end for type 2.
  EXPECT_EQ(quibbet::get_rail_direction(w(), {1, 1, 0}, {1, 0, 0}, nullptr, 0, 2).dir, Pos{});
}

TEST_F(RailFunctions, PathfinderTellsWhetherTheCartStayedOnTheTrack) {
  rails({0, 1, 0}, {6, 1, 0});
  // At x 6 the line turns left and runs along +z up to z 4, where it ends.
  rails({6, 1, 1}, {6, 1, 4});
  struct Case {
    const char* what;
    Vec3 now, expected;
    Pos old_dir;
    bool want;
  };
  // 3.2 rounds to the expected node itself, so no walk is needed; 5.1 rounds to node 5, two steps
  // on from 3. Round the curve takes two steps along x and three along z. The node beside the
  // track is skipped by the walk, which follows the rails to x 6 and turns there. The one behind
  // fails because the walk goes forward only, and the far one because the track ends after six
  // steps.
  const Case cases[] = {
      {"at the expected node", {3.2, 1, 0}, {3, 1, 0}, {1, 0, 0}, true},
      {"nodes further on", {5.1, 1, 0}, {3, 1, 0}, {1, 0, 0}, true},
      {"round the curve", {6, 1, 3}, {4, 1, 0}, {1, 0, 0}, true},
      {"beside the track", {4, 1, 2}, {4, 1, 0}, {1, 0, 0}, false},
      {"behind the expected node", {2, 1, 0}, {4, 1, 0}, {1, 0, 0}, false},
      {"far away", {300, 1, 0}, {4, 1, 0}, {1, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(quibbet::pathfinder(w(), c.now, c.expected, c.old_dir, nullptr, 0, 1), c.want);
  }
}

TEST(RailHelpers, DirectionsAndSigns) {
  struct Case {
    Vec3 v;
    Pos want;
  };
  // The edge cases: (2, 2, 0) is not steep enough to count as vertical, (0.2, -1, 0.3) is, and (1,
  // 1, 1) has x and z level, which x wins.
  for (const Case& c :
       {Case{{3, 0, 1}, {1, 0, 0}}, Case{{-3, 0, 1}, {-1, 0, 0}}, Case{{0.5, 0, -2}, {0, 0, -1}},
        Case{{2, 2, 0}, {1, 0, 0}}, Case{{0.2, -1, 0.3}, {0, -1, 0}}, Case{{1, 1, 1}, {1, 0, 0}},
        Case{{0, 0, 0}, {0, 0, 0}}}) {
    SCOPED_TRACE(engine::Vec3(c.v).x);
    EXPECT_EQ(quibbet::velocity_to_dir(c.v), c.want);
  }
  EXPECT_EQ(quibbet::get_sign(-0.1), -1);
  EXPECT_EQ(quibbet::get_sign(7), 1);
  EXPECT_EQ(quibbet::get_sign(0), 0);
}

// The attachment and the player model's table entry must change together, both on sitting down and
// on getting off.
TEST_F(RailFunctions, SeatingAttachesAndMarksThePlayer) {
  rails({0, 1, 0}, {3, 1, 0});
  engine::ObjectHandle sam = join("sam", {0, 1, 1});
  engine::ObjectHandle cart = add_cart({1, 1, 0});
  quibbet::manage_attachment(w(), sam, true, cart);
  ASSERT_TRUE(sam.get_attach());
  EXPECT_EQ(sam.get_attach()->parent, cart.id());
  EXPECT_TRUE(grundel::player_attached(w())["sam"]);
  // No cart is given: the default is an invalid handle, which detaching does not need.
  quibbet::manage_attachment(w(), sam, false);
  EXPECT_FALSE(sam.get_attach());
  EXPECT_FALSE(grundel::player_attached(w())["sam"]);
  // An empty handle returns before the table is touched.
  quibbet::manage_attachment(w(), {}, false);  // nobody: nothing happens
}

TEST_F(RailFunctions, BoostRailWritesTheNumber) {
  rails({0, 1, 0}, {0, 1, 0}, quibbet::test::POWER);
  quibbet::boost_rail(w(), {0, 1, 0}, 0.5);
  EXPECT_EQ(accel({0, 1, 0}), "0.5");
  // The second amount replaces the first instead of adding to it, and a negative one keeps its
  // sign.
  quibbet::boost_rail(w(), {0, 1, 0}, -0.2);
  EXPECT_EQ(accel({0, 1, 0}), "-0.2");
  quibbet::boost_rail(w(), {0, 1, 900}, 0.5);  // not loaded: nothing
  // The call must not have created metadata for a cell that is not loaded.
  EXPECT_EQ(w().find_meta({0, 1, 900}), nullptr);
}

}  // namespace
