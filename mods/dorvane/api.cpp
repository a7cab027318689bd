/*
 * Builds a bed from two nodes that find each other only by position, bed group value and state
 * byte; neither half stores a link to the other. Placing a foot adds its head, rotating the foot
 * moves the head, and destroying either half takes the other. The two destruction callbacks check
 * the partner first, so a half that faces elsewhere is left alone. Register_bed ties these
 * routines to the node definitions, and both halves must keep the same state byte or they stop
 * being a pair.
 */
#include "engine/content/craft.h"
#include "engine/core/facing.h"
#include "mods/dorvane/dorvane.h"
#include "mods/grundel/grundel.h"

namespace dorvane {

namespace {

// The node at p when it is loaded, of group `bed` at that value and with that state byte.
bool bed_half_at(engine::World& w, engine::Pos p, int half, uint8_t state) {
  std::optional<engine::Node> n = w.get_node_if_loaded(p);
  // An unloaded cell counts as no match, so callers never act on a half they cannot see.
  return n && n->state == state && engine::group_of(w.def(*n).groups, "bed") == half;
}

// What both halves share.
engine::NodeDef half_def(const std::vector<std::string>& tiles,
                         const std::vector<engine::Aabb>& boxes, int half) {
  engine::NodeDef d;
  d.drawtype = "nodebox";
  d.tiles = tiles;
  d.carries_light = true;
  d.paramtype2 = engine::StateUse::facedir;
  d.is_ground_content = false;
  // The bed value tells the halves apart, 1 for a foot and 2 for a head; bed_half_at relies on it.
  d.groups = {{"snappy", 1},
              {"choppy", 2},
              {"oddly_breakable_by_hand", 2},
              {"flammable", 3},
              {"bed", half}};
  d.node_sounds = grundel::node_sound_wood_defaults();
  d.node_box.type = engine::NodeBoxDef::Type::fixed;
  d.node_box.fixed = boxes;
  d.collision_box = d.node_box;
  return d;
}

// After the engine placed the foot: the head goes into the cell it faces, or the foot goes
// again and the item stays.
bool after_place(engine::World& w, engine::Pos pos, engine::ObjectHandle placer,
                 const std::string& top) {
  std::optional<engine::Node> foot = w.get_node_if_loaded(pos);
  if (!foot) {
    w.remove_node(pos);
    return true;
  }
  const engine::Pos head = head_of(pos, foot->state);
  const std::string who = placer.player_name();
  std::optional<engine::Node> there = w.get_node_if_loaded(head);
  // An unloaded head cell refuses the bed just as a wall does.
  bool fits = there && w.def(*there).buildable_to;
  // Asked only when the cell would fit, so a blocked cell gives no protection report.
  if (fits && w.is_protected(head, who)) {
    w.report_protection_violation(head, who);
    fits = false;
  }
  if (!fits) {
    w.remove_node(pos);
    return true;
  }
  // The head gets the foot's state byte, since foot_of and bed_half_at need it to find the foot
  // again.
  w.set_node(head, top, foot->state);
  return false;
}

}  // namespace

// State 1 faces +x, so a foot at {1, 1, 1} has its head at {2, 1, 1}.
engine::Pos head_of(engine::Pos foot, uint8_t state) {
  return foot + engine::facedir_to_dir(state);
}

engine::Pos foot_of(engine::Pos head, uint8_t state) {
  return head - engine::facedir_to_dir(state);
}

// Makes every check before the first change, so a refused turn leaves both halves as they were.
// Protection of the present head is tested before the mode, so it is reported even for a rotation
// that would be refused anyway.
bool rotate_bed(engine::World& w, const vellip::Rotation& r, const std::string& top) {
  const uint8_t state = r.node.state;
  const engine::Pos head = head_of(r.pos, state);
  if (!bed_half_at(w, head, 2, state)) return false;
  const std::string who = r.user.player_name();
  if (w.is_protected(head, who)) {
    w.report_protection_violation(head, who);
    return false;
  }
  if (r.mode != vellip::ROTATE_FACE) return false;
  // A bed only turns about the vertical.
  if (r.new_state > 3) return false;
  const engine::Pos new_head = head_of(r.pos, r.new_state);
  std::optional<engine::Node> there = w.get_node_if_loaded(new_head);
  if (!there || !w.def(*there).buildable_to) return false;
  if (w.is_protected(new_head, who)) {
    w.report_protection_violation(new_head, who);
    return false;
  }
  // Turning a foot at {1, 1, 1} from 0 to 1 takes the head from {1, 1, 2} to {2, 1, 1}.
  w.swap_node(r.pos, engine::Node{r.node.content, 0, r.new_state});
  // The turned foot no longer matches the old head, so it stays when the head goes.
  w.remove_node(head);
  w.set_node(new_head, top, r.new_state);
  return true;
}

void register_bed(engine::Loader& l, const std::string& name, const BedDef& def) {
  const std::string bottom = name + "_bottom", top = name + "_top";

  engine::NodeDef foot = half_def(def.tiles_bottom, def.nodebox_bottom, 1);
  foot.description = def.description;
  foot.inventory_image = def.inventory_image;
  foot.wield_image = def.wield_image;
  foot.stack_max = 1;
  foot.selection_box.type = engine::NodeBoxDef::Type::fixed;
  foot.selection_box.fixed = {def.selectionbox};
  // The callbacks hold their own copy of the head's name, because they run long after this
  // function has returned.
  foot.after_place = [top](engine::World& w, engine::Pos p, engine::ObjectHandle placer,
                           engine::ItemStack&,
                           const engine::PointedThing&) { return after_place(w, p, placer, top); };
  foot.on_destruction = [](engine::World& w, engine::Pos p) {
    // The node still stands at p while this runs, so its state byte can tell where the head is.
    const engine::Node n = w.get_node(p);
    const engine::Pos head = head_of(p, n.state);
    if (bed_half_at(w, head, 2, n.state)) w.remove_node(head);
  };
  foot.on_right_click = [](engine::World& w, engine::Pos p, engine::Node,
                           engine::ObjectHandle clicker, engine::ItemStack stack,
                           const engine::PointedThing&) {
    on_rightclick(w, p, clicker);
    return stack;
  };
  vellip::set_handler(
      foot, [top](engine::World& w, const vellip::Rotation& r) { return rotate_bed(w, r, top); });
  l.register_node(bottom, std::move(foot));

  engine::NodeDef head = half_def(def.tiles_top, def.nodebox_top, 2);
  // An empty selection box: clicks and digs always name the foot.
  head.selection_box.type = engine::NodeBoxDef::Type::fixed;
  head.pointable = false;
  head.on_destruction = [](engine::World& w, engine::Pos p) {
    const engine::Node n = w.get_node(p);
    const engine::Pos foot = foot_of(p, n.state);
    if (!bed_half_at(w, foot, 1, n.state)) return;
    const engine::content_t id = w.get_node(foot).content;
    const uint8_t state = n.state;
    // The removal waits because the foot may itself be in the middle of its destruction, having
    // just removed this head; taking it at once would destroy it a second time from within its own
    // callback.
    w.after(0, [foot, id, state](engine::World& w2) {
      std::optional<engine::Node> still = w2.get_node_if_loaded(foot);
      // The foot may have been dug, replaced or turned by now, so it must still have the same
      // content and state.
      if (still && still->content == id && bed_half_at(w2, foot, 1, state)) w2.remove_node(foot);
    });
  };
  l.register_node(top, std::move(head));

  // The recipe below names the bed without a suffix, and this alias makes that the foot.
  l.register_alias(name, bottom);
  l.register_craft(engine::CraftRecipe::shaped(name, def.recipe));
}

}  // namespace dorvane
