// The creature's own methods: the attack call, animations, speed and the right-click
// handler.
#include <gtest/gtest.h>

#include <string>

#include "engine/objects/creature.h"
#include "engine/server/outbox.h"
#include "mods/queddle/test_util.h"

namespace {

using engine::ObjectHandle;
using engine::Vec3;
using queddle::Mob;
using queddle::test::CreatureWorld;

// Adds one for each animation entry sent since the mark, whichever object it belongs to. A test
// that counts with it must keep other creatures from changing their animation meanwhile.
int animations_since(CreatureWorld& cw, uint64_t mark) {
  int n = 0;
  for (const engine::OutboxEntry* e : cw.w().outbox().entries_since(mark))
    n += e->kind == engine::OutboxEntry::Kind::object_animation;
  return n;
}

// set_animation has to leave both the shown frames and current_animation untouched when it cannot
// show the kind asked for. Otherwise the name would no longer match what players see, and a later
// call for the same kind would be dropped as a repeat.
TEST(CreatureMethods, AnimationsShowOnlyWithTheirFramesAndSpeed) {
  CreatureWorld cw;
  ObjectHandle h = cw.spawn("qtest:posed");
  Mob* m = CreatureWorld::mob(h);
  m->set_animation("stand");
  EXPECT_EQ(m->current_animation, "stand");
  engine::AnimationSpec a = h.get_animation();
  EXPECT_EQ(a.frame_start, 1);
  EXPECT_EQ(a.frame_end, 2);
  EXPECT_EQ(a.speed, 10);
  EXPECT_EQ(a.blend, 0);
  // The first change gets a step of its own before the mark, so that an entry counted later can
  // come only from the repeated call.
  cw.step();
  // The same kind again changes nothing.
  uint64_t mark = cw.w().outbox().mark();
  m->set_animation("stand");
  cw.step();
  EXPECT_EQ(animations_since(cw, mark), 0);
  // No run frames, no punch frames: it keeps what it shows.
  m->set_animation("run");
  m->set_animation("punch");
  // An unknown kind matches no branch in set_animation. Its start and end stay empty, which ends
  // the call just as missing frames do.
  m->set_animation("dance");
  EXPECT_EQ(m->current_animation, "stand");
  EXPECT_EQ(h.get_animation().frame_start, 1);
  m->set_animation("walk");
  EXPECT_EQ(m->current_animation, "walk");
  EXPECT_EQ(h.get_animation().frame_start, 3);
  // Without a table nothing ever changes.
  ObjectHandle plain = cw.spawn("qtest:monster", 3, 3);
  CreatureWorld::mob(plain)->set_animation("walk");
  EXPECT_EQ(CreatureWorld::mob(plain)->current_animation, "");
}

TEST(CreatureMethods, TheSpiderRunsAtItsOwnSpeed) {
  CreatureWorld cw;
  ObjectHandle h = cw.spawn("queddle:spider");
  Mob* m = CreatureWorld::mob(h);
  // "run" is the one kind that takes its speed from speed_run in place of speed_normal.
  m->set_animation("run");
  EXPECT_EQ(h.get_animation().frame_start, 20);
  EXPECT_EQ(h.get_animation().frame_end, 40);
  EXPECT_EQ(h.get_animation().speed, 15);
}

// The cry is drawn from 0 to 100 with both ends included, 101 values, of which the 90 below 90
// succeed: about 0.891. Over 2000 tries the spread is about 0.007, so the tolerance of 0.03 leaves
// some four times that.
TEST(CreatureMethods, WarCryOnlyWhenAnAttackStartsNinetyInAHundredAndOne) {
  CreatureWorld cw;
  ObjectHandle sam = cw.player("sam", 5, 5);
  ObjectHandle h = cw.spawn("queddle:spider");
  Mob* m = CreatureWorld::mob(h);
  const uint64_t mark = cw.w().outbox().mark();
  const int tries = 2000;
  for (int i = 0; i < tries; ++i) {
    m->do_attack(sam, 3);
    m->do_attack(sam, 3);  // already attacking: nothing
    // Back to "stand", or do_attack would return at once in the next round and the loop would hold
    // a single attack start.
    m->set_state("stand");
  }
  int cries = 0;
  for (const engine::OutboxEntry* e : cw.w().outbox().entries_since(mark))
    cries += e->kind == engine::OutboxEntry::Kind::sound_play && e->a == "pemdrow_eerie";
  // If the repeated call could cry too, the share would be near 1.78 and fail here.
  EXPECT_NEAR(double(cries) / tries, 90.0 / 101, 0.03);
  // A creature without a war cry starts its attack silently.
  ObjectHandle quiet = cw.spawn("qtest:monster", 3, 3);
  const uint64_t mark2 = cw.w().outbox().mark();
  CreatureWorld::mob(quiet)->do_attack(sam, 3);
  EXPECT_EQ(CreatureWorld::mob(quiet)->state(), "attack");
  EXPECT_EQ(CreatureWorld::mob(quiet)->attack.player, sam);
  EXPECT_EQ(CreatureWorld::mob(quiet)->attack.dist, 3);
  for (const engine::OutboxEntry* e : cw.w().outbox().entries_since(mark2))
    EXPECT_NE(e->kind, engine::OutboxEntry::Kind::sound_play);
}

// No step runs between setting the speed and reading it, so gravity cannot change the -2. Yaw 0
// points along +z.
TEST(CreatureMethods, VelocityAlongItsFacingKeepsTheVerticalSpeed) {
  CreatureWorld cw;
  for (const std::string name : {"qtest:monster", "qtest:side"}) {
    ObjectHandle h = cw.spawn(name);
    Mob* m = CreatureWorld::mob(h);
    h.set_yaw(0);
    h.set_velocity({0, -2, 0});
    m->set_velocity(2);
    const Vec3 v = h.get_velocity();
    EXPECT_EQ(v.y, -2);
    // get_velocity leaves the vertical part out; the length of the full vector would be about
    // 2.83.
    EXPECT_NEAR(m->get_velocity(), 2, 1e-12);
    // "side": a quarter turn on, along -x instead of +z.
    const Vec3 want = name == "qtest:side" ? Vec3{-2, 0, 0} : Vec3{0, 0, 2};
    EXPECT_NEAR(v.x, want.x, 1e-12) << name;
    EXPECT_NEAR(v.z, want.z, 1e-12) << name;
    h.remove();
  }
}

// The list must hold exactly sam's id, so it checks that the handler ran once and that it was
// given the right player.
TEST(CreatureMethods, RightClickGoesToTheDefinitionsHandler) {
  CreatureWorld cw;
  ObjectHandle sam = cw.player("sam", 1, 0);
  ObjectHandle h = cw.spawn("qtest:posed");
  h.right_click(sam);
  EXPECT_EQ(cw.hits->clicked_by, std::vector<engine::ObjectId>{sam.id()});
  // Without one nothing happens.
  cw.spawn("qtest:monster", 3, 3).right_click(sam);
  EXPECT_EQ(cw.hits->clicked_by.size(), 1u);
}

}  // namespace
