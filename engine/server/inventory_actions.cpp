// Inventory actions: every end is resolved and checked for the acting player, every
// permission of both ends is asked before anything changes, the ends are looked up again
// afterwards (a callback may have changed them) and only then the items move.
#include "engine/server/inventory_actions.h"

#include <algorithm>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/server/callbacks.h"
#include "engine/server/players.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

// Bounds the loop in inventory_craft, where each round runs every registered craft callback. The
// requested count is clamped into 1..1000, so 0 or a negative count still tries one craft.
constexpr int MAX_CRAFTS_PER_ACTION = 1000;

// One side of an action as open_end resolved it. The pointers lead into live world and player
// state, so they are good until a callback runs; the actions therefore call open_end again before
// they write. A set node marks a node list, and the allow_ and on_ helpers below pick their
// callbacks by it.
struct End {
  InvEnd at;
  Inventory* inv = nullptr;
  const NodeDef* node = nullptr;
  std::string node_name;
  DetachedCallbacks detached;  // a copy: a callback may remove the inventory itself
};

// Compares no name, so it is meant for an End that open_end has accepted: by then a player
// location can be nobody's but the acting player's.
bool own_list(const End& e, std::string_view list) {
  return e.at.loc.kind == InvLocation::Kind::player && e.at.list == list;
}

// -1 stays unlimited; other negatives refuse; more than asked is clamped.
int normalize(int answer, int count) {
  // The test for -1 has to come before the one for negatives. With a count of 10, an answer of 50
  // becomes 10, -5 becomes 0 and 3 stays 3.
  if (answer == -1) return -1;
  if (answer < 0) return 0;
  return std::min(answer, count);
}

// Returns null exactly when it has written a refusal to why. A dead player is found but still
// refused, so callers need just the one null check.
Player* acting_player(World& w, ObjectHandle h, ActionResult& why) {
  Player* p = h.is_player() ? w.players().find(h.player_name()) : nullptr;
  if (!p)
    why = ActionResult::refused("no such player");
  else if (p->dead)
    why = ActionResult::refused("dead");
  return p && !p->dead ? p : nullptr;
}

// Starts from a fresh End, so the same variable can be resolved a second time after the callbacks.
// On a refusal out may be half filled and must not be used.
ActionResult open_end(World& w, Player& p, ObjectHandle h, const InvEnd& e, End& out) {
  out = End{};
  out.at = e;
  switch (e.loc.kind) {
    case InvLocation::Kind::player:
      // An empty name stands for the acting player. The real name is written into out, so later
      // code sees a concrete location.
      if (!e.loc.name.empty() && e.loc.name != p.name)
        return ActionResult::refused("not your inventory");
      out.at.loc.name = p.name;
      out.inv = &p.inventory;
      break;
    case InvLocation::Kind::node: {
      if (!w.has_privilege(p.name, "interact"))
        return ActionResult::refused("missing privilege: interact");
      // Asked before the reach test, so a far position that is not loaded answers "not loaded" and
      // not "out of reach".
      std::optional<Node> n = w.get_node_if_loaded(e.loc.pos);
      if (!n) return ActionResult::refused("not loaded");
      if (!within_reach(w, h, Vec3(e.loc.pos))) return ActionResult::refused("out of reach");
      out.node = &w.def(*n);
      out.node_name = w.node_name(*n);
      out.inv = w.inventory(e.loc);
      break;
    }
    case InvLocation::Kind::detached: {
      if (!w.has_privilege(p.name, "interact"))
        return ActionResult::refused("missing privilege: interact");
      DetachedInventory* d = w.players().detached(e.loc.name);
      if (!d) return ActionResult::refused("no such inventory");
      // An empty only_player means the inventory is shared; otherwise the name has to match
      // exactly.
      if (!d->only_player.empty() && d->only_player != p.name)
        return ActionResult::refused("not your inventory");
      out.inv = &d->inventory;
      out.detached = d->callbacks;
      break;
    }
  }
  // The three kinds meet here. A node without an inventory arrives as null, and valid slots run
  // from 0 to size - 1: a list of 32 refuses index 32. The list is checked first because the size
  // is asked by its name.
  if (!out.inv) return ActionResult::refused("no such inventory");
  if (!out.inv->has_list(e.list)) return ActionResult::refused("no such list");
  if (e.index < 0 || e.index >= out.inv->get_size(e.list))
    return ActionResult::refused("no such slot");
  return ActionResult::done();
}

