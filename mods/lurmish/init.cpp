/*
 * Moves a dead player's "main" items into a bones node and registers that node with its rules.
 * on_die sets the node, then writes the owner and the items to its metadata; the take rule later
 * compares that owner, and the dig rule looks at that same list.
 */
#include "engine/content/defs.h"
#include "engine/inventory/metadata.h"
#include "engine/server/players.h"
#include "mods/lurmish/lurmish.h"

namespace lurmish {

namespace {

void on_die(engine::World& w, engine::ObjectHandle player, const std::string&) {
  const std::string name = player.player_name();
  engine::Player* rec = w.player_record(name);
  if (!rec) return;
  const engine::Pos p = engine::round_to_node(player.get_pos());
  auto here = w.get_node_if_loaded(p);
  // With the cell not loaded or already built on, no bones are made and the items stay where they
  // are.
  if (!here || !w.def(*here).buildable_to) return;
  if (!w.set_node(p, bones)) return;
  engine::NodeMeta* meta = w.meta(p);
  if (!meta) return;
  meta->set_string("owner", name);
  meta->set_string("infotext", name + "'s bones");
  engine::Inventory& inv = meta->inventory();
  // The list gets its slots before the loop, because add_item can only fill slots that exist.
  inv.set_size("main", bones_slots);
  for (int i = 0; i < rec->inventory.get_size("main"); ++i) {
    engine::ItemStack s = rec->inventory.get_stack("main", i);
    if (s.empty()) continue;
    engine::ItemStack left = inv.add_item("main", s);
    // What did not fit goes back to the slot it came from; after a full move left is empty and
    // clears the slot. So no item is lost or doubled.
    rec->inventory.set_stack("main", i, left);
  }
}

}  // namespace

void load(engine::Loader& l) {
  engine::NodeDef d;
  d.description = "Bones";
  d.tiles = {"lurmish_top.png", "lurmish_bottom.png", "lurmish_side.png"};
  d.groups = {{"dig_immediate", 2}};
  // Only the owner takes from his bones.
  d.allow_inventory_take = [](engine::World& w, engine::Pos p, const engine::InvSlot& slot,
                              engine::ObjectHandle player) {
    const engine::NodeMeta* m = w.find_meta(p);
    return m && m->get_string("owner") == player.player_name() ? slot.stack.count() : 0;
  };
  d.allow_inventory_put = [](engine::World&, engine::Pos, const engine::InvSlot&,
                             engine::ObjectHandle) { return 0; };
  d.allow_inventory_move = [](engine::World&, engine::Pos, const engine::InvMove&,
                              engine::ObjectHandle) { return 0; };
  // Dug only once emptied, so that no item goes with the node.
  d.dig_permission = [](engine::World& w, engine::Pos p, engine::ObjectHandle) {
    const engine::NodeMeta* m = w.find_meta(p);
    // Bones without metadata hold no items and may be dug by anyone.
    return !m || m->inventory().is_empty("main");
  };
  l.register_node(bones, std::move(d));
  l.register_on_dieplayer(on_die);
}

}  // namespace lurmish
