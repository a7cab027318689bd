// Trapdoors: one node that flips between a plate on the floor and a plate standing at its +z
// face. Owner-locked ones answer only the player who placed them.
#include <memory>
#include <string>
#include <utility>

#include "mods/faskel/faskel.h"
#include "mods/faskel/owner.h"
#include "mods/vellip/vellip.h"

namespace faskel {

namespace {

using engine::Pos;

// Both node names are kept in full, so toggle can tell which half was clicked by comparing names
// and needs no flag per node.
struct Trapdoor {
  std::string closed, open;
  bool owner_locked = false;
  std::string sound_open, sound_close;
};

engine::NodeBoxDef plate(engine::Aabb box) {
  engine::NodeBoxDef b;
  b.type = engine::NodeBoxDef::Type::fixed;
  b.fixed = {box};
  return b;
}

// One box serves as the drawn, selected and collided shape, so what a player sees, points at and
// bumps into agree.
void set_shape(engine::NodeDef& d, engine::Aabb box) {
  d.node_box = plate(box);
  d.selection_box = d.node_box;
  d.collision_box = d.node_box;
}

engine::ItemStack toggle(engine::World& w, const Trapdoor& t, Pos p, engine::Node node,
                         engine::ObjectHandle clicker, engine::ItemStack stack) {
  if (t.owner_locked && !owner_allows(w, p, clicker)) return stack;
  const bool opening = w.node_name(node) == t.closed;
  play_at(w, opening ? t.sound_open : t.sound_close, p, 10);
  // The state byte carries over, so a plate placed with facing 2 still has 2 when open. The owner
  // written at placement also survives the swap, which keeps the lock working on the open half.
  engine::Node to = w.make_node(opening ? t.open : t.closed, node.state);
  to.light = node.light;
  w.swap_node(p, to);
  return stack;
}

}  // namespace

void register_trapdoor(engine::Loader& l, const std::string& name, TrapdoorDef def) {
  auto t = std::make_shared<Trapdoor>();
  t->closed = l.full_name(name);
  t->open = t->closed + "_open";
  t->owner_locked = def.only_placer_can_open;
  t->sound_open = def.sound_open;
  t->sound_close = def.sound_close;
  // The click handlers of both nodes hold this record, so it lives on after the function returns.
  std::shared_ptr<const Trapdoor> ref = t;

  engine::NodeDef d = def;  // the node fields only
  d.drawtype = "nodebox";
  d.carries_light = true;
  d.paramtype2 = engine::StateUse::facedir;
  d.is_ground_content = false;
  d.on_right_click = [ref](engine::World& w, Pos p, engine::Node node, engine::ObjectHandle clicker,
                           engine::ItemStack stack, const engine::PointedThing&) {
    return toggle(w, *ref, p, node, clicker, std::move(stack));
  };
  if (ref->owner_locked) {
    d.dig_permission = [](engine::World& w, Pos p, engine::ObjectHandle digger) {
      return owner_allows(w, p, digger);
    };
    // A locked plate without an owner answers nobody, so the placer is recorded here. Returning
    // the creative setting leaves the item in the stack in creative mode.
    d.after_place = [](engine::World& w, Pos p, engine::ObjectHandle placer, engine::ItemStack&,
                       const engine::PointedThing&) {
      set_owner(w, p, placer.player_name());
      return creative_setting(w);
    };
  }
  if (l.world().package_present("vellip")) {
    // The owner test comes first, so a refused turn ends before rotate_simple touches the node.
    if (ref->owner_locked)
      vellip::set_handler(d, [](engine::World& w, const vellip::Rotation& r) {
        return owner_allows(w, r.pos, r.user) && vellip::rotate_simple(w, r);
      });
    else
      vellip::set_handler(d, vellip::rotate_simple);
  }

  // Copied after the handlers are set, so the open half clicks, digs and turns like the closed
  // one. Shape, tiles, drop and listing group are set apart below.
  engine::NodeDef open = d;
  set_shape(open, {{-0.5, -0.5, 0.4}, {0.5, 0.5, 0.5}});
  open.tiles = {def.tile_side, def.tile_side,  def.tile_side,
                def.tile_side, def.tile_front, def.tile_front};
  open.drop.item = ref->closed;
  open.groups["not_in_creative_inventory"] = 1;
  // The open name is built from the full name, so a leading ':' from the caller has to be added
  // again for this registration.
  const std::string lead = name.starts_with(':') ? ":" : "";
  l.register_node(lead + ref->open, std::move(open));

  set_shape(d, {{-0.5, -0.5, -0.5}, {0.5, -0.4, 0.5}});
  d.tiles = {def.tile_front, def.tile_front, def.tile_side,
             def.tile_side,  def.tile_side,  def.tile_side};
  l.register_node(name, std::move(d));
}

}  // namespace faskel
