/*
 * Sets off explosions in small test worlds and checks the shape of the hole, the reaction of each
 * kind of node, the drops and the effect on objects. The first tests call explode(), add_drop()
 * and eject_drops() on their own; the later ones go through boom(), where the order of these steps
 * shows. Randomness is held still in two ways: a fixed wall clock sets the ragged edge, and the
 * loss of drops is compared with a second generator of the same seed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/inventory/metadata.h"
#include "engine/objects/entity.h"
#include "engine/objects/properties.h"
#include "engine/server/outbox.h"
#include "engine/server/services.h"
#include "mods/wendrix/test_util.h"

namespace {

using engine::Pos;
using engine::Vec3;

// The offsets of a 7 x 7 x 7 box a radius-3 explosion at c emptied.
std::set<Pos> emptied(engine::test::TestWorld& tw, Pos c, int r = 3) {
  std::set<Pos> out;
  for (int z = -r; z <= r; ++z)
    for (int y = -r; y <= r; ++y)
      for (int x = -r; x <= r; ++x)
        if (tw.name_at(c + Pos{x, y, z}) == "air") out.insert({x, y, z});
  return out;
}

TEST(ExplosionShape, BandsWithAFixedClock) {
  engine::test::TestWorld tw(wendrix::test::world_options({}, {}));
  tw.w().fix_wall_clock(1700000000);
  const Pos a{0, 0, 0}, b{40, 0, 0}, c{80, 0, 0};
  // The cubes reach 4 out, one more than the radius, so the check below also covers a layer the
  // explosion must not touch. Centres 40 apart keep the holes separate.
  for (Pos p : {a, b, c}) tw.fill(p - Pos{4, 4, 4}, p + Pos{4, 4, 4}, "grundel:stone");
  wendrix::explode(tw.w(), Vec3(a), 3, true);
  wendrix::explode(tw.w(), Vec3(b), 3, true);
  tw.w().fix_wall_clock(1700000001);
  wendrix::explode(tw.w(), Vec3(c), 3, true);

  const std::set<Pos> at_a = emptied(tw, a), at_b = emptied(tw, b), at_c = emptied(tw, c);
  for (int z = -4; z <= 4; ++z)
    for (int y = -4; y <= 4; ++y)
      for (int x = -4; x <= 4; ++x) {
        // The squared distance decides. With radius 3 the draw runs from -3 to 3, so 9 - 3 = 6 is
        // the last value always inside and 9 + 3 = 12 the last that can be. Cells from 7 to 12
        // depend on the draw and are not checked here.
        const int d2 = x * x + y * y + z * z;
        const Pos o{x, y, z};
        for (Pos centre : {a, c}) {
          const bool gone = tw.name_at(centre + o) == "air";
          if (d2 <= 6) {
            EXPECT_TRUE(gone) << engine::pos_to_string(o);
          } else if (d2 >= 13) {
            EXPECT_FALSE(gone) << engine::pos_to_string(o);
          }
        }
      }
  EXPECT_EQ(at_a, at_b) << "same second, same shape";
  EXPECT_NE(at_a, at_c) << "another second draws another ragged edge";
}

// A handler that records its calls: what every node with a blast handler gets.
struct Handled {
  // Lives in the world's package state, so the handler needs no captured variable and a new test
  // world starts with an empty list.
  std::vector<std::pair<Pos, double>> calls;
};

engine::PackageInfo handler_package() {
  return {"blasttest",
          [](engine::Loader& l) {
            engine::NodeDef d;
            d.description = "Handled";
            // Only records the call. The node is left standing, which shows that explode() itself
            // does not remove a node that has a handler.
            d.blast_handler = [](engine::World& w, Pos p, double intensity) {
              w.package_state<Handled>().calls.emplace_back(p, intensity);
            };
            l.register_node("blasttest:handled", std::move(d));
          },
          {},
          {},
          ""};
}

TEST(ExplosionCells, EachKindOfCellGetsItsBranch) {
  engine::test::TestWorld tw(wendrix::test::world_options({}, {handler_package()}));
  engine::World& w = tw.w();
  const Pos c{0, 10, 0};
  tw.ensure_area(c - Pos{8, 8, 8}, c + Pos{8, 8, 8});
  tw.step();
  // Every cell within the band that is always inside (x^2 + y^2 + z^2 <= 6).
  const std::map<Pos, std::string> cells = {
      {{1, 0, 0}, "grundel:stone"},  // protected
      {{-1, 0, 0}, "grundel:chest_locked"},
      {{0, 1, 0}, hobbern::flame},
      {{0, 0, 1}, wendrix::TNT},
      {{0, 0, -1}, "wendrix:tnt_burning"},
      {{1, 1, 0}, "grundel:wood"},
      {{-1, 1, 0}, "grundel:brick"},
      {{1, -1, 0}, "blasttest:handled"},
      {{-1, -1, 0}, wendrix::GUNPOWDER},
      {{-1, -2, 0}, "grundel:stone"},  // under the gunpowder
  };
  for (const auto& [o, name] : cells) tw.set(c + o, name);
  w.meta(c + Pos{-1, 0, 0})->set_string("owner", "sam");
  w.timer_start(c + Pos{0, 0, -1}, 4);
  // A fuse of 4 with 2.5 already elapsed: if the explosion lit this block again, these numbers
  // would not both survive.
  w.timer_set(c + Pos{0, 0, -1}, 4, 2.5);

  std::vector<Pos> asked;
  // Protects one cell only and records each question, along with the empty name destroy() asks
  // under.
  w.services().is_protected = [&asked, c](engine::World&, Pos p, std::string_view who) {
    asked.push_back(p);
    EXPECT_EQ(who, "");
    return p == c + Pos{1, 0, 0};
  };
  // Taken after the setup, so only what the explosion itself sends is counted.
  const uint64_t mark = w.outbox().mark();
  const wendrix::DropCollection drops = wendrix::explode(w, Vec3(c), 3, false);

  // Only the nodes were asked about, never the air around them.
  std::set<Pos> asked_set(asked.begin(), asked.end());
  std::set<Pos> placed;
  for (const auto& [o, name] : cells) placed.insert(c + o);
  EXPECT_EQ(asked_set, placed);
  // Equal sets plus an equal count mean no cell was asked about twice.
  EXPECT_EQ(asked.size(), cells.size());

  EXPECT_EQ(tw.name_at(c + Pos{1, 0, 0}), "grundel:stone");
  EXPECT_EQ(tw.name_at(c + Pos{-1, 0, 0}), "grundel:chest_locked");
  EXPECT_EQ(w.find_meta(c + Pos{-1, 0, 0})->get_string("owner"), "sam");
  EXPECT_EQ(tw.name_at(c + Pos{0, 1, 0}), hobbern::flame);
  EXPECT_EQ(tw.name_at(c + Pos{0, 0, 1}), "wendrix:tnt_burning");
  EXPECT_DOUBLE_EQ(w.timer_timeout(c + Pos{0, 0, 1}), 1);
  EXPECT_EQ(tw.name_at(c + Pos{0, 0, -1}), "wendrix:tnt_burning");
  EXPECT_DOUBLE_EQ(w.timer_timeout(c + Pos{0, 0, -1}), 4) << "the twin keeps its fuse";
  EXPECT_DOUBLE_EQ(w.timer_elapsed(c + Pos{0, 0, -1}), 2.5);
  EXPECT_EQ(tw.name_at(c + Pos{1, 1, 0}), hobbern::flame);
  EXPECT_EQ(tw.name_at(c + Pos{-1, 1, 0}), "air");
  EXPECT_EQ(tw.name_at(c + Pos{1, -1, 0}), "blasttest:handled");
  const auto& calls = w.package_state<Handled>().calls;
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, (c + Pos{1, -1, 0}));
  EXPECT_DOUBLE_EQ(calls[0].second, 1);
  EXPECT_EQ(tw.name_at(c + Pos{-1, -1, 0}), wendrix::GUNPOWDER_BURNING);
  // The loop reaches y -2 before y -1, so this stone is already gone when the gunpowder above it
  // is lit.
  EXPECT_EQ(tw.name_at(c + Pos{-1, -2, 0}), "air");

  // Wood gives a flame and nothing else; the brick its drop; stone's cobble may be lost.
  ASSERT_TRUE(drops.count("grundel:brick"));
  EXPECT_EQ(drops.at("grundel:brick").count, 1);
  // Cobble can come only from the stone under the gunpowder, as the other stone is protected, and
  // it has one chance in three of being lost. So it is allowed but not required.
  for (const auto& [name, d] : drops)
    EXPECT_TRUE(name == "grundel:brick" || name == "grundel:cobble") << name;
  int ignitions = 0;
  for (const engine::OutboxEntry* e : w.outbox().entries_since(mark))
    ignitions += e->kind == engine::OutboxEntry::Kind::sound_play && e->a == "wendrix_ignite";
  EXPECT_EQ(ignitions, 1);
}

TEST(ExplosionCells, UnknownContentIsRemovedWithoutDrops) {
  engine::test::TestWorld tw(wendrix::test::world_options());
  engine::World& w = tw.w();
  const Pos c{0, 10, 0};
  tw.ensure_area(c - Pos{4, 4, 4}, c + Pos{4, 4, 4});
  // Whether the table was built before or after this id was created, the id has no usable entry:
  // it lies past the end or was skipped. Both lead to plain removal.
  const engine::content_t lost = w.registry_mut().intern_unknown("gone:thing");
  w.set_node_raw(c, engine::Node{lost, 0, 0});
  const wendrix::DropCollection drops = wendrix::explode(w, Vec3(c), 3, false);
  EXPECT_EQ(tw.name_at(c), "air");
  EXPECT_TRUE(drops.empty());
}

TEST(ExplosionDrops, LossRuleWithAFixedSource) {
  engine::test::TestWorld tw(wendrix::test::world_options());
  engine::World& w = tw.w();
  w.random().seed(99);
  // Mirrors the world's generator: same seed, one draw per cobble stack and one per dirt stack in
  // the same order, so the expected counts are exact.
  engine::Random ref(99);
  wendrix::DropCollection drops;
  int64_t cobble = 0, dirt = 0;
  for (int i = 0; i < 300; ++i) {
    wendrix::add_drop(w, drops, engine::ItemStack("grundel:cobble", 2));
    if (!ref.one_in(3)) cobble += 2;
    wendrix::add_drop(w, drops, engine::ItemStack("grundel:dirt"));
    if (!ref.one_in(4)) dirt += 1;
    // Items without a loss entry never draw.
    wendrix::add_drop(w, drops, engine::ItemStack("grundel:brick"));
  }
  EXPECT_EQ(drops.at("grundel:cobble").count, cobble);
  EXPECT_EQ(drops.at("grundel:dirt").count, dirt);
  EXPECT_EQ(drops.at("grundel:brick").count, 300);
  EXPECT_GT(cobble, 300);
  EXPECT_LT(cobble, 500);
  // Both generators stand at the same point only if the brick calls used no number.
  EXPECT_EQ(w.random().next_u64(), ref.next_u64());
}

TEST(ExplosionDrops, CountsAboveAStackAreKept) {
  engine::test::TestWorld tw(wendrix::test::world_options());
  wendrix::DropCollection drops;
  for (int i = 0; i < 3; ++i)
    wendrix::add_drop(tw.w(), drops, engine::ItemStack("grundel:brick", 30000));
  EXPECT_EQ(drops.at("grundel:brick").count, 90000);
  EXPECT_EQ(drops.at("grundel:brick").item.count(), 1);
}

TEST(ExplosionDrops, ThrownAtMostAStackEach) {
  engine::test::TestWorld tw(wendrix::test::world_options());
  engine::World& w = tw.w();
  const Pos c{0, 10, 0};
  tw.ensure_area(c - Pos{8, 8, 8}, c + Pos{8, 8, 8});
  wendrix::DropCollection drops;
  wendrix::add_drop(w, drops, engine::ItemStack("grundel:brick", 150));
  wendrix::eject_drops(w, drops, Vec3(c), 3);
  std::vector<int> counts;
  // The corner of the throwing area is 3 x sqrt(2), about 4.24, from the centre, so a search
  // radius of 5 finds every stack.
  for (engine::ObjectHandle o : w.objects_within(Vec3(c), 5)) {
    auto* item = o.entity_as<carrowby::ItemEntity>();
    ASSERT_NE(item, nullptr);
    counts.push_back(engine::ItemStack::parse(item->itemstring).count());
    EXPECT_TRUE(item->collect);
    EXPECT_DOUBLE_EQ(o.get_pos().y, c.y);
    EXPECT_LE(std::abs(o.get_pos().x - c.x), 3);
    EXPECT_LE(std::abs(o.get_pos().z - c.z), 3);
    EXPECT_EQ(o.get_acceleration(), (Vec3{0, -10, 0}));
    const Vec3 v = o.get_velocity();
    EXPECT_DOUBLE_EQ(v.y, 10);
    EXPECT_TRUE(v.x >= -3 && v.x <= 3 && v.x == std::floor(v.x)) << v.x;
    EXPECT_TRUE(v.z >= -3 && v.z <= 3 && v.z == std::floor(v.z)) << v.z;
  }
  std::sort(counts.begin(), counts.end());
  EXPECT_EQ(counts, (std::vector<int>{51, 99}));
}

// An entity that only stands there, with room for the explosion's damage.
class Dummy : public engine::Entity {};

engine::PackageInfo dummy_package() {
  return {"blasttest",
          [](engine::Loader& l) {
            engine::EntityTypeDef d;
            d.initial_properties.hp_max = 100;
            d.factory = [] { return std::make_unique<Dummy>(); };
            l.register_entity("dummy", d);
          },
          {},
          {},
          ""};
}

class ExplosionObjects : public ::testing::Test {
 protected:
  // The body may use c although it is declared after tw, since all members are initialised before
  // the body runs.
  ExplosionObjects() : tw(wendrix::test::world_options({}, {dummy_package()})) {
    tw.ensure_area(c - Pos{12, 12, 12}, c + Pos{12, 12, 12});
    tw.step();
  }
  engine::ObjectHandle dummy(Vec3 p) {
    engine::ObjectHandle h = tw.w().spawn_entity(p, "blasttest:dummy");
    h.set_hp(100);
    return h;
  }
  engine::test::TestWorld tw;
  const Pos c{0, 10, 0};
};

TEST_F(ExplosionObjects, DamageByDistance) {
  struct Case {
    Vec3 offset;
    int lost;
    Vec3 push;  // added velocity
  };
  // 4 x 6 / d health, 10 x 6 / d speed away from the centre (straight up from it).
  const std::vector<Case> cases = {
      {{0, 0, 0}, 24, {0, 60, 0}},
      {{0.5, 0, 0}, 24, {60, 0, 0}},
      {{4, 0, 0}, 6, {15, 0, 0}},
      {{0, 0, -6}, 4, {0, 0, -10}},
      {{0, 3, 4}, 5, {0, 12 * 0.6, 12 * 0.8}},
  };
  std::vector<engine::ObjectHandle> hs;
  for (const Case& k : cases) hs.push_back(dummy(Vec3(c) + k.offset));
  // Just outside the damage radius of 6.
  const engine::ObjectHandle far = dummy(Vec3(c) + Vec3{6.5, 0, 0});
  engine::ObjectHandle sam = tw.add_player("sam", Vec3(c) + Vec3{0, 0, 4});
  sam.set_velocity({});
  wendrix::boom(tw.w(), Vec3(c), 3, 6, true);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(hs[i].get_hp(), 100 - cases[i].lost) << i;
    const Vec3 v = hs[i].get_velocity();
    EXPECT_NEAR(v.x, cases[i].push.x, 1e-9) << i;
    EXPECT_NEAR(v.y, cases[i].push.y, 1e-9) << i;
    EXPECT_NEAR(v.z, cases[i].push.z, 1e-9) << i;
  }
  EXPECT_EQ(far.get_hp(), 100);
  EXPECT_EQ(far.get_velocity(), (Vec3{}));
  // At distance 4 the loss is 24 / 4 = 6, from 20 down to 14.
  EXPECT_EQ(sam.get_hp(), 14);
  EXPECT_EQ(sam.get_velocity(), (Vec3{})) << "players are not pushed";
}

TEST_F(ExplosionObjects, OwnDropsUntouchedAndLyingItemsDestroyed) {
  // All nine offsets have a squared distance of at most 3, so every brick is destroyed whatever
  // the draw.
  tw.fill(c + Pos{-1, -1, -1}, c + Pos{1, -1, 1}, "grundel:brick");
  // Two nodes away it loses 24 / 2 = 12 health, far more than it has.
  engine::ObjectHandle lying =
      tw.w().throw_item(Vec3(c) + Vec3{2, 0, 0}, engine::ItemStack("grundel:dirt"));
  ASSERT_TRUE(lying.valid());
  wendrix::boom(tw.w(), Vec3(c), 3, 6, false);
  EXPECT_FALSE(lying.valid()) << "a dropped item's health of 1 is gone";
  // The dirt is gone before the bricks are thrown, so each object found must be a brick stack,
  // with its speed and health untouched by the explosion.
  int thrown = 0;
  for (engine::ObjectHandle o : tw.w().objects_within(Vec3(c), 8)) {
    auto* item = o.entity_as<carrowby::ItemEntity>();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(engine::ItemStack::parse(item->itemstring).name(), "grundel:brick");
    EXPECT_DOUBLE_EQ(o.get_velocity().y, 10);
    EXPECT_GT(o.get_hp(), 0);
    ++thrown;
  }
  EXPECT_EQ(thrown, 1) << "nine bricks, one stack";
}

TEST_F(ExplosionObjects, DropsDisabledStillBurnsAndHurts) {
  tw.set(c + Pos{1, 0, 0}, "grundel:wood");
  tw.set(c + Pos{-1, 0, 0}, "grundel:brick");
  const engine::ObjectHandle d = dummy(Vec3(c) + Vec3{0, 0, 2});
  wendrix::boom(tw.w(), Vec3(c), 3, 6, true);
  EXPECT_EQ(tw.name_at(c + Pos{1, 0, 0}), hobbern::flame);
  EXPECT_EQ(tw.name_at(c + Pos{-1, 0, 0}), "air");
  // At distance 2 the loss is 24 / 2 = 12.
  EXPECT_EQ(d.get_hp(), 88);
  // The one object is the dummy itself.
  EXPECT_EQ(tw.w().objects_within(Vec3(c), 8).size(), 1u) << "nothing thrown";
}

// Uses a world of its own, because the setting is passed in when a world is built; the fixture
// only lends c. At distance 4 the player would otherwise lose 6.
TEST_F(ExplosionObjects, NoPlayerDamageWithoutEnableDamage) {
  engine::test::TestWorld off(wendrix::test::world_options({{"enable_damage", "false"}}));
  off.ensure_area(c - Pos{8, 8, 8}, c + Pos{8, 8, 8});
  engine::ObjectHandle sam = off.add_player("sam", Vec3(c) + Vec3{0, 0, 4});
  wendrix::boom(off.w(), Vec3(c), 3, 6, true);
  EXPECT_EQ(sam.get_hp(), 20);
}

TEST_F(ExplosionObjects, BoomSoundFlashAndSmoke) {
  const uint64_t mark = tw.w().outbox().mark();
  wendrix::boom(tw.w(), Vec3(c), 3, 6, true);
  // The centre is well inside the blast, so finding the flash node here shows that its handler
  // kept it from being removed.
  EXPECT_EQ(tw.name_at(c), wendrix::BOOM);
  EXPECT_DOUBLE_EQ(tw.w().timer_timeout(c), 0.5);
  const engine::OutboxEntry* sound = nullptr;
  const engine::OutboxEntry* smoke = nullptr;
  for (const engine::OutboxEntry* e : tw.w().outbox().entries_since(mark)) {
    if (e->kind == engine::OutboxEntry::Kind::sound_play && e->a == "wendrix_explode") sound = e;
    if (e->kind == engine::OutboxEntry::Kind::particle_spawner_add) smoke = e;
  }
  ASSERT_NE(sound, nullptr);
  EXPECT_DOUBLE_EQ(sound->gain, 1.5);
  EXPECT_DOUBLE_EQ(sound->max_hear_distance, 80);
  EXPECT_EQ(sound->pos, Vec3(c));
  ASSERT_NE(smoke, nullptr);
  EXPECT_EQ(smoke->a, "wendrix_smoke.png");
  // Runs past the timer of 0.5, after which the flash node must have given way to air.
  tw.run_for(0.6);
  EXPECT_EQ(tw.name_at(c), "air");
}

}  // namespace
