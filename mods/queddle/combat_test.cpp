// Attacking creatures: close combat, shooting, and the projectile they shoot.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/core/log.h"
#include "engine/objects/creature.h"
#include "engine/server/outbox.h"
#include "engine/server/players.h"
#include "mods/queddle/test_util.h"

namespace {

using engine::ObjectHandle;
using engine::Vec3;
using queddle::Mob;
using queddle::test::CreatureWorld;

// A creature attacking sam, who stands `distance` away along +x.
struct Fight {
  CreatureWorld cw;
  ObjectHandle h, sam;
  explicit Fight(double distance, const std::string& name = "qtest:monster") {
    // The shooter's box reaches 1 below its position.
    const double y = name == "qtest:shooter" ? 1.51 : 0.51;
    // Either height starts the creature just clear of the floor, whose top is at 0.5: the
    // shooter's box ends at 1.51 - 1 = 0.51. The three steps let it come to rest, since sam is
    // then placed relative to where it stands.
    h = cw.w().spawn_entity({0, y, 0}, name);
    cw.step(3);
    sam = cw.player("sam", 0, 0);
    sam.set_pos(h.get_pos() + Vec3{distance, 0, 0});
    // The fight is started directly, so which way the creature faces and whether it would have
    // seen sam do not matter. The timer is zeroed afterwards so that tests can count steps from a
    // known point.
    m()->do_attack(sam, distance);
    m()->timer = 0;
  }
  Mob* m() { return CreatureWorld::mob(h); }
  int sounds(const std::string& name) {
    // The count runs over the whole outbox, not just what was added since the last call, so tests
    // compare running totals.
    int n = 0;
    for (const engine::OutboxEntry* e :
         cw.w().outbox().of_kind(engine::OutboxEntry::Kind::sound_play))
      n += e->a == name;
    return n;
  }
  bool printed(const std::string& line) {
    const auto& p = cw.w().log().printed();
    // The whole printed line has to equal the text; a line that merely contains it does not count.
    return std::find(p.begin(), p.end(), line) != p.end();
  }
};

TEST(CreatureDogfight, PunchesOnceTheTimerPassesOneSecond) {
  Fight f(1.5);
  // 19 steps still leave the timer short of passing 1, and three more carry it over. One bite
  // costs 3 health, 20 to 17, and the two bites in the next 2.05 s bring it to 11.
  f.cw.step(19);
  EXPECT_EQ(f.sam.get_hp(), 20);
  EXPECT_EQ(f.sounds("qtest_bite"), 0);
  f.cw.step(3);
  EXPECT_EQ(f.sam.get_hp(), 17);
  EXPECT_EQ(f.sounds("qtest_bite"), 1);
  // Then about once a second.
  f.cw.tw().run_for(2.05);
  EXPECT_EQ(f.sam.get_hp(), 11);
  EXPECT_EQ(f.m()->state(), "attack");
  EXPECT_EQ(engine::horizontal_speed(f.h.get_velocity()), 0);
}

TEST(CreatureDogfight, ChasesATargetFartherThanTwoNodes) {
  Fight f(6, "queddle:spider");
  f.cw.step();
  EXPECT_TRUE(f.m()->v_start);
  EXPECT_EQ(f.m()->current_animation, "run");
  Vec3 v = f.h.get_velocity();
  EXPECT_NEAR(v.x, 3, 1e-6);
  EXPECT_NEAR(v.z, 0, 1e-6);
  // It runs up to its target and bites.
  f.cw.tw().run_for(4);
  // Closing from 6 nodes to 2 at speed 3 takes about 1.3 s, so the 4 s leave ample time for the
  // one-second bite timer.
  EXPECT_LE(f.h.get_pos().distance(f.sam.get_pos()), 2.2);
  EXPECT_LT(f.sam.get_hp(), 20);
  EXPECT_FALSE(f.m()->v_start);
}

TEST(CreatureDogfight, AWallBetweenTheHeadsStopsTheBite) {
  Fight f(1.5, "queddle:spider");
  // Between the two points 1.5 above them, above the spider's back.
  f.cw.tw().set({1, 2, 0}, "grundel:stone");
  f.cw.tw().run_for(3);
  EXPECT_EQ(f.m()->current_animation, "punch");
  EXPECT_EQ(f.h.get_animation().frame_start, 50);
  EXPECT_EQ(f.h.get_animation().frame_end, 90);
  EXPECT_EQ(f.sam.get_hp(), 20);
  EXPECT_EQ(f.sounds("pemdrow_oerkki_attack"), 0);
  f.cw.tw().set({1, 2, 0}, "air");
  f.cw.tw().run_for(1.1);
  EXPECT_EQ(f.sam.get_hp(), 17);
  EXPECT_EQ(f.sounds("pemdrow_oerkki_attack"), 1);
}

TEST(CreatureDogfight, ATargetThatWentEndsTheFight) {
  Fight f(1.5);
  f.cw.w().players().leave("sam");
  f.cw.step();
  EXPECT_TRUE(f.printed("stop attacking"));
  EXPECT_EQ(f.m()->state(), "stand");
}

TEST(CreatureDogfight, TooFarOrDeadTheRecordIsEmptied) {
  Fight far(1.5);
  far.cw.step();
  // 1.5 is biting distance, so the first step is an ordinary one of the fight. 15.5 then lies
  // beyond the monster's sight, which ends at 15.
  far.sam.set_pos(far.h.get_pos() + Vec3{15.5, 0, 0});
  far.cw.step();
  EXPECT_EQ(far.m()->state(), "stand");
  EXPECT_FALSE(far.m()->attack.player.valid());
  EXPECT_FALSE(far.m()->v_start);
  EXPECT_EQ(engine::horizontal_speed(far.h.get_velocity()), 0);

  Fight dead(1.5);
  // Sam stays within reach, so it is the health of 0 that ends this fight and not the distance.
  dead.sam.set_hp(0);
  dead.cw.step();
  EXPECT_EQ(dead.m()->state(), "stand");
  EXPECT_FALSE(dead.m()->attack.player.valid());
}

TEST(CreatureDogfight, KillingItsTargetItStands) {
  Fight f(1.5);
  f.sam.set_hp(3);
  // At exactly 1 the timer has not passed yet; the time of the next step takes it over, so the
  // killing bite and the return to standing fall in one step.
  f.m()->timer = 1;
  f.cw.step();
  EXPECT_EQ(f.sam.get_hp(), 0);
  EXPECT_EQ(f.m()->state(), "stand");
}

// ---- shooting ----

std::vector<ObjectHandle> arrows(CreatureWorld& cw) {
  std::vector<ObjectHandle> out;
  for (const ObjectHandle& o : cw.w().objects_within({0, 0, 0}, 40))
    if (o.entity_name() == "qtest:arrow") out.push_back(o);
  return out;
}

TEST(CreatureShoot, ShotTowardTheTargetAtTheArrowsSpeed) {
  Fight f(6, "qtest:shooter");
  const Vec3 pos = f.h.get_pos();
  ASSERT_NEAR(pos.y, 1.5, 1e-6);  // at rest on the floor
  // Keep the interval passed until the 60 in 100 draw lets it shoot.
  for (int i = 0; i < 40 && arrows(f.cw).empty(); ++i) {
    f.m()->timer = 2;
    f.cw.step();
  }
  // The loop ends in the step that made the arrow, so it is examined before it has moved. Forty
  // failed draws in a row have a chance of about 0.4^40, or 1e-16.
  std::vector<ObjectHandle> a = arrows(f.cw);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(f.m()->timer, 0);
  // From the middle of its box (here its position), along the offset from 0.5 above it to
  // 0.5 below the target, raised by 1.
  EXPECT_EQ(a[0].get_pos(), pos);
  const Vec3 d = (f.sam.get_pos() - Vec3{0, 0.5, 0}) - (pos + Vec3{0, 0.5, 0});
  // The length is taken before the raise by 1, so the speed is not exactly 8. With sam level and 6
  // away, d is (6, -1, 0) and the velocity is (6, 0, 0) x 8 / 6.08, about 7.89 along x.
  const Vec3 want = Vec3{d.x, d.y + 1, d.z} * (8 / d.length());
  EXPECT_NEAR(a[0].get_velocity().x, want.x, 1e-9);
  EXPECT_NEAR(a[0].get_velocity().y, want.y, 1e-9);
  EXPECT_NEAR(a[0].get_velocity().z, want.z, 1e-9);
  EXPECT_EQ(engine::horizontal_speed(f.h.get_velocity()), 0);
}

TEST(CreatureShoot, SixtyInAHundredStepsShootOnceTheIntervalPassed) {
  Fight f(6, "qtest:shooter");
  int shots = 0;
  const int steps = 400;
  for (int i = 0; i < steps; ++i) {
    // Setting the timer again makes each step an independent draw, and finding it at 0 afterwards
    // marks a shot. Over 400 draws the standard deviation is about 0.024, so the tolerance of 0.08
    // is over three of them.
    f.m()->timer = 2;
    f.cw.step();
    if (f.m()->timer == 0) ++shots;
  }
  EXPECT_NEAR(double(shots) / steps, 0.6, 0.08);
}

TEST(CreatureShoot, StraightUpAndNoShotWithoutAnOffset) {
  Fight f(0, "qtest:shooter");
  f.sam.set_pos(f.h.get_pos() + Vec3{0, 5, 0});
  for (int i = 0; i < 40 && arrows(f.cw).empty(); ++i) {
    f.m()->timer = 2;
    f.cw.step();
  }
  std::vector<ObjectHandle> a = arrows(f.cw);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].get_velocity(), (Vec3{0, 10, 0}));  // (0, 4 + 1, 0) x 8 / 4
  // An arrow still in flight would be within the 40 nodes that arrows() searches and would spoil
  // the empty check below.
  for (ObjectHandle o : a) o.remove();
  // Its target exactly 1 above: the two points meet, so there is no direction.
  f.sam.set_pos(f.h.get_pos() + Vec3{0, 1, 0});
  // Twenty steps make it very unlikely, about 0.4^20 or 1e-8, that the draw alone kept it from
  // shooting.
  for (int i = 0; i < 20; ++i) {
    f.m()->timer = 2;
    f.cw.step();
  }
  EXPECT_TRUE(arrows(f.cw).empty());
  EXPECT_EQ(f.m()->state(), "attack");
}