// Names the callback and its place for guarded_call, for example "on_take of detached 'creative'".
std::string label(const End& e, const char* what) {
  std::string s = what;
  if (e.node) s += " of " + e.node_name + " at " + pos_to_string(e.at.loc.pos);
  if (e.at.loc.kind == InvLocation::Kind::detached) s += " of detached '" + e.at.loc.name + "'";
  return s;
}

// "t:chest" gives "t". A name without a colon gives an empty string, and so does the empty
// node_name of a detached end.
std::string package_of(std::string_view name) {
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon));
}

// A permission callback; a failing one refuses.
template <class F>
int ask(World& w, const End& e, const char* what, int count, F&& fn) {
  // The answer is used only if the guarded call succeeded; a failure returns 0, which the callers
  // treat as a refusal.
  int answer = 0;
  if (!guarded_call(w, package_of(e.node_name), label(e, what), [&] { answer = fn(); })) return 0;
  return normalize(answer, count);
}

// The result of the guarded call is ignored: the items have already moved when this runs, so a
// failing notification cannot undo the action.
template <class F>
void tell(World& w, const End& e, const char* what, F&& fn) {
  guarded_call(w, package_of(e.node_name), label(e, what), std::forward<F>(fn));
}

// The player-inventory callbacks: the smallest answer counts; an unlimited answer means "all"
// since a player's list is never an endless source.
int ask_player(World& w, ObjectHandle h, const std::string& action, const InvMove& mv,
               const InvSlot& slot, int count) {
  // Starting from count means that everything is allowed when no callback is registered. For 10
  // items, the answers -1, 4 and 7 give 4. A failing callback ends the loop with 0 at once, while
  // a plain 0 still lets the later ones be asked.
  int allowed = count;
  auto& list = w.impl().callbacks->allow_player_inventory_action;
  for (size_t i = 0; i < list.size(); ++i) {
    auto& cb = list[i];
    int answer = 0;
    if (!guarded_call(w, cb.package, "player inventory permission",
                      [&] { answer = cb.fn(w, h, action, mv, slot); }))
      return 0;
    int n = normalize(answer, count);
    allowed = std::min(allowed, n == -1 ? count : n);
  }
  return allowed;
}

// A failing callback does not keep the later ones from being told.
void tell_player(World& w, ObjectHandle h, const std::string& action, const InvMove& mv,
                 const InvSlot& slot) {
  auto& list = w.impl().callbacks->player_inventory_action;
  for (size_t i = 0; i < list.size(); ++i) {
    auto& cb = list[i];
    guarded_call(w, cb.package, "player inventory callback",
                 [&] { cb.fn(w, h, action, mv, slot); });
  }
}

// Of the three permission helpers this one alone can return -1, and callers must then copy the
// items instead of removing them. An end without a callback allows the whole count, and a player
// list answers a real number because ask_player has already turned -1 into one.
int allow_take(World& w, const End& e, const InvSlot& slot, ObjectHandle h) {
  int count = slot.stack.count();
  if (e.node) {
    if (!e.node->allow_inventory_take) return count;
    return ask(w, e, "allow_inventory_take", count,
               [&] { return e.node->allow_inventory_take(w, e.at.loc.pos, slot, h); });
  }
  if (e.at.loc.kind == InvLocation::Kind::detached) {
    if (!e.detached.allow_take) return count;
    return ask(w, e, "allow_take", count, [&] { return e.detached.allow_take(w, slot, h); });
  }
  return ask_player(w, h, "take", {}, slot, count);
}

// An unlimited answer has no special meaning for a put, so it is folded into the full count at the
// end and callers can compare the result directly.
int allow_put(World& w, const End& e, const InvSlot& slot, ObjectHandle h) {
  int count = slot.stack.count();
  int n = count;
  if (e.node) {
    if (e.node->allow_inventory_put)
      n = ask(w, e, "allow_inventory_put", count,
              [&] { return e.node->allow_inventory_put(w, e.at.loc.pos, slot, h); });
  } else if (e.at.loc.kind == InvLocation::Kind::detached) {
    if (e.detached.allow_put)
      n = ask(w, e, "allow_put", count, [&] { return e.detached.allow_put(w, slot, h); });
  } else {
    n = ask_player(w, h, "put", {}, slot, count);
  }
  return n == -1 ? count : n;
}

