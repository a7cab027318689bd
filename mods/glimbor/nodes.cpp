/*
 * Defines the two hopper nodes and the window that shows their contents. Both definitions start
 * from one common base, which creates the main list on construction, records who placed the node,
 * and guards and logs what players do with the contents; each then adds its own look, spout and
 * rotation rule. The owner and the main list live in the node's metadata, and the transfer code
 * works on that same list.
 */
#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/window.h"
#include "engine/inventory/metadata.h"
#include "mods/glimbor/hoppers.h"
#include "mods/grundel/grundel.h"
#include "mods/vellip/vellip.h"

namespace glimbor {

namespace {

// Handed to the player's part of the window, which has to start below the hopper's own list.
constexpr double hotbar_y = 4.85;

// The funnel, its base and the block under it; the spout is added per node.
std::vector<engine::Aabb> body_boxes() {
  // Coordinates are relative to the node's centre, so 0.5 is a face. The walls are 0.1 thick and
  // rise from y 0 to the top face, which stays open above the plate.
  return {
      {{-0.5, 0, -0.5}, {-0.4, 0.5, 0.5}},  // funnel walls
      {{0.4, 0, -0.5}, {0.5, 0.5, 0.5}},   {{-0.5, 0, -0.5}, {0.5, 0.5, -0.4}},
      {{-0.5, 0, 0.4}, {0.5, 0.5, 0.5}},   {{-0.5, 0, -0.5}, {0.5, 0.1, 0.5}},  // base plate
      {{-0.3, -0.3, -0.3}, {0.3, 0, 0.3}},                                      // block
  };
}

void set_shape(engine::NodeDef& d, const engine::Aabb& spout) {
  std::vector<engine::Aabb> boxes = body_boxes();
  boxes.push_back(spout);
  d.drawtype = "nodebox";
  d.node_box.type = engine::NodeBoxDef::Type::fixed;
  d.node_box.fixed = boxes;
  // Copied last, once type and boxes are set, so that players and items collide with exactly what
  // is drawn.
  d.collision_box = d.node_box;
}

void log_action(engine::World& w, engine::ObjectHandle player, const char* what, engine::Pos pos) {
  w.log().action(player.player_name() + " " + what + " hopper at " + engine::pos_to_string(pos));
}

bool protected_against(engine::World& w, engine::Pos pos, engine::ObjectHandle player) {
  return w.is_protected(pos, player.player_name());
}

// The construction callback keeps the description pointer, not a copy of the text, so the argument
// must outlive the definition; the callers pass string literals.
engine::NodeDef hopper_common(const char* description) {
  engine::NodeDef d;
  d.description = description;
  d.groups = {{"cracky", 3}};
  d.carries_light = true;
  d.on_construction = [description](engine::World& w, engine::Pos pos) {
    engine::NodeMeta* m = w.meta(pos);
    if (!m) return;
    m->set_string("infotext", description);
    // Transfers need this list: without it a hopper has no room for anything and nothing to give.
    m->inventory().set_size("main", MAIN_SIZE);
  };
  d.after_place = [](engine::World& w, engine::Pos pos, engine::ObjectHandle placer,
                     engine::ItemStack&, const engine::PointedThing&) {
    const std::string owner = placer.player_name();
    engine::NodeMeta* m = w.meta(pos);
    // A placer without a name leaves no owner. Such a hopper counts as a stranger and cannot use
    // locked chests.
    if (m && !owner.empty()) m->set_string("owner", owner);
    return false;
  };
  // Digging would lose the contents.
  d.dig_permission = [](engine::World& w, engine::Pos pos, engine::ObjectHandle) {
    // No metadata means no contents to lose, so such a hopper can be dug.
    const engine::NodeMeta* m = w.find_meta(pos);
    return !m || m->inventory().is_empty("main");
  };
  d.on_right_click = [](engine::World& w, engine::Pos pos, engine::Node node,
                        engine::ObjectHandle clicker, engine::ItemStack stack,
                        const engine::PointedThing&) {
    const std::string name = clicker.player_name();
    // An empty name belongs to no player, so there is nobody to show a window to.
    if (!name.empty() && !w.is_protected(pos, name))
      w.show_window(name, w.node_name(node), hopper_window(pos));
    return stack;
  };
  // The lists are reached by position, so the right-click check alone would guard nothing.
  d.allow_inventory_move = [](engine::World& w, engine::Pos pos, const engine::InvMove& mv,
                              engine::ObjectHandle player) {
    // The result is how many items may move: 0 refuses, the full count allows. Nothing is allowed
    // in part.
    return protected_against(w, pos, player) ? 0 : mv.count;
  };
  d.allow_inventory_put = [](engine::World& w, engine::Pos pos, const engine::InvSlot& slot,
                             engine::ObjectHandle player) {
    return protected_against(w, pos, player) ? 0 : slot.stack.count();
  };
  // Putting and taking follow the same rule. The callback is copied here, so this line has to stay
  // below the assignment of the put callback.
  d.allow_inventory_take = d.allow_inventory_put;
  d.on_inventory_move = [](engine::World& w, engine::Pos pos, const engine::InvMove&,
                           engine::ObjectHandle player) {
    log_action(w, player, "moves stuff in", pos);
  };
  d.on_inventory_put = [](engine::World& w, engine::Pos pos, const engine::InvSlot&,
                          engine::ObjectHandle player) {
    log_action(w, player, "moves stuff to", pos);
  };
  d.on_inventory_take = [](engine::World& w, engine::Pos pos, const engine::InvSlot&,
                           engine::ObjectHandle player) {
    log_action(w, player, "takes stuff from", pos);
  };
  return d;
}

engine::NodeDef hopper_def() {
  engine::NodeDef d = hopper_common("Hopper");
  d.tiles = {"glimbor_top.png",   "glimbor_top.png",   "glimbor_front.png",
             "glimbor_front.png", "glimbor_front.png", "glimbor_front.png"};
  d.inventory_image = "glimbor_inv.png";
  // The spout continues from the block's underside at -0.3 to the bottom face at -0.5.
  set_shape(d, {{-0.15, -0.5, -0.15}, {0.15, -0.3, 0.15}});
  vellip::set_handler(d, vellip::disallow);
  return d;
}

// At state byte 0 the spout points out of the -x face.
engine::NodeDef side_hopper_def() {
  engine::NodeDef d = hopper_common("Side Hopper");
  d.tiles = {"glimbor_top.png",  "glimbor_top.png",  "glimbor_back.png",
             "glimbor_side.png", "glimbor_back.png", "glimbor_back.png"};
  d.inventory_image = "glimbor_side_inv.png";
  // The state byte is a facing here; it also selects the neighbour the hopper pushes into.
  d.paramtype2 = engine::StateUse::facedir;
  // The spout starts inside the block and ends at x -0.7, which is 0.2 beyond the node's own face
  // and inside the neighbour served at state 0.
  set_shape(d, {{-0.7, -0.3, -0.15}, {0.15, 0, 0.15}});
  vellip::set_handler(d, vellip::rotate_simple);
  return d;
}

}  // namespace

std::string hopper_window(engine::Pos pos) {
  // The window refers to the inventory by position, so its text is valid for this one hopper only.
  const engine::WindowInv hopper = engine::WindowInv::node(pos);
  // The two listring entries pair the hopper with the player's main list, so a shift-click sends a
  // stack from one to the other.
  engine::Window f = grundel::gui_window_start({8, 9});
  f.list(hopper, "main", {0, 0.3}, {8, 4})
      .add(grundel::gui_player_main(hotbar_y, 6.08))
      .listring(hopper, "main")
      .listring(engine::WindowInv::current_player(), "main");
  return f.str();
}

void load_nodes(engine::Loader& l) {
  // The container table of the transfer code looks hoppers up by these same names; under another
  // name a hopper would not be served as a neighbour.
  l.register_node(HOPPER, hopper_def());
  l.register_node(SIDE_HOPPER, side_hopper_def());
}

}  // namespace glimbor
