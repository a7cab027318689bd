// The catalogue: the arrows' own effects, the target and the recipes.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/server/services.h"
#include "engine/server/sound.h"
#include "mods/arvolin/test_util.h"
#include "mods/dessik/dessik.h"
#include "mods/hobbern/hobbern.h"
#include "mods/plimsett/plimsett.h"
#include "mods/trundic/trundic.h"
#include "mods/tuskin/tuskin.h"
#include "mods/ulvarics/fixture.h"

namespace arvolin::test {
namespace {

using engine::ItemStack;
using engine::ObjectHandle;
using engine::Pos;
using engine::Vec3;

// The point where most hits below take place. It is the exact centre of cell (0,5,6), so a node
// set there is the node hit and (0,5,5) is the cell in front of it.
const Vec3 AIR{0, 5, 6};

// Replaces the world's protection check with one that refuses a single cell to everybody, since
// the name asked for is ignored. The cell is captured by value because the check outlives this
// call.
void protect(engine::World& w, Pos p) {
  w.services().is_protected = [p](engine::World&, Pos q, std::string_view) { return q == p; };
}

// ---- the archery target ----

struct TargetRange : Range {
  // Adds the signal packages to the plain range and sets an effector right beside the target, so
  // its on and off events show what the target sends out.
  TargetRange()
      : Range(Settings{{"ulvaric.resumetime", "0"}},
              {ulvaric::test::package(), ulvaric::test::sigtest_package()}) {
    tw.set(T, "arvolin:target");
    tw.set(T + Pos{1, 0, 0}, "sigtest:effector");
  }
  // An arrow from the south into the target's cell.
  void hit() {
    // The arrow starts two cells in front of the target at speed 10, so it arrives well within the
    // 20 steps. The loop stops at the step in which it sticks, which keeps the time since the hit
    // short for the tests that measure it.
    ObjectHandle a = spawn_arrow(Vec3(T) + Vec3{0, 0, -2}, {0, 0, 10});
    for (int i = 0; i < 20 && !Range::of(a).stuck; ++i) tw.step();
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(Range::of(a).stuck);
  }
  // Counts the recorded events of one kind at the effector's cell alone.
  size_t count(const char* what) { return ulvaric::test::recording(w()).count(what, E); }
  static constexpr Pos T{0, 3, 10};
  static constexpr Pos E{1, 3, 10};
};

// Brackets the two seconds from both sides: still on after 1.7, off by about 2.2. The signal
// doesn't reach the effector during the hit itself, hence the zero count before the next steps.
TEST(Target, HitPowersTheEffectorForTwoSeconds) {
  TargetRange r;
  r.hit();
  EXPECT_TRUE(r.w().timer_started(TargetRange::T));
  EXPECT_EQ(r.count("on"), 0u);
  r.tw.step(2);
  EXPECT_EQ(r.count("on"), 1u);
  r.tw.run_for(1.7);
  EXPECT_EQ(r.count("off"), 0u);
  r.tw.run_for(0.5);
  EXPECT_EQ(r.count("off"), 1u);
  EXPECT_FALSE(r.w().timer_started(TargetRange::T));
}

// The second hit comes 1.5 after the first. At 1.7 past it, 3.2 after the first, the effector must
// still be on, so the later hit has to restart the wait. Off is due by 2.3 past the second hit,
// and only once.
TEST(Target, SecondHitHoldsUntilTwoSecondsAfterIt) {
  TargetRange r;
  r.hit();
  r.tw.run_for(1.5);
  r.hit();
  r.tw.run_for(1.7);
  EXPECT_EQ(r.count("off"), 0u);
  r.tw.run_for(0.6);
  EXPECT_EQ(r.count("off"), 1u);
}

// Digging takes the timer along, so nothing would be left to send the off later. The effector must
// still get exactly one.
TEST(Target, DugWhileOnTurnsOff) {
  TargetRange r;
  r.hit();
  r.tw.step(3);
  ASSERT_EQ(r.count("on"), 1u);
  EXPECT_TRUE(r.w().dig_node(TargetRange::T));
  r.tw.step(3);
  EXPECT_EQ(r.count("off"), 1u);
  EXPECT_FALSE(r.w().timer_started(TargetRange::T));
}

// The target still stops the arrow like any other node, but with no signal package loaded a hit
// starts no timer.
TEST(Target, WithoutTheSignalPackageNothing) {
  Range r;
  const Pos t{0, 3, 10};
  r.tw.set(t, "arvolin:target");
  ObjectHandle a = r.spawn_arrow(Vec3(t) + Vec3{0, 0, -2}, {0, 0, 10});
  r.tw.run_for(0.5);
  EXPECT_TRUE(Range::of(a).stuck);
  EXPECT_FALSE(r.w().timer_started(t));
}

TEST(Target, Node) {
  Range r;
  const engine::NodeDef* d = r.w().node_def("arvolin:target");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->description, "Target");
  ASSERT_EQ(d->node_box.fixed.size(), 5u);
  // The box at index 2 is the rear layer of the target, an eighth of a node thick.
  EXPECT_EQ(d->node_box.fixed[2], (engine::Aabb{{-0.375, -0.375, 0.375}, {0.375, 0.375, 0.5}}));
  EXPECT_EQ(d->paramtype2, engine::StateUse::facedir);
  EXPECT_EQ(d->tiles[5], "grundel_wood.png^arvolin_target.png");
  // The receptor can be looked up even in this range, which passes none of the packages
  // TargetRange adds. It has to start as off.
  const ulvaric::Receptor* rec = ulvaric::get_receptor(r.w(), "arvolin:target");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->state, "off");
}

