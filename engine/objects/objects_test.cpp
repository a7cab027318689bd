/*
 * Checks ObjectManager by spawning objects in a Fixture, setting the behaviour of their Probe,
 * calling the manager and reading back the live Object or the counters the Probe wrote into Calls.
 * The tests go from lifecycle through health, punches and attachment to saving entities into map
 * blocks and reporting events. Objects are stepped only where their block is loaded or the
 * activity hook says so, so tests that step call air() first or set that hook. A removed object is
 * gone from lookups at once but destroyed in end_step(), which is why some tests call step() and
 * end_step() separately.
 */
#include "engine/objects/objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "engine/objects/objects_test_util.h"

namespace engine {
namespace {

using objects_test::Fixture;
using objects_test::Probe;

TEST(ObjectLifecycle, ActivationRunsInsideTheSpawnCall) {
  Fixture f;
  ObjectId id = f.om.spawn_entity({1, 2, 3}, "t:probe", "saved text", 12.5);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(f.calls.activations, 1);
  EXPECT_EQ(f.calls.saved, "saved text");
  EXPECT_EQ(f.calls.dtime_unloaded, 12.5);
  EXPECT_EQ(f.obj(id).pos, Vec3(1, 2, 3));
  // Activation is complete when spawn_entity returns: no step has run between the spawn and these
  // checks.
  EXPECT_EQ(f.obj(id).hp, 10);  // hp_max of the initial properties
  EXPECT_EQ(group_of(f.obj(id).armor_groups, "fleshy"), 100);
}

TEST(ObjectLifecycle, FailedSpawnsAnswerZero) {
  struct Case {
    const char* what;
    std::function<void(Probe&)> activate;
    std::string name;
    Vec3 pos;
  };
  // The table is built before any Fixture exists, so the removing row captures this pointer by
  // reference and reads it only when activation runs. The loop must point it at the current
  // Fixture before it spawns.
  Fixture* fp = nullptr;
  std::vector<Case> cases = {
      {"unknown type", nullptr, "t:nothing", {0, 0, 0}},
      {"removed during activation",
       [&](Probe& p) { fp->om.remove(p.self().id()); },
       "t:probe",
       {0, 0, 0}},
      {"activation throws", [](Probe&) { throw std::runtime_error("boom"); }, "t:probe", {0, 0, 0}},
      {"position not finite", nullptr, "t:probe", {NAN, 0, 0}},
  };
  for (const Case& c : cases) {
    Fixture f;
    fp = &f;
    // The factory calls setup before the object is activated. Setting the function through
    // f.probe(id) would be too late, since activation is over once an id comes back, and here no
    // id comes back at all.
    f.setup = [&](Probe& p) { p.activate = c.activate; };
    EXPECT_EQ(f.om.spawn_entity(c.pos, c.name), 0u) << c.what;
    EXPECT_EQ(f.om.live_count(), 0u) << c.what;
    EXPECT_TRUE(f.om.objects_within({0, 0, 0}, 100).empty()) << c.what;
  }
}

TEST(ObjectLifecycle, ThrowingActivationIsLoggedWithThePackage) {
  Fixture f;
  EntityTypeDef def;
  def.factory = [&] {
    auto p = std::make_unique<Probe>(f.calls);
    p->activate = [](Probe&) { throw std::runtime_error("boom"); };
    return p;
  };
  // The third argument names the package, which the log line then shows in brackets before the
  // entity type.
  f.om.register_entity_type("pk:bad", def, "pk");
  EXPECT_EQ(f.om.spawn_entity({0, 0, 0}, "pk:bad"), 0u);
  EXPECT_TRUE(f.log.captured_contains(LogLevel::error, "[pk] entity pk:bad"));
  EXPECT_TRUE(f.log.captured_contains(LogLevel::error, "boom"));
}

TEST(ObjectLifecycle, AliasesResolveAndARealTypeWins) {
  Fixture f;
  f.om.register_entity_alias("old:probe", "t:probe");
  ObjectId id = f.om.spawn_entity({0, 0, 0}, "old:probe");
  ASSERT_NE(id, 0u);
  // The object carries the name the alias resolved to, not the name it was spawned by.
  EXPECT_EQ(f.obj(id).name, "t:probe");

  EntityTypeDef other;
  other.initial_properties.hp_max = 33;
  other.factory = [&] { return std::make_unique<Probe>(f.calls); };
  // This name is already an alias for t:probe. The new type takes over for later spawns, which hp
  // 33 shows, as t:probe would give 10.
  f.om.register_entity_type("old:probe", other);
  ObjectId id2 = f.om.spawn_entity({0, 0, 0}, "old:probe");
  EXPECT_EQ(f.obj(id2).name, "old:probe");
  EXPECT_EQ(f.obj(id2).hp, 33);
}

TEST(ObjectLifecycle, IdsAscendAndAreNeverReused) {
  Fixture f;
  ObjectId a = f.spawn({0, 0, 0}), b = f.spawn({0, 0, 0}), c = f.spawn({0, 0, 0});
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  // c holds the highest id so far, the one that would come back if the next id were worked out
  // from the objects still alive. The end_step() makes sure it is fully destroyed before the next
  // spawn.
  f.om.remove(c);
  f.om.end_step();
  ObjectId d = f.spawn({0, 0, 0});
  EXPECT_GT(d, c);
  EXPECT_EQ(f.om.ids(), (std::vector<ObjectId>{a, b, d}));
}

TEST(ObjectLifecycle, RemovalIsImmediateDestructionAtStepEnd) {
  Fixture f;
  f.air({0, 0, 0}, {0, 0, 0});
  ObjectId a = f.spawn({1, 1, 1});
  ObjectId b = f.spawn({2, 1, 1});
  EXPECT_EQ(f.om.count_in_block({0, 0, 0}), 2);
  f.om.remove(a);
  EXPECT_EQ(f.om.get(a), nullptr);
  EXPECT_EQ(f.om.objects_within({1, 1, 1}, 5), std::vector<ObjectId>{b});
  EXPECT_EQ(f.om.count_in_block({0, 0, 0}), 1);
  EXPECT_EQ(f.calls.destroyed, 0);
  // Object a is removed but not yet destroyed here, so the step has to pass over an entity that
  // still exists. Only b adds to the count.
  f.om.step(0.05);
  EXPECT_EQ(f.calls.steps, 1);  // the removed one is not stepped
  f.om.end_step();
  EXPECT_EQ(f.calls.destroyed, 1);
  f.om.remove(a);  // again: nothing
  EXPECT_EQ(f.om.live_count(), 1u);
}

TEST(ObjectLifecycle, StepsInIdOrderAndNewObjectsWaitForTheNextStep) {
  Fixture f;
  f.air({0, 0, 0}, {15, 15, 15});
  bool spawned = false;
  ObjectId a = f.spawn({1, 1, 1});
  ObjectId b = f.spawn({2, 1, 1});
  // The flag limits this to one spawn. The object is added while the manager is going through its
  // objects, and must neither disturb that pass nor join it, so the first order holds only a and
  // b.
  f.probe(a).step = [&](Probe&) {
    if (!spawned) {
      spawned = true;
      f.spawn({3, 1, 1});
    }
  };
  f.om.step(0.05);
  EXPECT_EQ(f.calls.step_order, (std::vector<ObjectId>{a, b}));
  f.calls.step_order.clear();
  f.om.step(0.05);
  // Ids are handed out one after the other, so the object spawned during the first step is b + 1.
  EXPECT_EQ(f.calls.step_order, (std::vector<ObjectId>{a, b, b + 1}));
}

TEST(ObjectLifecycle, ObjectsInUnloadedBlocksAreFrozen) {
  Fixture f;
  // No air() call loads a block here. With velocity 1, five steps of 0.05 would otherwise have
  // moved the object by 0.25.
  ObjectId id = f.spawn({100, 100, 100});
  f.obj(id).velocity = {1, 0, 0};
  f.steps(5);
  EXPECT_EQ(f.calls.steps, 0);
  EXPECT_EQ(f.obj(id).pos, Vec3(100, 100, 100));
  // The hook decides when set.
  f.om.block_active = [](Pos) { return true; };
  f.steps(1);
  EXPECT_EQ(f.calls.steps, 1);
}

TEST(ObjectLifecycle, ThrowingStepIsLoggedAndOthersGoOn) {
  Fixture f;
  f.air({0, 0, 0}, {0, 0, 0});
  ObjectId a = f.spawn({1, 1, 1});
  ObjectId b = f.spawn({2, 1, 1});
  f.probe(a).step = [](Probe&) { throw std::runtime_error("step failed"); };
  f.om.step(0.05);
  EXPECT_TRUE(f.log.captured_contains(LogLevel::error, "step failed"));
  // The Probe notes its id before it runs the test's function, so a is listed although it threw.
  // That b follows shows the exception did not end the pass.
  EXPECT_EQ(f.calls.step_order, (std::vector<ObjectId>{a, b}));
}

// An entity dies once its hp is set to zero or less, whatever its armor groups. A value above the
// maximum is kept as it is, unlike for players, who are clamped.
TEST(ObjectHealth, SetHpRules) {
  struct Case {
    const char* what;
    Groups armor;
    int set_to;
    int hp_after;
    int deaths;
    bool alive;
  };
  std::vector<Case> cases = {
      {"lower", {{"fleshy", 100}}, 4, 4, 0, true},
      {"zero kills", {{"fleshy", 100}}, 0, 0, 1, false},
      {"negative kills", {{"fleshy", 100}}, -5, 0, 1, false},
      {"immortal lowered", {{"immortal", 1}}, 3, 3, 0, true},
      {"immortal at zero dies", {{"immortal", 1}}, 0, 0, 1, false},
      {"above the maximum", {{"fleshy", 100}}, 50, 50, 0, true},
  };
  for (const Case& c : cases) {
    Fixture f;
    ObjectId id = f.spawn({0, 0, 0});
    f.obj(id).armor_groups = c.armor;
    f.om.set_hp(id, c.set_to);
    EXPECT_EQ(f.calls.deaths, c.deaths) << c.what;
    ASSERT_EQ(f.om.get(id) != nullptr, c.alive) << c.what;
    // After a death the object can no longer be looked up, so hp_after means nothing in those rows
    // and f.obj(id) would dereference null.
    if (c.alive) {
      EXPECT_EQ(f.obj(id).hp, c.hp_after) << c.what;
    }
  }
}

TEST(ObjectHealth, DeathCallbackSettingHpAgainRunsOnce) {
  Fixture f;
  ObjectId id = f.spawn({0, 0, 0});
  // The callback sets hp to zero while the death is still being handled. Without a guard in the
  // manager this would enter on_death again and recurse without end.
  f.probe(id).death = [&](Probe& p) { f.om.set_hp(p.self().id(), 0); };
  f.om.set_hp(id, 0);
  EXPECT_EQ(f.calls.deaths, 1);
  EXPECT_EQ(f.om.get(id), nullptr);
}

TEST(ObjectHealth, PlayerHealthGoesThroughTheHook) {
  Fixture f;
  ObjectId p = f.om.add_player_object("sam", {0, 0, 0});
  EXPECT_EQ(f.obj(p).hp, 20);
  f.om.set_hp(p, 50);
  EXPECT_EQ(f.obj(p).hp, 20);  // no hook: clamped to the maximum
  f.om.set_hp(p, -3);
  EXPECT_EQ(f.obj(p).hp, 0);
  EXPECT_NE(f.om.get(p), nullptr);  // players are not removed by health
  std::vector<std::pair<int, std::string>> seen;
  // Once the hook is set, the manager hands it the new hp and the reason and stores nothing
  // itself. That is why hp stays at 0 below and does not become 7.
  f.om.on_player_hp = [&](ObjectId, int hp, const std::string& reason, ObjectHandle) {
    seen.push_back({hp, reason});
  };
  f.om.set_hp(p, 7, "fall");
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{{7, "fall"}}));
  EXPECT_EQ(f.obj(p).hp, 0);  // the hook decides what is stored
}

