// The own creature engine, each figure beside its baseline from the same run:
// - a think step whose hunt looks at 4 players in range, each hidden behind a wall (4 lines
//   of sight), target 10 us;
// - a calm step between think steps (movement, collision and the step callback) against a
//   bare physical walker's, target 1.5x;
// - whole steps of a flat world with 4 players and 200 jungle spiders, a quarter of them
//   attacking, against the same world with 200 bare walkers: median target 2 ms and 4x.
// The creature framework, beside the same baselines:
// - a think step of a framework monster with 4 hidden players in range, target 10 us;
// - whole steps of the flat world with 4 players, 150 wandering animals and 50 monsters of
//   which 10 attack, against the 200 bare walkers: median target 2 ms and 4x.
// The counters: ratio (creatures against walkers), median_ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/objects/creature.h"
#include "engine/objects/objects.h"
#include "engine/server/world.h"
#include "engine/testing/fixture.h"
#include "mods/carrowby/carrowby.h"
#include "mods/dessik/dessik.h"
#include "mods/game.h"
#include "mods/grundel/grundel.h"
#include "mods/queddle/queddle.h"
#include "mods/rostival/pemdrow.h"
#include "mods/trundic/trundic.h"

namespace {

using engine::ObjectHandle;
using engine::Pos;
using engine::Vec3;
using engine::test::TestWorld;
using Clock = std::chrono::steady_clock;

constexpr double kStep = 0.05;

// Walks straight on and turns back when blocked: what a creature costs without behaviour.
class Walker : public engine::Entity {
 public:
  void on_step(double, const engine::MoveResult& moves) override {
    ObjectHandle me = self();
    Vec3 v = me.get_velocity();
    if (moves.collides && engine::horizontal_speed(v) < 0.5) {
      heading = -heading;
      me.set_velocity(engine::velocity_along_yaw(heading, 1, v.y));
    }
  }
  double heading = 0;
};

engine::PackageInfo walker_package() {
  auto load = [](engine::Loader& l) {
    engine::EntityTypeDef d;
    d.initial_properties.physical = true;
    d.initial_properties.collisionbox = {{-0.9, -0.01, -0.7}, {0.7, 0.6, 0.7}};
    d.factory = [] { return std::make_unique<Walker>(); };
    l.register_entity("cbench:walker", std::move(d));
  };
  return {"cbench", load, {}, {}, ""};
}

// A framework animal that wanders and a framework monster that hunts.
engine::PackageInfo framework_package() {
  auto load = [](engine::Loader& l) {
    pemdrow::MobDef a;
    a.hp_min = 10, a.hp_max = 15;
    a.collisionbox = {{-0.4, -0.01, -0.4}, {0.4, 1, 0.4}};
    a.textures = {{"fbench_a.png"}, {"fbench_b.png"}};
    a.view_range = 8;
    a.fear_height = 2;
    a.follow = {"grundel:apple"};
    a.water_damage = 1, a.lava_damage = 5;
    a.replace_rate = 10, a.replace_what = {"grundel:grass_3"};
    pemdrow::MobAnimation anim;
    anim.stand_start = 0, anim.stand_end = 30, anim.walk_start = 35, anim.walk_end = 65;
    a.animation = anim;
    pemdrow::register_mob(l, "fbench:animal", a);
    pemdrow::MobDef m = a;
    m.type = "monster";
    m.attack_type = "dogfight";
    m.reach = 2, m.damage = 2, m.view_range = 10;
    m.light_damage = 0;
    pemdrow::register_mob(l, "fbench:monster", m);
  };
  return {"fbench", load, {"pemdrow"}, {}, ""};
}

// The base package, dropped items, the creature engine and the walker (with the creature
// framework and its bench creatures when asked); a stone floor at y = 0 from -48 to 47 under
// loaded, active blocks.
std::vector<engine::PackageInfo> arena_packages(bool framework) {
  std::vector<engine::PackageInfo> p{
      {"grundel", grundel::load, {}, {}, "mods/grundel"},
      {"carrowby", carrowby::load, {}, {}, "mods/carrowby"},
      {"queddle", queddle::load, {"grundel", "carrowby"}, {}, "mods/queddle"},
      walker_package()};
  if (framework) {
    p.push_back({"trundic", trundic::load, {"grundel"}, {}, "mods/trundic"});
    p.push_back({"dessik", dessik::load, {}, {}, "mods/dessik"});
    p.push_back({"pemdrow",
                 pemdrow::load,
                 {"grundel", "carrowby", "trundic", "dessik"},
                 {},
                 "mods/rostival"});
    p.push_back(framework_package());
  }
  return p;
}

struct Arena {
  TestWorld tw;
  explicit Arena(bool flat_generated = false, bool framework = false)
      : tw({.packages = arena_packages(framework),
            .mapgen = flat_generated ? "flat" : "void",
            .seed = 2024,
            .package_roots = {game_source_dir()}}) {
    w().log().set_stderr_level(engine::LogLevel::error);
    if (!flat_generated) {
      tw.ensure_area({-48, -16, -48}, {47, 31, 47});
      tw.fill({-48, 0, -48}, {47, 0, 47}, "grundel:stone");
    }
    w().set_time_of_day(0.5);
  }
  engine::World& w() { return tw.w(); }
};

queddle::Mob* mob(ObjectHandle h) {
  return h.entity_as<queddle::Mob>();
}

// ---- one think step with four lines of sight ----

void BM_ThinkStepFourHiddenPlayers(benchmark::State& state) {
  Arena a;
  ObjectHandle spider = a.w().spawn_entity({0, 0.51, 0}, "queddle:spider");
  a.tw.step(5);
  // Four players ahead within its view, each behind a wall two nodes thick.
  const double degrees[] = {-45, -15, 15, 45};
  for (int i = 0; i < 4; ++i) {
    const Vec3 d = engine::yaw_direction(degrees[i] * std::numbers::pi / 180);
    ObjectHandle p = a.tw.add_player("p" + std::to_string(i));
    p.set_pos(spider.get_pos() + d * 10);
    const Pos wall = engine::round_to_node(spider.get_pos() + d * 5);
    a.tw.fill(wall + Pos{-1, 1, -1}, wall + Pos{1, 3, 1}, "grundel:stone");
  }
  queddle::Mob* m = mob(spider);
  engine::Object* o = a.w().objects().get(spider.id());
  const engine::MoveResult rest;
  const Vec3 pos = spider.get_pos();
  for (auto _ : state) {
    m->timer = 1;
    m->lifetimer = 600;
    m->set_state("stand");
    o->rotation.y = 0;
    o->velocity = {};
    o->pos = pos;
    m->on_step(kStep, rest);
  }
  if (!spider.valid() || m->state() == "attack") state.SkipWithError("a hidden player was seen");
  state.counters["players"] = 4;
}
BENCHMARK(BM_ThinkStepFourHiddenPlayers)->Unit(benchmark::kMicrosecond);

// The same for a framework monster: its step with a think every time.
void BM_FrameworkThinkStepFourHiddenPlayers(benchmark::State& state) {
  Arena a(false, true);
  ObjectHandle monster = a.w().spawn_entity({0, 0.51, 0}, "fbench:monster");
  a.tw.step(5);
  const double degrees[] = {-45, -15, 15, 45};
  for (int i = 0; i < 4; ++i) {
    const Vec3 d = engine::yaw_direction(degrees[i] * std::numbers::pi / 180);
    ObjectHandle p = a.tw.add_player("p" + std::to_string(i));
    p.set_pos(monster.get_pos() + d * 8);
    const Pos wall = engine::round_to_node(monster.get_pos() + d * 4);
    a.tw.fill(wall + Pos{-1, 0, -1}, wall + Pos{1, 3, 1}, "grundel:stone");
  }
  auto* m = monster.entity_as<pemdrow::Mob>();
  engine::Object* o = a.w().objects().get(monster.id());
  engine::MoveResult rest;
  rest.touching_ground = true;
  const Vec3 pos = monster.get_pos();
  for (auto _ : state) {
    // A second since its last think: this step thinks.
    m->on_step(1.0, rest);
    m->lifetimer = 600;
    m->set_state("stand");
    o->velocity = {};
    o->pos = pos;
  }
  if (!monster.valid() || m->state() == "attack") state.SkipWithError("a hidden player was seen");
  state.counters["players"] = 4;
}
BENCHMARK(BM_FrameworkThinkStepFourHiddenPlayers)->Unit(benchmark::kMicrosecond);

// ---- a calm step against a bare walker's ----

// One object's movement with collision and its step callback; it walks to and fro on the
// floor.
void one_object_steps(benchmark::State& state, const std::string& name) {
  Arena a;
  ObjectHandle h = a.w().spawn_entity({0, 0.51, 0}, name);
  a.tw.step(5);
  engine::ObjectManager& om = a.w().objects();
  engine::Object* o = om.get(h.id());
  if (queddle::Mob* m = mob(h)) m->set_state("walk");
  const Vec3 start = h.get_pos();
  int n = 0;
  for (auto _ : state) {
    if (++n == 200) {
      // Back to the start now and then, so that it never leaves the floor.
      n = 0;
      om.set_pos(h.id(), start);
      o->velocity = {1, 0, 0};
    }
    if (queddle::Mob* m = mob(h)) {
      m->timer = 0;        // never a think step
      m->lifetimer = 600;  // nor the end of its life
    }
    engine::MoveResult mr = om.move(*o, kStep);
    o->entity->on_step(kStep, mr);
  }
  if (!h.valid()) state.SkipWithError("it went");
}

void BM_CalmSpiderStep(benchmark::State& state) {
  one_object_steps(state, "queddle:spider");
}
BENCHMARK(BM_CalmSpiderStep)->Unit(benchmark::kMicrosecond);

void BM_BareWalkerStep(benchmark::State& state) {
  one_object_steps(state, "cbench:walker");
}
BENCHMARK(BM_BareWalkerStep)->Unit(benchmark::kMicrosecond);

// ---- whole steps of a flat world ----

constexpr int kCreatures = 200;
constexpr int kAttacking = kCreatures / 4;
constexpr int kMeasuredSteps = 400;

// 4 players near the spawn point; 200 creatures around them: the first quarter within
// reach of a player and set on them, the others farther than their view range.
std::vector<ObjectHandle> populate(Arena& a, const std::string& name) {
  std::vector<ObjectHandle> players;
  const Vec3 spots[] = {{-3, 9, -3}, {3, 9, -3}, {-3, 9, 3}, {3, 9, 3}};
  for (int i = 0; i < 4; ++i) {
    ObjectHandle p = a.tw.add_player("p" + std::to_string(i));
    p.set_pos(spots[i]);
    // Bitten all the time, they must not die during the run.
    p.set_armor_groups({{"immortal", 1}});
    players.push_back(p);
  }
  a.tw.step(40, kStep);  // the area around them is generated
  std::vector<ObjectHandle> made;
  for (int i = 0; i < kCreatures; ++i) {
    const double angle = i * 2.399963;  // spread evenly round the players
    const double r = i < kAttacking ? 4 + (i % 5) : 20 + (i % 20);
    const Vec3 pos{r * std::cos(angle), 8.51, r * std::sin(angle)};
    ObjectHandle h = a.w().spawn_entity(pos, name);
    if (queddle::Mob* m = mob(h); m && i < kAttacking) m->do_attack(players[i % 4], r);
    if (auto* wk = h.entity_as<Walker>()) {
      wk->heading = angle;
      h.set_velocity(engine::velocity_along_yaw(angle, 1, 0));
    }
    made.push_back(h);
  }
  a.tw.step(20, kStep);
  return made;
}

double median_step_ms(Arena& a) {
  std::vector<double> ms;
  for (int i = 0; i < kMeasuredSteps; ++i) {
    auto t0 = Clock::now();
    a.tw.server().step(kStep);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
  return ms[ms.size() / 2];
}

double walkers_ms = 0;

void BM_FlatWorld200Walkers(benchmark::State& state) {
  Arena a(true);
  populate(a, "cbench:walker");
  double m = 0;
  for (auto _ : state) m = median_step_ms(a);
  walkers_ms = m;
  state.counters["median_ms"] = m;
}
BENCHMARK(BM_FlatWorld200Walkers)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FlatWorld200Spiders(benchmark::State& state) {
  Arena a(true);
  std::vector<ObjectHandle> spiders = populate(a, "queddle:spider");
  double m = 0;
  for (auto _ : state) m = median_step_ms(a);
  int attacking = 0, alive = 0;
  for (const ObjectHandle& h : spiders)
    if (queddle::Mob* s = mob(h)) {
      ++alive;
      attacking += s->state() == "attack";
    }
  state.counters["median_ms"] = m;
  state.counters["attacking"] = attacking;
  state.counters["alive"] = alive;
  if (walkers_ms > 0) state.counters["ratio"] = m / walkers_ms;
}
BENCHMARK(BM_FlatWorld200Spiders)->Iterations(1)->Unit(benchmark::kMillisecond);

// 150 wandering animals and 50 monsters, 10 of them set on the players, the other monsters
// farther than their view range; the animals in between.
void BM_FlatWorldFramework200(benchmark::State& state) {
  Arena a(true, true);
  std::vector<ObjectHandle> players;
  const Vec3 spots[] = {{-3, 9, -3}, {3, 9, -3}, {-3, 9, 3}, {3, 9, 3}};
  for (int i = 0; i < 4; ++i) {
    ObjectHandle p = a.tw.add_player("p" + std::to_string(i));
    p.set_pos(spots[i]);
    p.set_armor_groups({{"immortal", 1}});
    players.push_back(p);
  }
  a.tw.step(40, kStep);
  std::vector<ObjectHandle> made;
  for (int i = 0; i < kCreatures; ++i) {
    const double angle = i * 2.399963;
    const bool monster = i < 50, attacking = i < 10;
    const double r = attacking ? 4 + (i % 5) : monster ? 22 + (i % 20) : 12 + (i % 30);
    const Vec3 pos{r * std::cos(angle), 9.01, r * std::sin(angle)};
    ObjectHandle h = a.w().spawn_entity(pos, monster ? "fbench:monster" : "fbench:animal");
    if (auto* m = h.entity_as<pemdrow::Mob>(); m && attacking) m->do_attack(players[i % 4], r);
    made.push_back(h);
  }
  a.tw.step(20, kStep);
  double m = 0;
  for (auto _ : state) m = median_step_ms(a);
  int attacking = 0, alive = 0;
  for (const ObjectHandle& h : made)
    if (auto* c = h.entity_as<pemdrow::Mob>()) {
      ++alive;
      attacking += c->state() == "attack";
    }
  state.counters["median_ms"] = m;
  state.counters["attacking"] = attacking;
  state.counters["alive"] = alive;
  if (walkers_ms > 0) state.counters["ratio"] = m / walkers_ms;
}
BENCHMARK(BM_FlatWorldFramework200)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
