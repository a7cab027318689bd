/*
 * Checks which dropped items a hopper takes up and how they end in its main list. The first three
 * tests drop items at offsets from H and call glimbor::intake themselves, so no time passes
 * between drop and check. The last two only run game time and rely on the falling item and the
 * hopper's own periodic turn. A handle that is no longer valid is the sign that the item was
 * taken.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/carrowby/carrowby.h"
#include "mods/glimbor/hoppers.h"
#include "mods/glimbor/test_util.h"

namespace {

const engine::Pos H{2, 2, 2};

class HopperIntake : public ::testing::Test {
 protected:
  HopperIntake() { play.join("sam"); }
  engine::ObjectHandle drop(engine::Vec3 offset, const std::string& item) {
    engine::ObjectHandle h =
        carrowby::spawn_item(play.w(), engine::Vec3(H) + offset, engine::ItemStack::parse(item));
    EXPECT_TRUE(h.valid());
    return h;
  }
  glimbor::test::Play play;
};

TEST_F(HopperIntake, TakesWhatRestsInTheFunnelBand) {
  struct Case {
    engine::Vec3 offset;
    bool taken;
  };
  // The pairs straddle the edges: y counts from 0.3 to 0.85 and x to 0.5 either way, ends
  // included. The radius is a separate limit: {0, 0.35, 0.9} is about 0.97 away and taken, {0,
  // 0.3, 0.97} about 1.02 away and left.
  const std::vector<Case> cases{
      {{0, 0.5, 0}, true},
      {{0, 0.29, 0}, false},
      {{0, 0.3, 0}, true},
      {{0, 0.85, 0}, true},
      {{0, 0.86, 0}, false},
      {{0.5, 0.5, 0}, true},
      {{-0.51, 0.5, 0}, false},
      // No test on z: within the radius an item above the next cell in z is taken, one
      // displaced the same way in x is not.
      {{0, 0.35, 0.9}, true},
      {{0, 0.35, -0.9}, true},
      {{0.9, 0.35, 0}, false},
      {{0, 0.3, 0.97}, false},  // outside the radius
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(engine::pos_to_string(c.offset));
    for (const char* node : {glimbor::HOPPER, glimbor::SIDE_HOPPER}) {
      SCOPED_TRACE(node);
      // The node is set anew for each case, since the exact stack expected below needs a list that
      // starts empty.
      play.tw.set(H, node);
      engine::ObjectHandle item = drop(c.offset, "grundel:dirt 3");
      glimbor::intake(play.w(), H);
      EXPECT_EQ(play.stack(H, "main"), c.taken ? "grundel:dirt 3" : "");
      EXPECT_EQ(item.valid(), !c.taken);
      // An item that was left must not lie around H when the next case drops its own.
      item.remove();
    }
  }
}

TEST_F(HopperIntake, EveryQualifyingItemIsTakenInOneRunOthersAreLeft) {
  play.tw.set(H, glimbor::HOPPER);
  engine::ObjectHandle a = drop({0, 0.4, 0}, "grundel:dirt 2");
  engine::ObjectHandle b = drop({0.2, 0.6, 0.3}, "grundel:cobble");
  engine::ObjectHandle c = drop({0, 0.4, 0.1}, "nothere:thing");
  engine::ObjectHandle taken = drop({0, 0.5, 0}, "grundel:gravel");
  // The entity still exists, but with an empty item string it has nothing to give, so intake must
  // pass it over and leave its handle valid.
  taken.entity_as<carrowby::ItemEntity>()->itemstring.clear();  // already taken this step
  glimbor::intake(play.w(), H);
  EXPECT_FALSE(a.valid());
  EXPECT_FALSE(b.valid());
  EXPECT_FALSE(c.valid());
  EXPECT_TRUE(taken.valid());
  EXPECT_EQ(play.stack(H, "main", 0), "grundel:dirt 2");
  EXPECT_EQ(play.stack(H, "main", 1), "grundel:cobble");
  EXPECT_EQ(play.stack(H, "main", 2), "nothere:thing") << "unknown items are kept";
  // 2 dirt, 1 cobble and 1 unknown item make 4; the emptied gravel adds nothing.
  EXPECT_EQ(play.count(H, "main"), 4);
}

TEST_F(HopperIntake, AStackThatDoesNotFitWholeWaitsThenGoesWhole) {
  play.tw.set(H, glimbor::HOPPER);
  // Fifteen full stacks leave room only in slot 15, which can take 9 more cobble. The 20 dropped
  // do not fit, so nothing may change.
  for (int i = 0; i < 15; ++i) play.put_stack(H, "main", i, "grundel:dirt 99");
  play.put_stack(H, "main", 15, "grundel:cobble 90");
  engine::ObjectHandle item = drop({0, 0.4, 0}, "grundel:cobble 20");
  glimbor::intake(play.w(), H);
  EXPECT_TRUE(item.valid());
  EXPECT_EQ(item.entity_as<carrowby::ItemEntity>()->itemstring, "grundel:cobble 20");
  EXPECT_EQ(play.stack(H, "main", 15), "grundel:cobble 90") << "no partial take";
  play.put_stack(H, "main", 4, "");
  glimbor::intake(play.w(), H);
  EXPECT_FALSE(item.valid());
  // With slot 4 free the stack is split on arrival: 9 top up slot 15 from 90 to 99 and the other
  // 11 go to slot 4.
  EXPECT_EQ(play.stack(H, "main", 15), "grundel:cobble 99");
  EXPECT_EQ(play.stack(H, "main", 4), "grundel:cobble 11");
}

TEST_F(HopperIntake, AnItemThrownOverAHopperFallsInAndIsTaken) {
  play.tw.set(H, glimbor::HOPPER);
  engine::ObjectHandle item = drop({0, 1.5, 0}, "grundel:cobble 4");
  play.tw.run_for(3);
  EXPECT_FALSE(item.valid());
  EXPECT_EQ(play.stack(H, "main"), "grundel:cobble 4");
}

TEST_F(HopperIntake, ASideHopperWithoutAFacingStillTakesItems) {
  // State 5 is none of the four facings. It stops the transfers of a side hopper, but intake must
  // not depend on it.
  play.tw.set(H, glimbor::SIDE_HOPPER, 5);
  engine::ObjectHandle item = drop({0, 1.5, 0}, "grundel:cobble");
  play.tw.run_for(3);
  EXPECT_FALSE(item.valid());
  EXPECT_EQ(play.stack(H, "main"), "grundel:cobble");
}

}  // namespace