// Covers both slots when they lie in one inventory, so a single question replaces the take and put
// pair. An answer of -1 becomes the full count, which means a move inside one inventory does not
// copy.
int allow_move(World& w, const End& e, const InvMove& mv, ObjectHandle h) {
  int n = mv.count;
  if (e.node) {
    if (e.node->allow_inventory_move)
      n = ask(w, e, "allow_inventory_move", mv.count,
              [&] { return e.node->allow_inventory_move(w, e.at.loc.pos, mv, h); });
  } else if (e.at.loc.kind == InvLocation::Kind::detached) {
    if (e.detached.allow_move)
      n = ask(w, e, "allow_move", mv.count, [&] { return e.detached.allow_move(w, mv, h); });
  } else {
    n = ask_player(w, h, "move", mv, {}, mv.count);
  }
  return n == -1 ? mv.count : n;
}

// Expects the stack that really moved, not the one that was asked for, and an End resolved after
// the permission callbacks ran.
void on_take(World& w, const End& e, const InvSlot& slot, ObjectHandle h) {
  if (e.node) {
    if (e.node->on_inventory_take)
      tell(w, e, "on_inventory_take", [&] { e.node->on_inventory_take(w, e.at.loc.pos, slot, h); });
  } else if (e.at.loc.kind == InvLocation::Kind::detached) {
    if (e.detached.on_take) tell(w, e, "on_take", [&] { e.detached.on_take(w, slot, h); });
  } else {
    tell_player(w, h, "take", {}, slot);
  }
}

void on_put(World& w, const End& e, const InvSlot& slot, ObjectHandle h) {
  if (e.node) {
    if (e.node->on_inventory_put)
      tell(w, e, "on_inventory_put", [&] { e.node->on_inventory_put(w, e.at.loc.pos, slot, h); });
  } else if (e.at.loc.kind == InvLocation::Kind::detached) {
    if (e.detached.on_put) tell(w, e, "on_put", [&] { e.detached.on_put(w, slot, h); });
  } else {
    tell_player(w, h, "put", {}, slot);
  }
}

void on_move(World& w, const End& e, const InvMove& mv, ObjectHandle h) {
  if (e.node) {
    if (e.node->on_inventory_move)
      tell(w, e, "on_inventory_move", [&] { e.node->on_inventory_move(w, e.at.loc.pos, mv, h); });
  } else if (e.at.loc.kind == InvLocation::Kind::detached) {
    if (e.detached.on_move) tell(w, e, "on_move", [&] { e.detached.on_move(w, mv, h); });
  } else {
    tell_player(w, h, "move", mv, {});
  }
}

// Counts do not matter here. Wear and metadata do: dirt carrying a "mark" string does not merge
// with plain dirt, because joining the two would lose the difference.
bool mergeable(const ItemStack& a, const ItemStack& b) {
  return a.name() == b.name() && a.wear() == b.wear() && a.meta() == b.meta();
}

// The first slot of `list` (other than `skip`) holding an item `s` merges with and having
// room, else the first empty one.
std::optional<int> slot_for(const Inventory& inv, const std::string& list, const ItemStack& s,
                            const Registry& reg, int skip) {
  // Two passes make a matching stack win over an earlier empty slot. With stone in slots 0 and 1
  // and 3 planks in slot 5, planks go to slot 5 and not to slot 2. The skipped slot is the source,
  // which would otherwise match itself.
  const int size = inv.get_size(list);
  for (int i = 0; i < size; ++i) {
    ItemStack here = inv.get_stack(list, i);
    if (i != skip && !here.empty() && mergeable(here, s) && here.count() < here.stack_max(reg))
      return i;
  }
  for (int i = 0; i < size; ++i)
    if (i != skip && inv.get_stack(list, i).empty()) return i;
  return std::nullopt;
}

// Into the player's main list, the rest thrown at the player.
void give_or_throw(World& w, Player& p, ObjectHandle h, const ItemStack& s) {
  if (s.empty()) return;
  ItemStack left = p.inventory.add_item("main", s);
  if (!left.empty()) w.throw_item(eye_position(h), left);
}

}  // namespace