// The rows agree with damage = group damage * min(time / interval, 1) * armor / 100, rounded to
// nearest. Rounding row: 3 * 0.5 * 1 = 1.5, so 2 and hp 10 - 2 = 8. Doubling row: 3 * 1 * 2 = 6,
// so hp 4. A time that is not a number counts as a full interval.
TEST(ObjectPunch, PunchRule) {
  struct Case {
    const char* what;
    Groups armor;
    int fleshy_damage;
    double interval;
    double tflp;
    bool handled;
    int expect_damage;
    int hp_after;  // -1: removed
  };
  std::vector<Case> cases = {
      {"full punch", {{"fleshy", 100}}, 4, 1.0, 1.0, false, 4, 6},
      {"half interval", {{"fleshy", 100}}, 4, 1.0, 0.5, false, 2, 8},
      {"beyond the interval counts once", {{"fleshy", 100}}, 4, 1.0, 5.0, false, 4, 6},
      {"armor halves", {{"fleshy", 50}}, 4, 1.0, 1.0, false, 2, 8},
      {"armor doubles", {{"fleshy", 200}}, 3, 1.0, 1.0, false, 6, 4},
      {"rounding to nearest", {{"fleshy", 100}}, 3, 1.0, 0.5, false, 2, 8},
      {"other group only", {{"cracky", 100}}, 4, 1.0, 1.0, false, 0, 10},
      {"immortal takes no damage", {{"fleshy", 100}, {"immortal", 1}}, 4, 1.0, 1.0, false, 4, 10},
      {"handled by the entity", {{"fleshy", 100}}, 4, 1.0, 1.0, true, 4, 10},
      {"lethal", {{"fleshy", 100}}, 12, 1.0, 1.0, false, 12, -1},
      {"time not a number counts as full", {{"fleshy", 100}}, 4, 1.0, NAN, false, 4, 6},
  };
  for (const Case& c : cases) {
    Fixture f;
    ObjectId id = f.spawn({0, 0, 0});
    ObjectId puncher = f.spawn({0, 0, 2});
    f.obj(id).armor_groups = c.armor;
    f.probe(id).handles_punch = c.handled;
    ToolCapabilities caps;
    caps.full_punch_interval = c.interval;
    caps.damage_groups = {{"fleshy", c.fleshy_damage}};
    int dealt = f.om.punch(id, {f.om.handle(puncher), c.tflp, caps});
    // The return value and the damage passed to on_punch are the computed damage, even where hp
    // does not change because the target is immortal or its entity handled the punch.
    EXPECT_EQ(dealt, c.expect_damage) << c.what;
    EXPECT_EQ(f.calls.last_damage, c.expect_damage) << c.what;
    if (c.hp_after < 0) {
      EXPECT_EQ(f.om.get(id), nullptr) << c.what;
      EXPECT_EQ(f.calls.deaths, 1) << c.what;
    } else {
      ASSERT_NE(f.om.get(id), nullptr) << c.what;
      EXPECT_EQ(f.obj(id).hp, c.hp_after) << c.what;
    }
  }
}

