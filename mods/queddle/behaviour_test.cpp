// What a creature does by itself: whom it sees and hunts, what its surroundings do to it,
// falls, standing, walking, jumping and following.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "engine/core/settings.h"
#include "engine/inventory/inventory.h"
#include "engine/objects/creature.h"
#include "engine/server/outbox.h"
#include "engine/server/players.h"
#include "mods/queddle/test_util.h"

namespace {

using engine::ObjectHandle;
using engine::Pos;
using engine::Vec3;
using queddle::Mob;
using queddle::test::CreatureWorld;

constexpr double pi = std::numbers::pi;

// A monster at the origin facing +z (yaw 0), and a player `distance` away, `degrees` off its
// facing.
struct Sight {
  CreatureWorld cw;
  ObjectHandle monster, sam;
  explicit Sight(double degrees, double distance = 6, const std::string& name = "qtest:monster",
                 double yaw = 0)
      : Sight({}, degrees, distance, name, yaw) {}
  Sight(std::vector<std::pair<std::string, std::string>> settings, double degrees, double distance,
        const std::string& name, double yaw)
      : cw(std::move(settings)) {
    monster = cw.spawn(name);
    cw.step(3);
    monster.set_yaw(yaw);
    const Vec3 d = engine::yaw_direction(degrees * pi / 180) * distance;
    sam = cw.player("sam", 0, 0);
    sam.set_pos({d.x, monster.get_pos().y, d.z});
  }
  // Whether one think step makes it attack sam.
  bool hunts() {
    CreatureWorld::think_next(monster);
    cw.step();
    Mob* m = CreatureWorld::mob(monster);
    return m->state() == "attack" && m->attack.player == sam;
  }
};

TEST(CreatureSight, FieldOfViewIsSixtyDegreesEachSide) {
  struct Case {
    double degrees, distance;
    bool seen;
  };
  const Case cases[] = {
      {0, 6, true},    {60, 6, true},   {-60, 6, true},  {61, 6, false},
      {-61, 6, false}, {180, 6, false}, {0, 14.9, true}, {0, 15, false},
  };
  for (const Case& c : cases) {
    Sight s(c.degrees, c.distance);
    EXPECT_EQ(s.hunts(), c.seen) << c.degrees << " degrees at " << c.distance;
  }
}

TEST(CreatureSight, StraightAboveIsInView) {
  Sight s(0);
  s.sam.set_pos(s.monster.get_pos() + Vec3{0, 3, 0});
  EXPECT_TRUE(s.hunts());
  // The distance it starts its attack with is between the two points raised by 1.
  EXPECT_NEAR(CreatureWorld::mob(s.monster)->attack.dist, 3, 0.05);
}

TEST(CreatureSight, SideModelsSeeAQuarterTurnFurther) {
  // A "side" creature of yaw 0 looks along the direction of yaw pi/2.
  EXPECT_TRUE(Sight(90, 6, "qtest:side").hunts());
  EXPECT_FALSE(Sight(0, 6, "qtest:side").hunts());
  Sight s(90, 6, "qtest:side");
  ASSERT_TRUE(s.hunts());
  // It turns to face its target with the same quarter turn.
  Mob* m = CreatureWorld::mob(s.monster);
  Vec3 facing = engine::yaw_direction(m->facing_yaw());
  Vec3 to = (s.sam.get_pos() - s.monster.get_pos());
  to.y = 0;
  EXPECT_GT(facing.dot(to.normalized()), 0.99);
}

TEST(CreatureSight, FirstPlayerInObjectOrderNotTheNearest) {
  Sight s(0, 9);
  ObjectHandle ann = s.cw.player("ann", 0, 0);
  ann.set_pos(s.monster.get_pos() + Vec3{0, 0, 3});
  ASSERT_LT(s.sam.id(), ann.id());
  EXPECT_TRUE(s.hunts());
}

TEST(CreatureSight, ThickWallHides) {
  Sight s(0, 8);
  s.cw.tw().fill({-2, 1, 3}, {2, 4, 4}, "grundel:stone");
  EXPECT_FALSE(s.hunts());
  s.cw.tw().fill({-2, 1, 3}, {2, 4, 4}, "air");
  EXPECT_TRUE(s.hunts());
}

// Hunting a dead player would end the fight on the same step, with a war cry every second.
TEST(CreatureSight, DeadPlayersAreNotHunted) {
  Sight s(0, 6, "queddle:spider");
  s.sam.set_hp(0);
  ASSERT_EQ(s.sam.get_hp(), 0);
  const uint64_t mark = s.cw.w().outbox().mark();
  for (int i = 0; i < 20; ++i) {
    s.monster.set_yaw(0);
    EXPECT_FALSE(s.hunts());
  }
  for (const engine::OutboxEntry* e : s.cw.w().outbox().entries_since(mark))
    EXPECT_NE(e->a, "pemdrow_eerie");
}

TEST(CreatureSight, NoHuntWithoutDamage) {
  Sight off({{"enable_damage", "false"}}, 0, 6, "qtest:monster", 0);
  EXPECT_FALSE(off.hunts());
  // Read at every use; a malformed value reads as the default, on.
  off.cw.w().settings().set("enable_damage", "sometimes");
  EXPECT_TRUE(off.hunts());
}

TEST(CreatureSight, OnlyPlayersAreHuntedAndOnlyByMonsters) {
  CreatureWorld cw;
  ObjectHandle monster = cw.spawn("qtest:monster");
  cw.step(3);
  monster.set_yaw(0);
  cw.spawn("qtest:animal", 0, 4);
  CreatureWorld::think_next(monster);
  cw.step();
  EXPECT_EQ(CreatureWorld::mob(monster)->state(), "stand");
  // An animal never hunts.
  Sight animal(0, 6, "qtest:animal");
  EXPECT_FALSE(animal.hunts());
}

// ---- surroundings ----

struct Suffering {
  CreatureWorld cw;
  ObjectHandle h;
  explicit Suffering(double time, const std::string& name = "qtest:sufferer") {
    cw.w().set_time_of_day(time);
    h = cw.spawn(name, 5, 5);
    cw.step(3);
  }
  // Health lost over one think step.
  int think_loss() {
    const int before = h.get_hp();
    CreatureWorld::think_next(h);
    cw.step();
    return before - h.get_hp();
  }
};

TEST(CreatureSurroundings, DaylightHurtsAboveHeightZeroByDay) {
  struct Case {
    double time;
    int loss;
  };
  // The step moves the time on by a little under 0.0001 before the creature steps.
  for (const Case& c : {Case{0.5, 1}, Case{0.1999, 0}, Case{0.2001, 1}, Case{0.7998, 1},
                        Case{0.8, 0}, Case{0.1, 0}}) {
    Suffering s(c.time);
    // A lamp beside it keeps its cell bright whatever the time: only the time of day counts.
    s.cw.tw().set({6, 1, 5}, "grundel:meselamp");
    ASSERT_GT(s.cw.w().light_at({5, 1, 5}).value_or(0), 4);
    s.cw.w().set_time_of_day(c.time);
    EXPECT_EQ(s.think_loss(), c.loss) << c.time;
  }
  // At height 0 or below there is no daylight damage.
  Suffering low(0.5);
  low.cw.tw().fill({8, -2, 8}, {10, -2, 10}, "grundel:stone");
  low.cw.tw().set({9, 0, 9}, "air");
  low.cw.tw().set({9, -1, 9}, "air");
  low.h.set_pos({9, -0.4, 9});
  low.cw.step(10);
  ASSERT_LE(low.h.get_pos().y, 0);
  ASSERT_GT(low.cw.w().light_at({9, -1, 9}).value_or(0), 4);
  EXPECT_EQ(low.think_loss(), 0);
}

TEST(CreatureSurroundings, LightAboveFourHurts) {
  Suffering s(0.5);
  // A closed tunnel lit by a lamp at its end: light falls by one per node.
  s.cw.tw().fill({-14, 0, -14}, {2, 2, -10}, "grundel:stone");
  s.cw.tw().fill({-13, 1, -12}, {1, 1, -12}, "air");
  s.cw.tw().set({-13, 1, -12}, "grundel:meselamp");
  std::optional<Pos> four, five;
  for (int x = -12; x <= 1; ++x) {
    std::optional<int> l = s.cw.w().light_at({x, 1, -12});
    if (l == 4) four = Pos{x, 1, -12};
    if (l == 5) five = Pos{x, 1, -12};
  }
  ASSERT_TRUE(four && five);
  s.h.set_pos({double(five->x), 0.51, -12});
  s.cw.step(3);
  EXPECT_EQ(s.think_loss(), 1);
  s.h.set_pos({double(four->x), 0.51, -12});
  s.cw.step(3);
  EXPECT_EQ(s.think_loss(), 0);
}

TEST(CreatureSurroundings, WaterAndLavaBothHurt) {
  Suffering s(0.1);  // night: no daylight damage
  s.cw.tw().set({5, 1, 5}, "qtest:hotwater");
  EXPECT_EQ(s.think_loss(), 2 + 4);
  s.cw.tw().set({5, 1, 5}, "grundel:water_source");
  EXPECT_EQ(s.think_loss(), 2);
  s.cw.tw().set({5, 1, 5}, "grundel:lava_source");
  EXPECT_EQ(s.think_loss(), 4);
  s.cw.tw().set({5, 1, 5}, "air");
  EXPECT_EQ(s.think_loss(), 0);
  // Health 0 removes it at once.
  s.h.set_hp(3);
  s.cw.tw().set({5, 1, 5}, "grundel:lava_source");
  s.think_loss();
  EXPECT_FALSE(s.h.valid());
}

TEST(CreatureSurroundings, AttackingTheyHurtOnTheFirstStepThenOnceASecond) {
  Suffering s(0.1, "qtest:idler");
  // Calm, the timer grows by one step's time on each think step and is never reset.
  s.cw.tw().run_for(25);
  Mob* m = CreatureWorld::mob(s.h);
  ASSERT_GT(m->env_damage_timer, 1);
  ASSERT_EQ(s.h.get_hp(), 40);
  s.cw.tw().set({5, 1, 5}, "grundel:water_source");
  m->set_state("attack");
  std::vector<int> hurt_at;
  for (int i = 0; i < 50; ++i) {
    const int before = s.h.get_hp();
    s.cw.step();
    if (s.h.get_hp() < before) hurt_at.push_back(i);
  }
  ASSERT_EQ(hurt_at.size(), 3u);
  EXPECT_EQ(hurt_at[0], 0);
  EXPECT_NEAR(hurt_at[1] - hurt_at[0], 21, 1);
  EXPECT_NEAR(hurt_at[2] - hurt_at[1], 21, 1);
  // An unknown attack type does nothing: it stays in "attack".
  EXPECT_EQ(m->state(), "attack");
}

// ---- falls ----

TEST(CreatureFalls, OnlyDropsOfMoreThanFiveCost) {
  struct Case {
    std::string name;
    std::vector<int> ledges;  // heights it rests on, one after another, before the floor
    int hp;
  };
  const Case cases[] = {
      {"qtest:faller", {7}, 18},  {"qtest:faller", {5}, 20},  {"qtest:faller", {8, 4}, 20},
      {"qtest:faller", {10}, 15}, {"qtest:monster", {7}, 10},  // fall damage off
  };
  for (const Case& c : cases) {
    CreatureWorld cw;
    cw.w().set_time_of_day(0.1);
    for (int y : c.ledges) cw.tw().set({5, y, 5}, "grundel:stone");
    ObjectHandle h = cw.w().spawn_entity({5, c.ledges[0] + 0.51, 5}, c.name);
    cw.step(5);
    // Each ledge goes from under it in turn: it falls onto the next, then to the floor.
    for (int y : c.ledges) {
      cw.tw().set({5, y, 5}, "air");
      cw.step(60);
    }
    EXPECT_NEAR(h.get_pos().y, 0.51, 1e-6);
    EXPECT_EQ(h.get_hp(), c.hp) << c.name << " from " << c.ledges[0];
  }
}

// ---- standing and walking ----

TEST(CreatureMoves, StandingOnesWalkOffByWalkChance) {
  CreatureWorld cw;
  ObjectHandle walker = cw.spawn("qtest:walker");
  ObjectHandle still = cw.spawn("qtest:animal", 5, 0);
  cw.step(3);
  CreatureWorld::think_next(walker);
  CreatureWorld::think_next(still);
  cw.step();
  EXPECT_EQ(CreatureWorld::mob(walker)->state(), "walk");
  EXPECT_NEAR(engine::horizontal_speed(walker.get_velocity()), 1, 1e-9);
  // Along its facing.
  Vec3 v = walker.get_velocity();
  Vec3 f = engine::yaw_direction(walker.get_yaw());
  EXPECT_NEAR(v.x, f.x, 1e-9);
  EXPECT_NEAR(v.z, f.z, 1e-9);
  EXPECT_EQ(CreatureWorld::mob(still)->state(), "stand");
  EXPECT_EQ(engine::horizontal_speed(still.get_velocity()), 0);
}

TEST(CreatureMoves, BlockedWalkersJumpUnlessJumpingIsOff) {
  for (const std::string name : {"qtest:walker", "qtest:nojump"}) {
    CreatureWorld cw;
    ObjectHandle h = cw.spawn(name);
    cw.step(3);
    Mob* m = CreatureWorld::mob(h);
    m->set_state("walk");
    h.set_velocity({0, 0, 0});
    m->timer = 1;
    // The physics step keeps a resting creature's vertical speed at 0.
    cw.step();
    const double vy = h.get_velocity().y;
    EXPECT_EQ(vy, name == "qtest:walker" ? 5 : 0) << name;
  }
}

TEST(CreatureMoves, RisingCreaturesArePushedForward) {
  CreatureWorld cw;
  ObjectHandle h = cw.spawn("qtest:animal");
  cw.step(3);
  h.set_yaw(0);
  h.set_velocity({0, 4, 0});
  cw.step();
  EXPECT_NEAR(h.get_acceleration().z, 2, 1e-9);
  EXPECT_EQ(h.get_acceleration().y, -10);
  cw.step(40);
  EXPECT_EQ(h.get_acceleration(), (Vec3{0, -10, 0}));
}

// ---- following ----

struct Follow {
  CreatureWorld cw;
  ObjectHandle h, sam;
  explicit Follow(double distance, bool apple = true) {
    h = cw.spawn("qtest:follower");
    cw.step(3);
    sam = cw.player("sam", distance, 0);
    sam.set_pos({distance, h.get_pos().y, 0});
    if (apple) {
      sam.get_inventory()->set_stack("main", 0, engine::ItemStack("grundel:apple"));
    }
  }
  Mob* m() { return CreatureWorld::mob(h); }
  void think() {
    CreatureWorld::think_next(h);
    cw.step();
  }
};

TEST(CreatureFollow, FollowsAPlayerWieldingItsFood) {
  Follow f(6);
  f.think();
  EXPECT_EQ(f.m()->following, f.sam);
  EXPECT_TRUE(f.m()->v_start);
  // Toward the player at walking speed.
  Vec3 v = f.h.get_velocity();
  EXPECT_NEAR(engine::horizontal_speed(v), 1, 1e-9);
  EXPECT_GT(v.x, 0.99);
  // Within 2 nodes it stops.
  f.sam.set_pos(f.h.get_pos() + Vec3{1.5, 0, 0});
  f.think();
  EXPECT_EQ(f.m()->following, f.sam);
  EXPECT_FALSE(f.m()->v_start);
  EXPECT_EQ(engine::horizontal_speed(f.h.get_velocity()), 0);
  // While following, the state machine does not run.
  EXPECT_EQ(f.m()->state(), "stand");
}

TEST(CreatureFollow, StopsWhenTheFoodIsPutAwayOrThePlayerIsFar) {
  Follow none(6, false);
  none.think();
  EXPECT_FALSE(none.m()->following.valid());

  Follow far(6);
  far.think();
  ASSERT_EQ(far.m()->following, far.sam);
  far.sam.set_pos(far.h.get_pos() + Vec3{15.5, 0, 0});
  far.think();
  EXPECT_FALSE(far.m()->following.valid());
  EXPECT_FALSE(far.m()->v_start);

  Follow put_away(6);
  put_away.think();
  put_away.sam.get_inventory()->set_stack("main", 0, engine::ItemStack());
  put_away.think();
  EXPECT_FALSE(put_away.m()->following.valid());
}

TEST(CreatureFollow, APlayerWhoLeftIsNoLongerFollowed) {
  Follow f(6);
  f.think();
  ASSERT_EQ(f.m()->following, f.sam);
  f.cw.w().players().leave("sam");
  f.think();
  EXPECT_FALSE(f.m()->following.valid());
  EXPECT_FALSE(f.m()->v_start);
}

}  // namespace
