/*
 * Registers two wooden storage nodes, a plain chest and one that belongs to a player, and builds
 * the windows that show their 32 slots. Both start from one shared definition, which also throws
 * the contents out after digging, and differ in who may use them. The plain chest asks the world's
 * protection and keeps its window in its node metadata. The locked chest compares the player's
 * name with the owner stored in its metadata at placing, and sends its window on a right click.
 * Stored items live in the node's "main" list, so the permission, logging and spilling callbacks
 * work on the same data.
 */
#include "mods/grundel/nodes/chests.h"

#include <string>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/window.h"
#include "engine/inventory/metadata.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

// The player's slots and the hotbar background are both placed from this height, so they stay
// aligned when it changes.
constexpr double hotbar_y = 4.85;

std::string storage_window(const engine::WindowInv& chest) {
  engine::Window f = gui_window_start({8, 9});
  // The grid of 8 by 4 shows exactly the 32 slots that both chests give "main"; change the size in
  // all three places together. The two listring calls pair the chest with the player's own list.
  f.list(chest, "main", {0, 0.3}, {8, 4})
      .add(gui_player_main(hotbar_y, 6.08))
      .listring(chest, "main")
      .listring(engine::WindowInv::current_player(), "main")
      .add_built(get_hotbar_bg(0, hotbar_y));
  return f.str();
}

void log_action(engine::World& w, engine::ObjectHandle player, const char* what, const char* node,
                engine::Pos pos) {
  w.log().action(player.player_name() + " " + what + " " + node + " at " +
                 engine::pos_to_string(pos));
}

// Whole stacks are thrown a little apart, within half a node of the centre in x and z.
void spill(engine::World& w, engine::Pos pos, const engine::NodeMeta& old_meta) {
  for (const engine::ItemStack& s : old_meta.inventory().get_list("main")) {
    if (s.empty()) continue;
    // The roll picks one of the steps a fifth apart from -0.5 to 0.5: a 0 gives -0.5, a 3 gives
    // 0.1 and a 5 gives 0.5. Dividing by 5.0 keeps the fraction.
    const double a = double(w.random().next_int(0, 5)) / 5.0 - 0.5;
    const double b = double(w.random().next_int(0, 5)) / 5.0 - 0.5;
    drop_item(w, engine::Vec3{pos.x + a, double(pos.y), pos.z + b}, s);
  }
}

// Adapts spill to the after_dig signature. The stacks come from the old metadata handed in, not
// from a lookup at pos.
void spill_after_dig(engine::World& w, engine::Pos pos, engine::Node, const engine::NodeMeta& old,
                     engine::ObjectHandle) {
  spill(w, pos, old);
}

using MayUse = bool (*)(engine::World&, engine::Pos, engine::ObjectHandle);

// Moves, puts and takes go through whole or not at all, as `may_use` decides for the player.
void gate_inventory(engine::NodeDef& d, MayUse may_use) {
  d.allow_inventory_move = [may_use](engine::World& w, engine::Pos pos, const engine::InvMove& mv,
                                     engine::ObjectHandle player) {
    return may_use(w, pos, player) ? mv.count : 0;
  };
  d.allow_inventory_put = [may_use](engine::World& w, engine::Pos pos, const engine::InvSlot& slot,
                                    engine::ObjectHandle player) {
    return may_use(w, pos, player) ? slot.stack.count() : 0;
  };
  // Taking follows the same rule as putting, so one callback serves both: the full stack count or
  // 0.
  d.allow_inventory_take = d.allow_inventory_put;
}

void log_puts_and_takes(engine::NodeDef& d, const char* node) {
  // The lambda keeps the pointer, not a copy of the text, so node must outlive the definition. The
  // callers pass string literals.
  d.on_inventory_put = [node](engine::World& w, engine::Pos pos, const engine::InvSlot&,
                              engine::ObjectHandle player) {
    log_action(w, player, "moves stuff to", node, pos);
  };
  d.on_inventory_take = [node](engine::World& w, engine::Pos pos, const engine::InvSlot&,
                               engine::ObjectHandle player) {
    log_action(w, player, "takes stuff from", node, pos);
  };
}