TEST(CreatureShoot, OnlyPlayersAreShotAt) {
  CreatureWorld cw;
  ObjectHandle h = cw.w().spawn_entity({0, 1.51, 0}, "qtest:shooter");
  ObjectHandle other = cw.spawn("qtest:animal", 4, 0);
  cw.step(3);
  // The animal is handed over as a target because creatures do not pick one by themselves.
  CreatureWorld::mob(h)->do_attack(other, 4);
  cw.step();
  EXPECT_EQ(CreatureWorld::mob(h)->state(), "stand");
  EXPECT_TRUE(arrows(cw).empty());
}

// ---- the projectile ----

TEST(CreatureArrow, NotPhysicalNeverSavedAndItsBoxIsZero) {
  CreatureWorld cw;
  ObjectHandle a = cw.w().spawn_entity({0, 5, 0}, "qtest:arrow");
  ASSERT_TRUE(a.valid());
  const engine::ObjectProperties* p = a.properties();
  // register_arrow fixes these three whatever the definition says; the textures come from the
  // definition. Without physics the arrow is not stopped by nodes, so Arrow::on_step looks up the
  // node in its cell itself.
  EXPECT_FALSE(p->physical);
  EXPECT_FALSE(p->static_save);
  EXPECT_EQ(p->collisionbox, (engine::Aabb{{0, 0, 0}, {0, 0, 0}}));
  EXPECT_EQ(p->textures, std::vector<std::string>{"qtest_arrow.png"});
}