// ---- fire ----

struct FireCase {
  const char* name;
  std::string at;  // the node in the cell before the hit
  bool protect;
  bool shooter;
  bool flame;
};

// Calls the handler directly, so each case controls the cell, the protection and the shooter
// without depending on a flight. The arrow is used up in all cases and drops no item, flame or
// not.
TEST(FireArrow, NodeHit) {
  const FireCase cases[] = {
      {"air", "air", false, true, true},
      {"protected", "air", true, true, false},
      {"not buildable", "grundel:stone", false, true, false},
      {"shooter gone", "air", false, false, true},
  };
  for (const FireCase& c : cases) {
    SCOPED_TRACE(c.name);
    Range r(Settings{}, {{"hobbern", hobbern::load, {}, {}, "mods/hobbern"}});
    ObjectHandle bob = r.tw.add_player("bob", {3, 1, 0});
    const Pos last{0, 5, 5};
    r.tw.set(last, c.at);
    r.tw.set({0, 5, 6}, "grundel:wood");
    if (c.protect) protect(r.w(), last);
    ObjectHandle a = r.spawn_arrow(AIR, {}, "arvolin:arrow_fire", bob);
    // The arrow is spawned while bob is still there and he leaves afterwards, as happens when a
    // shooter quits in mid-flight. The handler then gets an empty handle.
    if (!c.shooter) {
      ASSERT_TRUE(r.tw.client("bob").leave().ok);
    }
    // The last argument is where the arrow was before the hit. (0.1, 5.2, 5.1) rounds to cell
    // (0,5,5), the cell the flame goes into. An arrow without a shooter still lights it.
    arrow_fire(r.w(), Range::of(a), AIR, c.shooter ? bob : ObjectHandle(), {0.1, 5.2, 5.1});
    EXPECT_EQ(r.tw.name_at(last) == hobbern::flame, c.flame);
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(r.dropped("arvolin:arrow_fire"), 0);
    if (c.protect) {
      EXPECT_EQ(r.w().outbox().last_chat_to("bob"), "(0,5,5) is protected");
    }
  }
}

// The same effect through a real flight. From z 5 at speed 10 the arrow meets the wall at z 8
// within the half second, and the flame stands in cell 7, the last free one before it.
TEST(FireArrow, FlightIntoAWoodenWall) {
  Range r(Settings{}, {{"hobbern", hobbern::load, {}, {}, "mods/hobbern"}});
  r.tw.set({0, 5, 8}, "grundel:wood");
  r.spawn_arrow({0, 5, 5}, {0, 0, 10}, "arvolin:arrow_fire");
  r.tw.run_for(0.5);
  EXPECT_EQ(r.tw.name_at({0, 5, 7}), hobbern::flame);
  EXPECT_TRUE(r.arrows().empty());
}

