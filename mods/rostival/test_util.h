/*
 * Builds a small world in which creature behaviour can be tested one trait at a time. MobWorld
 * creates a shared Hits record, hands it to the fixture package and starts a TestWorld with the
 * packages the framework needs. Hooks of the fixture animal and arrow write into that record while
 * the world steps, and the test reads it back through MobWorld's hits member. Most fixture
 * creatures start from the same animal definition and change a few fields, so a difference in
 * behaviour can be traced to those fields.
 */
#pragma once
// Test helpers for the creature framework: its package entry, fixture creatures and
// projectiles (the framework registers none itself), and a world with a floor to put them on.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/map/block.h"
#include "engine/map/map.h"
#include "engine/objects/objects.h"
#include "engine/server/loader.h"
#include "engine/testing/fixture.h"
#include "mods/carrowby/test_util.h"
#include "mods/grundel/play_test_util.h"
#include "mods/rostival/pemdrow.h"
#include "mods/trundic/test_util.h"

namespace pemdrow::test {

using Settings = std::vector<std::pair<std::string, std::string>>;

inline engine::PackageInfo package() {
  return {"pemdrow",
          pemdrow::load,
          {"grundel", "carrowby", "trundic", "dessik"},
          {"hobbern"},
          "mods/rostival"};
}

// What the fixture projectile hit and what the hooks saw.
struct Hits {
  // Filled by the hooks of "ptest:arrow", one entry per call, so the same target can appear more
  // than once.
  std::vector<engine::ObjectId> players, mobs;
  std::vector<std::pair<engine::Pos, std::string>> nodes;
  // Counts do_custom calls; like deaths, it is fed by "ptest:animal" alone, as the other fixtures
  // set neither hook.
  int customs = 0;
  std::vector<engine::Vec3> deaths;
};

// A standing animal: nothing moves it unless the test does.
inline MobDef fixture_animal() {
  MobDef d;
  d.type = "animal";
  // Equal bounds leave no room for chance in the starting health, so tests can compare against
  // exactly 10.
  d.hp_min = 10;
  d.hp_max = 10;
  // The box reaches 0.5 below the creature's position; MobWorld::spawn relies on this for its
  // height.
  d.collisionbox = {{-0.4, -0.5, -0.4}, {0.4, 0.5, 0.4}};
  d.walk_velocity = 1;
  d.run_velocity = 3;
  d.view_range = 10;
  d.reach = 2;
  d.damage = 3;
  d.attack_type = "dogfight";
  d.textures = {{"ptest_a.png"}, {"ptest_b.png"}};
  d.child_texture = {{"ptest_child.png"}};
  d.mesh = "ptest.b3d";
  d.drops = {{"grundel:dirt", 1, 2, 2}};
  return d;
}

inline MobDef fixture_monster() {
  // Differs from the animal in type only, so a change to the animal's numbers changes the monsters
  // as well.
  MobDef d = fixture_animal();
  d.type = "monster";
  return d;
}

// The fixture creatures "ptest:<name>"; `hits` records the hooks (it must outlive the world).
inline engine::PackageInfo fixture_package(std::shared_ptr<Hits> hits = std::make_shared<Hits>()) {
  // The loader lambda and each recording hook hold their own copy of the shared pointer, so the
  // record stays valid for as long as one of them exists.
  auto load = [hits](engine::Loader& l) {
    MobDef animal = fixture_animal();
    animal.follow = {"grundel:apple", "grundel:stick"};
    animal.do_custom = [hits](engine::World&, Mob&) { ++hits->customs; };
    animal.on_die = [hits](engine::World&, Mob&, engine::Vec3 p) { hits->deaths.push_back(p); };
    register_mob(l, "ptest:animal", animal);
    register_egg(l, "ptest:animal", "Animal", "ptest_inv.png", 0);

    register_mob(l, "ptest:monster", fixture_monster());

    MobDef passive = fixture_animal();
    passive.passive = true;
    register_mob(l, "ptest:passive", passive);

    MobDef biter = fixture_monster();
    biter.passive = true;  // passive stops answering punches only
    register_mob(l, "ptest:passive_monster", biter);

    // Copied from the passive animal, so it neither walks nor answers punches; the spawn tests
    // need it to be found where it appeared.
    MobDef still = passive;
    still.walk_velocity = 0;
    register_mob(l, "ptest:still", still);

    MobDef runner = fixture_animal();
    runner.passive = true;
    runner.runaway = true;
    register_mob(l, "ptest:runner", runner);

    MobDef docile = fixture_monster();
    docile.docile_by_day = true;
    register_mob(l, "ptest:docile", docile);

    MobDef helper = fixture_animal();
    helper.group_attack = true;
    register_mob(l, "ptest:helper", helper);

    MobDef immune = fixture_monster();
    immune.hp_min = immune.hp_max = 20;
    immune.immune_to = {{"grundel:sword_wood", 0}, {"grundel:gold_lump", -10}};
    register_mob(l, "ptest:immune", immune);

    MobDef shooter = fixture_monster();
    shooter.attack_type = "shoot";
    // Only the name is set here; the arrow itself is registered further down in this same load
    // function.
    shooter.arrow = "ptest:arrow";
    shooter.shoot_interval = 1;
    shooter.shoot_offset = 0.5;
    register_mob(l, "ptest:shooter", shooter);

    // Keeps the shooter's arrow, interval and offset; only the attack type differs, as reach is
    // already 2.
    MobDef dogshoot = shooter;
    dogshoot.attack_type = "dogshoot";
    dogshoot.reach = 2;
    register_mob(l, "ptest:dogshoot", dogshoot);

    MobDef walker = fixture_animal();
    walker.fear_height = 2;
    register_mob(l, "ptest:walker", walker);

    MobDef nojump = fixture_animal();
    nojump.jump = false;
    register_mob(l, "ptest:nojump", nojump);

    // Floater and sinker both set floats explicitly, so neither test depends on the default in
    // MobDef.
    MobDef floater = fixture_animal();
    floater.floats = 1;
    register_mob(l, "ptest:floater", floater);
    MobDef sinker = fixture_animal();
    sinker.floats = 0;
    register_mob(l, "ptest:sinker", sinker);

    MobDef faller = fixture_animal();
    faller.hp_min = faller.hp_max = 20;
    register_mob(l, "ptest:faller", faller);
    // Shares the faller's 20 hit points, leaving fall_damage as the one difference when both drop
    // from the same height.
    MobDef feather = faller;
    feather.fall_damage = 0;
    register_mob(l, "ptest:feather", feather);

    MobDef eater = fixture_animal();
    eater.replace_rate = 1;
    eater.replace_what = {"grundel:grass_3", "grundel:grass_5"};
    eater.replace_with = "air";
    eater.replace_offset = 0;
    register_mob(l, "ptest:eater", eater);

    MobDef sufferer = fixture_animal();
    sufferer.hp_min = sufferer.hp_max = 40;
    sufferer.water_damage = 2;
    sufferer.lava_damage = 4;
    sufferer.light_damage = 1;
    register_mob(l, "ptest:sufferer", sufferer);

    ArrowDef arrow;
    arrow.textures = {"ptest_arrow.png"};
    arrow.velocity = 8;
    arrow.hit_player = [hits](engine::World&, Arrow&, engine::ObjectHandle p) {
      hits->players.push_back(p.id());
    };
    arrow.hit_mob = [hits](engine::World&, Arrow&, engine::ObjectHandle m) {
      hits->mobs.push_back(m.id());
    };
    arrow.hit_node = [hits](engine::World& w, Arrow&, engine::Pos p, engine::Node n) {
      // The name is looked up at the moment of the hit, so the record can be compared with plain
      // strings later.
      hits->nodes.push_back({p, w.node_name(n)});
    };
    register_arrow(l, "ptest:arrow", arrow);

    alias_mob(l, "pemdrow:old_animal", "ptest:animal");
  };
  return {"ptest", load, {"pemdrow"}, {}, ""};
}

// The framework with its dependencies, the fixture creatures and `extra`, and a stone floor
// at y = 0 from -20 to 20 under loaded, active blocks; noon.
class MobWorld {
 public:
  // The initialisers run in the order in which the members are declared: hits has to exist before
  // options() passes it on to the fixture package.
  explicit MobWorld(Settings settings = {}, std::vector<engine::PackageInfo> extra = {})
      : hits(std::make_shared<Hits>()), tw(options(std::move(settings), std::move(extra), hits)) {
    // The area is made available before the floor is filled in; it reaches beyond the floor's 41
    // by 41 nodes on each side.
    tw.ensure_area({-32, -16, -32}, {31, 31, 31});
    tw.fill({-20, 0, -20}, {20, 0, 20}, "grundel:stone");
    w().set_time_of_day(0.5);
    w().log().start_capture();
  }