TEST(CreatureArrow, PassesCreaturesAndHitsTheFirstNodeOtherThanAir) {
  CreatureWorld cw;
  cw.tw().set({8, 2, 0}, "grundel:glass");
  // A creature on a post, right in the projectile's way.
  cw.tw().set({3, 1, 0}, "grundel:stone");
  ObjectHandle monster = cw.w().spawn_entity({3, 1.51, 0}, "qtest:monster");
  // Height 1.8 rounds to cell 2, above the post and level with the glass. The arrow passes about
  // 0.3 from the monster's position, well inside the hit radius of 1, so it is spared for not
  // being a player.
  ObjectHandle a = cw.w().spawn_entity({0, 1.8, 0}, "qtest:arrow");
  a.set_velocity({8, 0, 0});
  cw.step(40);
  EXPECT_FALSE(a.valid());
  ASSERT_EQ(cw.hits->nodes.size(), 1u);
  EXPECT_EQ(cw.hits->nodes[0].first, (engine::Pos{8, 2, 0}));
  EXPECT_EQ(cw.hits->nodes[0].second, "grundel:glass");
  EXPECT_TRUE(cw.hits->players.empty());
  EXPECT_TRUE(monster.valid());
}

TEST(CreatureArrow, HitsTheFirstPlayerWithinOneNode) {
  CreatureWorld cw;
  // The arrow flies along z = 0 at height 3, so sam is 0.9 from its path and ann 1.1, just outside
  // the radius. Sam is in reach for about 0.44 either side of x = 5, more than the roughly 0.2 the
  // arrow moves in a step.
  ObjectHandle sam = cw.player("sam", 5, 0.9, 3);
  ObjectHandle ann = cw.player("ann", 5, 1.1, 3);
  ObjectHandle a = cw.w().spawn_entity({0, 3, 0}, "qtest:arrow");
  a.set_velocity({4, 0, 0});
  cw.step(40);
  EXPECT_FALSE(a.valid());
  EXPECT_EQ(cw.hits->players, std::vector<engine::ObjectId>{sam.id()});
  EXPECT_TRUE(cw.hits->nodes.empty());
  (void)ann;
}

}  // namespace