ActionResult inventory_move(World& w, ObjectHandle h, const InvEnd& from, const InvEnd& to,
                            int count) {
  ActionResult why;
  Player* p = acting_player(w, h, why);
  if (!p) return why;
  if (count < 0) return ActionResult::refused("bad count");
  // Works on the request as it came in, where an empty name still means the acting player;
  // own_list needs a resolved End.
  auto own = [&](const InvEnd& e, std::string_view list) {
    return e.loc.kind == InvLocation::Kind::player &&
           (e.loc.name.empty() || e.loc.name == p->name) && e.list == list;
  };
  if (own(to, "craftpreview") || own(to, "craftresult"))
    return ActionResult::refused("cannot put there");
  // The preview holds a prediction, not items, so one real craft is made and the whole result slot
  // is moved instead. The requested count is not used: 4 planks already waiting plus 4 new ones
  // move as 8.
  if (own(from, "craftpreview")) {
    ActionResult crafted = inventory_craft(w, h, 1);
    if (!crafted) return crafted;
    return inventory_move(w, h, {InvLocation::of_player(p->name), "craftresult", 0}, to, 0);
  }

  End a, b;
  if (ActionResult r = open_end(w, *p, h, from, a); !r) return r;
  if (ActionResult r = open_end(w, *p, h, to, b); !r) return r;
  // Compares inventories, not lists. Going from "main" to "craft" of one player is therefore a
  // move with the move callbacks, not a take and a put.
  bool same = a.inv == b.inv;
  if (same && from.list == to.list && from.index == to.index)
    return ActionResult::refused("same slot");
  // Both stacks are kept as copies. They are what the permissions are asked about, and the second
  // look compares the slots with them.
  const ItemStack src = a.inv->get_stack(from.list, from.index);
  const ItemStack dst = b.inv->get_stack(to.list, to.index);
  if (src.empty()) return ActionResult::refused("nothing to move");
  const Registry& reg = w.registry();
  int n = count == 0 ? src.count() : std::min(count, src.count());
  bool swap = false;
  int room = n;
  if (dst.empty()) {
    room = std::min(n, src.stack_max(reg));
  } else if (mergeable(src, dst)) {
    // Ten stones onto a stack of 95 with a maximum of 99 leave room for 4. The lower bound of 0
    // covers a target already above its maximum.
    room = std::min(n, std::max(0, dst.stack_max(reg) - dst.count()));
    if (room == 0) return ActionResult::refused("no room");
  } else {
    // Only a whole stack can swap, since the rest of a split one would still occupy the slot the
    // other stack needs.
    if (n != src.count()) return ActionResult::refused("slot occupied");
    swap = true;
  }

  // Every permission first.
  ItemStack moving = src.peek(n);
  int allowed = 0;
  bool endless = false;
  InvMove mv{from.list, from.index, to.list, to.index, n};
  // A swap sends the other stack the other way, so it needs both directions in full; the
  // player's craft output lists take nothing back.
  bool swap_ok = !swap || !(own(from, "craftresult") || own(from, "craftpreview"));
  if (same) {
    allowed = allow_move(w, a, mv, h);
    // The way back is asked only after the way forward was granted in full, and it must be granted
    // in full as well.
    if (swap && swap_ok && allowed == n) {
      InvMove back{to.list, to.index, from.list, from.index, dst.count()};
      swap_ok = allow_move(w, a, back, h) == dst.count();
    }
  } else {
    int t = allow_take(w, a, {from.list, from.index, moving}, h);
    int u = allow_put(w, b, {to.list, to.index, moving}, h);
    endless = t == -1;
    // With an unlimited take the put alone decides: a take of -1 and a put of 3 for 10 items give
    // 3. Taking the plain minimum would give -1 and refuse.
    allowed = std::min(endless ? n : t, u);
    if (swap && swap_ok && allowed == n && !endless) {
      // An unlimited take of the returning stack answers -1, which differs from its count, so an
      // endless slot is not swapped away.
      int rt = allow_take(w, b, {to.list, to.index, dst}, h);
      int ru = allow_put(w, a, {from.list, from.index, dst}, h);
      swap_ok = rt == dst.count() && ru == dst.count();
    }
  }
  if (swap && (!swap_ok || allowed != n || endless)) {
    // No swap: the stack goes to a slot of that list holding the same item with room, else
    // to an empty one, or nowhere.
    std::optional<int> other =
        slot_for(*b.inv, to.list, src, reg, same && from.list == to.list ? from.index : -1);
    if (!other) return ActionResult::refused("slot occupied");
    // The new slot is empty or holds the same item, so the retry takes one of the plain branches
    // above. It asks every permission again, because the callbacks are told the slot.
    return inventory_move(w, h, from, {to.loc, to.list, *other}, count);
  }
  if (allowed <= 0) return ActionResult::refused("refused");

  // The callbacks may have changed anything: look again before moving.
  p = w.players().find(h.player_name());
  if (!p || p->dead) return ActionResult::refused("no such player");
  // Repeats the privilege, reach and ownership checks and renews the pointers. Any difference in
  // either stack, even in its count, refuses the action, since the answers were given for the old
  // contents.
  if (!open_end(w, *p, h, from, a) || !open_end(w, *p, h, to, b) || (a.inv == b.inv) != same ||
      !(a.inv->get_stack(from.list, from.index) == src) ||
      !(b.inv->get_stack(to.list, to.index) == dst))
    return ActionResult::refused("inventory changed");

  int moved = 0;
  if (swap) {
    a.inv->set_stack(from.list, from.index, dst);
    b.inv->set_stack(to.list, to.index, src);
    moved = n;
  } else {
    moved = std::min(allowed, room);
    ItemStack s = src;
    ItemStack taken = endless ? s.peek(moved) : s.take(moved);
    ItemStack d = dst;
    // What does not fit is subtracted from moved and added back to the source, so the sum of both
    // slots stays the same. An endless source keeps its stack, and the leftover copy is dropped.
    ItemStack left = d.add(taken, reg);
    moved -= left.count();
    if (!endless && !left.empty()) s.add(left, reg);
    if (!endless) a.inv->set_stack(from.list, from.index, s);
    b.inv->set_stack(to.list, to.index, d);
    // Cut down to what arrived, so the notifications below report the real amount.
    moving = src.peek(moved);
  }

  if (same) {
    mv.count = moved;
    on_move(w, a, mv, h);
  } else {
    // The put is told before the take, and the tests rely on this order. The take is told for an
    // endless source too, although its slot did not change.
    on_put(w, b, {to.list, to.index, moving}, h);
    on_take(w, a, {from.list, from.index, moving}, h);
    if (swap) {
      on_put(w, a, {from.list, from.index, dst}, h);
      on_take(w, b, {to.list, to.index, dst}, h);
    }
  }
  if (own_list(a, "craft") || own_list(b, "craft")) craft_predict(w, h);
  return ActionResult::done(moved);
}

