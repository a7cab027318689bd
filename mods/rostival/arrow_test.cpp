// Projectiles, the explosion and the creature's saved data.
#include <gtest/gtest.h>

#include "engine/core/value.h"
#include "mods/hobbern/hobbern.h"
#include "mods/rostival/test_util.h"

namespace {

using engine::ObjectHandle;
using engine::Pos;
using engine::Vec3;
using pemdrow::test::MobWorld;

// A shot at `from` flying along `v`, launched unless `launched` is false.
ObjectHandle shoot(MobWorld& m, Vec3 from, Vec3 v, bool launched = true, ObjectHandle launcher = {},
                   std::string playername = "") {
  // The entity is made first and its fields are filled in afterwards, before any step runs. The
  // first step already removes a shot that is not marked as launched.
  ObjectHandle s = m.w().spawn_entity(from, "ptest:arrow");
  auto* a = s.entity_as<pemdrow::Arrow>();
  EXPECT_NE(a, nullptr);
  // A failed expectation does not stop the test, so this return avoids using the null pointer.
  if (!a) return s;
  if (launched) a->switch_flag = 1;
  a->launcher = launcher;
  a->playername = std::move(playername);
  s.set_velocity(v);
  return s;
}

// Three shots leave x = 0, z = 0 in different directions: +x to the player, -x to the creature and
// +z to a stone wall. At 8 nodes a second each covers its 5 nodes in well under the 2 seconds
// allowed.
TEST(PemdrowArrow, EachHitOnce) {
  MobWorld m;
  ObjectHandle p = m.player("sam", 5, 0);
  ObjectHandle c = m.spawn("ptest:still", -5, 0);
  m.tw.fill({0, 1, 5}, {0, 3, 5}, "grundel:stone");
  ObjectHandle to_player = shoot(m, {0, 1.5, 0}, {8, 0, 0});
  ObjectHandle to_mob = shoot(m, {0, 1.2, 0}, {-8, 0, 0});
  ObjectHandle to_node = shoot(m, {0, 1.4, 0}, {0, 0, 8});
  m.run_for(2);
  // Comparing whole lists proves that each target was hit exactly once and that no shot reported a
  // second target.
  EXPECT_EQ(m.hits->players, std::vector<engine::ObjectId>{p.id()});
  EXPECT_EQ(m.hits->mobs, std::vector<engine::ObjectId>{c.id()});
  ASSERT_EQ(m.hits->nodes.size(), 1u);
  // The shot flies at y = 1.4, which rounds to the cell at y = 1, so that is the wall node
  // reported.
  EXPECT_EQ(m.hits->nodes[0], std::make_pair(Pos{0, 1, 5}, std::string("grundel:stone")));
  for (const ObjectHandle& s : {to_player, to_mob, to_node}) EXPECT_FALSE(s.valid());
}

TEST(PemdrowArrow, NeverItsLauncherLifetimeAndLaunchOnly) {
  MobWorld m;
  ObjectHandle p = m.player("sam", 0, 0);
  ObjectHandle c = m.spawn("ptest:still", 3, 0);
  // Both start inside the one they must not hit.
  ObjectHandle by_player = shoot(m, {0, 1.5, 0}, {0, 0.1, 0}, true, {}, "sam");
  // This shot is spared by its launcher handle, while the one above has no handle and is spared by
  // the player's name. The two exemptions are separate checks in the projectile's step, and each
  // is covered once.
  ObjectHandle by_mob = shoot(m, {3, 1.2, 0}, {0, 0.1, 0}, true, c);
  ObjectHandle stray = shoot(m, {-5, 1.5, 0}, {0, 0, 0}, false);
  m.step(2);
  EXPECT_FALSE(stray.valid()) << "not launched";
  // At 0.1 nodes a second the shots rise only about 0.9 nodes in this time. Their age is still
  // below the 10 second limit; the later 1.5 seconds take it past.
  m.run_for(9);
  EXPECT_TRUE(by_player.valid());
  EXPECT_TRUE(by_mob.valid());
  EXPECT_TRUE(m.hits->players.empty());
  EXPECT_TRUE(m.hits->mobs.empty());
  m.run_for(1.5);
  EXPECT_FALSE(by_player.valid()) << "10 s";
  EXPECT_FALSE(by_mob.valid());
  (void)p;
}

// The shot hangs still in the air, well within its lifetime. Seeing it alive after one step shows
// that the reload is what makes it vanish.
TEST(PemdrowArrow, NotSaved) {
  MobWorld m;
  ObjectHandle s = shoot(m, {0, 5, 0}, {0, 0, 0});
  m.step();
  ASSERT_TRUE(s.valid());
  EXPECT_FALSE(m.reload(s, 1).valid());
}

// The list is shared with the handler, which lives in the node definition and records positions
// for the test to read. The handler leaves the node in place, so a box still standing shows that
// the explosion handed the cell over and did not clear it.
engine::PackageInfo blast_package(std::shared_ptr<std::vector<Pos>> blasted) {
  auto load = [blasted](engine::Loader& l) {
    engine::NodeDef d;
    d.description = "Blast Box";
    d.blast_handler = [blasted](engine::World&, Pos p, double) { blasted->push_back(p); };
    l.register_node("pblast:box", d);
  };
  return {"pblast", load, {}, {}, ""};
}

TEST(PemdrowExplosion, ProtectedCellsBlastHandlersAndFlames) {
  auto blasted = std::make_shared<std::vector<Pos>>();
  MobWorld m({}, {{"hobbern", hobbern::load, {}, {}, "mods/hobbern"}, blast_package(blasted)});
  // A solid block of dirt, seven by seven and three high, surrounds the centre, so every cell that
  // turns to air or flame was changed by the explosion.
  m.tw.fill({-3, 1, -3}, {3, 3, 3}, "grundel:dirt");
  m.tw.set({1, 2, 0}, "pblast:box");
  // Exactly one neighbour of the centre is protected, whatever name is asked about.
  m.w().services().is_protected = [](engine::World&, Pos p, std::string_view) {
    return p == Pos{-1, 2, 0};
  };
  pemdrow::explosion(m.w(), {0, 2, 0}, 1, 1, 0);
  EXPECT_EQ(*blasted, (std::vector<Pos>{{1, 2, 0}}));
  EXPECT_EQ(m.tw.name_at({1, 2, 0}), "pblast:box") << "the handler, not removal";
  EXPECT_EQ(m.tw.name_at({-1, 2, 0}), "grundel:dirt") << "protected";
  EXPECT_EQ(m.tw.name_at({0, 3, 0}), "air");
  // This cell is two nodes from the centre, and the radius is 1.
  EXPECT_EQ(m.tw.name_at({2, 2, 0}), "grundel:dirt") << "outside the radius";
  // Flames where a cleared cell stands on walkable ground.
  EXPECT_EQ(m.tw.name_at({0, 1, 0}), "hobbern:basic_flame");
  // The dirt below it at (0, 1, 1) is about 1.41 from the centre, so it survives and carries the
  // flame. The centre cell has no such ground because (0, 1, 0) was cleared as well, and (0, 3, 0)
  // stands above the cleared centre.
  EXPECT_EQ(m.tw.name_at({0, 2, 1}), "hobbern:basic_flame");
  EXPECT_EQ(m.tw.name_at({0, 2, 0}), "air");
  EXPECT_EQ(m.tw.name_at({0, 3, 0}), "air");
  // Without fire nothing burns.
  pemdrow::explosion(m.w(), {2, 2, 2}, 1, 0, 0);
  EXPECT_EQ(m.tw.name_at({2, 2, 2}), "air");
}

// ---- saved data ----

TEST(PemdrowSaved, RoundTripOfEveryField) {
  // The values differ from those of a new creature, such as lifetimer 321 against 600 and health 4
  // against 10, so a field that is not restored shows up.
  MobWorld m;
  ObjectHandle h = m.spawn("ptest:animal");
  pemdrow::Mob* a = MobWorld::mob(h);
  a->type = "monster";
  a->tamed = true;
  a->owner = "sam";
  a->child = true;
  a->gotten = true;
  a->food = 3;
  a->lifetimer = 321;
  a->base_size = {2, 3, 4};
  a->base_colbox = {{-1, -2, -1}, {1, 2, 1}};
  a->set_textures({"x.png", "y.png"});
  a->set_mesh("other.b3d");
  // The current size and box differ from the base ones set above, so mixing up the two pairs would
  // be noticed.
  a->set_size({0.5, 0.5, 0.5}, {{-0.2, -0.25, -0.2}, {0.2, 0.25, 0.2}});
  h.set_hp(4);
  const std::string saved = a->on_save();

  // The saved text goes to a second creature at another place, so nothing can be left over from
  // the first.
  ObjectHandle b = m.w().spawn_entity({5, 1.01, 5}, "ptest:animal", saved);
  pemdrow::Mob* c = MobWorld::mob(b);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->type, "monster");
  EXPECT_TRUE(c->tamed);
  EXPECT_EQ(c->owner, "sam");
  EXPECT_TRUE(c->child);
  EXPECT_TRUE(c->gotten);
  EXPECT_EQ(c->food, 3);
  EXPECT_DOUBLE_EQ(c->lifetimer, 321);
  EXPECT_EQ(c->base_size, (Vec3{2, 3, 4}));
  EXPECT_EQ(c->base_colbox, (engine::Aabb{{-1, -2, -1}, {1, 2, 1}}));
  EXPECT_EQ(c->base_texture, a->base_texture);
  EXPECT_EQ(b.get_hp(), 4);
  EXPECT_EQ(b.properties()->textures, (std::vector<std::string>{"x.png", "y.png"}));
  EXPECT_EQ(b.properties()->mesh, "other.b3d");
  EXPECT_EQ(b.properties()->visual_size, (Vec3{0.5, 0.5, 0.5}));
  EXPECT_EQ(b.properties()->collisionbox, (engine::Aabb{{-0.2, -0.25, -0.2}, {0.2, 0.25, 0.2}}));
  // Saving the copy must give the same text again, which also covers saved fields that have no
  // check of their own here.
  EXPECT_EQ(c->on_save(), saved);

