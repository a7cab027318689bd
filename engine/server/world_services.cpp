// The game services: digging, placing, drops, eating, and the replaceable slots (node drops,
// item throwing, protection, creative) with the protection violation report.
#include <cmath>

#include "engine/content/registry.h"
#include "engine/core/facing.h"
#include "engine/inventory/metadata.h"
#include "engine/map/map.h"
#include "engine/objects/objects.h"
#include "engine/server/callbacks.h"
#include "engine/server/dig_place.h"
#include "engine/server/players.h"
#include "engine/server/services.h"
#include "engine/server/sim.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

std::string package_of(std::string_view name) {
  // "test:stone" gives "test"; a name without a colon gives an empty package, the same value the
  // replaceable slots below pass to the guard.
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon));
}

// A node or item callback inside the guard, reported with its name and position.
template <class F>
bool def_call(World& w, const char* what, const std::string& name, Pos p, F&& fn) {
  // Callbacks hand back their result through variables captured by fn. Callers set those to a
  // fallback first, which stands if the callback does not finish.
  std::string label = std::string(what) + " of " + name + " at " + pos_to_string(p);
  return guarded_call(w, package_of(name), label, std::forward<F>(fn));
}

// Facedir nodes turn by the placer: a player's look direction, another object's yaw, or 0 without
// a valid placer. Wallmounted nodes turn by the clicked face alone: under (0,0,0) and above
// (0,1,0) give (0,-1,0), pointing at the surface that holds the node.
uint8_t facing_for(World& w, const NodeDef& def, ObjectHandle placer, const PointedThing& pt) {
  switch (def.paramtype2) {
    case StateUse::facedir:
    case StateUse::colorfacedir: {
      if (!placer.valid()) return 0;
      Vec3 look = placer.is_player() ? placer.get_look_dir() : yaw_to_dir(placer.get_yaw());
      return uint8_t(dir_to_facedir(look));
    }
    case StateUse::wallmounted:
    case StateUse::colorwallmounted:
      return uint8_t(dir_to_wallmounted(Vec3(pt.under - pt.above)));
    default:
      (void)w;
      return 0;
  }
}

}  // namespace

std::string_view dig_outcome_text(DigOutcome o) {
  switch (o) {
    case DigOutcome::dug:
      return "ok";
    case DigOutcome::not_loaded:
      return "not loaded";
    case DigOutcome::not_diggable:
      return "not diggable";
    case DigOutcome::protected_pos:
      return "protected";
    case DigOutcome::no_permission:
      return "not permitted";
    case DigOutcome::not_dug:
      return "not dug";
  }
  return "?";
}

// Four outcomes share "ok", so this text does not tell whether a node was placed; compare the
// PlaceOutcome for that.
std::string_view place_outcome_text(PlaceOutcome o) {
  switch (o) {
    case PlaceOutcome::placed:
    case PlaceOutcome::right_clicked:
    case PlaceOutcome::item_handled:
      return "ok";
    case PlaceOutcome::nothing:
      return "nothing to place";
    case PlaceOutcome::not_loaded:
      return "not loaded";
    case PlaceOutcome::not_buildable:
      return "cannot build there";
    case PlaceOutcome::protected_pos:
      return "protected";
    case PlaceOutcome::no_support:
      return "nothing to attach it to";
    case PlaceOutcome::window_opened:
      return "ok";
  }
  return "?";
}

Services& World::services() {
  return *impl_->services;
}

// ---- digging ----