TEST(ObjectPunch, DirectionNeverNaN) {
  struct Case {
    const char* what;
    bool self_punch;
    bool valid_puncher;
    // No value means the direction is worked out from the two positions. A zero vector is a value
    // that was given, so it stays zero and is not replaced by a derived one.
    std::optional<Vec3> dir;
    Vec3 expect;
  };
  std::vector<Case> cases = {
      {"from the puncher", false, true, std::nullopt, {0, 0, -1}},
      {"self punch", true, true, std::nullopt, {0, 0, 0}},
      {"zero direction", false, true, Vec3{0, 0, 0}, {0, 0, 0}},
      {"given direction is normalized", false, true, Vec3{3, 0, 4}, {0.6, 0, 0.8}},
      {"direction not finite", false, true, Vec3{NAN, 1, 0}, {0, 0, 0}},
      {"invalid puncher", false, false, std::nullopt, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Fixture f;
    // The target is at z 0 and the puncher at z 2, so the derived direction is (0, 0, -2)
    // normalized, (0, 0, -1). The given (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). With a
    // self punch the difference has length zero, and dividing by it would give NaN.
    ObjectId id = f.spawn({0, 0, 0});
    ObjectId other = f.spawn({0, 0, 2});
    ObjectHandle puncher = c.self_punch      ? f.om.handle(id)
                           : c.valid_puncher ? f.om.handle(other)
                                             : ObjectHandle();
    ToolCapabilities caps;
    caps.damage_groups = {{"fleshy", 1}};
    f.om.punch(id, {puncher, 1.0, caps, c.dir});
    // EXPECT_NEAR also fails on NaN, because comparing with NaN is false, so these three lines
    // cover the promise in the test's name.
    EXPECT_NEAR(f.calls.last_dir.x, c.expect.x, 1e-12) << c.what;
    EXPECT_NEAR(f.calls.last_dir.y, c.expect.y, 1e-12) << c.what;
    EXPECT_NEAR(f.calls.last_dir.z, c.expect.z, 1e-12) << c.what;
    // The punch lands even when there is no usable direction: 10 - 1 = 9.
    EXPECT_EQ(f.obj(id).hp, 9) << c.what;
  }
}

TEST(ObjectPunch, TheRecordCarriesTheWeapon) {
  struct Case {
    const char* what;
    bool by_player;
    std::optional<std::string> weapon;
    const char* expect;
  };
  const std::vector<Case> cases = {
      {"player: the wielded item", true, std::nullopt, "t:sword"},
      {"player: the weapon given wins", true, "t:club", "t:club"},
      {"entity: wields nothing", false, std::nullopt, ""},
      {"entity: the weapon given", false, "t:club", "t:club"},
  };
  for (const Case& c : cases) {
    Fixture f;
    // The hook answers t:sword for any id. The empty weapon expected in the entity row therefore
    // shows that the hook's answer is used for players only.
    f.om.wielded_item_name = [](ObjectId) { return std::string("t:sword"); };
    ObjectId id = f.spawn({0, 0, 0});
    ObjectId puncher = c.by_player ? f.om.add_player_object("sam", {0, 0, 2}) : f.spawn({0, 0, 2});
    ToolCapabilities caps;
    caps.full_punch_interval = 2.0;
    caps.damage_groups = {{"fleshy", 4}};
    f.om.punch(id, {f.om.handle(puncher), 1.0, caps, std::nullopt, c.weapon});
    EXPECT_EQ(f.calls.last_weapon, c.expect) << c.what;
    EXPECT_EQ(f.calls.last_puncher, puncher) << c.what;
    EXPECT_EQ(f.calls.last_damage, 2) << c.what;  // half the interval: half the damage
    // The record keeps the time as it was passed in, 1.0, and not the fraction 1.0 / 2.0 that
    // scales the damage.
    EXPECT_DOUBLE_EQ(f.calls.last_tflp, 1.0) << c.what;
  }
}

TEST(ObjectPunch, ImmortalStopsOnlyPunchDamage) {
  Fixture f;
  ObjectId id = f.spawn({0, 0, 0});
  f.obj(id).armor_groups = {{"fleshy", 100}, {"immortal", 1}};
  ToolCapabilities caps;
  caps.damage_groups = {{"fleshy", 4}};
  EXPECT_EQ(f.om.punch(id, {{}, 1.0, caps}), 4);
  EXPECT_EQ(f.obj(id).hp, 10);
  // Setting hp directly does not look at the immortal group, so other kinds of damage get through:
  // 10 - 4 = 6, and zero kills.
  f.om.set_hp(id, f.obj(id).hp - 4, "explosion");
  EXPECT_EQ(f.obj(id).hp, 6);
  f.om.set_hp(id, 0, "explosion");
  EXPECT_EQ(f.calls.deaths, 1);
  EXPECT_EQ(f.om.get(id), nullptr);
}

TEST(ObjectPunch, TimeSinceLastPunchPerPair) {
  Fixture f;
  f.air({0, 0, 0}, {0, 0, 0});
  ObjectId t = f.spawn({1, 1, 1}), a = f.spawn({2, 1, 1}), b = f.spawn({3, 1, 1});
  // A pair asked about for the first time answers a very large time, so that a first punch counts
  // as full. Asking also starts the clock of that pair: a starts at 0 and b after 0.3, so after
  // another 0.2 they read 0.5 and 0.2.
  EXPECT_GE(f.om.time_since_last_punch(a, t), 1e5);
  f.om.step(0.3);
  EXPECT_GE(f.om.time_since_last_punch(b, t), 1e5);
  f.om.step(0.2);
  EXPECT_NEAR(f.om.time_since_last_punch(a, t), 0.5, 1e-12);
  // With false the question leaves the clock alone, which is why the next line still reads 0.2.
  EXPECT_NEAR(f.om.time_since_last_punch(b, t, false), 0.2, 1e-12);
  EXPECT_NEAR(f.om.time_since_last_punch(b, t), 0.2, 1e-12);
}

TEST(ObjectPunch, RightClickReachesTheEntity) {
  Fixture f;
  ObjectId id = f.spawn({0, 0, 0});
  f.om.right_click(id, {});
  EXPECT_EQ(f.calls.right_clicks, 1);
  f.om.remove(id);
  f.om.right_click(id, {});
  EXPECT_EQ(f.calls.right_clicks, 1);
}

TEST(ObjectAttach, ChildFollowsParentAndIsDetachedWhenItGoes) {
  Fixture f;
  f.air({-16, -16, -16}, {31, 31, 31});
  ObjectId parent = f.spawn({0, 5, 0});
  ObjectId child = f.spawn({7, 7, 7});
  f.obj(parent).props.physical = false;
  ASSERT_TRUE(f.om.set_attach(child, parent, "", {0, 10, 0}));
  EXPECT_EQ(f.obj(child).pos, Vec3(0, 6, 0));  // offsets are tenths of a node
  f.om.set_pos(parent, {3, 5, 0});
  EXPECT_EQ(f.obj(child).pos, Vec3(3, 6, 0));
  f.obj(parent).velocity = {2, 0, 0};
  // The parent moves from x 3 by 2 * 0.5 to x 4, and the child has to follow within the same step.
  f.steps(1, 0.5);
  EXPECT_DOUBLE_EQ(f.obj(child).pos.x, 4.0);
  f.om.set_pos(child, {9, 9, 9});  // an attached object goes with its parent only
  EXPECT_DOUBLE_EQ(f.obj(child).pos.x, 4.0);
  // Removing the parent does not remove the child. It is only detached, and from then on set_pos
  // works on it again.
  f.om.remove(parent);
  ASSERT_NE(f.om.get(child), nullptr);
  EXPECT_FALSE(f.obj(child).attach.has_value());
  f.om.set_pos(child, {9, 9, 9});
  EXPECT_EQ(f.obj(child).pos, Vec3(9, 9, 9));
}

TEST(ObjectAttach, OffsetTurnsWithTheParent) {
  Fixture f;
  ObjectId parent = f.spawn({0, 0, 0});
  ObjectId child = f.spawn({0, 0, 0});
  // A quarter turn about y takes the offset of one node along z to -x. The cosine of the rounded
  // angle is not exactly zero, hence the tolerances.
  f.obj(parent).rotation.y = std::acos(-1.0) / 2;  // looking to -x
  ASSERT_TRUE(f.om.set_attach(child, parent, "", {0, 0, 10}));
  EXPECT_NEAR(f.obj(child).pos.x, -1.0, 1e-12);
  EXPECT_NEAR(f.obj(child).pos.z, 0.0, 1e-12);
}

TEST(ObjectAttach, RefusesLoopsAndMissingObjects) {
  Fixture f;
  ObjectId a = f.spawn({0, 0, 0}), b = f.spawn({0, 0, 0}), c = f.spawn({0, 0, 0});
  EXPECT_FALSE(f.om.set_attach(a, a));
  ASSERT_TRUE(f.om.set_attach(b, a));
  ASSERT_TRUE(f.om.set_attach(c, b));
  // c hangs on b and b on a, so this would close a loop over two links. Checking only the direct
  // parent would not find it.
  EXPECT_FALSE(f.om.set_attach(a, c));
  EXPECT_FALSE(f.om.set_attach(a, 999));
  EXPECT_EQ(f.obj(a).children, std::vector<ObjectId>{b});
  // Re-attaching moves the child from its old parent's list.
  ASSERT_TRUE(f.om.set_attach(c, a));
  EXPECT_EQ(f.obj(a).children, (std::vector<ObjectId>{b, c}));
  EXPECT_TRUE(f.obj(b).children.empty());
  f.om.set_detach(c);
  EXPECT_EQ(f.obj(a).children, std::vector<ObjectId>{b});
  EXPECT_FALSE(f.obj(c).attach.has_value());
}

TEST(ObjectBlocks, DepositAndActivateKeepSavedEntities) {
  Fixture f;
  f.air({0, 0, 0}, {15, 15, 15});
  ObjectId kept = f.spawn({3, 4, 5});
  f.probe(kept).save_text = "return {hp = 3}";
  ObjectId gone = f.spawn({4, 4, 5});
  f.obj(gone).props.static_save = false;
  ObjectId player = f.om.add_player_object("sam", {5, 4, 5});
  // This object is at x 20, outside the block of nodes 0 to 15, so depositing that block must
  // leave it alone.
  ObjectId elsewhere = f.spawn({20, 4, 5});
  MapBlock& block = *f.map.get_block({0, 0, 0});
  // Spawning may have marked the block already. Clearing the flags means that MOD_OBJECTS below
  // can only come from the deposit.
  block.clear_modified();

  f.om.deposit_block_objects(block);
  ASSERT_EQ(block.objects().size(), 1u);
  EXPECT_EQ(block.objects()[0], (StaticObject{"t:probe", {3, 4, 5}, "return {hp = 3}"}));
  EXPECT_TRUE(block.modified() & MOD_OBJECTS);
  EXPECT_EQ(f.om.get(kept), nullptr);
  EXPECT_EQ(f.om.get(gone), nullptr);
  EXPECT_NE(f.om.get(player), nullptr);
  EXPECT_NE(f.om.get(elsewhere), nullptr);
  // Going into the block's list is not a death, and neither is dropping an entity with static_save
  // off.
  EXPECT_EQ(f.calls.deaths, 0);

  // A record whose type is not registered cannot be activated. It has to stay in the list with its
  // data, while the record that was activated is taken out, so that the entity does not exist
  // twice.
  block.objects_mut().push_back({"lost:type", {1, 1, 1}, "keep me"});
  f.calls.activations = 0;
  f.om.activate_block_objects(block, 200);
  EXPECT_EQ(f.calls.activations, 1);
  EXPECT_EQ(f.calls.saved, "return {hp = 3}");
  EXPECT_EQ(f.calls.dtime_unloaded, 200);
  auto near = f.om.objects_within({3, 4, 5}, 0.01);
  ASSERT_EQ(near.size(), 1u);
  EXPECT_GT(near[0], elsewhere);  // a new object with a new id
  EXPECT_EQ(block.objects(), (std::vector<StaticObject>{{"lost:type", {1, 1, 1}, "keep me"}}));
}

TEST(ObjectBlocks, CollectSavesWithoutRemoving) {
  Fixture f;
  f.air({0, 0, 0}, {15, 15, 15});
  ObjectId a = f.spawn({1, 1, 1});
  f.probe(a).save_text = "x";
  ObjectId b = f.spawn({2, 1, 1});
  f.probe(b).save_text = "y";
  auto saved = f.om.collect_block_objects({0, 0, 0});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->size(), 2u);
  EXPECT_EQ((*saved)[0].data, "x");
  EXPECT_EQ((*saved)[1].data, "y");
  EXPECT_EQ(f.om.live_count(), 2u);
}

