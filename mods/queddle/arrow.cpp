// Projectiles of shooting creatures: they fly until they meet a node other than air or a
// player, and pass through everything else.
#include <utility>

#include "engine/objects/objects.h"
#include "engine/objects/properties.h"
#include "mods/queddle/queddle.h"

namespace queddle {

namespace {

// A player this close is hit.
constexpr double hit_radius = 1;

}  // namespace

void Arrow::on_step(double, const engine::MoveResult&) {
  engine::World& w = world();
  engine::ObjectHandle me = self();
  const engine::Vec3 pos = me.get_pos();
  const engine::Pos cell = engine::round_to_node(pos);
  const engine::Node n = w.get_node(cell);
  if (n.content != engine::CONTENT_AIR) {
    if (def_->hit_node) def_->hit_node(w, *this, cell, n);
    me.remove();
    return;
  }
  engine::ObjectManager& om = w.objects();
  for (engine::ObjectId id : om.objects_within(pos, hit_radius)) {
    const engine::Object* o = om.get(id);
    if (!o || !o->is_player) continue;
    if (def_->hit_player) def_->hit_player(w, *this, om.handle(id));
    me.remove();
    return;
  }
}

void register_arrow(engine::Loader& l, std::string name, ArrowDef def) {
  auto shared = std::make_shared<const ArrowDef>(std::move(def));
  engine::EntityTypeDef t;
  engine::ObjectProperties& p = t.initial_properties;
  p.physical = false;
  p.collisionbox = {{0, 0, 0}, {0, 0, 0}};
  p.visual = shared->visual;
  p.visual_size = shared->visual_size;
  p.textures = shared->textures;
  // It has no lifetime of its own: one that is stored would fly again for ever.
  p.static_save = false;
  t.factory = [shared] { return std::make_unique<Arrow>(shared); };
  l.register_entity(std::move(name), std::move(t));
}

}  // namespace queddle
