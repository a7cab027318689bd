// Spawn rules: creatures appear three nodes above the nodes they live on, as light, place and
// the crowd around allow.
#include <cmath>
#include <utility>

#include "engine/content/registry.h"
#include "engine/core/settings.h"
#include "engine/server/abm.h"
#include "mods/queddle/queddle.h"

namespace queddle {

namespace {

// Each registered rule becomes a periodic map action that keeps its own constant copy of the rule
// and hands nodes to try_spawn. There the tests run in turn, and the first to fail ends the
// attempt before a creature is added. The per-world State is shared by the rules, so a changed
// flag or distance bound takes effect at the next attempt.
constexpr double spawn_interval = 30;

// Both ends count, so the default minimum of -1 lets a coordinate of 0 pass.
bool within(double v, double lo, double hi) {
  const double a = std::abs(v);
  return a >= lo && a <= hi;
}

struct Rule {
  std::string name;
  int max_light, min_light, active_object_count, max_height;
  SpawnFn spawn_func;
};

void try_spawn(engine::World& w, const Rule& r, engine::Pos pos, engine::Node node,
               int objects_around) {
  State& st = w.package_state<State>();
  // A count equal to the limit passes: with a limit of 3, a fourth object can still be added.
  if (objects_around > r.active_object_count) return;
  auto entry = st.spawning_queddle.find(r.name);
  if (entry == st.spawning_queddle.end() || !entry->second) return;

  const engine::Pos above = pos + engine::Pos{0, 1, 0};
  const std::optional<int> light = w.light_at(above);
  if (!light || *light < r.min_light || *light > r.max_light) return;
  // Height is tested one node above, not at the spawn cell: max_height 2 accepts a node at y = 1,
  // whose creature appears at y = 4. The cell two above is not tested.
  if (above.y > r.max_height || is_solid(w, above)) return;
  const engine::Pos spawn = pos + engine::Pos{0, 3, 0};
  if (is_solid(w, spawn)) return;

  if (!st.min_dist) st.min_dist = default_min_dist;
  if (!st.max_dist) st.max_dist = default_max_dist;
  if (!within(spawn.x, st.min_dist->x, st.max_dist->x) ||
      !within(spawn.z, st.min_dist->z, st.max_dist->z))
    return;
  if (r.spawn_func && !r.spawn_func(w, spawn, node)) return;

  // This point also sets the starting health: a spider at x = 15000, z = 0 gets 15 + 30 = 45, and
  // 15 + floor(22.5) = 37 when activated again there.
  const engine::Vec3 at(spawn);
  engine::ObjectHandle h = w.spawn_entity(at, r.name);
  // Peaceful mode or a failed add: nothing appeared, so nothing is announced.
  if (!h.valid()) return;
  // Tougher than after its next activation, which divides by 20000.
  if (const Mob* m = h.entity_as<Mob>()) h.set_hp(health_at(m->def(), at, 15000));
  if (w.settings().get_bool("display_mob_spawn").value_or(false))
    w.chat_send_all("[queddle] Add " + r.name + " at " + engine::pos_to_string(spawn));
}

}  // namespace

bool is_solid(const engine::World& w, engine::Pos p) {
  // The missing and unknown cases must come first, since the lookup below dereferences the node.
  const std::optional<engine::Node> n = w.get_node_if_loaded(p);
  if (!n || n->content == engine::CONTENT_IGNORE || w.registry().is_unknown(n->content))
    return true;
  return w.def(*n).walkable;
}

void register_spawn(engine::Loader& l, std::string name, std::vector<std::string> nodes,
                    int max_light, int min_light, int chance, int active_object_count,
                    int max_height, SpawnFn spawn_func) {
  // The name is copied as the key here, before it is moved into the rule. Rules with the same name
  // share this flag.
  l.world().package_state<State>().spawning_queddle[name] = true;
  auto rule =
      std::make_shared<const Rule>(Rule{std::move(name), max_light, min_light, active_object_count,
                                        max_height, std::move(spawn_func)});
  engine::AbmDef d;
  d.label = "queddle spawn " + rule->name;
  d.nodenames = std::move(nodes);
  d.neighbors = {"air"};
  d.interval = spawn_interval;
  d.chance = chance;
  d.action = [rule](engine::World& w, engine::Pos pos, engine::Node node, int, int objects_wider) {
    try_spawn(w, *rule, pos, node, objects_wider);
  };
  l.register_abm(std::move(d));
}

}  // namespace queddle
