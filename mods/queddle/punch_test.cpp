// A punched creature: knockback and pause, the weapon's wear and sound, drops, blood, the
// counter-attack and the call for help.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/content/tool.h"
#include "engine/core/settings.h"
#include "engine/inventory/inventory.h"
#include "engine/objects/creature.h"
#include "engine/server/outbox.h"
#include "mods/carrowby/carrowby.h"
#include "mods/queddle/test_util.h"

namespace {

using engine::ItemStack;
using engine::ObjectHandle;
using engine::PunchSpec;
using engine::Vec3;
using queddle::Mob;
using queddle::test::CreatureWorld;

// Capabilities that deal damage in the fleshy group alone, with a full strength interval of one
// second unless another is given.
engine::ToolCapabilities fleshy(int damage, double interval = 1.0) {
  engine::ToolCapabilities c;
  c.full_punch_interval = interval;
  c.damage_groups = {{"fleshy", damage}};
  return c;
}

// A creature of another creature system, as far as the call for help sees it.
class Ally : public engine::Creature {
 public:
  // What the call for help can ask of any engine::Creature. The state is derived from the target,
  // so the ally counts as idle until do_attack hands it one.
  bool group_attack() const override { return true; }
  std::string state() const override { return target.valid() ? "attack" : "stand"; }
  void do_attack(ObjectHandle t, double) override { target = t; }
  ObjectHandle target;
};

// Registers the ally under a prefix of its own, next to the creatures under test, so it can be
// spawned by name.
engine::PackageInfo ally_package() {
  auto load = [](engine::Loader& l) {
    engine::EntityTypeDef d;
    d.factory = [] { return std::make_unique<Ally>(); };
    l.register_entity("qally:ally", std::move(d));
  };
  return {"qally", load, {}, {}, ""};
}

ItemStack wielded(ObjectHandle p) {
  return p.get_wielded_item();
}

// Fills slot 0 of the main list, the one that get_wielded_item reads in these tests. The text may
// carry a count and wear, as in "grundel:dirt 5".
void wield(ObjectHandle p, const std::string& item) {
  p.get_inventory()->set_stack("main", 0, ItemStack::parse(item));
}

int sounds_since(CreatureWorld& cw, uint64_t mark, const std::string& name) {
  int n = 0;
  for (const engine::OutboxEntry* e : cw.w().outbox().entries_since(mark))
    n += e->kind == engine::OutboxEntry::Kind::sound_play && e->a == name;
  return n;
}

// ---- knockback and the pause ----

TEST(CreaturePunch, KnockbackAndPauseScaleWithThePunchsStrength) {
  // since is the time from the last punch, against an interval of 1 second. kb, kick and pause are
  // the expected horizontal push, upward speed and pause in seconds.
  struct Case {
    double since, vy_before, kb, kick, pause;
  };
  // Push and pause shrink with since / interval and are capped at full strength: half the interval
  // gives 3 * 0.5 = 1.5 and 0.5 * 0.5 = 0.25. The kick is 2 or nothing, depending on whether the
  // creature was at vertical rest.
  const Case cases[] = {
      {1.0, 0, 3, 2, 0.5},     // full
      {5.0, 0, 3, 2, 0.5},     // full, long after
      {0.5, 0, 1.5, 2, 0.25},  // half the interval
      {1.0, -1, 3, 0, 0.5},    // already falling: no kick
      {1.0, 0.5, 3, 0, 0.5},   // rising: none either
  };
  for (const Case& c : cases) {
    CreatureWorld cw;
    ObjectHandle h = cw.spawn("qtest:passive");
    cw.step(3);
    // Set after the settling steps and directly before the punch, so gravity cannot alter the
    // vertical speed of the case.
    h.set_velocity({0, c.vy_before, 0});
    h.punch(PunchSpec({}, c.since, fleshy(1), Vec3{0, 0, -1}));
    EXPECT_NEAR(h.get_velocity().x, 0, 1e-12);
    EXPECT_NEAR(h.get_velocity().z, -c.kb, 1e-12) << c.since;
    EXPECT_EQ(h.get_velocity().y, c.kick) << c.vy_before;
    EXPECT_NEAR(CreatureWorld::mob(h)->pause_timer, c.pause, 1e-12);
    // The half-strength punch also costs one whole health point.
    EXPECT_EQ(h.get_hp(), 9);
  }
}

// Follows the pause across its end. The punch sets it to 0.5 seconds, and steps of 0.05 take it
// down.
TEST(CreaturePunch, DuringThePauseItOnlyFallsAndAges) {
  CreatureWorld cw;
  ObjectHandle h = cw.spawn("qtest:walker");
  cw.step(3);
  Mob* m = CreatureWorld::mob(h);
  m->timer = 0.9;
  h.punch(PunchSpec({}, 1, fleshy(1), Vec3{1, 0, 0}));
  const double life = m->lifetimer;
  // Nine steps leave about 0.05 of the pause, while the life has lost 9 * 0.05 = 0.45.
  cw.step(9);
  EXPECT_GT(m->pause_timer, 0);
  EXPECT_EQ(m->timer, 0.9);  // no thinking
  EXPECT_NEAR(m->lifetimer, life - 0.45, 1e-9);
  // Two steps, since rounding may leave a trace of the pause after the first.
  cw.step(2);
  EXPECT_EQ(m->pause_timer, 0);
  // Thinking again: the walker sets off.
  cw.step(3);
  EXPECT_EQ(m->state(), "walk");
}

TEST(CreaturePunch, DyingOnesAreKnockedBackToo) {
  CreatureWorld cw;
  ObjectHandle h = cw.spawn("qtest:passive");
  cw.step(3);
  engine::Punch p;
  p.tool_capabilities = fleshy(50);
  p.time_from_last_punch = 1;
  p.dir = {1, 0, 0};
  p.damage = 50;
  // on_punch is called directly, so the engine does not take the health itself. The creature stays
  // in the world and its speed can be read, although the punch says 50 damage.
  CreatureWorld::mob(h)->on_punch(p);
  EXPECT_EQ(h.get_velocity(), (Vec3{3, 2, 0}));
  EXPECT_EQ(CreatureWorld::mob(h)->pause_timer, 0.5);
}

// ---- the weapon ----

TEST(CreatureWeapon, WearAndSoundByWhatThePunchWasDealtWith) {
  // hand is what sam holds and weapon what the punch was dealt with. They differ when the punch
  // comes from an arrow, and wear may fall on the hand just when both are the same item.
  struct Case {
    std::string what, hand, weapon;
    bool caps, creative;
    std::string hand_after;
    int sounds;
  };
  // A node makes no sound, all other rows make one. Creative mode does not spare the sword, and
  // without capabilities there is a sound but no wear.
  const Case cases[] = {
      {"node", "grundel:dirt 5", "grundel:dirt", true, false, "grundel:dirt 5", 0},
      {"hand", "", "", true, false, "", 1},
      {"craft item", "grundel:stick 5", "grundel:stick", true, false, "grundel:stick 5", 1},
      {"wooden sword", "grundel:sword_wood", "grundel:sword_wood", true, false,
       "grundel:sword_wood 1 873", 1},
      {"steel sword", "grundel:sword_steel", "grundel:sword_steel", true, false,
       "grundel:sword_steel 1 699", 1},
      {"creative", "grundel:sword_steel", "grundel:sword_steel", true, true,
       "grundel:sword_steel 1 699", 1},
      {"no capabilities", "grundel:sword_wood", "grundel:sword_wood", false, false,
       "grundel:sword_wood", 1},
      // An arrow punches as a wooden sword: the shooter's own hand is left alone.
      {"an arrow's punch", "grundel:sword_steel", "grundel:sword_wood", true, false,
       "grundel:sword_steel", 1},
  };
  for (const Case& c : cases) {
    CreatureWorld cw(queddle::test::Settings{{"creative_mode", c.creative ? "true" : "false"}});
    ObjectHandle sam = cw.player("sam", 2, 2);
    wield(sam, c.hand);
    const engine::ItemDef* def = cw.w().item_def(c.weapon);
    // The bare hand and the stick may have no capabilities of their own, so a plain fleshy punch
    // stands in. Rows with caps false pass null instead.
    engine::ToolCapabilities caps =
        def && def->tool_capabilities ? *def->tool_capabilities : fleshy(1);
    const uint64_t mark = cw.w().outbox().mark();
    queddle::process_weapon(cw.w(), sam, c.caps ? &caps : nullptr, c.weapon);
    EXPECT_EQ(wielded(sam).to_string(), c.hand_after) << c.what;
    EXPECT_EQ(sounds_since(cw, mark, "grundel_sword_wood"), c.sounds) << c.what;
  }
}

TEST(CreatureWeapon, SeventyFivePunchesBeforeTheSwordBreaks) {
  CreatureWorld cw;
  ObjectHandle sam = cw.player("sam", 2, 2);
  wield(sam, "grundel:sword_wood");
  const engine::ToolCapabilities caps = *cw.w().item_def("grundel:sword_wood")->tool_capabilities;
  for (int i = 0; i < 75; ++i) queddle::process_weapon(cw.w(), sam, &caps, "grundel:sword_wood");
  // 75 * 873 = 65475. One more punch would bring the wear to 66348, more than the 65535 that fit
  // in 16 bits, and the slot is left empty.
  EXPECT_EQ(wielded(sam).to_string(), "grundel:sword_wood 1 65475");
  queddle::process_weapon(cw.w(), sam, &caps, "grundel:sword_wood");
  EXPECT_TRUE(wielded(sam).empty());
}

// Goes through a real punch rather than process_weapon, so it also checks that the punch passes on
// the hitter's held item.
TEST(CreatureWeapon, APunchWearsTheSwordThatDealtIt) {
  CreatureWorld cw;
  ObjectHandle sam = cw.player("sam", 2, 0);
  wield(sam, "grundel:sword_steel");
  ObjectHandle h = cw.spawn("qtest:passive");
  const uint64_t mark = cw.w().outbox().mark();
  h.punch(sam, 1, *cw.w().item_def("grundel:sword_steel")->tool_capabilities);
  EXPECT_EQ(wielded(sam).wear(), 699);
  EXPECT_EQ(sounds_since(cw, mark, "grundel_sword_wood"), 1);
  // A hitter that is not a player: the sound still plays.
  ObjectHandle other = cw.spawn("qtest:passive", 3, 3);
  const uint64_t mark2 = cw.w().outbox().mark();
  h.punch(other, 1, fleshy(1));
  EXPECT_EQ(sounds_since(cw, mark2, "grundel_sword_wood"), 1);
}

// ---- drops and the death sound ----

std::vector<carrowby::ItemEntity*> items_near(CreatureWorld& cw, Vec3 p, double r,
                                              std::vector<Vec3>* where = nullptr) {
  // Pointers and positions are filled in step: where[i] belongs to out[i]. The pointers hold only
  // as long as the items stay in the world.
  std::vector<carrowby::ItemEntity*> out;
  for (const ObjectHandle& o : cw.w().objects_within(p, r))
    if (auto* e = o.entity_as<carrowby::ItemEntity>()) {
      out.push_back(e);
      if (where) where->push_back(o.get_pos());
    }
  return out;
}

// 20 damage against 10 health kills at once. The two stacks must come in the order of the drop
// list and share one point, half a node above where the creature stood.
TEST(CreatureDrops, APlayersKillDropsAtOnePointThenTheDeathSound) {
  CreatureWorld cw;
  ObjectHandle sam = cw.player("sam", 2, 0);
  ObjectHandle h = cw.spawn("qtest:monster");
  cw.step(3);
  // Taken before the punch, because the handle is no longer valid after the kill.
  const Vec3 pos = h.get_pos();
  const uint64_t mark = cw.w().outbox().mark();
  h.punch(PunchSpec(sam, 1, fleshy(20)));
  EXPECT_FALSE(h.valid());
  std::vector<Vec3> where;
  std::vector<carrowby::ItemEntity*> items = items_near(cw, pos, 2, &where);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->itemstring, "grundel:dirt 2");
  EXPECT_EQ(items[1]->itemstring, "grundel:sand");
  for (const Vec3& p : where) EXPECT_EQ(p, (pos + Vec3{0, 0.5, 0}));
  EXPECT_EQ(sounds_since(cw, mark, "qtest_death"), 1);
}

