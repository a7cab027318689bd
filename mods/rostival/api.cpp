// The creature API at load: the package's fields, creature registration, inventory items and
// old names.
#include <algorithm>
#include <utility>

#include "engine/content/registry.h"
#include "engine/objects/properties.h"
#include "mods/rostival/mob_inner.h"
#include "mods/rostival/units.h"

namespace pemdrow {

namespace {

// The collision box serves as the selection box too. Only the first texture set is used; with none
// the engine's default stays.
engine::ObjectProperties body(const MobDef& d) {
  engine::ObjectProperties p;
  p.physical = true;
  p.collisionbox = d.collisionbox;
  p.selectionbox = d.collisionbox;
  p.visual = d.visual;
  p.visual_size = d.visual_size;
  p.mesh = d.mesh;
  if (!d.textures.empty()) p.textures = d.textures.front();
  p.makes_footstep_sound = d.makes_footstep_sound;
  p.stepheight = d.stepheight;
  // Zero or negative maximum health becomes 1.
  p.hp_max = std::max(1, d.hp_max);
  return p;
}

}  // namespace

Fields& fields(engine::World& w) {
  return w.package_state<Fields>();
}

// Expects the full registered name and gives null for an unknown one. The registry keeps ownership
// of the result.
const MobDef* mob_def(engine::World& w, std::string_view name) {
  const State& st = w.package_state<State>();
  auto it = st.mobs.find(name);
  return it == st.mobs.end() ? nullptr : it->second.get();
}

// Both limits are exclusive: exactly 0.2 or 0.8 is not day.
bool is_day(engine::World& w) {
  const double t = w.time_of_day();
  return t > 0.2 && t < 0.8;
}

engine::Vec3 resting_pos(engine::Pos ground, const engine::Aabb& box) {
  // A node's top is half a node above its centre. With ground at y = 0 and a box bottom of -0.5
  // this gives 0 + 0.5 + 0.5 + 0.01 = 1.01, just clear of the ground.
  return {double(ground.x), double(ground.y) + 0.5 - box.min.y + 0.01, double(ground.z)};
}

void load_api(engine::Loader& l) {
  Fields& f = fields(l.world());
  f.mod = "vantle";
  f.entity = false;
  l.world().package_state<Flavour>().mod = f.mod;
}

void register_mob(engine::Loader& l, std::string name, MobDef def) {
  // Must come before the definition becomes const: a minimum of 10 with a maximum of 5 gives a
  // maximum of 10.
  if (def.hp_max < def.hp_min) def.hp_max = def.hp_min;
  auto shared = std::make_shared<const MobDef>(std::move(def));
  engine::EntityTypeDef t;
  t.initial_properties = body(*shared);
  const std::string full = l.full_name(name);
  l.world().package_state<State>().mobs[full] = shared;
  // The factory shares the registry's definition, so creatures of one kind hold no copies of it.
  t.factory = [full, shared] { return std::make_unique<Mob>(full, shared); };
  l.register_entity(std::move(name), std::move(t));
}

void alias_mob(engine::Loader& l, std::string old_name, std::string new_name) {
  // Passes copies, because the next call moves the names away.
  l.register_alias(old_name, new_name);
  l.register_entity_alias(std::move(old_name), std::move(new_name));
}

}  // namespace pemdrow
