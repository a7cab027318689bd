// The player's refill slot: a creative player puts a stack in and it is filled up to its
// stack maximum, so it can be taken again and again.
#include "engine/core/log.h"
#include "engine/server/inventory_actions.h"
#include "mods/gannock/gannock.h"
#include "mods/gannock/units.h"

namespace gannock {

namespace {

// Asked again at each action, so a player who loses creative mode is refused from then on, even
// with the slot still there.
bool owner_in_creative(engine::World& w, const std::string& owner, engine::ObjectHandle player) {
  return player.player_name() == owner && is_creative(w, owner);
}

// Each callback holds its own copy of the owner's name, since it runs long after this function
// returns. The allow callbacks answer with a count: the full amount for the owner in creative
// mode, otherwise 0.
engine::DetachedCallbacks refill_callbacks(const std::string& owner) {
  engine::DetachedCallbacks cbs;
  cbs.allow_put = [owner](engine::World& w, const engine::InvSlot& slot, engine::ObjectHandle p) {
    return owner_in_creative(w, owner, p) ? slot.stack.count() : 0;
  };
  cbs.allow_take = [owner](engine::World& w, const engine::InvSlot& slot, engine::ObjectHandle p) {
    return owner_in_creative(w, owner, p) ? slot.stack.count() : 0;
  };
  cbs.allow_move = [owner](engine::World& w, const engine::InvMove& mv, engine::ObjectHandle p) {
    return owner_in_creative(w, owner, p) ? mv.count : 0;
  };
  cbs.on_put = [owner](engine::World& w, const engine::InvSlot& slot, engine::ObjectHandle) {
    engine::Inventory* inv =
        w.inventory(engine::InvLocation::of_detached(refill_inventory_name(owner)));
    if (!inv) return;
    // Works on the stack now in the slot: 1 of an item that stacks to 99 becomes 99. An empty slot
    // is left alone.
    engine::ItemStack s = inv->get_stack(slot.list, slot.index);
    if (s.empty()) return;
    s.set_count(s.stack_max(w.registry()));
    inv->set_stack(slot.list, slot.index, s);
  };
  return cbs;
}

}  // namespace

void make_refill_inventory(engine::World& w, const std::string& player) {
  const std::string name = refill_inventory_name(player);
  engine::Inventory* inv = w.create_detached_inventory(name, refill_callbacks(player), player);
  // Set on failure as well, so that the flag does not claim a slot that could not be made.
  player_state(w, player).has_refill = inv != nullptr;
  if (!inv) {
    w.log().error("gannock: the refill inventory \"" + name + "\" of " + player +
                  " is taken by another owner");
    return;
  }
  inv->set_size("main", 1);
}

}  // namespace gannock