engine::NodeDef chest_common(const char* description, const char* front) {
  engine::NodeDef d;
  d.description = description;
  d.tiles = {"grundel_chest_top.png",  "grundel_chest_top.png",  "grundel_chest_side.png",
             "grundel_chest_side.png", "grundel_chest_side.png", front};
  d.paramtype2 = engine::StateUse::facedir;
  d.groups = {{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"fuel", 8}};
  d.is_ground_content = false;
  d.node_sounds = node_sound_wood_defaults();
  d.after_dig = spill_after_dig;
  return d;
}

// The plain chest: anyone may use it, except where the position is protected against them.
engine::NodeDef chest_def() {
  engine::NodeDef d = chest_common("Chest", "grundel_chest_front.png");
  d.on_construction = [](engine::World& w, engine::Pos pos) {
    engine::NodeMeta* m = w.meta(pos);
    if (!m) return;
    // The window goes into the metadata as text, so a chest already built keeps the layout it was
    // constructed with.
    m->set_string("formspec", chest_window());
    m->set_string("infotext", "Chest");
    m->inventory().set_size("main", 32);
  };
  gate_inventory(d, [](engine::World& w, engine::Pos pos, engine::ObjectHandle player) {
    return !w.is_protected(pos, player.player_name());
  });
  d.on_inventory_move = [](engine::World& w, engine::Pos pos, const engine::InvMove&,
                           engine::ObjectHandle player) {
    log_action(w, player, "moves stuff in", "chest", pos);
  };
  log_puts_and_takes(d, "chest");
  return d;
}

// Only the player named in "owner" may open, use or dig it; an empty owner admits nobody.
bool is_owner(engine::World& w, engine::Pos pos, engine::ObjectHandle player) {
  const engine::NodeMeta* m = w.find_meta(pos);
  // Without metadata there is no owner to compare, so the answer is no.
  if (!m) return false;
  const std::string owner = m->get_string("owner");
  return !owner.empty() && player.player_name() == owner;
}

engine::NodeDef locked_chest_def() {
  engine::NodeDef d = chest_common("Locked Chest", "grundel_chest_lock.png");
  d.on_construction = [](engine::World& w, engine::Pos pos) {
    engine::NodeMeta* m = w.meta(pos);
    if (!m) return;
    m->set_string("infotext", "Locked Chest");
    // The owner stays empty until after_place names the placer. A locked chest set without a
    // placer therefore refuses everybody.
    m->set_string("owner", "");
    m->inventory().set_size("main", 32);
  };
  d.after_place = [](engine::World& w, engine::Pos pos, engine::ObjectHandle placer,
                     engine::ItemStack&, const engine::PointedThing&) {
    engine::NodeMeta* m = w.meta(pos);
    if (!m) return false;
    const std::string owner = placer.player_name();
    m->set_string("owner", owner);
    m->set_string("infotext", "Locked Chest (owned by " + owner + ")");
    return false;
  };
  // Digging, moving items and opening the window all ask is_owner, so the three cannot disagree
  // about who is let in.
  d.dig_permission = is_owner;
  gate_inventory(d, is_owner);
  log_puts_and_takes(d, "locked chest");
  // No window is stored in this chest's metadata; it is sent to the owner alone from here. The
  // clicker's stack goes back unchanged either way.
  d.on_right_click = [](engine::World& w, engine::Pos pos, engine::Node,
                        engine::ObjectHandle clicker, engine::ItemStack stack,
                        const engine::PointedThing&) {
    if (is_owner(w, pos, clicker))
      w.show_window(clicker.player_name(), "grundel:chest_locked", locked_chest_window(pos));
    return stack;
  };
  // Explosions leave it and its contents alone.
  d.blast_handler = [](engine::World&, engine::Pos, double) {};
  return d;
}

}  // namespace

std::string chest_window() {
  return storage_window(engine::WindowInv::context());
}

std::string locked_chest_window(engine::Pos pos) {
  // Names the list by position, because this window is sent to a player by show_window and not
  // read from the node's metadata.
  return storage_window(engine::WindowInv::node(pos));
}

void load_node_chests(engine::Loader& l) {
  l.register_node("grundel:chest", chest_def());
  l.register_node("grundel:chest_locked", locked_chest_def());
}

}  // namespace grundel