ActionResult inventory_drop(World& w, ObjectHandle h, const InvEnd& from, int count) {
  ActionResult why;
  Player* p = acting_player(w, h, why);
  if (!p) return why;
  if (count < 0) return ActionResult::refused("bad count");
  // The preview is a prediction; dropping it would create items without using up the grid.
  if (from.loc.kind == InvLocation::Kind::player && from.list == "craftpreview")
    return ActionResult::refused("cannot drop from there");
  End a;
  if (ActionResult r = open_end(w, *p, h, from, a); !r) return r;
  const ItemStack src = a.inv->get_stack(from.list, from.index);
  if (src.empty()) return ActionResult::refused("nothing to drop");
  int n = count == 0 ? src.count() : std::min(count, src.count());
  int t = allow_take(w, a, {from.list, from.index, src.peek(n)}, h);
  if (t == 0) return ActionResult::refused("refused");
  bool endless = t == -1;
  int allowed = endless ? n : t;

  p = w.players().find(h.player_name());
  if (!p || p->dead) return ActionResult::refused("no such player");
  if (!open_end(w, *p, h, from, a) || !(a.inv->get_stack(from.list, from.index) == src))
    return ActionResult::refused("inventory changed");

  // A copy. The slot itself is written only after the drop worked, so the refusals below leave it
  // as it was.
  ItemStack rest = src;
  ItemStack give = endless ? rest.peek(allowed) : rest.take(allowed);
  Vec3 pos = eye_position(h);
  const ItemDef* def = w.item_def(give.name());
  ItemStack back;  // what the drop handler gave back
  if (def && def->on_drop) {
    // Set before the call and again on failure, so a failing handler counts as having given
    // everything back and the drop is refused.
    back = give;
    if (!guarded_call(w, package_of(def->name), "on_drop of " + def->name,
                      [&] { back = def->on_drop(w, give, h, pos); }))
      back = give;
  } else if (!w.throw_item(pos, give).valid()) {
    return ActionResult::refused("nothing thrown");
  }
  int dropped = give.count();
  // Of 3 items given, one handed back means 2 dropped. A different item handed back does not lower
  // the count, since the given ones are gone.
  if (mergeable(back, give)) dropped -= std::min(back.count(), give.count());
  if (dropped == 0 && !back.empty()) return ActionResult::refused("refused");
  if (!endless) {
    // With 7 in the slot, 3 given and 1 back, the slot ends at 5. What cannot join the rest goes
    // to the main list or is thrown.
    ItemStack left = rest.add(back, w.registry());
    a.inv->set_stack(from.list, from.index, rest);
    give_or_throw(w, *p, h, left);
  }
  on_take(w, a, {from.list, from.index, give.peek(dropped)}, h);
  if (own_list(a, "craft")) craft_predict(w, h);
  return ActionResult::done(dropped);
}

