// Fighting: the hunt, close combat, shots, immunities, running away and the call for help.
#include <gtest/gtest.h>

#include "engine/objects/punch.h"
#include "mods/carrowby/carrowby.h"
#include "mods/queddle/queddle.h"
#include "mods/rostival/test_util.h"

namespace {

using engine::ObjectHandle;
using engine::Pos;
using engine::Vec3;
using pemdrow::test::MobWorld;

// A weapon of one damage group, so the number passed in is the damage expected on a creature
// without an immunity entry: fist(8) takes 20 down to 12 below.
engine::ToolCapabilities fist(int fleshy) {
  engine::ToolCapabilities c;
  c.full_punch_interval = 1;
  c.damage_groups = {{"fleshy", fleshy}};
  return c;
}

// Counts arrows still in flight within 30 units; those that have hit are found in the hits record
// instead.
int arrows(MobWorld& m) {
  int n = 0;
  for (const ObjectHandle& o : m.w().objects_within({0, 1, 0}, 30))
    n += o.entity_name() == "ptest:arrow";
  return n;
}

TEST(PemdrowFight, MonstersHuntPlayersInSight) {
  // The rows vary one condition at a time against the first. 0.5 is midday and 0.0 midnight, which
  // is what separates the two docile rows.
  struct Case {
    const char* mob;
    double time;
    bool damage_setting, wall, hunts;
    const char* what;
  } cases[] = {
      {"ptest:monster", 0.5, true, false, true, "in sight"},
      {"ptest:monster", 0.5, true, true, false, "behind a wall"},
      {"ptest:monster", 0.5, false, false, false, "enable_damage false"},
      {"ptest:animal", 0.5, true, false, false, "an animal"},
      {"ptest:passive_monster", 0.5, true, false, true, "a passive monster"},
      {"ptest:docile", 0.5, true, false, false, "docile by day"},
      {"ptest:docile", 0.0, true, false, true, "docile at night"},
  };
  for (const Case& c : cases) {
    MobWorld m(pemdrow::test::Settings{{"enable_damage", c.damage_setting ? "true" : "false"}});
    // The wall stands at x = 3, halfway between the creature at 0 and the player at 6, and is wide
    // and high enough to cut the line between them.
    if (c.wall) m.tw.fill({3, 1, -3}, {3, 4, 3}, "grundel:stone");
    ObjectHandle p = m.player("sam", 6, 0);
    ObjectHandle h = m.spawn(c.mob);
    m.w().set_time_of_day(c.time);
    // The attack is not started by hand here, so the creature needs some steps to find its target
    // by itself.
    m.step(25);
    EXPECT_EQ(MobWorld::mob(h)->state() == "attack", c.hunts) << c.what;
    if (c.hunts) {
      EXPECT_EQ(MobWorld::mob(h)->attack.target, p) << c.what;
    }
  }
}

TEST(PemdrowFight, DogfightPunchesOnceASecondWithinReach) {
  MobWorld m;
  ObjectHandle p = m.player("sam", 1.5, 0);
  ObjectHandle h = m.spawn("ptest:monster");
  MobWorld::mob(h)->do_attack(p, 1.5);
  // The 0.05 over three seconds lets the third punch fall due despite step rounding, but stays
  // well short of a fourth.
  m.run_for(3.05);
  // Three full punches of 3 in three seconds.
  EXPECT_EQ(p.get_hp(), 20 - 9);
}

TEST(PemdrowFight, ShootersShootAndDogshootersCloseIn) {
  {
    MobWorld m;
    ObjectHandle p = m.player("sam", 6, 0);
    ObjectHandle h = m.spawn("ptest:shooter");
    MobWorld::mob(h)->do_attack(p, 6);
    m.run_for(1.1);
    // One shot is due by now. It may be flying or may have landed already, so both places are
    // added up.
    EXPECT_EQ(arrows(m) + int(m.hits->players.size()), 1);
    m.run_for(1.5);
    // By 2.6 s at least the first arrow has covered the 6 units.
    EXPECT_GE(m.hits->players.size(), 1u);
    EXPECT_EQ(m.hits->players.front(), p.id());
    EXPECT_TRUE(m.hits->mobs.empty()) << "never its launcher";
  }
  {
    MobWorld m;
    ObjectHandle p = m.player("sam", 1.5, 0);
    ObjectHandle h = m.spawn("ptest:dogshoot");
    MobWorld::mob(h)->do_attack(p, 1.5);
    m.run_for(2.05);
    EXPECT_EQ(arrows(m), 0);
    EXPECT_TRUE(m.hits->players.empty());
    // Two punches of 3 in two seconds, and no arrow, because 1.5 is within reach.
    EXPECT_EQ(p.get_hp(), 20 - 6) << "close: it bites";
    // Moved beyond reach but still in view, so the same fight must change over to shooting.
    p.set_pos({8, 0.5, 0});
    m.run_for(1.2);
    EXPECT_GE(arrows(m) + int(m.hits->players.size()), 1) << "far: it shoots";
  }
}

TEST(PemdrowFight, ImmuneToReplacesTheWeaponsDamage) {
  MobWorld m;
  ObjectHandle p = m.player("sam", 1, 0);
  ObjectHandle h = m.spawn("ptest:immune");
  // The punch is fist(8) each time and only the weapon's name changes, so any difference comes
  // from the immune_to list.
  h.punch(engine::PunchSpec(p, 1, fist(8), std::nullopt, "grundel:sword_wood"));
  EXPECT_EQ(h.get_hp(), 20) << "the wooden sword does 0";
  h.punch(engine::PunchSpec(p, 1, fist(8), std::nullopt, "grundel:stick"));
  EXPECT_EQ(h.get_hp(), 12);
  h.punch(engine::PunchSpec(p, 1, fist(8), std::nullopt, "grundel:gold_lump"));
  // 12 + 10 would be 22, so this shows the limit; the punch from 5 below shows the full 10.
  EXPECT_EQ(h.get_hp(), 20) << "gold heals 10, up to hp_max";
  h.set_hp(5);
  h.punch(engine::PunchSpec(p, 1, fist(8), std::nullopt, "grundel:gold_lump"));
  EXPECT_EQ(h.get_hp(), 15);
}

TEST(PemdrowFight, AWeaponWearsOnACreature) {
  MobWorld m;
  m.player("sam", 1, 0);
  ObjectHandle h = m.spawn("ptest:immune");
  m.wield("sam", "grundel:sword_steel");
  // Sent through the client, so the sword in the hand is the weapon, and its wear must end up in
  // the player's slot.
  ASSERT_TRUE(m.tw.client("sam").punch_object(h.id()).ok);
  EXPECT_GT(m.inv("sam").get_stack("main", 0).wear(), 0);
  EXPECT_LT(h.get_hp(), 20);
}

TEST(PemdrowFight, PunchesAreAnsweredUnlessPassiveAndRunnersFlee) {
  MobWorld m;
  ObjectHandle p = m.player("sam", 1, 0);
  ObjectHandle a = m.spawn("ptest:animal", 0, -3);
  ObjectHandle q = m.spawn("ptest:passive", 0, 3);
  ObjectHandle r = m.spawn("ptest:runner", -1, 0);
  // One point each, so that all three survive and get to the reaction.
  for (ObjectHandle h : {a, q, r}) h.punch(engine::PunchSpec(p, 1, fist(1)));
  EXPECT_EQ(MobWorld::mob(a)->state(), "attack");
  EXPECT_NE(MobWorld::mob(q)->state(), "attack");
  EXPECT_EQ(MobWorld::mob(r)->state(), "runaway");
  // The runner starts on the far side from the player, 2 units off, and must gain more than 2 in
  // three seconds.
  const double start = r.get_pos().distance(p.get_pos());
  m.run_for(3);
  EXPECT_GT(r.get_pos().distance(p.get_pos()), start + 2) << "it ran from its hitter";
  // 6.5 s in all, which is past the 5 s of flight.
  m.run_for(3.5);
  EXPECT_NE(MobWorld::mob(r)->state(), "runaway") << "for 5 s only";
}

TEST(PemdrowFight, KilledByAPlayerItDropsAndItsDeathHookRuns) {
  MobWorld m;
  ObjectHandle p = m.player("sam", 1, 0);
  ObjectHandle h = m.spawn("ptest:animal", 0, 0);
  // A step before the kill, so that the per-step hook has had a chance to run.
  m.step();
  const int customs = m.hits->customs;
  EXPECT_GT(customs, 0) << "do_custom runs every step";
  // Far more than its health, which makes the drop branch and the death hook follow from a single
  // punch.
  h.punch(engine::PunchSpec(p, 1, fist(50)));
  EXPECT_FALSE(h.valid());
  ASSERT_EQ(m.hits->deaths.size(), 1u);
  // Counts item entities, not items: a drop of 2 dirt lies on the ground as one.
  int dirt = 0;
  for (const ObjectHandle& o : m.w().objects_within({0, 1, 0}, 2))
    dirt += o.entity_name() == carrowby::ITEM_ENTITY;
  EXPECT_EQ(dirt, 1) << "one stack of 2 dirt";
}

// The helper has another name than the spider, so the same-kind call in Mob::on_punch can't be
// what rouses it. The passive creature stands equally near and must stay out.
TEST(PemdrowFight, TheJungleSpidersAlertSetsAGroupFighterOnTheHitter) {
  MobWorld m({},
             {{"queddle", queddle::load, {"grundel", "carrowby"}, {"trundic"}, "mods/queddle"}});
  ObjectHandle p = m.player("sam", 1, 0);
  ObjectHandle spider = m.w().spawn_entity({0, 1.01, 0}, "queddle:spider");
  ObjectHandle helper = m.spawn("ptest:helper", 2, 2);
  ObjectHandle plain = m.spawn("ptest:passive", 2, -2);
  ASSERT_TRUE(spider.valid());
  spider.punch(engine::PunchSpec(p, 1, fist(1)));
  EXPECT_EQ(MobWorld::mob(helper)->state(), "attack");
  EXPECT_EQ(MobWorld::mob(helper)->attack.target, p);
  EXPECT_NE(MobWorld::mob(plain)->state(), "attack");
}

}  // namespace