TEST(ObjectBlocks, AnAutosaveReusesATextWhileItsDigestHolds) {
  Fixture f;
  f.air({0, 0, 0}, {15, 15, 15});
  ObjectId id = f.spawn({1, 1, 1});
  Probe& p = f.probe(id);
  p.digest = 1;
  p.save_text = "first";
  // As a round asks: the changed entities are looked for first.
  auto round = [&](bool reuse) {
    f.om.mark_changed_entity_blocks(!reuse);
    return f.om.collect_block_objects({0, 0, 0}, reuse);
  };
  auto text = [&](bool reuse) {
    auto saved = round(reuse);
    return saved && saved->size() == 1 ? (*saved)[0].data : "?";
  };
  EXPECT_EQ(text(true), "first");
  p.save_text = "second";  // a change the digest does not show
  EXPECT_EQ(text(true), "first");
  // on_save ran once for the two rounds. The second took the kept text because the digest was
  // still 1.
  EXPECT_EQ(f.calls.saves, 1);
  f.om.set_pos(id, {2, 1, 1});
  auto moved = round(true);
  ASSERT_EQ(moved->size(), 1u);
  EXPECT_EQ((*moved)[0].pos, (Vec3{2, 1, 1})) << "the position is always the current one";
  EXPECT_EQ(text(false), "second") << "a save asked for takes the text anew";
  p.save_text = "third";
  p.digest = 2;
  EXPECT_EQ(text(true), "third");
  // With no digest nothing can show that the kept text is still right, so on_save is asked in each
  // round from here on.
  p.digest.reset();
  p.save_text = "fourth";
  EXPECT_EQ(text(true), "fourth");
  p.save_text = "fifth";
  EXPECT_EQ(text(true), "fifth") << "without a digest every save asks";
}