// Three creatures that must leave nothing: one killed by another creature, one wounded by a
// player, one killed by lava. The lava death goes through hurt, which involves no punch at all.
TEST(CreatureDrops, NothingForOtherKillersOrAWound) {
  CreatureWorld cw;
  ObjectHandle sam = cw.player("sam", 2, 0);
  ObjectHandle by_creature = cw.spawn("qtest:monster");
  ObjectHandle killer = cw.spawn("qtest:passive", 1, 1);
  ObjectHandle wounded = cw.spawn("qtest:monster", 5, 5);
  ObjectHandle by_lava = cw.spawn("qtest:sufferer", -5, -5);
  cw.step(3);
  const uint64_t mark = cw.w().outbox().mark();
  by_creature.punch(PunchSpec(killer, 1, fleshy(20)));
  EXPECT_FALSE(by_creature.valid());
  wounded.punch(PunchSpec(sam, 1, fleshy(2)));
  EXPECT_EQ(wounded.get_hp(), 8);
  by_lava.set_hp(2);
  // The creature rests at about half a node up, and its position rounds to the cell at height 1,
  // where the lava has to be.
  cw.tw().set({-5, 1, -5}, "grundel:lava_source");
  // Makes the next step a thinking one; otherwise the lava might not be tested for up to a second.
  CreatureWorld::think_next(by_lava);
  cw.step();
  EXPECT_FALSE(by_lava.valid());
  // A radius of 20 covers all the creatures above, the farthest of which stands about 7 from the
  // origin.
  EXPECT_TRUE(items_near(cw, {0, 0, 0}, 20).empty());
  EXPECT_EQ(sounds_since(cw, mark, "qtest_death"), 0);
}

