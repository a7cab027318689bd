// Natural spawning: a periodic action per rule puts creatures on the nodes they live on, as
// light, height, time of day and the crowd around allow.
#include <utility>

#include "engine/content/registry.h"
#include "engine/server/abm.h"
#include "mods/rostival/mob_inner.h"
#include "mods/rostival/units.h"

namespace pemdrow {

namespace {

constexpr double spawn_interval = 30;

struct Rule {
  std::string name;
  int max_light, min_light, active_object_count, max_height;
  std::optional<bool> day;
};

bool free_cell(engine::World& w, engine::Pos p) {
  // A cell that is not loaded, or holds CONTENT_IGNORE or an unknown node, counts as blocked; this
  // is settled before the node's definition is asked for.
  const std::optional<engine::Node> n = w.get_node_if_loaded(p);
  if (!n || n->content == engine::CONTENT_IGNORE || w.registry().is_unknown(n->content))
    return false;
  return !w.def(*n).walkable;
}

void try_spawn(engine::World& w, const Rule& r, engine::Pos pos, int objects_wider) {
  // The comparison is strict: a limit of 0 still spawns when no object was counted, but not when
  // one was.
  if (objects_wider > r.active_object_count) return;
  if (r.day && *r.day != is_day(w)) return;
  // Height and light are taken from the cell above the node: for a node at y = 1 that is y = 2, so
  // max_height 1 refuses it and 2 lets it through.
  const engine::Pos above = pos + engine::Pos{0, 1, 0};
  if (above.y > r.max_height) return;
  const std::optional<int> light = w.light_at(above);
  if (!light || *light < r.min_light || *light > r.max_light) return;
  if (!free_cell(w, above) || !free_cell(w, above + engine::Pos{0, 1, 0})) return;
  // When mob_def gives null, a default box serves for the position and the spawn is still
  // attempted.
  const MobDef* def = mob_def(w, r.name);
  w.spawn_entity(resting_pos(pos, def ? def->collisionbox : engine::Aabb{}), r.name);
}

}  // namespace

void load_spawner(engine::Loader&) {}

void register_spawn(engine::Loader& l, const SpawnRule& r) {
  register_spawn(l, std::string(r.name), {r.nodes.begin(), r.nodes.end()}, r.max_light, r.min_light,
                 r.chance, r.active_object_count, r.max_height, r.day);
}

void register_spawn(engine::Loader& l, std::string name, std::vector<std::string> nodes,
                    int max_light, int min_light, int chance, int active_object_count,
                    int max_height, std::optional<bool> day) {
  // The action below holds a copy of this pointer, which keeps the rule alive after registration
  // returns. One leading ':' is dropped, so ":ptest:still" is stored as "ptest:still".
  auto rule =
      std::make_shared<const Rule>(Rule{name.starts_with(':') ? name.substr(1) : name, max_light,
                                        min_light, active_object_count, max_height, day});
  engine::AbmDef d;
  d.label = "pemdrow spawn " + rule->name;
  d.nodenames = std::move(nodes);
  d.neighbors = {"air"};
  d.interval = spawn_interval;
  d.chance = chance;
  d.action = [rule](engine::World& w, engine::Pos pos, engine::Node, int, int objects_wider) {
    try_spawn(w, *rule, pos, objects_wider);
  };
  l.register_abm(std::move(d));
}

}  // namespace pemdrow
