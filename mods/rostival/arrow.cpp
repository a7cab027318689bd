// Creature projectiles: they fly until they hit a player, a creature or a walkable node, or
// their time is up; never saved.
#include <utility>

#include "engine/content/registry.h"
#include "engine/objects/properties.h"
#include "mods/rostival/mob_inner.h"

namespace pemdrow {

namespace {

constexpr double lifetime = 10;      // seconds
constexpr double search_radius = 4;  // bodies bigger than this are not hit
constexpr double margin = 0.25;

}  // namespace

Arrow::Arrow(std::string name, std::shared_ptr<const ArrowDef> def)
    : velocity(def->velocity), name_(std::move(name)), def_(std::move(def)) {}

void Arrow::on_activate(std::string_view, double) {}

void Arrow::on_step(double dtime, const engine::MoveResult&) {
  engine::World& w = world();
  engine::ObjectHandle me = self();
  timer += dtime;
  // Only launched shots fly: one that appears by itself (a stray save, a console spawn) ends.
  if (switch_flag != 1 || timer > lifetime) {
    me.remove();
    return;
  }
  const engine::Vec3 pos = me.get_pos();
  const engine::Pos cell = engine::round_to_node(pos);
  const std::optional<engine::Node> n = w.get_node_if_loaded(cell);
  if (!n || n->content == engine::CONTENT_IGNORE) {
    me.remove();
    return;
  }
  if (w.def(*n).walkable) {
    me.remove();
    if (def_->hit_node) def_->hit_node(w, *this, cell, *n);
    return;
  }
  for (const engine::ObjectHandle& o : w.objects_within(pos, search_radius)) {
    if (o == me || o == launcher) continue;
    const bool player = o.is_player();
    if (!player && !o.entity_as<engine::Creature>()) continue;
    if (player && !playername.empty() && o.player_name() == playername) continue;
    // It hits what its point is in, a little wider than the body.
    const engine::ObjectProperties* p = o.properties();
    if (!p) continue;
    const engine::Vec3 at = o.get_pos();
    const engine::Vec3 lo = at + p->collisionbox.min - engine::Vec3{margin, margin, margin};
    const engine::Vec3 hi = at + p->collisionbox.max + engine::Vec3{margin, margin, margin};
    if (pos.x < lo.x || pos.y < lo.y || pos.z < lo.z || pos.x > hi.x || pos.y > hi.y ||
        pos.z > hi.z)
      continue;
    me.remove();
    if (player) {
      if (def_->hit_player) def_->hit_player(w, *this, o);
    } else if (def_->hit_mob) {
      def_->hit_mob(w, *this, o);
    }
    return;
  }
}

engine::PunchSpec hit_with(engine::ObjectHandle by, int fleshy) {
  engine::PunchSpec p;
  p.puncher = by;
  p.time_from_last_punch = 1.0;
  p.tool_capabilities.full_punch_interval = 1.0;
  p.tool_capabilities.damage_groups = {{"fleshy", fleshy}};
  return p;
}

void register_arrow(engine::Loader& l, std::string name, ArrowDef def) {
  auto shared = std::make_shared<const ArrowDef>(std::move(def));
  engine::EntityTypeDef t;
  engine::ObjectProperties& p = t.initial_properties;
  p.physical = false;
  p.pointable = false;
  p.collisionbox = {{0, 0, 0}, {0, 0, 0}};
  p.selectionbox = {{0, 0, 0}, {0, 0, 0}};
  p.visual = shared->visual;
  p.visual_size = shared->visual_size;
  p.textures = shared->textures;
  p.static_save = false;
  const std::string full = l.full_name(name);
  t.factory = [full, shared] { return std::make_unique<Arrow>(full, shared); };
  l.register_entity(std::move(name), std::move(t));
}

}  // namespace pemdrow