// ---- blood ----

TEST(CreatureBlood, FiveParticlesAroundItUnlessSwitchedOff) {
  CreatureWorld cw;
  ObjectHandle h = cw.spawn("qtest:monster");
  ObjectHandle dry = cw.spawn("qtest:passive", 4, 4);
  cw.step(3);
  uint64_t mark = cw.w().outbox().mark();
  h.punch(PunchSpec({}, 1, fleshy(1)));
  std::vector<const engine::OutboxEntry*> spawners;
  for (const engine::OutboxEntry* e : cw.w().outbox().entries_since(mark))
    if (e->kind == engine::OutboxEntry::Kind::particle_spawner_add) spawners.push_back(e);
  ASSERT_EQ(spawners.size(), 1u);
  const engine::OutboxEntry& b = *spawners[0];
  const Vec3 p = h.get_pos();
  EXPECT_EQ(b.a, "queddle_blood.png");
  EXPECT_EQ(*b.detail("amount"), "5");
  EXPECT_EQ(*b.detail("time"), "0.25");
  EXPECT_EQ(*b.detail("minpos"), engine::pos_to_string(p - Vec3{0.2, 0.2, 0.2}));
  EXPECT_EQ(*b.detail("maxpos"), engine::pos_to_string(p + Vec3{0.2, 0.2, 0.2}));
  EXPECT_EQ(*b.detail("minvel"), "(0,-2,0)");
  EXPECT_EQ(*b.detail("maxvel"), "(2,2,2)");
  EXPECT_EQ(*b.detail("minacc"), "(-4,-4,-4)");
  EXPECT_EQ(*b.detail("maxacc"), "(4,-4,4)");
  EXPECT_EQ(*b.detail("collisiondetection"), "false");
  // A new mark, so that the spawner from the first punch is not counted against the creature
  // without blood.
  mark = cw.w().outbox().mark();
  dry.punch(PunchSpec({}, 1, fleshy(1)));
  for (const engine::OutboxEntry* e : cw.w().outbox().entries_since(mark))
    EXPECT_NE(e->kind, engine::OutboxEntry::Kind::particle_spawner_add);
}

