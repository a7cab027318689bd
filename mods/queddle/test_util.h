#pragma once
// Test helpers for the creature engine: the package entry, a package of fixture creatures and
// a projectile (the game registers none), and a world with a stone floor to put them on.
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
#include "mods/grundel/test_util.h"
#include "mods/queddle/queddle.h"

namespace queddle::test {

using Settings = std::vector<std::pair<std::string, std::string>>;

inline engine::PackageInfo package() {
  return {"queddle", queddle::load, {"grundel", "carrowby"}, {"trundic"}, "mods/queddle"};
}

// What the fixture projectile met.
struct Hits {
  std::vector<engine::ObjectId> players;
  std::vector<std::pair<engine::Pos, std::string>> nodes;
  std::vector<engine::ObjectId> clicked_by;  // right-clicks of "qtest:posed"
};

// A monster that stands still unless it attacks (walk_chance 0), and variants of it.
inline MobDef fixture_monster() {
  MobDef d;
  d.type = "monster";
  d.hp_min = 10;
  d.hp_max = 0;
  d.collisionbox = {{-0.4, -0.01, -0.4}, {0.4, 0.6, 0.4}};
  d.view_range = 15;
  d.walk_velocity = 1;
  d.run_velocity = 3;
  d.damage = 3;
  d.attack_type = "dogfight";
  d.walk_chance = 0;
  d.textures = {"qtest_monster.png"};
  // Drops that always come, so that a kill shows them.
  d.drops = {{"grundel:dirt", 1, 2, 2}, {"grundel:sand", 1, 1, 1}};
  d.sounds.death = "qtest_death";
  d.sounds.attack = "qtest_bite";
  return d;
}

// Registers the fixture creatures under "qtest:<name>"; `hits` records the projectile's hits
// (it must outlive the world).
inline engine::PackageInfo fixture_package(std::shared_ptr<Hits> hits = std::make_shared<Hits>()) {
  auto load = [hits](engine::Loader& l) {
    register_mob(l, "qtest:monster", fixture_monster());

    MobDef side = fixture_monster();
    side.drawtype = "side";
    register_mob(l, "qtest:side", side);

    MobDef animal = fixture_monster();
    animal.type = "animal";
    register_mob(l, "qtest:animal", animal);

    MobDef shooter = fixture_monster();
    shooter.attack_type = "shoot";
    shooter.arrow = "qtest:arrow";
    shooter.shoot_interval = 1;
    shooter.collisionbox = {{-0.4, -1, -0.4}, {0.4, 1, 0.4}};
    register_mob(l, "qtest:shooter", shooter);

    MobDef follower = fixture_monster();
    follower.type = "animal";
    follower.follow = "grundel:apple";
    register_mob(l, "qtest:follower", follower);

    MobDef faller = fixture_monster();
    faller.type = "animal";
    faller.disable_fall_damage = true;
    faller.hp_min = 20;
    register_mob(l, "qtest:faller", faller);

    MobDef sufferer = fixture_monster();
    sufferer.type = "animal";
    sufferer.hp_min = 40;
    sufferer.light_damage = 1;
    sufferer.water_damage = 2;
    sufferer.lava_damage = 4;
    register_mob(l, "qtest:sufferer", sufferer);

    MobDef helper = fixture_monster();
    helper.type = "animal";
    helper.group_attack = true;
    register_mob(l, "qtest:helper", helper);

    MobDef passive = fixture_monster();
    passive.type = "animal";
    passive.passive = true;
    passive.blood_amount = 0;
    register_mob(l, "qtest:passive", passive);

    MobDef walker = fixture_monster();
    walker.type = "animal";
    walker.walk_chance = 100;
    register_mob(l, "qtest:walker", walker);

    MobDef nojump = walker;
    nojump.jump = false;
    register_mob(l, "qtest:nojump", nojump);

    // Attacking does nothing for it: it stays in "attack".
    MobDef idler = fixture_monster();
    idler.type = "animal";
    idler.attack_type = "";
    idler.hp_min = 40;
    idler.water_damage = 2;
    register_mob(l, "qtest:idler", idler);

    // An animation table without run frames, and a right-click handler.
    MobDef posed = fixture_monster();
    posed.type = "animal";
    MobAnimation anim;
    anim.speed_normal = 10;
    anim.stand_start = 1, anim.stand_end = 2;
    anim.walk_start = 3, anim.walk_end = 4;
    anim.speed_run = 20;
    posed.animation = anim;
    posed.on_rightclick = [hits](engine::World&, Mob&, engine::ObjectHandle clicker) {
      hits->clicked_by.push_back(clicker.id());
    };
    register_mob(l, "qtest:posed", posed);

    MobDef plain;  // every field at its default
    register_mob(l, "qtest:plain", plain);

    // A liquid in both groups that creatures suffer in.
    engine::NodeDef hot;
    hot.description = "Hot Water";
    hot.walkable = false;
    hot.carries_light = true;
    hot.sunlight_propagates = true;
    hot.groups = {{"water", 3}, {"lava", 3}};
    l.register_node("qtest:hotwater", hot);

    ArrowDef arrow;
    arrow.textures = {"qtest_arrow.png"};
    arrow.velocity = 8;
    arrow.hit_player = [hits](engine::World&, Arrow& self, engine::ObjectHandle player) {
      hits->players.push_back(player.id());
      (void)self;
    };
    arrow.hit_node = [hits](engine::World& w, Arrow&, engine::Pos p, engine::Node n) {
      hits->nodes.push_back({p, w.node_name(n)});
    };
    register_arrow(l, "qtest:arrow", arrow);
  };
  return {"qtest", load, {"queddle"}, {}, ""};
}

// A world with the base package, dropped items, the creature engine and its fixture
// creatures; a stone floor at y = 0 from -20 to 20 under loaded, active blocks.
class CreatureWorld {
 public:
  explicit CreatureWorld(std::vector<std::pair<std::string, std::string>> settings = {},
                         std::vector<engine::PackageInfo> extra = {})
      : hits(std::make_shared<Hits>()), tw_(options(std::move(settings), std::move(extra), hits)) {
    tw_.ensure_area({-32, -16, -32}, {31, 31, 31});
    tw_.fill({-20, 0, -20}, {20, 0, 20}, "grundel:stone");
    w().set_time_of_day(0.5);
    w().log().start_capture();
  }