TEST(FireArrow, ObjectHitBurnsWhereItStands) {
  Range r(Settings{}, {{"hobbern", hobbern::load, {}, {}, "mods/hobbern"}});
  ObjectHandle f = r.w().spawn_entity(AIR, "atest:physical");
  r.spawn_arrow(AIR, {}, "arvolin:arrow_fire");
  r.tw.step();
  // 20 to start with, less the arrow's 10 and the punch's 4, leaves 6.
  EXPECT_EQ(f.get_hp(), 20 - 10 - 4);
  EXPECT_EQ(r.tw.name_at(engine::round_to_node(AIR)), hobbern::flame);
  EXPECT_TRUE(r.arrows().empty());
}

// The arrow starts inside the wood, so it hits before it has any earlier position to report. A
// position left at its zero default would put the flame at the world's origin.
TEST(FireArrow, FirstStepHitPutsNothingAtTheOrigin) {
  Range r(Settings{}, {{"hobbern", hobbern::load, {}, {}, "mods/hobbern"}});
  r.tw.set({0, 5, 6}, "grundel:wood");
  r.spawn_arrow(AIR, {}, "arvolin:arrow_fire");
  r.tw.step();
  // The searched box takes in the origin as well as the cells around the wood, so a flame in
  // either place fails the test.
  EXPECT_EQ(r.w().find_nodes_in_area({-6, 0, -6}, {6, 10, 24}, {hobbern::flame}).positions.size(),
            0u);
  EXPECT_EQ(r.tw.name_at({0, 5, 6}), "grundel:wood");
  EXPECT_TRUE(r.arrows().empty());
}

// ---- build ----

