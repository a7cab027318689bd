#pragma once
// Inventory actions a player makes: moving items between any two inventory slots (the
// player's own lists, node lists within reach, detached inventories the player may see),
// dropping, and crafting. Every action asks the permission callbacks of both ends before
// anything changes, then tells the notification callbacks:
//   node lists      the node definition's allow_inventory_* / on_inventory_*
//   player lists    the registered player-inventory callbacks ("move", "put", "take")
//   detached        the inventory's DetachedCallbacks
// A permission answers a count: 0 refuses, -1 is unlimited (a take of -1 gives the items
// without removing them), more than the stack is clamped. A partial move leaves the rest in
// the source: nothing is ever duplicated or lost.
#include <functional>
#include <string>
#include <vector>

#include "engine/content/defs.h"
#include "engine/server/world.h"

namespace engine {

struct DetachedCallbacks {
  std::function<int(World&, const InvMove&, ObjectHandle player)> allow_move;
  std::function<int(World&, const InvSlot&, ObjectHandle player)> allow_put, allow_take;
  std::function<void(World&, const InvMove&, ObjectHandle player)> on_move;
  std::function<void(World&, const InvSlot&, ObjectHandle player)> on_put, on_take;
};

// What the craft callbacks see. Crafting answers a replacement result or nothing.
struct CraftEvent {
  ObjectHandle player;
  ItemStack result;
  std::vector<ItemStack> old_grid;  // the grid before the craft (or as predicted)
  InvLocation inventory;            // where the grid lives
  int width = 3;
};

// The answer of every client action: ok, or the reason it was refused.
struct ActionResult {
  bool ok = false;
  std::string message;  // "ok" or the refusal reason
  int count = 0;        // items moved, dropped or crafted
  explicit operator bool() const { return ok; }
  static ActionResult done(int count = 0) { return {true, "ok", count}; }
  static ActionResult refused(std::string why) { return {false, std::move(why), 0}; }
};

// One inventory slot. A player location with an empty name is the acting player.
struct InvEnd {
  InvLocation loc;
  std::string list;
  int index = 0;
};

// Moves `count` items (0: the whole stack) from one slot to another. A whole stack moved
// onto a different item swaps the two when both directions are allowed in full (the player's
// "craftresult" and "craftpreview" take nothing back); otherwise it goes to a slot of that
// list holding the same item with room, else an empty one, or nowhere. Moving out of the
// player's "craftpreview" crafts once first.
ActionResult inventory_move(World& w, ObjectHandle player, const InvEnd& from, const InvEnd& to,
                            int count = 0);
// Drops `count` items (0: the whole stack): the item's on_drop, or thrown through the
// throw_item service in front of the player. Nothing leaves the slot when nothing was thrown.
ActionResult inventory_drop(World& w, ObjectHandle player, const InvEnd& from, int count = 0);
// Crafts up to `count` times from the player's "craft" grid into "craftresult": one set of
// ingredients per craft, replacements into "main" (or thrown), the craft callbacks.
ActionResult inventory_craft(World& w, ObjectHandle player, int count = 1);
// Fills the player's "craftpreview" from the grid (with the craft-predict callbacks).
void craft_predict(World& w, ObjectHandle player);

}  // namespace engine
