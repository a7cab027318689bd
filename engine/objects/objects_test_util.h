/*
 * Sets up an ObjectManager whose entities leave a trace that a test can read. The manager calls a
 * Probe, which writes to the Fixture's shared Calls and then runs the function the test gave it,
 * if there is one. Each Probe comes from the factory registered by the Fixture, which applies
 * setup before the manager sees the entity.
 */
#pragma once
// A map, registry and object manager without a World, for the mechanism tests and benchmarks
// of the objects module: a few nodes, air blocks made on demand and a recording entity.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/map/map.h"
#include "engine/objects/objects.h"

namespace engine::objects_test {

// Counts add up over all Probes of a Fixture, while saved and the last_ fields hold the latest
// call only. Starting values such as -1, 99 and "?" differ from what the tests expect, so a
// callback that did not run shows up.
struct Calls {
  int activations = 0, steps = 0, punches = 0, deaths = 0, right_clicks = 0, destroyed = 0,
      saves = 0;
  std::string saved;
  double dtime_unloaded = -1;
  int last_damage = -1;
  Vec3 last_dir{99, 99, 99};
  double last_tflp = -1;
  std::string last_weapon = "?";
  ObjectId last_puncher = 0;
  MoveResult last_moves;
  std::vector<ObjectId> step_order;
};

// An entity that records what the engine does to it; its behaviour is set per test.
class Probe : public Entity {
 public:
  explicit Probe(Calls& c) : c_(c) {}
  // Lets a test tell destruction apart from removal, which happens earlier.
  ~Probe() override { ++c_.destroyed; }
  void on_activate(std::string_view saved, double dtime_unloaded) override {
    // Recording comes before the test's function, so a call that throws or removes the object is
    // still counted.
    ++c_.activations;
    c_.saved = std::string(saved);
    c_.dtime_unloaded = dtime_unloaded;
    if (activate) activate(*this);
  }
  void on_step(double, const MoveResult& moves) override {
    ++c_.steps;
    c_.last_moves = moves;
    c_.step_order.push_back(self().id());
    if (step) step(*this);
  }
  bool on_punch(const Punch& punch) override {
    ++c_.punches;
    c_.last_damage = punch.damage;
    c_.last_dir = punch.dir;
    c_.last_tflp = punch.time_from_last_punch;
    c_.last_weapon = punch.weapon;
    c_.last_puncher = punch.puncher.id();
    // True tells the manager that the entity dealt with the punch itself, and hp is then left as
    // it is.
    return handles_punch;
  }
  void on_right_click(ObjectHandle) override { ++c_.right_clicks; }
  void on_death(ObjectHandle) override {
    ++c_.deaths;
    if (death) death(*this);
  }
  std::string on_save() override {
    ++c_.saves;
    return save_text;
  }
  std::optional<uint64_t> saved_digest() override { return digest; }

  std::function<void(Probe&)> activate, step, death;
  bool handles_punch = false;
  std::string save_text;
  std::optional<uint64_t> digest;  // none: made anew for every save

 private:
  Calls& c_;
};

struct Fixture {
  Registry reg;
  Map map{reg};
  // A fixed seed keeps runs repeatable.
  Random rng{7};
  Log log;
  ObjectManager om{map, reg, rng};
  Calls calls;
  // Applied to every Probe the factory makes.
  std::function<void(Probe&)> setup;
  content_t stone = 0, slab = 0, plant = 0, water = 0, tall = 0;

  Fixture() {
    log.set_stderr_level(std::nullopt);
    // Captured messages are what captured_contains() searches in the tests.
    log.start_capture();
    om.set_log(&log);
    reg.register_node("t:stone", NodeDef{});
    NodeDef slab_def;
    slab_def.drawtype = "nodebox";
    slab_def.node_box.type = NodeBoxDef::Type::fixed;
    // Fills the lower half of the node, from y -0.5 to 0.
    slab_def.node_box.fixed = {{{-0.5, -0.5, -0.5}, {0.5, 0.0, 0.5}}};
    slab_def.paramtype2 = StateUse::facedir;
    reg.register_node("t:slab", slab_def);
    NodeDef plant_def;
    plant_def.walkable = false;
    reg.register_node("t:plant", plant_def);
    NodeDef water_def;
    water_def.walkable = false;
    water_def.pointable = false;
    water_def.liquidtype = LiquidType::source;
    reg.register_node("t:water", water_def);
    // A fence-like post: collision box taller than its node.
    NodeDef tall_def;
    tall_def.collision_box.type = NodeBoxDef::Type::fixed;
    tall_def.collision_box.fixed = {{{-0.2, -0.5, -0.2}, {0.2, 1.0, 0.2}}};
    reg.register_node("t:tall", tall_def);
    reg.freeze();
    stone = reg.id("t:stone");
    slab = reg.id("t:slab");
    plant = reg.id("t:plant");
    water = reg.id("t:water");
    tall = reg.id("t:tall");
    EntityTypeDef def;
    def.initial_properties.physical = true;
    def.initial_properties.collide_with_objects = false;
    def.initial_properties.collisionbox = {{-0.3, -0.3, -0.3}, {0.3, 0.3, 0.3}};
    // The factory keeps a pointer to this Fixture, so the Fixture must not be copied or moved. It
    // reads setup at each spawn, so a test can still set it after construction.
    def.factory = [this] {
      auto p = std::make_unique<Probe>(calls);
      if (setup) setup(*p);
      return p;
    };
    om.register_entity_type("t:probe", def);
  }

  // Loaded air blocks over the box of nodes.
  void air(Pos a, Pos b) {
    // a must be the lower corner on each axis, or the loops make nothing. Blocks that exist
    // already are kept with their nodes.
    Pos lo = block_of(a), hi = block_of(b);
    for (int z = lo.z; z <= hi.z; ++z)
      for (int y = lo.y; y <= hi.y; ++y)
        for (int x = lo.x; x <= hi.x; ++x)
          if (!map.get_block({x, y, z})) map.create_block({x, y, z}, Node{CONTENT_AIR, 0, 0});
  }
  void set(Pos p, content_t c, uint8_t state = 0) {
    // Makes sure the block exists, as the next line dereferences it unchecked.
    air(p, p);
    map.get_block(block_of(p))->set_node(local_index(p), Node{c, 0, state});
  }
  void fill(Pos a, Pos b, content_t c) {
    for (int z = a.z; z <= b.z; ++z)
      for (int y = a.y; y <= b.y; ++y)
        for (int x = a.x; x <= b.x; ++x) set({x, y, z}, c);
  }
  ObjectId spawn(Vec3 p, std::string_view saved = "") {
    return om.spawn_entity(p, "t:probe", saved);
  }
  // The id must belong to a live object. Tests that expect it to be gone ask om.get() and compare
  // with null.
  Object& obj(ObjectId id) { return *om.get(id); }
  // The cast holds only for objects made by a Probe factory, so never pass the id of a player.
  Probe& probe(ObjectId id) { return static_cast<Probe&>(*om.get(id)->entity); }
  void steps(int n, double dt = 0.05) {
    for (int i = 0; i < n; ++i) {
      om.step(dt);
      // Finishing each step here destroys what was removed in it. Tests that look at the state in
      // between call the two themselves.
      om.end_step();
    }
  }
};

}  // namespace engine::objects_test
