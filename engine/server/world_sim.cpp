// World methods of the simulation: the falling-node update and area activation.
#include "engine/content/registry.h"
#include "engine/map/map.h"
#include "engine/objects/objects.h"
#include "engine/server/falling.h"
#include "engine/server/sim.h"
#include "engine/server/world.h"
#include "engine/server/world_impl.h"

namespace engine {

void World::check_for_falling(Pos p) {
  SimState& s = sim_state(*this);
  // The cell and its neighbours now; whatever that moves is queued for the step's drain.
  s.falling.check(*this, p);
  for (Pos d :
       {Pos{0, 1, 0}, Pos{0, -1, 0}, Pos{1, 0, 0}, Pos{-1, 0, 0}, Pos{0, 0, 1}, Pos{0, 0, -1}})
    s.falling.check(*this, p + d);
}

bool World::spawn_falling_node(Pos p) {
  sim_state(*this);
  Map& map = *impl().map;
  ObjectManager* objects = impl().objects.get();
  if (!objects) return false;
  std::optional<Node> n = map.get_node(p);
  if (!n || n->content == CONTENT_AIR || n->content == CONTENT_IGNORE) return false;
  std::string meta;
  if (const NodeMeta* m = map.find_meta(p); m && !m->empty()) meta = m->serialize();
  const std::string& name = impl().registry->name(n->content);
  ObjectId id =
      objects->spawn_entity(Vec3(p), FALLING_NODE_ENTITY, falling_node_saved(name, n->state, meta));
  if (id == 0) return false;
  // The node moves into the object: no destruction callbacks, its metadata goes along.
  map.remove_meta(p);
  map.timer_stop(p);
  map.set_node_raw(p, Node{CONTENT_AIR, 0, 0});
  return true;
}

void World::activate_area(Pos center, int radius_blocks) {
  sim_state(*this).active.add_area(center, radius_blocks);
}

void World::deactivate_all_areas() {
  sim_state(*this).active.clear_areas();
}

}  // namespace engine