DigOutcome dig_node_outcome(World& w, Pos p, ObjectHandle digger) {
  // This copy of the node is what the callbacks receive to the end, including those that run after
  // the map has lost it.
  std::optional<Node> n = w.get_node_if_loaded(p);
  if (!n) return DigOutcome::not_loaded;
  const NodeDef& def = w.def(*n);
  const std::string name = w.node_name(*n);
  if (!def.diggable || n->content == CONTENT_IGNORE) return DigOutcome::not_diggable;
  std::string who = digger.player_name();
  // Protection is asked before dig_permission and on_dig, so a node's own callbacks don't run for
  // a protected position.
  if (w.is_protected(p, who)) {
    w.report_protection_violation(p, who);
    return DigOutcome::protected_pos;
  }
  if (def.dig_permission) {
    // Starts as false, so a permission callback that fails denies the dig.
    bool allowed = false;
    def_call(w, "dig_permission", name, p, [&] { allowed = def.dig_permission(w, p, digger); });
    if (!allowed) return DigOutcome::no_permission;
  }
  // A node with on_dig takes over the whole dig: tool wear, drops, removal, after_dig and the dig
  // hooks below are all skipped unless the callback brings them about itself.
  if (def.on_dig) {
    bool dug = false;
    def_call(w, "on_dig", name, p, [&] { dug = def.on_dig(w, p, *n, digger); });
    return dug ? DigOutcome::dug : DigOutcome::not_dug;
  }

  // The drops come from the tool as it was before this dig wore it.
  ItemStack wielded = digger.get_wielded_item();
  std::vector<ItemStack> drops = w.drops_of(*n, wielded.name());
  const ItemDef* idef = wielded.empty() ? nullptr : w.item_def(wielded.name());
  if (idef && digger.is_player()) {
    DigParams dp = dig_params(def.groups, wielded.tool_capabilities(w.registry()), wielded.wear());
    // after_use replaces the built-in wear and also runs for creative players. If it returns
    // nothing, the wielded stack stays as it is.
    if (idef->after_use) {
      std::optional<ItemStack> used;
      def_call(w, "after_use", idef->name, p,
               [&] { used = idef->after_use(w, wielded, digger, *n, dp); });
      if (used) digger.set_wielded_item(*used);
    } else if (idef->tool_capabilities && dp.wear > 0 && !w.is_creative(who)) {
      // wielded is a copy, so the wear counts only once the stack is set back on the digger.
      wielded.add_wear(dp.wear);
      digger.set_wielded_item(wielded);
    }
  }

  // Drops are handed out while the node still stands in the map, so a handler can look at it
  // there.
  w.handle_node_drops(p, drops, digger);
  // Copied before the removal because after_dig gets the old metadata when the node is already
  // gone. A node without metadata passes an empty one.
  NodeMeta old_meta;
  if (const NodeMeta* m = w.find_meta(p)) old_meta = *m;
  w.remove_node(p);
  if (def.after_dig)
    def_call(w, "after_dig", name, p, [&] { def.after_dig(w, p, *n, old_meta, digger); });
  auto& hooks = w.impl().callbacks->dignode;
  // The size is read again each turn, so a hook appended by a running hook is called in the same
  // pass.
  for (size_t i = 0; i < hooks.size(); ++i) {
    auto& cb = hooks[i];
    guarded_call(w, cb.package, "dig hook", [&] { cb.fn(w, p, *n, digger); });
  }
  return DigOutcome::dug;
}

bool World::dig_node(Pos p, ObjectHandle digger) {
  // A refused or failed on_dig counts as false too; callers that need the reason use
  // dig_node_outcome().
  return dig_node_outcome(*this, p, digger) == DigOutcome::dug;
}

// ---- placing ----

namespace {

// Watches the map and the objects while a place service runs, for its report.
class PlaceWatch : public MapChangeSink {
 public:
  // Remembers the next free object id, so that fill() can tell objects made during the placing
  // from older ones.
  explicit PlaceWatch(World& w) : w_(w), first_id_(w.impl().objects->next_id()) {
    w_.impl().map->add_sink(this);
  }
  // Covers leaving early by an exception. On the normal path fill() has already removed the sink,
  // so remove_sink() is called a second time here.
  ~PlaceWatch() override { w_.impl().map->remove_sink(this); }
  // The map holds this object's address as a sink, so a copy would not be registered and would
  // still unregister itself.
  PlaceWatch(const PlaceWatch&) = delete;
  PlaceWatch& operator=(const PlaceWatch&) = delete;

  // Keeps one entry per position, with the first before and the latest after: air to stone to dirt
  // is recorded as air to dirt. When the list is full, known positions are still updated, and a
  // new one just sets more_.
  void node_changed(Pos p, Node old_node, Node new_node) override {
    for (PlaceChange& c : changes_)
      if (c.pos == p) {
        c.after = new_node;
        return;
      }
    if (changes_.size() < PLACE_CHANGES_MAX)
      changes_.push_back({p, old_node, new_node});
    else
      more_ = true;
  }

  // Stops watching first, then leaves out positions that ended as they began, such as air to stone
  // and back to air. The comparison covers content and state only.
  void fill(PlaceReport& r) {
    w_.impl().map->remove_sink(this);
    auto same = [](Node a, Node b) { return a.content == b.content && a.state == b.state; };
    for (const PlaceChange& c : changes_)
      if (!same(c.before, c.after)) r.changes.push_back(c);
    r.more_changes = more_;
    ObjectManager& om = *w_.impl().objects;
    // Relies on ids being handed out in rising order: with first_id_ 12 and next_id() 15 it looks
    // at 12, 13 and 14. Objects already gone and players are left out.
    for (ObjectId id = first_id_; id < om.next_id(); ++id)
      if (const Object* o = om.get(id); o && !o->is_player) r.added.push_back(id);
  }

 private:
  World& w_;
  ObjectId first_id_;
  std::vector<PlaceChange> changes_;
  bool more_ = false;
};

PlaceReport place_item_unwatched(World& w, ItemStack stack, ObjectHandle placer,
                                 const PointedThing& pointed, std::optional<uint8_t> state);

}  // namespace

