// Moving and living: drops it fears, liquids, falls, eating from the world, surroundings and
// despawning.
#include <gtest/gtest.h>

#include "mods/rostival/test_util.h"

namespace {

using engine::ObjectHandle;
using engine::Pos;
using engine::Vec3;
using pemdrow::test::MobWorld;

// A 3 x 3 platform at y = 0 with nothing below; the creature set walking on it.
double lowest_on_platform(const std::string& name) {
  MobWorld m;
  m.tw.fill({-20, 0, -20}, {20, 0, 20}, "air");
  m.tw.fill({-1, 0, -1}, {1, 0, 1}, "grundel:stone");
  // A floor far below catches whatever walks off, so a fall shows as a height well under 0.
  m.tw.fill({-20, -6, -20}, {20, -6, 20}, "grundel:stone");
  ObjectHandle h = m.spawn(name);
  double lowest = h.get_pos().y;
  // 600 steps of 0.05 s are 30 s, about thirty think rounds of wandering.
  for (int i = 0; i < 600 && h.valid(); ++i) {
    m.step(1, 0.05);
    lowest = std::min(lowest, h.get_pos().y);
  }
  return lowest;
}

TEST(PemdrowMove, FearHeightStopsAtAPit) {
  EXPECT_GT(lowest_on_platform("ptest:walker"), 0.9) << "stays on the platform";
  // Also guards the check above: it shows that the wandering lasts long enough to leave the
  // platform.
  EXPECT_LT(lowest_on_platform("ptest:animal"), 0) << "without fear it walks off";
}

TEST(PemdrowMove, JumpsWhenBlockedUnlessJumpIsFalse) {
  for (const char* name : {"ptest:animal", "ptest:nojump"}) {
    MobWorld m;
    m.tw.set({1, 1, 0}, "grundel:stone");
    ObjectHandle h = m.spawn(name);
    pemdrow::Mob* mob = MobWorld::mob(h);
    // Facing comes before the speed, which is laid along the yaw of that moment.
    mob->face({1, 1, 0});
    mob->set_velocity(1);
    double top = h.get_pos().y;
    // Less than a second: no think step turns it meanwhile.
    for (int i = 0; i < 18; ++i) {
      m.step(1, 0.05);
      top = std::max(top, h.get_pos().y);
    }
    if (std::string(name) == "ptest:animal")
      EXPECT_GT(top, 2.0) << "over the block";
    else
      EXPECT_LT(top, 1.1) << "no jump";
  }
}

TEST(PemdrowMove, FloatersRiseInWater) {
  MobWorld m;
  m.tw.fill({-3, -6, -3}, {3, -1, 3}, "grundel:stone");
  // Carves the water out of the stone, leaving walls and a floor at y = -6 so that neither
  // creature can leave the pool.
  m.tw.fill({-2, -5, -2}, {2, 0, 2}, "grundel:water_source");
  ObjectHandle f = m.w().spawn_entity({-1, -4, 0}, "ptest:floater");
  ObjectHandle s = m.w().spawn_entity({1, -4, 0}, "ptest:sinker");
  // A floater rises about 1 node a second: from -4, three seconds bring it to about -1, past the
  // -2 tested below.
  m.run_for(3);
  EXPECT_GT(f.get_pos().y, -2);
  EXPECT_LT(s.get_pos().y, -4);
}

TEST(PemdrowMove, FallDamageUnlessSwitchedOff) {
  MobWorld m;
  // Both fall from the same height onto the same ground, so a difference in health can only come
  // from their definitions.
  ObjectHandle a = m.w().spawn_entity({-2, 12.01, 0}, "ptest:faller");
  ObjectHandle b = m.w().spawn_entity({2, 12.01, 0}, "ptest:feather");
  m.run_for(4);
  // Feet from 11.5 down to 0.5: a drop of 11 costs 6.
  EXPECT_EQ(a.get_hp(), 20 - 6);
  EXPECT_EQ(b.get_hp(), 20);
}

TEST(PemdrowMove, EatsWhatItStandsIn) {
  MobWorld m;
  m.tw.set({0, 1, 0}, "grundel:grass_3");
  m.tw.set({4, 1, 0}, "grundel:grass_1");
  ObjectHandle a = m.spawn("ptest:eater", 0, 0);
  ObjectHandle b = m.spawn("ptest:eater", 4, 0);
  // Held in place: eating, not walking, is tested.
  for (int i = 0; i < 25; ++i) {
    // 25 steps of 0.05 s are 1.25 s, which holds one think round and therefore one chance to eat.
    a.set_pos({0, 1.0, 0});
    b.set_pos({4, 1.0, 0});
    m.step(1, 0.05);
  }
  EXPECT_EQ(m.tw.name_at({0, 1, 0}), "air");
  EXPECT_EQ(m.tw.name_at({4, 1, 0}), "grundel:grass_1") << "not in its list";
}

TEST(PemdrowMove, SurroundingsHurtOnceASecond) {
  MobWorld m;
  ObjectHandle h = m.spawn("ptest:sufferer", 0, 0);
  // Slightly over two seconds, so that rounding in the summed steps can't push the second think
  // round out of the run.
  m.run_for(2.05);
  EXPECT_EQ(h.get_hp(), 40 - 2) << "daylight, 1 a second";
  // Time 0 lies outside the 0.2 to 0.8 that counts as day.
  m.w().set_time_of_day(0);
  const int before = h.get_hp();
  m.run_for(2.05);
  EXPECT_EQ(h.get_hp(), before) << "no light damage at night";
}

TEST(PemdrowMove, FollowsAPlayerWieldingItsFood) {
  MobWorld m;
  ObjectHandle p = m.player("sam", 6, 0);
  ObjectHandle h = m.spawn("ptest:animal");
  m.wield("sam", "grundel:stick");  // the second entry of its list
  m.run_for(5);
  // A follower halts at 2 nodes, so 3 leaves room for where its last round ended.
  EXPECT_LT(h.get_pos().distance(p.get_pos()), 3);
  EXPECT_EQ(MobWorld::mob(h)->following, p);
  m.wield("sam", "grundel:dirt");
  // Long enough for one more think round, which is when follow_step notices the changed item and
  // lets go.
  m.run_for(1.1);
  EXPECT_FALSE(MobWorld::mob(h)->following.valid()) << "no food, no following";
}

TEST(PemdrowMove, DespawnsWhenItsTimeIsUp) {
  MobWorld m;
  ObjectHandle gone = m.spawn("ptest:still", 0, 0);
  ObjectHandle tamed = m.spawn("ptest:still", 3, 0);
  ObjectHandle watched = m.spawn("ptest:still", 15, 15);
  // 3 nodes from the watched creature but more than 10 from the other two, so the player's
  // presence protects only that one.
  m.player("sam", 15, 12);
  MobWorld::mob(tamed)->tamed = true;
  // All three run out together; what keeps two of them is taming or a player, not time left.
  for (ObjectHandle h : {gone, tamed, watched}) MobWorld::mob(h)->lifetimer = 0.1;
  m.step(4);
  EXPECT_FALSE(gone.valid());
  EXPECT_TRUE(tamed.valid());
  EXPECT_TRUE(watched.valid()) << "a player within 10";
  EXPECT_TRUE(m.w().log().captured_contains(engine::LogLevel::action, "lifetimer expired"));
}

}  // namespace
