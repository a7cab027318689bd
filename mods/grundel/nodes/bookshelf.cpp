/*
 * Registers a bookshelf whose 16 slots hold one book each. Construction writes the window and the
 * list size into the node's metadata, which the later callbacks read. Puts and moves both ask
 * books_admitted how many items may pass, while takes check protection alone. The on_inventory
 * callbacks only log transfers, and a shelf that still holds books cannot be dug.
 */
#include <string>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/window.h"
#include "engine/inventory/metadata.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

// Shared by the player's list and the hotbar background, which must line up.
constexpr double hotbar_y = 2.85;

// The context inventory means the node whose window is open, so the same text serves every shelf.
// The two listring entries pair the shelf with the player's main list for quick moves between
// them.
std::string bookshelf_window() {
  const engine::WindowInv shelf = engine::WindowInv::context();
  engine::Window f = gui_window_start({8, 7});
  f.list(shelf, "books", {0, 0.3}, {8, 2})
      .add(gui_player_main(hotbar_y, 4.08))
      .listring(shelf, "books")
      .listring(engine::WindowInv::current_player(), "main")
      .add_built(get_hotbar_bg(0, hotbar_y));
  return f.str();
}

void log_action(engine::World& w, engine::ObjectHandle player, const char* what, engine::Pos pos) {
  w.log().action(player.player_name() + " " + what + " bookshelf at " + engine::pos_to_string(pos));
}

// One book per slot: a book may go only into an empty slot, and only one of it.
int books_admitted(engine::World& w, engine::Pos pos, const std::string& list, int index,
                   const engine::ItemStack& stack, engine::ObjectHandle player) {
  // Returns the number of items let through, with 0 as a refusal.
  if (w.is_protected(pos, player.player_name())) return 0;
  const engine::NodeMeta* m = w.find_meta(pos);
  if (!m || list != "books") return 0;
  // Goes by group and not by name, so written books are admitted as well as blank ones.
  if (stack.empty() || w.item_group(stack.name(), "book") == 0) return 0;
  // With three books in hand and an empty slot this gives 1, and two stay in the hand.
  return m->inventory().get_stack(list, index).empty() ? 1 : 0;
}

}  // namespace

void load_node_bookshelf(engine::Loader& l) {
  engine::NodeDef d;
  d.description = "Bookshelf";
  d.tiles = {"grundel_wood.png", "grundel_wood.png", "grundel_bookshelf.png"};
  d.is_ground_content = false;
  d.groups = {{"choppy", 3}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}, {"fuel", 29}};
  d.node_sounds = node_sound_wood_defaults();
  d.on_construction = [](engine::World& w, engine::Pos pos) {
    engine::NodeMeta* m = w.meta(pos);
    if (!m) return;
    m->set_string("formspec", bookshelf_window());
    // Must match the 8 by 2 grid in bookshelf_window.
    m->inventory().set_size("books", 16);
  };
  d.dig_permission = [](engine::World& w, engine::Pos pos, engine::ObjectHandle) {
    const engine::NodeMeta* m = w.find_meta(pos);
    // A shelf without metadata holds nothing and may be dug.
    return !m || m->inventory().is_empty("books");
  };
  d.allow_inventory_put = [](engine::World& w, engine::Pos pos, const engine::InvSlot& slot,
                             engine::ObjectHandle player) {
    return books_admitted(w, pos, slot.list, slot.index, slot.stack, player);
  };
  d.allow_inventory_move = [](engine::World& w, engine::Pos pos, const engine::InvMove& mv,
                              engine::ObjectHandle player) {
    const engine::NodeMeta* m = w.find_meta(pos);
    if (!m) return 0;
    // A move names only its slots, so the stack is read from the source slot to be judged like a
    // put.
    const engine::ItemStack source = m->inventory().get_stack(mv.from_list, mv.from_index);
    return books_admitted(w, pos, mv.to_list, mv.to_index, source, player);
  };
  d.allow_inventory_take = [](engine::World& w, engine::Pos pos, const engine::InvSlot& slot,
                              engine::ObjectHandle player) {
    // Whatever was asked for may leave at once, unless the place is protected from this player.
    return w.is_protected(pos, player.player_name()) ? 0 : slot.stack.count();
  };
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
  l.register_node("grundel:bookshelf", std::move(d));
}

}  // namespace grundel