// The watch must exist before the placing starts. As it listens to the map and not to the code
// path, changes made by right-click and on_place callbacks are reported as well.
PlaceReport place_item_report(World& w, ItemStack stack, ObjectHandle placer,
                              const PointedThing& pointed, std::optional<uint8_t> state) {
  PlaceWatch watch(w);
  PlaceReport r = place_item_unwatched(w, std::move(stack), placer, pointed, state);
  watch.fill(r);
  return r;
}

namespace {

PlaceReport place_item_unwatched(World& w, ItemStack stack, ObjectHandle placer,
                                 const PointedThing& pointed, std::optional<uint8_t> state) {
  if (pointed.type == PointedThing::Type::node) {
    std::optional<Node> under = w.get_node_if_loaded(pointed.under);
    if (!under) return {stack, PlaceOutcome::not_loaded, {}};
    const NodeDef& udef = w.def(*under);
    // Comes before the check for an empty stack, so an empty hand can right-click too. Sneaking
    // skips it, which lets a player build against a node that reacts to clicks.
    if (udef.on_right_click && !placer.get_player_control().sneak) {
      ItemStack result = stack;
      def_call(w, "on_right_click", w.node_name(*under), pointed.under, [&] {
        result = udef.on_right_click(w, pointed.under, *under, placer, stack, pointed);
      });
      return {result, PlaceOutcome::right_clicked, {}};
    }
  }
  if (stack.empty()) return {stack, PlaceOutcome::nothing, {}};
  const ItemDef* idef = w.item_def(stack.name());
  if (!idef) return {stack, PlaceOutcome::nothing, {}};
  if (idef->on_place) {
    // No returned stack means the callback left it unchanged. The outcome is item_handled either
    // way, and the built-in placing, with its state argument, is not reached.
    std::optional<ItemStack> result;
    def_call(w, "on_place", idef->name, pointed.under,
             [&] { result = idef->on_place(w, stack, placer, pointed); });
    return {result ? *result : stack, PlaceOutcome::item_handled, {}};
  }
  return place_node_item(w, std::move(stack), placer, pointed, state);
}

}  // namespace

PlaceReport place_node_item(World& w, ItemStack stack, ObjectHandle placer,
                            const PointedThing& pointed, std::optional<uint8_t> state) {
  if (pointed.type != PointedThing::Type::node || stack.empty())
    return {stack, PlaceOutcome::nothing, {}};
  const NodeDef* ndef = w.node_def(stack.name());
  if (!ndef) return {stack, PlaceOutcome::nothing, {}};
  std::optional<Node> under = w.get_node_if_loaded(pointed.under);
  if (!under) return {stack, PlaceOutcome::not_loaded, {}};
  // A buildable_to node that is pointed at gets replaced in its own position; otherwise the node
  // goes to the position above, which must then be buildable_to. Protection is checked for the
  // position chosen here.
  Pos target = pointed.under;
  if (!w.def(*under).buildable_to) {
    std::optional<Node> above = w.get_node_if_loaded(pointed.above);
    if (!above) return {stack, PlaceOutcome::not_loaded, {}};
    if (!w.def(*above).buildable_to) return {stack, PlaceOutcome::not_buildable, {}};
    target = pointed.above;
  }
  std::string who = placer.player_name();
  if (w.is_protected(target, who)) {
    w.report_protection_violation(target, who);
    return {stack, PlaceOutcome::protected_pos, {}};
  }
  // Read before set_node(), because the place hooks are told which node was replaced.
  Node old = w.get_node(target);
  // A given state wins over the computed facing even when it is 0, since the test is for presence
  // and not for value.
  Node placed{w.content_id(ndef->name), 0, state ? *state : facing_for(w, *ndef, placer, pointed)};
  // An attached node is not placed where it would drop off at once; the item stays.
  if (std::optional<Pos> holder = sim_state(w).falling.attached_support(target, placed)) {
    // An unloaded holder can't be judged, so the placing is refused instead of guessed at; a
    // loaded one has to be walkable to carry the node.
    std::optional<Node> h = w.get_node_if_loaded(*holder);
    if (!h) return {stack, PlaceOutcome::not_loaded, {}};
    if (!w.def(*h).walkable) return {stack, PlaceOutcome::no_support, {}};
  }
  if (!w.set_node(target, placed)) return {stack, PlaceOutcome::not_loaded, {}};

  // From here on the node stands, and callbacks decide only whether the item is used up. One true
  // result keeps it; the remaining hooks still run and can't undo that.
  bool take = true;
  if (ndef->after_place) {
    bool keep = false;
    def_call(w, "after_place", ndef->name, target,
             [&] { keep = ndef->after_place(w, target, placer, stack, pointed); });
    if (keep) take = false;
  }
  auto& hooks = w.impl().callbacks->placenode;
  for (size_t i = 0; i < hooks.size(); ++i) {
    auto& cb = hooks[i];
    bool keep = false;
    guarded_call(w, cb.package, "place hook",
                 [&] { keep = cb.fn(w, target, placed, placer, old, stack, pointed); });
    if (keep) take = false;
  }
  // Taken last, so the callbacks are handed the stack with the placed item still in it. A stack of
  // 5 comes back as 4, or as 5 for a creative player.
  if (take && !w.is_creative(who)) stack.take(1);
  return {stack, PlaceOutcome::placed, target};
}

