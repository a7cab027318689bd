// A creature's life: health and armor at activation, despawning, peaceful mode, saved data.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "engine/content/groups.h"
#include "engine/core/settings.h"
#include "engine/core/value.h"
#include "mods/queddle/test_util.h"

namespace {

using engine::ObjectHandle;
using engine::Vec3;
using queddle::Mob;
using queddle::test::CreatureWorld;

// Expected health follows health_at: 15 + floor(30 * d / 20000), where d is measured over x and z.
// At 9999 the second part is 14.9985 and is cut to 14, giving 29; at 10000 it is exactly 15,
// giving 30.
TEST(CreatureLife, HealthGrowsWithHorizontalDistanceFromTheOrigin) {
  CreatureWorld cw;
  struct Case {
    Vec3 pos;
    int hp;
  };
  // The heights 300, 50, -30 and 7 must leave the result alone. (-12000, 16000) lies 20000 from
  // the origin, so it has to match the row at z 20000. At 15000 the added part is 22.5, which is
  // cut to 22.
  const Case cases[] = {
      {{0, 0.51, 0}, 15},    {{0, 300, 0}, 15},        {{9999, 0, 0}, 29},  {{10000, 50, 0}, 30},
      {{0, -30, 20000}, 45}, {{-12000, 7, 16000}, 45}, {{15000, 0, 0}, 37}, {{0.9, 0, -0.9}, 15},
  };
  for (const Case& c : cases) {
    ObjectHandle h = cw.w().spawn_entity(c.pos, "queddle:spider");
    ASSERT_TRUE(h.valid());
    EXPECT_EQ(h.get_hp(), c.hp) << engine::pos_to_string(c.pos);
    h.remove();
  }
  // hp_max unset adds nothing; hp_min defaults to 5.
  EXPECT_EQ(cw.w().spawn_entity({20000, 0, 0}, "qtest:plain").get_hp(), 5);
  // At 20000 a whole hp_max is added to hp_min, so a plain 10 here shows that this creature adds
  // nothing for distance.
  EXPECT_EQ(cw.w().spawn_entity({20000, 0, 0}, "qtest:monster").get_hp(), 10);
}

TEST(CreatureLife, ActivationSetsArmorStateAndAWholeDegreeYaw) {
  CreatureWorld cw;
  ObjectHandle spider = cw.spawn("queddle:spider");
  EXPECT_EQ(engine::group_of(spider.get_armor_groups(), "fleshy"), 200);
  // Without an armor value the creature keeps the engine's fleshy 100: 0 would make it
  // unhurtable.
  ObjectHandle plain = cw.spawn("qtest:plain", 2, 0);
  EXPECT_EQ(engine::group_of(plain.get_armor_groups(), "fleshy"), 100);
  EXPECT_EQ(spider.get_acceleration(), (Vec3{0, -10, 0}));
  EXPECT_EQ(CreatureWorld::mob(spider)->state(), "stand");
  EXPECT_TRUE(spider.properties()->physical);
  EXPECT_TRUE(plain.properties()->physical);
  // The yaw is drawn at random on activation, so thirty creatures are tried. Each must face a
  // whole degree from 1 to 360; a full turn stays 360 and is not folded back to 0, which the lower
  // bound would reject.
  for (int i = 0; i < 30; ++i) {
    ObjectHandle h = cw.spawn("qtest:animal", -3, 3);
    const double degrees = h.get_yaw() * 180 / std::numbers::pi;
    EXPECT_NEAR(degrees, std::round(degrees), 1e-9);
    EXPECT_GE(std::round(degrees), 1);
    EXPECT_LE(std::round(degrees), 360);
    h.remove();
  }
}

// Health is not part of the saved record: on_activate works it out again from the position, so the
// wound of 11 points is gone after the reload. The remaining life does carry over, less the time
// spent unloaded: 600 - 10 = 590.
TEST(CreatureLife, HealthIsSetAfreshWhenItsBlockLoadsAgain) {
  CreatureWorld cw;
  ObjectHandle h = cw.spawn("queddle:spider", 3, 3);
  h.set_hp(4);
  ObjectHandle back = cw.reload(h, 10);
  ASSERT_TRUE(back.valid());
  EXPECT_EQ(back.get_hp(), 15);
  EXPECT_NEAR(CreatureWorld::mob(back)->lifetimer, 590, 1e-9);
}

// Each case sets one thing that on_step looks at before it removes an expired creature: a player
// near it, a running attack or tameness. The two distances lie on either side of the guard radius
// of 10.
TEST(CreatureLife, ALifeRunsOutOnlyWithNobodyNearAndNoFight) {
  struct Case {
    std::string what;
    double player_distance;  // 0: no player
    bool attacking, tamed, removed;
  };
  const Case cases[] = {
      {"alone", 0, false, false, true},
      {"player at 9.9", 9.9, false, false, false},
      {"player at 10.1", 10.1, false, false, true},
      {"attacking", 0, true, false, false},
      {"tamed", 0, false, true, false},
  };
  for (const Case& c : cases) {
    CreatureWorld cw;
    ObjectHandle h = cw.spawn("qtest:animal");
    cw.step(5);
    Mob* m = CreatureWorld::mob(h);
    ObjectHandle p;
    if (c.player_distance > 0) {
      p = cw.player("sam", c.player_distance, 0);
      // The player is placed again relative to where the creature has come to rest, so that the
      // distance is 9.9 or 10.1 with no height difference mixed in.
      p.set_pos(h.get_pos() + Vec3{c.player_distance, 0, 0});
    }
    // No target is set. The life check runs before the attack step, so the state still reads
    // "attack" when it counts.
    if (c.attacking) m->set_state("attack");
    m->tamed = c.tamed;
    // One step takes 0.05 off, so the next one brings this to -0.04 and the creature is due for
    // removal.
    m->lifetimer = 0.01;
    cw.step();
    EXPECT_EQ(!h.valid(), c.removed) << c.what;
    EXPECT_EQ(cw.logged("lifetimer expired, removed mob qtest:animal"), c.removed) << c.what;
    if (h.valid() && p.valid()) {
      // The test repeats on every step: once the player is gone it goes.
      p.set_pos({-15, 0.5, -15});
      cw.step();
      EXPECT_FALSE(h.valid()) << c.what;
    }
  }
}

// on_activate does its own life check, and that one does not look for players: 100 - 101 = -1
// removes the creature although sam stands half a node away.
TEST(CreatureLife, StoredLongerThanItsLifeItIsGoneAtActivation) {
  CreatureWorld cw;
  cw.player("sam", 0.5, 0);
  ObjectHandle h = cw.spawn("qtest:animal", 0, 0, "return {lifetimer = 100, tamed = false}");
  ASSERT_TRUE(h.valid());
  EXPECT_FALSE(cw.reload(h, 101).valid());
  // Tamed ones stay whatever the time.
  ObjectHandle t = cw.spawn("qtest:animal", 2, 0, "return {lifetimer = 100, tamed = true}");
  ObjectHandle back = cw.reload(t, 1000);
  ASSERT_TRUE(back.valid());
  EXPECT_TRUE(CreatureWorld::mob(back)->tamed);
  // The life of a tamed creature goes on counting below zero, 100 - 1000 = -900. It is tameness
  // that keeps it, not a stopped clock.
  EXPECT_NEAR(CreatureWorld::mob(back)->lifetimer, -900, 1e-9);
}

// Checks what on_save writes, then feeds the same text to a second creature. The record has three
// entries, and its textures are a table inside a table: textures.textures is the list from the
// definition.
TEST(CreatureLife, SavedDataRoundTrip) {
  CreatureWorld cw;
  ObjectHandle h = cw.spawn("qtest:animal");
  Mob* m = CreatureWorld::mob(h);
  m->lifetimer = 123.5;
  m->tamed = true;
  const std::string text = m->on_save();
  std::optional<engine::Value> v = engine::deserialize(text);
  ASSERT_TRUE(v && v->is_table()) << text;
  EXPECT_EQ((*v)["lifetimer"].as_number(), 123.5);
  EXPECT_EQ((*v)["tamed"].to_bool(), true);
  engine::Value textures = engine::Value::table();
  textures.set("textures", engine::Value::list({"qtest_monster.png"}));
  EXPECT_EQ((*v)["textures"], textures);
  EXPECT_EQ(v->count(), 3u);

  {
    ObjectHandle again = cw.w().spawn_entity({3, 0.51, 0}, "qtest:animal");
    Mob* a = CreatureWorld::mob(again);
    // The creature was already activated by its spawn. Calling on_activate again replaces its life
    // with the saved one less the time away: 123.5 - 3.5 = 120, exact in binary, so plain equality
    // will do.
    a->on_activate(text, 3.5);
    EXPECT_EQ(a->lifetimer, 120);
    EXPECT_TRUE(a->tamed);
  }
}

// Each row is loaded after 10 seconds away. A life that is refused leaves the default 600 - 10 =
// 590, an accepted 50 becomes 40. Fields are judged one by one, so a NaN life does not cost the
// creature its tameness, but text that fails to parse or breaks a limit loses the whole record.
TEST(CreatureLife, BadSavedDataGivesTheDefaults) {
  // 70000 characters push the text over the limit of 64 * 1024 = 65536, although the fields in
  // front of the padding are good.
  const std::string big(70000, 'x');
  struct Case {
    std::string what, saved;
    double lifetimer;
    bool tamed;
  };
  const Case cases[] = {
      {"empty", "", 590, false},
      {"not a table", "return 5", 590, false},
      {"not data", "os.exit()", 590, false},
      {"NaN life", "return {lifetimer = 0/0, tamed = true}", 590, true},
      {"endless life", "return {lifetimer = 1/0}", 590, false},
      {"text life", "return {lifetimer = \"50\"}", 590, false},
      {"text tamed", "return {lifetimer = 50, tamed = \"true\"}", 40, false},
      {"number tamed", "return {tamed = 1}", 590, false},
      {"oversized", "return {lifetimer = 50, tamed = true, pad = \"" + big + "\"}", 590, false},
      {"too deep", "return {lifetimer = 50, a = {{{{{{{{{{}}}}}}}}}}}", 590, false},
      {"good", "return {lifetimer = 50, tamed = true}", 40, true},
  };
  CreatureWorld cw;
  for (const Case& c : cases) {
    // Spawned through the object manager, which takes the saved text together with the time away,
    // here 10 seconds.
    ObjectHandle h = cw.w().objects().handle(
        cw.w().objects().spawn_entity({0, 0.51, 0}, "qtest:animal", c.saved, 10));
    Mob* m = CreatureWorld::mob(h);
    ASSERT_NE(m, nullptr) << c.what;
    EXPECT_EQ(m->lifetimer, c.lifetimer) << c.what;
    EXPECT_EQ(m->tamed, c.tamed) << c.what;
    h.remove();
  }
}

// The setting is checked in two places, at the start of on_step and in on_activate. The first
// removes monsters already in the world, the second those that appear while it is on.
TEST(CreatureLife, PeacefulModeRemovesMonstersOnly) {
  CreatureWorld cw;
  ObjectHandle monster = cw.spawn("qtest:monster");
  ObjectHandle animal = cw.spawn("qtest:animal", 3, 0);
  // A malformed value reads unset: off.
  cw.w().settings().set("only_peaceful_queddle", "maybe");
  cw.step(3);
  EXPECT_TRUE(monster.valid());
  // Read at every use: the change takes effect on the next step.
  cw.w().settings().set("only_peaceful_queddle", "true");
  Mob* m = CreatureWorld::mob(monster);
  // on_step makes the peaceful check before it looks at the pause. In the other order the monster
  // would stay for another 5 seconds.
  m->pause_timer = 5;  // even in its pause
  cw.step();
  EXPECT_FALSE(monster.valid());
  EXPECT_TRUE(animal.valid());
  // The spider is gone by the time spawn returns, without a step in between, because on_activate
  // removed it.
  EXPECT_FALSE(cw.spawn("queddle:spider", 5, 5).valid());
  EXPECT_TRUE(cw.spawn("qtest:animal", 5, 5).valid());
}

}  // namespace