TEST(ObjectBlocks, TextsMadeAheadAreWhatTheRoundWrites) {
  Fixture f;
  f.air({0, 0, 0}, {15, 15, 15});
  std::vector<ObjectId> ids;
  for (int i = 0; i < 4; ++i) {
    ids.push_back(f.spawn({1.0 + i, 1, 1}));
    f.probe(ids.back()).digest = 1;
    f.probe(ids.back()).save_text = "a" + std::to_string(i);
  }
  auto texts = [&] {
    f.om.mark_changed_entity_blocks(false);
    std::vector<std::string> out;
    for (const StaticObject& so : *f.om.collect_block_objects({0, 0, 0}, true))
      out.push_back(so.data);
    return out;
  };
  // The first argument is the share of entities to go through in this call, 0.25 * 4 = 1, and the
  // second is the most texts it may make.
  f.om.prepare_saved_texts(0.25, 100);  // a quarter: one entity a call
  EXPECT_EQ(f.calls.saves, 1);
  f.om.prepare_saved_texts(1, 100);
  EXPECT_EQ(f.calls.saves, 4) << "the one made already is not made again";
  EXPECT_EQ(texts(), (std::vector<std::string>{"a0", "a1", "a2", "a3"}));
  EXPECT_EQ(f.calls.saves, 4) << "the round took the texts made ahead";

  for (ObjectId id : ids) {
    f.probe(id).digest = 2;
    f.probe(id).save_text = "b";
  }
  f.om.prepare_saved_texts(1, 0);
  EXPECT_EQ(f.calls.saves, 4) << "no more texts than allowed";
  // All four digests changed but only three texts are allowed, so the count goes from 4 to 7. The
  // round makes the last one itself, which gives 8.
  f.om.prepare_saved_texts(1, 3);
  EXPECT_EQ(f.calls.saves, 7);
  EXPECT_EQ(texts(), (std::vector<std::string>{"b", "b", "b", "b"}))
      << "a text changed since it was made ahead is made in the round";
  EXPECT_EQ(f.calls.saves, 8);
}

