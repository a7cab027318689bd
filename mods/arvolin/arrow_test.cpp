// The arrow entity: what it hits, where it sticks and when it falls back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/objects/objects.h"
#include "mods/arvolin/test_util.h"
#include "mods/queddle/test_util.h"

namespace arvolin::test {
namespace {

using engine::ObjectHandle;
using engine::Vec3;

// Spawns arrows in a small test world, steps it, then checks the arrow's own state, hit points,
// attachment, recorded punches and dropped items. Most hit tests place an arrow without launch
// velocity beside its target, so one step settles the hit. The stuck tests fly an arrow into a
// stone through shoot_wall or let it hang in the air, then change the node, kill the host or let
// time run out. Losing the node or host gives the arrow back as an item, while old age and
// unreadable nodes remove it without one.
const Vec3 AIR{0, 5, 6};

TEST(ArrowHit, WhatItHits) {
  struct Case {
    const char* name;
    std::string pvp;
    std::string object;  // what stands at the arrow: "shooter", "player", "item", "arrow",
                         // or an entity name
    bool hit;
  };
  const Case cases[] = {
      {"the shooter", "true", "shooter", false},
      {"another player, pvp", "true", "player", true},
      {"another player, no pvp", "false", "player", false},
      {"a dropped item", "true", "item", false},
      {"another arrow, physical", "true", "arrow", false},
      {"a physical fixture", "true", "atest:physical", true},
      {"a non-physical fixture", "true", "atest:ghost", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto log = std::make_shared<PunchLog>();
    Range r(Settings{{"enable_pvp", c.pvp}}, {}, log);
    ObjectHandle target;
    const std::string what = c.object;
    if (what == "shooter") {
      r.sam.set_pos(AIR);
      target = r.sam;
    } else if (what == "player") {
      target = r.tw.add_player("bob", AIR);
    } else if (what == "item") {
      target = r.w().throw_item(AIR, engine::ItemStack("grundel:dirt"));
      // Throwing gives the item a motion of its own; both are zeroed so that it is still beside
      // the arrow when the step runs.
      target.set_velocity({});
      target.set_acceleration({});
    } else if (what == "arrow") {
      target = r.spawn_arrow(AIR, {});
      // Made physical so that the miss must come from its being an arrow, not from the rule the
      // ghost fixture tests. Stuck with a timer2 of 100 s, it does not act during the step and so
      // cannot strike first.
      target.properties_mut()->physical = true;
      Range::of(target).stuck = true;
      Range::of(target).timer2 = 100;
    } else {
      target = r.w().spawn_entity(AIR, what);
    }
    // A failed ASSERT leaves the whole test, not just this case, so the cases after it would not
    // run.
    ASSERT_TRUE(target.valid());
    const int hp = target.get_hp();
    // Starts 0.2 short of the target with no velocity: the hit comes from being near, not from a
    // path through it.
    ObjectHandle a = r.spawn_arrow(AIR + Vec3{0, 0, -0.2}, {});
    r.tw.step();
    EXPECT_EQ(Range::of(a).stuck, c.hit);
    if (c.hit) {
      // 5 of the arrow, then a full punch of fleshy 4.
      EXPECT_EQ(target.get_hp(), hp - 9);
      ASSERT_TRUE(a.get_attach());
      EXPECT_EQ(a.get_attach()->parent, target.id());
    } else {
      EXPECT_EQ(target.get_hp(), hp);
    }
    if (what == "atest:physical") {
      // The 5 of the arrow is taken from the hit points directly, so the log holds one punch and
      // not two.
      ASSERT_EQ(log->punches.size(), 1u);
      // The shooter deals the punch, with the arrows' weapon.
      EXPECT_EQ(log->punches[0].puncher, r.sam.id());
      EXPECT_EQ(log->punches[0].weapon, "grundel:sword_wood");
    }
  }
}

TEST(ArrowHit, FirstQualifyingInIdOrder) {
  Range r;
  ObjectHandle ghost = r.w().spawn_entity(AIR, "atest:ghost");
  // Spawned before the other physical fixture but 0.3 further from the arrow. It still takes the
  // hit, 20 - 9 = 11, so order of creation decides and not distance; the ghost, created even
  // earlier, is passed over.
  ObjectHandle first = r.w().spawn_entity(AIR + Vec3{0.3, 0, 0}, "atest:physical");
  ObjectHandle second = r.w().spawn_entity(AIR, "atest:physical");
  ObjectHandle a = r.spawn_arrow(AIR, {});
  r.tw.step();
  EXPECT_EQ(first.get_hp(), 11);
  EXPECT_EQ(second.get_hp(), 20);
  EXPECT_EQ(ghost.get_hp(), 20);
  EXPECT_EQ(a.get_attach()->parent, first.id());
}

TEST(ArrowHit, ImmuneFixtureTakesTheDamageNotThePunch) {
  auto log = std::make_shared<PunchLog>();
  Range r(Settings{}, {}, log);
  ObjectHandle f = r.w().spawn_entity(AIR, "atest:immune");
  r.spawn_arrow(AIR, {});
  r.tw.step();
  // 20 - 5: the arrow's own damage gets past the immunity, while the 4 of the punch is dealt and
  // logged but takes nothing.
  EXPECT_EQ(f.get_hp(), 15);
  ASSERT_EQ(log->punches.size(), 1u);
  EXPECT_EQ(log->punches[0].weapon, "grundel:sword_wood");
}

TEST(ArrowHit, PunchFromTheArrowOnceTheShooterLeft) {
  auto log = std::make_shared<PunchLog>();
  Range r(Settings{}, {}, log);
  ObjectHandle bob = r.tw.add_player("bob", {3, 1, 0});
  ObjectHandle f = r.w().spawn_entity(AIR, "atest:physical");
  ObjectHandle a = r.spawn_arrow(AIR, {}, "arvolin:arrow", bob);
  // Bob must leave after the arrow is spawned and before the step, so that the arrow holds a
  // shooter handle that is no longer valid when it hits. The full 9 is still dealt, with the arrow
  // as its own puncher.
  ASSERT_TRUE(r.tw.client("bob").leave().ok);
  r.tw.step();
  EXPECT_EQ(f.get_hp(), 11);
  ASSERT_EQ(log->punches.size(), 1u);
  EXPECT_EQ(log->punches[0].puncher, a.id());
}

TEST(ArrowHit, KillingHitDoesNotAttach) {
  Range r;
  ObjectHandle f = r.w().spawn_entity(AIR, "atest:physical");
  // Below the arrow's 5, so the fixture is dead before there is anything to attach to.
  f.set_hp(3);
  ObjectHandle a = r.spawn_arrow(AIR, {});
  r.tw.step();
  EXPECT_FALSE(f.valid());
  EXPECT_FALSE(a.get_attach());
  // It falls back at its next stuck check.
  r.tw.run_for(0.25);
  EXPECT_FALSE(a.valid());
  EXPECT_EQ(r.dropped("arvolin:arrow"), 1);
}

// A creature of the game's own engine, killed by a player's arrow, leaves its drops.
TEST(ArrowHit, CreatureKilledByAPlayersArrowDrops) {
  auto hits = std::make_shared<queddle::test::Hits>();
  Range r(Settings{{"only_peaceful_queddle", "false"}},
          {queddle::test::package(), queddle::test::fixture_package(hits)});
  ObjectHandle m = r.w().spawn_entity(AIR, "qtest:monster");
  ASSERT_TRUE(m.valid());
  m.set_hp(8);  // 5 of the arrow leave 3: the punch kills
  r.spawn_arrow(AIR, {});
  r.tw.step();
  EXPECT_FALSE(m.valid());
  r.tw.step();
  // One stack of two, looked for a step after the death.
  EXPECT_EQ(r.dropped("grundel:dirt 2"), 1);
}

TEST(ArrowHit, JungleSpiderAttacksTheShooter) {
  Range r(Settings{{"only_peaceful_queddle", "false"}}, {queddle::test::package()});
  ObjectHandle s = r.w().spawn_entity(AIR, "queddle:spider");
  ASSERT_TRUE(s.valid());
  const int hp = s.get_hp();
  r.spawn_arrow(AIR, {});
  r.tw.step();
  // 5 of the arrow, then 4 x 200 % of the punch.
  EXPECT_EQ(s.get_hp(), hp - 5 - 8);
  // The state is read from the concrete mob type, so the pointer is checked before it is used.
  auto* mob = s.entity_as<queddle::Mob>();
  ASSERT_TRUE(mob);
  EXPECT_EQ(mob->state(), "attack");
}

TEST(ArrowHit, GroupAlertCentresOnTheShooter) {
  Range r(Settings{{"only_peaceful_queddle", "false"}},
          {queddle::test::package(), queddle::test::fixture_package()});
  // Beside the shooter, far from where the arrow hits.
  ObjectHandle helper = r.w().spawn_entity({2, 1.5, 0}, "qtest:helper");
  ObjectHandle m = r.w().spawn_entity({0, 5, 14}, "qtest:monster");
  ASSERT_TRUE(helper.valid() && m.valid());
  r.spawn_arrow({0, 5, 14}, {});
  r.tw.step();
  EXPECT_EQ(m.entity_as<queddle::Mob>()->state(), "attack");
  // The helper was never hit, so its attack state comes from the alert. It stands about 14.6 from
  // the struck monster but close to the shooter.
  EXPECT_EQ(helper.entity_as<queddle::Mob>()->state(), "attack");
}

// ---- the stuck cycle ----

// Shoots along +x into a stone at (3, 5, 6); answers the arrow once it stuck.
ObjectHandle shoot_wall(Range& r, Vec3 from = {0, 5, 6}, Vec3 vel = {10, 0, 0}) {
  r.tw.set({3, 5, 6}, "grundel:stone");
  ObjectHandle a = r.spawn_arrow(from, vel);
  // At 0.05 s a step, 40 steps are 2 s: ample for 2.4 of flight at speed 10, yet short of the four
  // seconds after which an arrow stops in the air and would count as stuck without the stone.
  for (int i = 0; i < 40 && !Range::of(a).stuck; ++i) r.tw.step();
  // EXPECT, because ASSERT cannot be used in a function that returns a value. The caller gets the
  // arrow even when this fails.
  EXPECT_TRUE(Range::of(a).stuck);
  return a;
}

TEST(ArrowStuck, NodeDugFallsBackWithinAFifthOfASecond) {
  Range r;
  ObjectHandle a = shoot_wall(r);
  // The stone's near face is at 3 - 0.5 = 2.5 and the arrow rests 0.1 outside it.
  EXPECT_NEAR(a.get_pos().x, 2.4, 1e-9);
  EXPECT_EQ(Range::of(a).node, "grundel:stone");
  r.tw.run_for(1);
  EXPECT_TRUE(a.valid());
  r.tw.set({3, 5, 6}, "air");
  r.tw.run_for(0.2);
  EXPECT_FALSE(a.valid());
  EXPECT_EQ(r.dropped("arvolin:arrow"), 1);
}

TEST(ArrowStuck, HostKilledFallsBackAtTheNextCheck) {
  Range r;
  ObjectHandle f = r.w().spawn_entity(AIR, "atest:physical");
  ObjectHandle a = r.spawn_arrow(AIR, {});
  r.tw.step();
  ASSERT_TRUE(a.get_attach());
  r.tw.run_for(1);
  EXPECT_TRUE(a.valid());
  f.set_hp(0);
  r.tw.run_for(0.2);
  EXPECT_FALSE(a.valid());
  EXPECT_EQ(r.dropped("arvolin:arrow"), 1);
}

TEST(ArrowStuck, TwentySecondsLeaveNothing) {
  Range r;
  ObjectHandle a = shoot_wall(r);
  // 19 s and the short flight stay within the 20 s of timer; the further 1.5 s pass it whether or
  // not the flight counts.
  r.tw.run_for(19);
  EXPECT_TRUE(a.valid());
  r.tw.run_for(1.5);
  EXPECT_FALSE(a.valid());
  EXPECT_EQ(r.dropped("arvolin:arrow"), 0);
}

TEST(ArrowStuck, StopsInTheAirAfterFourSeconds) {
  Range r;
  ObjectHandle a = r.spawn_arrow(AIR, {});
  r.tw.run_for(3.9);
  EXPECT_FALSE(Range::of(a).stuck);
  r.tw.run_for(0.2);
  EXPECT_TRUE(Range::of(a).stuck);
  EXPECT_EQ(Range::of(a).node, "air");
  r.tw.run_for(2);
  EXPECT_TRUE(a.valid());
  // Uses the cell the arrow recorded, not AIR. An arrow stopped in air remembers "air" as its
  // node, so placing glass there counts as a change just as digging a stone does.
  r.tw.set(Range::of(a).node_pos, "grundel:glass");
  r.tw.run_for(0.2);
  EXPECT_FALSE(a.valid());
  EXPECT_EQ(r.dropped("arvolin:arrow"), 1);
}

TEST(ArrowStuck, UnloadedOrUnknownNodeRemoves) {
  Range r;
  // A saved name that no package registers, and a cell that reads as unloaded.
  r.w().set_node_raw({0, 5, 3}, engine::Node{engine::CONTENT_UNKNOWN, 0, 0});
  r.w().set_node_raw({0, 5, 9}, engine::Node{engine::CONTENT_IGNORE, 0, 0});
  ObjectHandle a = r.spawn_arrow({0, 5, 3}, {});
  // The control: an arrow in an ordinary cell between the two survives the same step.
  ObjectHandle b = r.spawn_arrow({0, 5, 6}, {});
  ObjectHandle c = r.spawn_arrow({0, 5, 9}, {});
  r.tw.step();
  EXPECT_FALSE(a.valid());
  EXPECT_TRUE(b.valid());
  // Ties the two outcomes together instead of demanding one: the arrow must be gone exactly when
  // the cell still reads as "ignore" after the step.
  EXPECT_EQ(r.w().node_name(r.w().get_node({0, 5, 9})) == "ignore", !c.valid());
  EXPECT_EQ(r.dropped("arvolin:arrow"), 0);
}

TEST(ArrowStuck, Faces) {
  struct Case {
    const char* name;
    Vec3 from, vel;
    // The axis of flight is set 0.1 outside the face that was hit and the other two coordinates
    // are kept: from +x gives 3 + 0.5 + 0.1 = 3.6, with z still 6.1.
    Vec3 expect;
  };
  // The stone at (3, 5, 6).
  const Case cases[] = {
      {"from -x", {0, 5, 6}, {10, 0, 0}, {2.4, 5, 6}},
      {"from +x", {6, 5, 6.1}, {-10, 0, 0}, {3.6, 5, 6.1}},
      {"from -y", {3, 2, 6}, {0, 10, 0}, {3, 4.4, 6}},
      {"from +z", {3.1, 5, 9}, {0, 0, -10}, {3.1, 5, 6.6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Range r;
    ObjectHandle a = shoot_wall(r, c.from, c.vel);
    const Vec3 p = a.get_pos();
    EXPECT_NEAR(p.x, c.expect.x, 1e-9);
    EXPECT_NEAR(p.y, c.expect.y, 1e-9);
    EXPECT_NEAR(p.z, c.expect.z, 1e-9);
    // The stone's cell, not the one the arrow rests in: a resting x of 2.4 would round to 2, and
    // digging the stone would go unnoticed.
    EXPECT_EQ(Range::of(a).node_pos, (engine::Pos{3, 5, 6}));
  }
}

TEST(ArrowStuck, TieGoesToXAndNodeBoxesKeepIt) {
  Range r;
  r.tw.set({3, 5, 6}, "grundel:stone");
  ObjectHandle a = r.spawn_arrow({0, 5, 3}, {});
  // Calls the handler directly to choose both positions. The movement is 0.3 in x and in y, from
  // 2.9 to 3.2 and from 4.9 to 5.2; x wins and becomes 2.4, while y is kept.
  on_hit_node(r.w(), Range::of(a), {3.2, 5.2, 6}, {}, {2.9, 4.9, 6});
  EXPECT_NEAR(a.get_pos().x, 2.4, 1e-9);
  EXPECT_NEAR(a.get_pos().y, 5.2, 1e-9);

  r.tw.set({3, 5, 7}, "arvolin:target");
  ObjectHandle b = r.spawn_arrow({3.2, 5.1, 7.45}, {});
  on_hit_node(r.w(), Range::of(b), {3.2, 5.1, 7.45}, {}, {3.2, 5.1, 6.5});
  // A full cube entered along +z would have put the arrow at 7 - 0.6 = 6.4. The target keeps the
  // hit position unchanged, hence the exact comparison.
  EXPECT_EQ(b.get_pos(), (Vec3{3.2, 5.1, 7.45}));
  EXPECT_EQ(Range::of(b).node, "arvolin:target");
}

TEST(ArrowStuck, FirstStepHitUsesTheLaunchPosition) {
  Range r;
  r.tw.set({3, 5, 6}, "grundel:stone");
  // Spawned inside the stone. The fields x, y and z start at 0, so without the launch position in
  // them the first step would look like a flight from the origin, longest in z.
  ObjectHandle a = r.spawn_arrow({3.2, 5, 6}, {});
  r.tw.step();
  ASSERT_TRUE(Range::of(a).stuck);
  // No movement: the x face by the tie rule, not a jump towards the origin.
  EXPECT_NEAR(a.get_pos().x, 2.4, 1e-9);
  EXPECT_NEAR(a.get_pos().z, 6, 1e-9);
}

TEST(ArrowPunch, IgnoredWithoutTarget) {
  Range r;
  ObjectHandle a = r.spawn_arrow(AIR, {});
  ObjectHandle bob = r.tw.add_player("bob", AIR + Vec3{1.5, 0, 0});
  // Fleshy 20 is twice the arrow's 10 hit points, so damage let through would show. No step is
  // run, so the arrow cannot hit bob first.
  a.punch(bob, 1, engine::ToolCapabilities{1, 0, {}, {{"fleshy", 20}}});
  EXPECT_TRUE(a.valid());
  EXPECT_EQ(a.get_hp(), 10);
}

}  // namespace
}  // namespace arvolin::test