// ---- counter-attack and the call for help ----

// Sam punches a monster; helpers stand around sam.
struct Alert {
  // Declared first, so the world exists before the handles are filled and outlives them.
  CreatureWorld cw{{}, {ally_package()}};
  ObjectHandle sam, ann, punched, at5, at51, busy, spider, item, ally;
  Alert() {
    sam = cw.player("sam", 0, 0, 0.51);
    ann = cw.player("ann", -8, -8, 0.51);
    punched = cw.spawn("qtest:monster", 1.5, 0);
    // Exactly 5 from sam, to test that the limit itself is included; at51 lies just past it on the
    // other side.
    at5 = cw.spawn("qtest:helper", 0, 5);
    at51 = cw.spawn("qtest:helper", 0, -5.1);
    busy = cw.spawn("qtest:helper", -3, 0);
    // Already fighting ann, so do_attack returns early when the call comes and the target must
    // stay the same.
    CreatureWorld::mob(busy)->do_attack(ann, 4);
    spider = cw.spawn("queddle:spider", 3, 3);
    // A dropped item inside the radius: an object that is no creature, which the call has to pass
    // over.
    item = cw.w().throw_item({2, 0.51, -2}, ItemStack("grundel:dirt"));
    ally = cw.w().spawn_entity({-2, 0.51, 2}, "qally:ally");
  }
  static Mob* m(ObjectHandle h) { return CreatureWorld::mob(h); }
};