TEST(BuildArrow, Table) {
  // Each case gives the stock beside the bow and the cell before the hit, then what must stand in
  // that cell and remain in the slot. A refused block must leave the count at 5, so nothing is
  // paid for a node that wasn't placed.
  struct Case {
    const char* name;
    std::string creative;
    std::string block;  // the slot right of the bow
    std::string at;     // the cell before the hit
    bool protect, shooter;
    std::string expect_node;
    int expect_count;  // left in the slot
  };
  const Case cases[] = {
      {"glass, creative false", "false", "grundel:glass 5", "air", false, true, "grundel:glass", 4},
      {"glass, creative true", "true", "grundel:glass 5", "air", false, true, "grundel:glass", 5},
      {"protected", "false", "grundel:glass 5", "air", true, true, "air", 5},
      {"not buildable", "false", "grundel:glass 5", "grundel:stone", false, true, "grundel:stone",
       5},
      {"craft item", "false", "grundel:stick 5", "air", false, true, "air", 5},
      {"locked chest", "false", "grundel:chest_locked 5", "air", false, true, "air", 5},
      {"torch item", "false", "grundel:torch 5", "air", false, true, "air", 5},
      {"floor torch set plainly", "false", "grundel:torch_floor 5", "air", false, true,
       "grundel:torch_floor", 4},
      {"shooter gone", "false", "grundel:glass 5", "air", false, false, "air", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Range r(Settings{{"creative_mode", c.creative}});
    ObjectHandle bob = r.tw.add_player("bob", {3, 1, 0});
    // The bow has to be in bob's hand, because the block is taken from the slot to its right, slot
    // 2 here.
    r.arm("", "arvolin:bow_wood", "bob");
    r.set_slot(2, c.block, bob);
    const Pos last{0, 5, 5};
    r.tw.set(last, c.at);
    if (c.protect) protect(r.w(), last);
    ObjectHandle a = r.spawn_arrow(AIR, {}, "arvolin:arrow_build", bob);
    if (!c.shooter) {
      ASSERT_TRUE(r.tw.client("bob").leave().ok);
    }
    // (0.2, 4.8, 5.3) rounds to cell (0,5,5), the one prepared above.
    arrow_build(r.w(), Range::of(a), AIR, c.shooter ? bob : ObjectHandle(), {0.2, 4.8, 5.3});
    EXPECT_EQ(r.tw.name_at(last), c.expect_node);
    // Once bob has left there is no inventory of his to look into.
    if (c.shooter) {
      EXPECT_EQ(r.slot(2, bob).count(), c.expect_count);
    }
    EXPECT_FALSE(a.valid());
    if (c.protect) {
      EXPECT_EQ(r.w().outbox().last_chat_to("bob"), "(0,5,5) is protected");
    }
  }
}

// A locked chest is refused because setting it plainly would skip its own placement code. The
// torch item gives false here, so its refusal in the table above rests on a different check.
TEST(BuildArrow, OwnPlacementNodes) {
  Range r;
  EXPECT_TRUE(needs_own_placement(r.w(), "grundel:chest_locked"));
  EXPECT_FALSE(needs_own_placement(r.w(), "grundel:chest"));
  EXPECT_FALSE(needs_own_placement(r.w(), "grundel:torch"));
}

// ---- dig ----

TEST(DigArrow, Table) {
  // Digging needs a present shooter, unlike fire: without one the dirt stays.
  struct Case {
    const char* name;
    bool protect, shooter;
    bool dug;
  };
  const Case cases[] = {
      {"plain", false, true, true},
      {"protected", true, true, false},
      {"shooter gone", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Range r;
    ObjectHandle bob = r.tw.add_player("bob", {3, 1, 0});
    const Pos p{0, 5, 6};
    r.tw.set(p, "grundel:dirt");
    if (c.protect) protect(r.w(), p);
    ObjectHandle a = r.spawn_arrow(AIR, {}, "arvolin:arrow_dig", bob);
    if (!c.shooter) {
      ASSERT_TRUE(r.tw.client("bob").leave().ok);
    }
    // The dig arrow works on the node it hit, the third argument: (0.1, 5.1, 5.7) rounds to
    // (0,5,6), where the dirt is. Fire and build use the last argument, the cell before the hit.
    arrow_dig(r.w(), Range::of(a), Vec3{0.1, 5.1, 5.7}, c.shooter ? bob : ObjectHandle(), AIR);
    EXPECT_EQ(r.tw.name_at(p), c.dug ? "air" : "grundel:dirt");
    // The dug dirt goes to the shooter's inventory.
    if (c.shooter) {
      EXPECT_EQ(r.inv(bob).contains_item("main", ItemStack("grundel:dirt")), c.dug);
    }
    EXPECT_FALSE(a.valid());
  }
}

// ---- toxic ----

int punches_by(const PunchLog& log, engine::ObjectId puncher) {
  // Each comparison adds 0 or 1, so n counts the punches that carry this puncher's id.
  int n = 0;
  for (const auto& e : log.punches) n += e.puncher == puncher;
  return n;
}

// The poison goes on punching until a random draw of 4, the target's death or the loss of target
// or shooter. The tests here take one ending each, and this one leaves only the draw.
TEST(ToxicArrow, EndsOnAFourWhileTheTargetLives) {
  auto log = std::make_shared<PunchLog>();
  Range r(Settings{}, {}, log);
  ObjectHandle f = r.w().spawn_entity(AIR, "atest:immune");
  // Immune to the arrows' weapon: the poison's punches take nothing, so only the draw ends it.
  ObjectHandle a = r.spawn_arrow(AIR, {}, "arvolin:arrow_toxic");
  r.tw.step();
  ASSERT_TRUE(Range::of(a).stuck);
  // The ending is random, so the wait is long enough to make a run without a single 4 very
  // unlikely.
  r.tw.run_for(300);
  EXPECT_TRUE(f.valid());
  EXPECT_FALSE(a.valid());
  const int n = punches_by(*log, r.sam.id());
  // The generic hit, then at least the first poison punch.
  EXPECT_GE(n, 2);
  // The count has to stand still once the arrow is gone, which shows that no poison punch is still
  // waiting.
  r.tw.run_for(10);
  EXPECT_EQ(punches_by(*log, r.sam.id()), n);
}

TEST(ToxicArrow, EndsAtHealthZero) {
  Range r;
  ObjectHandle f = r.w().spawn_entity(AIR, "atest:physical");
  // 8 less the hit's 4 leaves 4, just one poison punch from death. That keeps the outcomes to two:
  // dead, or alive with 4.
  f.set_hp(8);
  r.spawn_arrow(AIR, {}, "arvolin:arrow_toxic");
  r.tw.step();
  r.tw.run_for(60);
  // 4 of the generic punch, then 4 a poison punch: unless a 4 came first, it died.
  if (f.valid()) {
    EXPECT_EQ(f.get_hp(), 4);
  }
  EXPECT_TRUE(r.arrows().empty());
}

// Removes the target while the poison is at work. The next round must notice the dead handle, end
// the arrow and punch nothing.
TEST(ToxicArrow, EndsOnRemoval) {
  auto log = std::make_shared<PunchLog>();
  Range r(Settings{}, {}, log);
  ObjectHandle f = r.w().spawn_entity(AIR, "atest:immune");
  ObjectHandle a = r.spawn_arrow(AIR, {}, "arvolin:arrow_toxic");
  r.tw.step();
  f.remove();
  r.tw.run_for(10);
  EXPECT_FALSE(a.valid());
  // The generic hit, and at most one poison punch that fell before the removal.
  EXPECT_LE(punches_by(*log, r.sam.id()), 2);
}

// The poison punches in the shooter's name, so it has to end when he leaves, although the target
// lives on.
TEST(ToxicArrow, StopsWhenTheShooterLeaves) {
  auto log = std::make_shared<PunchLog>();
  Range r(Settings{}, {}, log);
  ObjectHandle bob = r.tw.add_player("bob", {3, 1, 0});
  ObjectHandle f = r.w().spawn_entity(AIR, "atest:immune");
  ObjectHandle a = r.spawn_arrow(AIR, {}, "arvolin:arrow_toxic", bob);
  r.tw.step();
  ASSERT_TRUE(r.tw.client("bob").leave().ok);
  r.tw.run_for(10);
  EXPECT_TRUE(f.valid());
  EXPECT_FALSE(a.valid());
  EXPECT_LE(punches_by(*log, bob.id()), 2);
}

// ---- tetanus ----

TEST(TetanusArrow, SeizesAndFreesWithinAFifthOfASecond) {
  // Here the arrow doesn't ride on the target: the target is attached to the arrow, which takes
  // its place in the world until it lets go.
  Range r;
  ObjectHandle f = r.w().spawn_entity(AIR, "atest:physical");
  ObjectHandle a = r.spawn_arrow(AIR, {}, "arvolin:arrow_Tetanus");
  r.tw.step();
  ASSERT_TRUE(a.valid());
  // 2 of the arrow, 4 of the punch.
  EXPECT_EQ(f.get_hp(), 14);
  ASSERT_TRUE(f.get_attach());
  EXPECT_EQ(f.get_attach()->parent, a.id());
  // To stand in for its target the arrow turns solid, hides its own picture and takes over the
  // target's collision box, so that punches meant for the target land on the arrow.
  EXPECT_TRUE(a.properties()->physical);
  EXPECT_EQ(a.properties()->textures, std::vector<std::string>{"arvolin_hidden.png"});
  EXPECT_EQ(a.properties()->collisionbox, f.properties()->collisionbox);
  EXPECT_TRUE(Range::of(a).target == f);
  // Just past the fifth of a second after which the arrow lets go.
  r.tw.run_for(0.25);
  EXPECT_FALSE(a.valid());
  EXPECT_FALSE(f.get_attach());
  // The removal's punch.
  EXPECT_EQ(f.get_hp(), 10);
  EXPECT_EQ(r.dropped("arvolin:arrow_Tetanus"), 1);
}

// A punch on the arrow reaches the target and wears down the arrow's own health too: 10, 7, 4, 1.
// The fourth punch of 3 meets only 1 and sets the target free.
TEST(TetanusArrow, PassesPunches) {
  Range r;
  ObjectHandle bob = r.tw.add_player("bob", {1, 1, 0});
  ObjectHandle f = r.w().spawn_entity(AIR, "atest:physical");
  // The maximum is raised first so that the 90 set below fits. The high health also keeps the
  // target alive through all four punches.
  f.properties_mut()->hp_max = 100;
  f.set_hp(20);
  ObjectHandle a = r.spawn_arrow(AIR, {}, "arvolin:arrow_Tetanus");
  r.tw.step();
  ASSERT_EQ(f.get_hp(), 14);
  f.set_hp(90);
  engine::ToolCapabilities caps;
  caps.damage_groups = {{"fleshy", 3}};
  a.punch(bob, 10, caps);
  // 3 handed on, then the arrow's own punch of 4.
  EXPECT_EQ(f.get_hp(), 90 - 3 - 4);
  EXPECT_EQ(a.get_hp(), 7);
  EXPECT_TRUE(f.get_attach());
  a.punch(bob, 10, caps);
  a.punch(bob, 10, caps);
  EXPECT_EQ(a.get_hp(), 1);
  EXPECT_TRUE(f.get_attach());
  // A punch as strong as its health frees the target.
  a.punch(bob, 10, caps);
  EXPECT_FALSE(a.valid());
  EXPECT_FALSE(f.get_attach());
  // Being freed by a punch also throws the target upwards.
  EXPECT_EQ(f.get_velocity().y, 4);
}

// A target that is already attached to something must keep its parent. Seizing would attach it to
// the arrow and tear it off its mount, so the arrow sticks in it the ordinary way and stays
// non-physical.
TEST(TetanusArrow, RidingTargetIsNotSeized) {
  Range r;
  ObjectHandle horse = r.w().spawn_entity(AIR + Vec3{0, -3, 0}, "atest:ghost");
  ObjectHandle f = r.w().spawn_entity(AIR, "atest:physical");
  f.set_attach(horse);
  // An attached object follows its parent, so the arrow is aimed at where f is now and not at AIR.
  ObjectHandle a = r.spawn_arrow(f.get_pos(), {}, "arvolin:arrow_Tetanus");
  r.tw.step();
  r.tw.run_for(0.5);
  // It still rides, with the arrow stuck in it, until a draw of 4 lets it go.
  EXPECT_EQ(f.get_attach()->parent, horse.id());
  ASSERT_TRUE(a.valid());
  EXPECT_EQ(a.get_attach()->parent, f.id());
  EXPECT_FALSE(a.properties()->physical);
  r.tw.run_for(25);
  EXPECT_FALSE(a.valid());
}

// ---- admin and rainbow ----

TEST(AdminArrow, KillsWhateverItsHealth) {
  Range r;
  ObjectHandle f = r.w().spawn_entity(AIR, "atest:physical");
  // The maximum goes up before the health, so that 1000 is really reached and an ordinary arrow
  // could not kill it.
  f.properties_mut()->hp_max = 1000;
  f.set_hp(1000);
  r.spawn_arrow(AIR, {}, "arvolin:arrow_admin");
  r.tw.step();
  EXPECT_FALSE(f.valid());
  EXPECT_TRUE(r.arrows().empty());
  // The extra group has to reach the registered item beside the arrow group that register_arrow
  // adds.
  EXPECT_EQ(r.w().item_group("arvolin:arrow_admin", "not_in_creative_inventory"), 1);
}

TEST(RainbowArrow, Particles) {
  Range r;
  // Remembers the last message sent so far, or 0 if there is none, so that only those of this
  // flight are counted below.
  const uint64_t mark = r.w().outbox().entries().empty() ? 0 : r.w().outbox().entries().back().seq;
  r.spawn_arrow({0, 5, 3}, {0, 0, 10}, "arvolin:arrow_rainbow");
  r.tw.run_for(0.2);
  // Put into the path in mid-flight: after 0.2 at speed 10 the arrow is near z 5 and the target
  // stands at z 6. This gives flight steps first and then an object hit in one test.
  ObjectHandle f = r.w().spawn_entity(AIR, "atest:physical");
  r.tw.run_for(0.2);
  EXPECT_EQ(f.get_hp(), 20 - 11 - 4);
  int spawners = 0, particles = 0;
  for (const engine::OutboxEntry* e : r.w().outbox().entries_since(mark)) {
    // Other effects share the outbox; the picture's name picks out those of the rainbow arrow.
    if (e->a != "arvolin_rainbow.png") continue;
    spawners += e->kind == engine::OutboxEntry::Kind::particle_spawner_add;
    particles += e->kind == engine::OutboxEntry::Kind::particle;
  }
  EXPECT_GE(spawners, 3);  // the flight steps and the hit
  EXPECT_EQ(particles, 1);
}

// ---- recipes ----

class BowRecipes : public ::testing::Test {
 protected:
  // The world is built once for the whole suite and shared, which works because these tests only
  // look recipes up and change nothing in it.
  static void SetUpTestSuite() {
    tw_ = new engine::test::TestWorld(options({
        {"trundic", trundic::load, {"grundel"}, {}, "mods/trundic"},
        {"dessik", dessik::load, {}, {}, "mods/dessik"},
        {"tuskin", tuskin::load, {"grundel", "dessik"}, {}, "mods/tuskin"},
        {"plimsett", plimsett::load, {"grundel"}, {}, "mods/plimsett"},
    }));
  }
  static void TearDownTestSuite() { delete tw_; }
  // Looks up a grid three cells wide, listed row by row, with an empty string for an empty cell.
  // Index 4 is the centre.
  static engine::CraftResult craft(const std::vector<std::string>& grid) {
    std::vector<ItemStack> items;
    for (const std::string& s : grid) items.push_back(ItemStack::parse(s));
    return tw_->w().registry().crafts().get_craft_result(engine::CraftMethod::normal, 3, items);
  }
  static inline engine::test::TestWorld* tw_ = nullptr;
};

TEST_F(BowRecipes, Table) {
  // An expected output of "" means that no recipe may match. The triple bow without its block is
  // such a case: it must not fall back to the steel bow, which wants an ingot in that cell.
  const std::string A = "arvolin:arrow", C = "trundic:cotton", S = "grundel:steel_ingot";
  struct Case {
    const char* name;
    std::vector<std::string> grid;
    std::string out;
  };
  const Case cases[] = {
      {"triple bow", {"", S, C, "grundel:steelblock", "", C, "", S, C}, "arvolin:bow_triple_steel"},
      {"triple bow without its block", {"", S, C, "", "", C, "", S, C}, ""},
      {"steel bow", {"", S, C, S, "", C, "", S, C}, "arvolin:bow_steel"},
      {"quintuple bow",
       {"", "grundel:mese_crystal", C, "grundel:mese", "", C, "", "grundel:mese_crystal", C},
       "arvolin:bow_quintuple_mese"},
      {"wooden bow",
       {"", "grundel:stick", C, "grundel:stick", "", C, "", "grundel:stick", C},
       "arvolin:bow_wood"},
      {"ring", {A, A, A, A, "grundel:steel_ingot", A, A, A, A}, "arvolin:arrow_steel 8"},
      {"dig ring", {A, A, A, A, "grundel:pick_steel", A, A, A, A}, "arvolin:arrow_dig 16"},
      {"ring with other arrows",
       {A, "arvolin:arrow_gold", A, A, "grundel:diamond", A, A, A, A},
       "arvolin:arrow_diamond 8"},
      {"plain arrow",
       {"grundel:flint", "grundel:stick", "grundel:leaves", "", "", "", "", "", ""},
       "arvolin:arrow 8"},
      {"fire arrow", {A, "grundel:torch", "", "", "", "", "", "", ""}, "arvolin:arrow_fire"},
      {"tetanus", {"", A, "", A, "plimsett:bucket_water", A, "", A, ""}, "arvolin:arrow_Tetanus 4"},
      {"flint", {"grundel:gravel", "", "", "", "", "", "", "", ""}, "grundel:flint"},
      {"cotton from wool", {"tuskin:violet", "", "", "", "", "", "", "", ""}, "trundic:cotton 4"},
      {"rainbow",
       {"", "dessik:green", "", "tuskin:red", "dessik:blue", "tuskin:cyan", "", "dessik:magenta",
        ""},
       "arvolin:rainbow"},
      {"target",
       {"", "grundel:wood", "", "grundel:junglewood", "grundel:wood", "grundel:wood", "",
        "grundel:wood", ""},
       "arvolin:target"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const engine::CraftResult r = craft(c.grid);
    // The text form carries the count as well, so arrow_steel has to come out as 8. A single item
    // is written without a number.
    EXPECT_EQ(r.output.to_string(), c.out);
  }
}

TEST_F(BowRecipes, TetanusArrowUsesUpTheBucket) {
  const std::string A = "arvolin:arrow";
  const engine::CraftResult r = craft({"", A, "", A, "plimsett:bucket_water", A, "", A, ""});
  // Asserted first, since the grid and replacements below mean something only for a recipe that
  // matched.
  ASSERT_TRUE(r.matched());
  // The centre cell must be empty rather than hold an empty bucket, and none may be handed back
  // separately either.
  EXPECT_TRUE(r.decremented_grid[4].empty());
  EXPECT_TRUE(r.replacements.empty());
}

TEST_F(BowRecipes, BowsBurnThreeSeconds) {
  // A fuel lookup takes one item and answers in the time field. The loaded bow is asked for here;
  // register_bow gives it the same bow and stick groups as the unloaded one.
  const engine::CraftResult r = tw_->w().registry().crafts().get_craft_result(
      engine::CraftMethod::fuel, 1, {ItemStack("arvolin:bow_mese_loaded")});
  EXPECT_DOUBLE_EQ(r.time, 3);
}

}  // namespace
}  // namespace arvolin::test