  engine::test::TestWorld& tw() { return tw_; }
  engine::World& w() { return tw_.w(); }

  // A creature standing on the floor at (x, z).
  engine::ObjectHandle spawn(const std::string& name, double x = 0, double z = 0,
                             const std::string& saved = "") {
    return w().spawn_entity({x, 0.51, z}, name, saved);
  }
  static Mob* mob(engine::ObjectHandle h) { return h.entity_as<Mob>(); }
  // Makes its next step a think step.
  static void think_next(engine::ObjectHandle h) {
    if (Mob* m = mob(h)) m->timer = 1;
  }
  // A player standing on the floor at (x, z).
  engine::ObjectHandle player(const std::string& name, double x, double z, double y = 0.5) {
    return tw_.add_player(name, {x, y, z});
  }
  void step(int n = 1, double dtime = 0.05) { tw_.step(n, dtime); }

  // Stores the creature's block with its objects and loads it again `seconds` later: the
  // creature as it came back (an invalid handle when it did not).
  engine::ObjectHandle reload(engine::ObjectHandle h, double seconds) {
    const engine::Vec3 pos = h.get_pos();
    const std::string name = h.entity_name();
    engine::MapBlock& block = *w().map().get_block(engine::block_of(engine::round_to_node(pos)));
    w().objects().deposit_block_objects(block);
    w().objects().activate_block_objects(block, seconds);
    for (const engine::ObjectHandle& o : w().objects_within(pos, 0.01))
      if (o.entity_name() == name) return o;
    return {};
  }
  // Log lines at level action that contain the text.
  bool logged(std::string_view text) {
    return w().log().captured_contains(engine::LogLevel::action, text);
  }

  std::shared_ptr<Hits> hits;

 private:
  static engine::test::TestWorldOptions options(
      std::vector<std::pair<std::string, std::string>> settings,
      std::vector<engine::PackageInfo> extra, std::shared_ptr<Hits> hits) {
    std::vector<engine::PackageInfo> list{carrowby::test::package(), package(),
                                          fixture_package(std::move(hits))};
    for (auto& p : extra) list.push_back(std::move(p));
    return grundel::test::world_options(std::move(list), std::move(settings));
  }
  engine::test::TestWorld tw_;
};

}  // namespace queddle::test