TEST(CreatureAlert, HelpersWithinFiveOfTheHitterJoinIn) {
  Alert a;
  a.punched.punch(PunchSpec(a.sam, 1, fleshy(1)));
  EXPECT_EQ(Alert::m(a.punched)->state(), "attack");
  EXPECT_EQ(Alert::m(a.punched)->attack.player, a.sam);
  // A counter-attack and a call pass a fixed distance of 1, not a measured one: at5 stands 5 away
  // and gets 1 as well. The attack step replaces it with the real distance.
  EXPECT_EQ(Alert::m(a.punched)->attack.dist, 1);
  EXPECT_EQ(Alert::m(a.at5)->state(), "attack");
  EXPECT_EQ(Alert::m(a.at5)->attack.player, a.sam);
  EXPECT_EQ(Alert::m(a.at5)->attack.dist, 1);
  EXPECT_EQ(Alert::m(a.at51)->state(), "stand");
  EXPECT_EQ(Alert::m(a.busy)->attack.player, a.ann);
  // A jungle spider does not answer the call.
  EXPECT_EQ(Alert::m(a.spider)->state(), "stand");
  // A creature of another system does.
  EXPECT_EQ(a.ally.entity_as<Ally>()->target, a.sam);
  EXPECT_TRUE(a.item.valid());
}

// The passive creature stands well within reach of the helpers, so their silence shows that it
// made no call, not that nobody could hear it.
TEST(CreatureAlert, PassiveOnesNeitherFightBackNorCall) {
  Alert a;
  ObjectHandle passive = a.cw.spawn("qtest:passive", 1, 1);
  passive.punch(PunchSpec(a.sam, 1, fleshy(1)));
  EXPECT_EQ(Alert::m(passive)->state(), "stand");
  EXPECT_EQ(Alert::m(a.at5)->state(), "stand");
}

TEST(CreatureAlert, ACreatureThatHitsItselfNeitherTargetsItselfNorCalls) {
  Alert a;
  ObjectHandle helper = a.cw.spawn("qtest:helper", 0, 1);
  // The hitter and the creature hit are the same object. The damage still counts, leaving 9
  // health, but neither a target nor a call may come of it.
  helper.punch(PunchSpec(helper, 1, fleshy(1)));
  EXPECT_EQ(Alert::m(helper)->state(), "stand");
  EXPECT_EQ(Alert::m(a.at5)->state(), "stand");
  EXPECT_FALSE(a.ally.entity_as<Ally>()->target.valid());
  EXPECT_EQ(helper.get_hp(), 9);
}

TEST(CreatureAlert, AnyHitterBecomesTheTargetButIsNeverCalledOnItself) {
  Alert a;
  // A helper punches: it is the hitter, and it never answers its own call.
  a.punched.punch(PunchSpec(a.at5, 1, fleshy(1)));
  EXPECT_EQ(Alert::m(a.punched)->attack.player, a.at5);
  EXPECT_EQ(Alert::m(a.at5)->state(), "stand");
}

// An arrow's punch comes from its shooter, wherever the shooter stands: the kill gives drops
// and the call centres on the shooter.
TEST(CreatureAlert, AnArrowsPunchCountsAsTheShooters) {
  Alert a;
  a.sam.set_pos({0, 0.51, 4});  // 4 from at5, more than 5 from the punched monster
  // The punched monster is now about 12.6 from sam and 13 from at5, so a call centred on it would
  // not reach at5.
  a.punched.set_pos({12, 0.51, 0});
  const Vec3 pos = a.punched.get_pos();
  // The punch is deadly, and the helper must answer all the same. Sam is the hitter, and the
  // weapon is named outright because it is not the item in his hand.
  a.punched.punch(PunchSpec(a.sam, 1, fleshy(20), Vec3{1, 0, 0}, "grundel:sword_wood"));
  EXPECT_FALSE(a.punched.valid());
  EXPECT_EQ(items_near(a.cw, pos, 1).size(), 2u);
  EXPECT_EQ(Alert::m(a.at5)->attack.player, a.sam);
}

}  // namespace