  engine::World& w() { return tw.w(); }
  // A creature standing on the floor at (x, z).
  engine::ObjectHandle spawn(const std::string& name, double x = 0, double z = 0,
                             const std::string& saved = "") {
    // The floor node at y = 0 has its top at 0.5. With a box bottom of -0.5, a position of 1.01
    // puts the feet at 0.51, just clear of the stone; a creature with a deeper box would start
    // inside it.
    return w().spawn_entity({x, 1.01, z}, name, saved);
  }
  static Mob* mob(engine::ObjectHandle h) { return h.entity_as<Mob>(); }
  engine::ObjectHandle player(const std::string& name, double x = 0, double z = 0) {
    // Players are placed by their feet, so 0.5 is exactly the floor's top, unlike the 1.01 used
    // for creatures.
    return tw.add_player(name, {x, 0.5, z});
  }
  // Needs an existing player record, so add the player first; the reference points into that
  // record.
  engine::Inventory& inv(const std::string& name) { return w().player_record(name)->inventory; }
  void wield(const std::string& name, const std::string& item) {
    // Replaces whatever stack was in the first slot of "main"; the item string may carry a count.
    inv(name).set_stack("main", 0, engine::ItemStack::parse(item));
  }
  // With the default dtime, 20 steps make one second of game time.
  void step(int n = 1, double dtime = 0.05) { tw.step(n, dtime); }
  void run_for(double seconds) { tw.run_for(seconds); }