TEST(ObjectBlocks, ABlockListIsGivenAgainOnlyWhileNoneOfItsEntitiesChanged) {
  Fixture f;
  f.air({0, 0, 0}, {31, 15, 15});
  ObjectId a = f.spawn({1, 1, 1}), b = f.spawn({2, 1, 1});
  for (ObjectId id : {a, b}) {
    f.probe(id).digest = 1;
    f.probe(id).save_text = "t";
  }
  auto round = [&] {
    f.om.mark_changed_entity_blocks(false);
    return f.om.collect_block_objects({0, 0, 0}, true);
  };
  SharedObjects first = round();
  ASSERT_EQ(first->size(), 2u);
  EXPECT_EQ(round(), first) << "nothing changed: the same list";
  struct Case {
    const char* what;
    std::function<void()> change;
    int count;
  };
  // The rows share one Fixture and build on each other: the first sets c and later ones move it,
  // so their order matters. The counts run 3, 3, 3, 2, 1, 0.
  ObjectId c = 0;
  const std::vector<Case> cases = {
      {"an entity came", [&] { c = f.spawn({3, 1, 1}); f.probe(c).digest = 1; }, 3},
      {"an entity moved within the block", [&] { f.om.set_pos(c, {4, 1, 1}); }, 3},
      {"an entity's digest changed", [&] { f.probe(a).digest = 5; }, 3},
      {"an entity left the block", [&] { f.om.set_pos(c, {20, 1, 1}); }, 2},
      {"an entity was removed", [&] { f.om.remove(b); }, 1},
      {"an entity is no longer saved",
       [&] { f.om.get(a)->props.static_save = false; }, 0},
  };
  for (const Case& k : cases) {
    // This round settles what earlier rows left behind, so that the difference seen after it comes
    // from this row's change alone.
    SharedObjects before = round();
    f.map.get_block({0, 0, 0})->clear_modified();
    k.change();
    SharedObjects after = round();
    // An empty block may give no list at all, which counts as zero entities.
    EXPECT_EQ(after ? int(after->size()) : 0, k.count) << k.what;
    // This compares the lists by identity. In the digest row the saved texts and positions stay
    // the same, and still a new list must be made.
    EXPECT_NE(after, before) << k.what;
    EXPECT_TRUE(f.map.get_block({0, 0, 0})->is_modified()) << k.what << ": the block is saved";
  }
}

