/*
 * Places and digs torches through a client, then checks the nodes left in the world against the
 * stack left in the hand. Each test gets a fresh world from the fixture: a stone floor at y = 0
 * with the player "sam" on it, so {1, 0, 1} is a ready support and {1, 1, 1} the free cell above
 * it. The last test only reads definitions and places nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/facing.h"
#include "mods/carrowby/carrowby.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/play_test_util.h"

namespace {

class Torch : public ::testing::Test {
 protected:
  Torch()
      : play(grundel::test::play_options({{"carrowby", carrowby::load, {}, {}, "mods/carrowby"}})) {
    play.join("sam");
  }
  engine::ItemStack hand() { return play.inv("sam").get_stack("main", 0); }

  grundel::test::Play play;
};

TEST_F(Torch, FacingDecidesFloorWallOrNothing) {
  const engine::Pos cell{1, 1, 1};
  struct Case {
    const char* what;
    engine::Pos support;  // the pointed node, next to `cell`
    const char* node;     // "" : nothing placed
    // Expected wallmounted value, compared only when a node is placed; the ceiling row's 0 is not
    // read.
    int state;
  };
  const std::vector<Case> cases{
      {"floor", {1, 0, 1}, "grundel:torch_floor", 1},
      {"ceiling", {1, 2, 1}, "", 0},
      {"wall +x", {2, 1, 1}, "grundel:torch_wall", 2},
      {"wall -x", {0, 1, 1}, "grundel:torch_wall", 3},
      {"wall +z", {1, 1, 2}, "grundel:torch_wall", 4},
      {"wall -z", {1, 1, 0}, "grundel:torch_wall", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    play.tw.set(cell, "air");
    play.tw.set(c.support, "grundel:stone");
    play.give("sam", 0, "grundel:torch 5");
    auto r = play.client("sam").place(c.support, cell);
    const bool placed = *c.node != '\0';
    // Placing that changes nothing is refused.
    EXPECT_EQ(bool(r), placed) << r.message;
    EXPECT_EQ(play.tw.name_at(cell), placed ? c.node : "air");
    if (placed) {
      // For "wall +x" state 2 must point at the support: {1, 1, 1} + {1, 0, 0} = {2, 1, 1}.
      EXPECT_EQ(play.w().get_node(cell).state, c.state);
      // The facing names the support it hangs on.
      EXPECT_EQ(cell + engine::wallmounted_to_dir(c.state), c.support);
    }
    EXPECT_EQ(hand().to_string(), placed ? "grundel:torch 4" : "grundel:torch 5");
    // Removes a wall or ceiling block but leaves the floor at y = 0, so that a later case has no
    // side block other than its own. The floor stays under the cell in the wall cases too: the
    // pointed node decides the result.
    if (c.support.y == 1 || c.support.y == 2) play.tw.set(c.support, "air");
  }
}

TEST_F(Torch, TheLastTorchLeavesAnEmptyHand) {
  play.give("sam", 0, "grundel:torch");
  ASSERT_TRUE(play.client("sam").place({1, 0, 1}, {1, 1, 1}));
  EXPECT_EQ(play.tw.name_at({1, 1, 1}), "grundel:torch_floor");
  EXPECT_TRUE(hand().empty());
}

// The protection names "nobody" as owner, so sam is refused. The result of place is not asserted;
// the empty cell and the full count show the refusal.
TEST_F(Torch, RefusedPlacementKeepsTorchItems) {
  play.protect({1, 1, 1}, "nobody");
  play.give("sam", 0, "grundel:torch 3");
  play.client("sam").place({1, 0, 1}, {1, 1, 1});
  EXPECT_EQ(play.tw.name_at({1, 1, 1}), "air");
  EXPECT_EQ(hand().to_string(), "grundel:torch 3");
}

TEST_F(Torch, DugTorchesAndFallenSupportsGiveTheTorchItem) {
  play.give("sam", 0, "grundel:torch 2");
  ASSERT_TRUE(play.client("sam").place({1, 0, 1}, {1, 1, 1}));
  ASSERT_TRUE(play.client("sam").dig({1, 1, 1}));
  EXPECT_EQ(play.inv("sam").get_stack("main", 0).to_string(), "grundel:torch 2");

  // A wall torch on a block that goes drops as a torch item.
  play.tw.set({2, 2, 2}, "grundel:stone");
  ASSERT_TRUE(play.client("sam").place({2, 2, 2}, {1, 2, 2}));
  ASSERT_EQ(play.tw.name_at({1, 2, 2}), "grundel:torch_wall");
  play.tw.set({2, 2, 2}, "air");
  play.tw.step(2);
  EXPECT_EQ(play.tw.name_at({1, 2, 2}), "air");
  // The torch dug earlier went back to the hand, so the one item found here comes from the wall
  // torch that lost its support.
  int torches = 0;
  for (engine::ObjectHandle h : play.w().objects_within(engine::Vec3{1, 2, 2}, 2))
    if (auto* e = h.entity_as<carrowby::ItemEntity>())
      if (e->itemstring == "grundel:torch") ++torches;
  EXPECT_EQ(torches, 1);
}

TEST_F(Torch, NodesGiveLightAndLetItThrough) {
  for (const char* name : {"grundel:torch_floor", "grundel:torch_wall"}) {
    const engine::NodeDef* d = play.w().node_def(name);
    ASSERT_NE(d, nullptr) << name;
    EXPECT_EQ(d->light_source, 13) << name;
    EXPECT_TRUE(d->sunlight_propagates && d->carries_light) << name;
    EXPECT_FALSE(d->walkable) << name;
    EXPECT_EQ(d->paramtype2, engine::StateUse::wallmounted) << name;
    EXPECT_EQ(d->drop.item.value_or(""), "grundel:torch") << name;
    EXPECT_EQ(engine::group_of(d->groups, "attached_node"), 1) << name;
  }
  EXPECT_EQ(play.w().item_group("grundel:torch", "fuel"), 3);
}

}  // namespace