ActionResult inventory_craft(World& w, ObjectHandle h, int count) {
  ActionResult why;
  Player* p = acting_player(w, h, why);
  if (!p) return why;
  count = std::clamp(count, 1, MAX_CRAFTS_PER_ACTION);
  Inventory& inv = p->inventory;
  if (!inv.has_list("craft") || !inv.has_list("craftresult"))
    return ActionResult::refused("no craft grid");
  const Registry& reg = w.registry();
  std::string who = p->name;
  int crafted = 0;
  const char* reason = "nothing to craft";
  for (int i = 0; i < count; ++i) {
    // Found again by name each round, because the craft callbacks of the round before may have
    // changed the players.
    p = w.players().find(who);
    if (!p) break;
    Inventory& in = p->inventory;
    int width = in.get_width("craft") > 0 ? in.get_width("craft") : 3;
    std::vector<ItemStack> grid = in.get_list("craft");
    const std::vector<ItemStack> old = grid;
    std::optional<CraftOutput> out = craft_grid(reg, grid, width);
    if (!out) break;
    ItemStack slot = in.get_stack("craftresult", 0);
    // Tested with the recipe's own output before the grid is written, so a full result slot ends
    // the loop with the ingredients still in place.
    if (!slot.empty() && (!mergeable(slot, out->output) ||
                          slot.count() + out->output.count() > slot.stack_max(reg))) {
      reason = "no room";
      break;
    }
    in.set_list("craft", grid);
    CraftEvent ev{h, out->output, old, InvLocation::of_player(who), width};
    auto& list = w.impl().callbacks->craft;
    // The callbacks form a chain: each sees the result as the ones before it left it. The grid is
    // already reduced at this point, and old_grid shows what it was.
    for (size_t k = 0; k < list.size(); ++k) {
      auto& cb = list[k];
      std::optional<ItemStack> r;
      guarded_call(w, cb.package, "craft callback", [&] { r = cb.fn(w, ev); });
      if (r) ev.result = *r;
    }
    p = w.players().find(who);
    if (!p) break;
    // Read again because a callback may have touched the slot or answered a larger result than the
    // room test assumed; the surplus goes to the main list or is thrown.
    ItemStack now = p->inventory.get_stack("craftresult", 0);
    ItemStack left = now.add(ev.result, reg);
    p->inventory.set_stack("craftresult", 0, now);
    give_or_throw(w, *p, h, left);
    for (const ItemStack& rep : out->replacements) give_or_throw(w, *p, h, rep);
    ++crafted;
  }
  craft_predict(w, h);
  // The reason counts only when no craft worked at all. Five asked and one made is a success with
  // count 1.
  if (crafted == 0) return ActionResult::refused(reason);
  return ActionResult::done(crafted);
}

void craft_predict(World& w, ObjectHandle h) {
  Player* p = h.is_player() ? w.players().find(h.player_name()) : nullptr;
  if (!p || !p->inventory.has_list("craftpreview")) return;
  Inventory& inv = p->inventory;
  int width = inv.get_width("craft") > 0 ? inv.get_width("craft") : 3;
  std::vector<ItemStack> grid = inv.get_list("craft");
  // Works on a copy of the grid, so predicting uses up nothing.
  CraftResult r = w.registry().crafts().get_craft_result(CraftMethod::normal, width, grid);
  std::string who = p->name;
  CraftEvent ev{h, r.output, grid, InvLocation::of_player(who), width};
  auto& list = w.impl().callbacks->craft_predict;
  for (size_t k = 0; k < list.size(); ++k) {
    auto& cb = list[k];
    std::optional<ItemStack> res;
    guarded_call(w, cb.package, "craft-predict callback", [&] { res = cb.fn(w, ev); });
    if (res) ev.result = *res;
  }
  // Written even when no recipe matches, which clears an outdated preview.
  if ((p = w.players().find(who))) p->inventory.set_stack("craftpreview", 0, ev.result);
}

}  // namespace engine