ItemStack World::place_item(ItemStack stack, ObjectHandle placer, const PointedThing& pointed,
                            std::optional<uint8_t> state) {
  return place_item_report(*this, std::move(stack), placer, pointed, state).stack;
}

// ---- drops and eating ----

std::vector<ItemStack> World::drops_of(Node n, std::string_view tool_name) {
  // The engine:: prefix is required: inside the member, the plain name would find World::drops_of
  // itself.
  return engine::drops_of(registry(), def(n), tool_name, random());
}

ItemStack World::eat(int hp_change, std::string_view replace_with, ItemStack stack,
                     ObjectHandle user) {
  // Nothing is eaten for an empty stack, an invalid user or a dead player; the stack goes back
  // whole.
  if (stack.empty() || !user.valid()) return stack;
  if (user.is_player()) {
    Player* p = players().find(user.player_name());
    if (!p || p->dead) return stack;
  }
  int hp = user.get_hp();
  int max = user.properties() ? user.properties()->hp_max : hp;
  // Healing stops at the maximum but never lowers hp: 18 plus 5 with a maximum of 20 gives 20,
  // while 25 stays 25. Without properties the maximum is the current hp, so nothing heals. Damage
  // is not floored here: 3 minus 5 passes -2 to set_hp().
  int target = hp_change > 0 ? std::max(hp, std::min(hp + hp_change, max)) : hp + hp_change;
  if (target != hp) user.set_hp(target, "set_hp");
  // The item is used up even if hp did not change.
  stack.take(1);
  ItemStack rep = replace_with.empty() ? ItemStack() : ItemStack::parse(replace_with);
  if (!rep.empty()) {
    // After the last item the replacement takes the stack's place. Otherwise it goes to the "main"
    // list, and what doesn't fit, or all of it for a user without an inventory, is thrown one node
    // above the user's position.
    if (stack.empty()) {
      stack = rep;
    } else {
      Inventory* inv = user.get_inventory();
      ItemStack left = inv ? inv->add_item("main", rep) : rep;
      if (!left.empty()) throw_item(user.get_pos() + Vec3{0, 1, 0}, left);
    }
  }
  return stack;
}

// ---- the replaceable slots ----

void World::handle_node_drops(Pos p, const std::vector<ItemStack>& drops, ObjectHandle digger) {
  auto& slot = impl_->services->node_drop;
  // With no handler set the drops are simply gone; nothing here puts them in an inventory or into
  // the world.
  if (slot) guarded_call(*this, "", "node-drop handler", [&] { slot(*this, p, drops, digger); });
}

ObjectHandle World::throw_item(Vec3 pos, const ItemStack& stack) {
  auto& slot = impl_->services->throw_item;
  // Stays empty if no thrower is set or the stack is empty, so callers must test the handle.
  ObjectHandle h;
  if (slot && !stack.empty())
    guarded_call(*this, "", "item thrower", [&] { h = slot(*this, pos, stack); });
  return h;
}

bool World::is_protected(Pos p, std::string_view player_name) {
  auto& slot = impl_->services->is_protected;
  // Without a handler in the slot, no position is protected.
  bool prot = false;
  if (slot)
    guarded_call(*this, "", "protection query", [&] { prot = slot(*this, p, player_name); });
  return prot;
}

void World::report_protection_violation(Pos p, std::string_view player_name) {
  // One owned copy of the name serves all the callbacks, independent of the buffer behind the
  // caller's view.
  std::string name(player_name);
  auto& list = impl_->callbacks->protection_violation;
  for (size_t i = 0; i < list.size(); ++i) {
    auto& cb = list[i];
    guarded_call(*this, cb.package, "protection violation callback",
                 [&] { cb.fn(*this, p, name); });
  }
}

bool World::is_creative(std::string_view player_name) {
  auto& slot = impl_->services->is_creative;
  // Without a handler nobody is creative, so tools wear and placed items are used up.
  bool creative = false;
  if (slot) guarded_call(*this, "", "creative query", [&] { creative = slot(*this, player_name); });
  return creative;
}

}  // namespace engine