  // Through an unload of its block, with time passing.
  ObjectHandle back = m.reload(b, 21);
  ASSERT_TRUE(back.valid());
  // The 21 seconds away are taken off the timer: 321 - 21 = 300. The tolerance leaves room for
  // time that passes in the steps around the reload.
  EXPECT_NEAR(MobWorld::mob(back)->lifetimer, 300, 0.5);
  EXPECT_EQ(MobWorld::mob(back)->type, "monster") << "an evil bunny stays a monster";
}

TEST(PemdrowSaved, EachBadFieldTakesItsFreshValue) {
  MobWorld m;
  // Each entry spoils one field, by a wrong type, a value out of range or a malformed box. In {1,
  // 1, 1, 0, 0, 0} the minimum lies above the maximum; {1} has too few numbers.
  const char* mutations[] = {
      "type = 'dragon'",
      "type = 5",
      "health = 0",
      "health = 'x'",
      "health = 1e300",
      "tamed = 1",
      "owner = {}",
      "child = 'true'",
      "textures = {1}",
      "textures = 'a.png'",
      "mesh = false",
      "visual_size = {x = -1, y = 1, z = 1}",
      "collisionbox = {1, 1, 1, 0, 0, 0}",
      "collisionbox = {1}",
      "food = -1",
      "lifetimer = 'long'",
      "base_size = 3",
  };
  // An untouched creature, placed away from the others, supplies the expected base size and
  // collision box.
  const ObjectHandle fresh = m.spawn("ptest:animal", 8, 8);
  const pemdrow::Mob* f = MobWorld::mob(fresh);
  for (const char* mut : mutations) {
    // Makes a record with a single field, for example "return {food = -1}". The fields left out
    // must take their fresh values too, so the full set of checks runs for each entry.
    const std::string text = std::string("return {") + mut + "}";
    ObjectHandle h = m.w().spawn_entity({0, 1.01, 0}, "ptest:animal", text);
    ASSERT_TRUE(h.valid()) << mut;
    const pemdrow::Mob* a = MobWorld::mob(h);
    EXPECT_EQ(a->type, "animal") << mut;
    EXPECT_EQ(h.get_hp(), 10) << mut;
    EXPECT_FALSE(a->tamed) << mut;
    EXPECT_FALSE(a->child) << mut;
    EXPECT_EQ(a->owner, "") << mut;
    EXPECT_EQ(a->food, 0) << mut;
    EXPECT_DOUBLE_EQ(a->lifetimer, 600) << mut;
    EXPECT_EQ(a->base_size, f->base_size) << mut;
    EXPECT_EQ(h.properties()->mesh, "ptest.b3d") << mut;
    EXPECT_EQ(h.properties()->visual_size, (Vec3{1, 1, 1})) << mut;
    EXPECT_EQ(h.properties()->collisionbox, f->def().collisionbox) << mut;
    // Only the number of textures is compared, not which one was picked.
    EXPECT_EQ(h.properties()->textures.size(), 1u) << mut;
    // Removed so that the next creature does not share its spawn point with this one.
    h.remove();
  }
  // Not a record at all.
  for (const char* text : {"garbage", "return 5", "return {{{{{{{{{{{{}}}}}}}}}}}}"}) {
    // Text that does not parse, a plain number and a deeply nested table must all still give a
    // living creature with full health, not a failed spawn.
    ObjectHandle h = m.w().spawn_entity({0, 1.01, 0}, "ptest:animal", text);
    ASSERT_TRUE(h.valid()) << text;
    EXPECT_EQ(h.get_hp(), 10) << text;
    h.remove();
  }
}

}  // namespace