TEST(ObjectBlocks, ListsNoLongerKeptAreHandedOverForFreeing) {
  Fixture f;
  f.air({0, 0, 0}, {15, 15, 15});
  ObjectId a = f.spawn({1, 1, 1});
  f.probe(a).digest = 1;
  f.om.mark_changed_entity_blocks(false);
  SharedObjects kept = f.om.collect_block_objects({0, 0, 0}, true);
  EXPECT_TRUE(f.om.take_retired_lists().empty());
  // A new entity in the block makes the kept list out of date, so the manager gives it up. It goes
  // to the caller and is not just dropped.
  f.spawn({2, 1, 1});
  std::vector<SharedObjects> retired = f.om.take_retired_lists();
  ASSERT_EQ(retired.size(), 1u);
  EXPECT_EQ(retired[0], kept);
  EXPECT_TRUE(f.om.take_retired_lists().empty()) << "handed over once";
}

TEST(ObjectBlocks, OnlyBlocksOfEntitiesThatMayHaveChangedAreMarked) {
  Fixture f;
  f.air({0, 0, 0}, {63, 15, 15});
  ObjectId still = f.spawn({1, 1, 1});
  f.spawn({17, 1, 1});  // without a digest
  ObjectId walker = f.spawn({33, 1, 1});
  ObjectId changer = f.spawn({49, 1, 1});
  for (ObjectId id : {still, walker, changer}) f.probe(id).digest = 7;
  auto marked = [&](bool all) {
    // Collecting first gives the manager something to compare with, and clearing the flags leaves
    // only the marks made after this loop. The entities at x 1, 17, 33 and 49 sit in blocks 0 to
    // 3, one in each.
    for (int x = 0; x < 4; ++x) {
      f.om.collect_block_objects({x, 0, 0}, true);
      f.map.get_block({x, 0, 0})->clear_modified();
    }
    f.om.set_pos(walker, {34, 1, 1});
    f.probe(changer).digest = *f.probe(changer).digest + 1;
    f.om.mark_changed_entity_blocks(all);
    std::vector<int> out;
    for (int x = 0; x < 4; ++x)
      if (f.map.get_block({x, 0, 0})->modified() & MOD_OBJECTS) out.push_back(x);
    return out;
  };
  // Block 1 is marked although nothing happened there, since an entity without a digest may have
  // changed. Only block 0, with an unmoved entity and an equal digest, is left out.
  EXPECT_EQ(marked(false), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(marked(true), (std::vector<int>{0, 1, 2, 3}));
}

TEST(ObjectEvents, PropertyChangesAreReportedOncePerStep) {
  Fixture f;
  std::vector<ObjectEvent::Kind> seen;
  f.om.event_sink = [&](const ObjectEvent& e) { seen.push_back(e.kind); };
  ObjectId id = f.spawn({0, 0, 0});
  f.om.mark_changed(id, ObjectEvent::Kind::properties);
  f.om.mark_changed(id, ObjectEvent::Kind::properties);
  f.om.end_step();
  f.om.remove(id);
  using K = ObjectEvent::Kind;
  // Two marks before the end of the step give one event. No end_step() follows the removal, so
  // that event is sent by remove() itself.
  EXPECT_EQ(seen, (std::vector<K>{K::added, K::properties, K::removed}));
}

}  // namespace
}  // namespace engine