  // Stores the creature's block with its objects and loads it again `seconds` later.
  engine::ObjectHandle reload(engine::ObjectHandle h, double seconds) {
    // Position and name are copied first, because the old handle is not to be relied on once the
    // block's objects have been deposited.
    const engine::Vec3 pos = h.get_pos();
    const std::string name = h.entity_name();
    // The position is rounded to a node and then mapped to its block; that block must be loaded,
    // and its other objects are stored and reloaded too.
    engine::MapBlock& block = *w().map().get_block(engine::block_of(engine::round_to_node(pos)));
    w().objects().deposit_block_objects(block);
    w().objects().activate_block_objects(block, seconds);
    // The reloaded creature is recognised by name within 0.01 of its old position. Keep two of the
    // same kind apart, since the first match is returned.
    for (const engine::ObjectHandle& o : w().objects_within(pos, 0.01))
      if (o.entity_name() == name) return o;
    // An empty handle tells the test that the creature did not come back.
    return {};
  }

  // Must stay declared before tw: the world's hooks are built from it, and the world is destroyed
  // first.
  std::shared_ptr<Hits> hits;
  engine::test::TestWorld tw;

 private:
  static engine::test::TestWorldOptions options(Settings settings,
                                                std::vector<engine::PackageInfo> extra,
                                                std::shared_ptr<Hits> hits) {
    std::vector<engine::PackageInfo> list{carrowby::test::package(), trundic::test::package(),
                                          trundic::test::dessik_package(), package(),
                                          fixture_package(std::move(hits))};
    // A test's own packages follow the fixtures, and may depend on them as the spawn rule package
    // does on "ptest".
    for (auto& p : extra) list.push_back(std::move(p));
    return grundel::test::world_options(std::move(list), std::move(settings));
  }
};

}  // namespace pemdrow::test
