// The client stand-in: the server-side checks of every client action, then the game.
#include "engine/server/client.h"

#include <algorithm>
#include <cmath>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/inventory/metadata.h"
#include "engine/objects/objects.h"
#include "engine/server/callbacks.h"
#include "engine/server/chat.h"
#include "engine/server/dig_place.h"
#include "engine/server/outbox.h"
#include "engine/server/players.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

// The largest absolute value move_to accepts on each axis.
constexpr double MOVE_LIMIT = 31000;

ActionResult refused(std::string why) {
  return ActionResult::refused(std::move(why));
}
ActionResult ok() {
  return ActionResult::done();
}

// The package is the part before the first colon: "pkg:stone" gives "pkg". A name without a colon
// gives "", which report_callback_error logs as the engine.
std::string package_of(std::string_view name) {
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon));
}

// Reads back what node_window_name writes: "nodemeta:1,-2,3" gives (1, -2, 3). A missing number, a
// fourth one or trailing text gives nullopt, and submit_window then treats the name as an ordinary
// window.
std::optional<Pos> parse_node_window(std::string_view formname) {
  constexpr std::string_view prefix = "nodemeta:";
  if (formname.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string rest(formname.substr(prefix.size()));
  int32_t v[3];
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    size_t end = rest.find(',', at);
    // The first two numbers must be followed by a comma, and the third must not be.
    if ((i < 2) != (end != std::string::npos)) return std::nullopt;
    std::string part = rest.substr(at, i < 2 ? end - at : std::string::npos);
    // Seven characters hold 9999999 at most, so the value always fits in 32 bits.
    if (part.empty() || part.size() > 7) return std::nullopt;
    size_t used = 0;
    try {
      v[i] = std::stoi(part, &used);
    } catch (...) {
      return std::nullopt;
    }
    // stoi stops at the first character it cannot use: "12x" gives 12 with 2 of 3 characters used,
    // and is turned down here.
    if (used != part.size()) return std::nullopt;
    // After the third number end is npos, so this wraps to 0; the loop ends there and the value is
    // not read again.
    at = end + 1;
  }
  return Pos{v[0], v[1], v[2]};
}

// The distance from a point to a box (0 inside).
double box_distance(Vec3 p, const Aabb& b) {
  // Clamping each coordinate gives the point of the box nearest to p. With a box from -0.5 to 0.5
  // on each axis, (3, 0, 0) clamps to (0.5, 0, 0), a distance of 2.5.
  Vec3 c{std::clamp(p.x, b.min.x, b.max.x), std::clamp(p.y, b.min.y, b.max.y),
         std::clamp(p.z, b.min.z, b.max.z)};
  return p.distance(c);
}

}  // namespace

// parse_node_window must be able to read this format, so the two have to change together.
std::string node_window_name(Pos p) {
  return "nodemeta:" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z);
}

ObjectHandle Client::object() const {
  return w_->player(name_);
}

// Looked up by name on each call and null when there is no such player, so a record is best
// fetched again after code that may remove the player.
Player* Client::record() const {
  return w_->players().find(name_);
}

// The first gate of an action: answers the player's record, or null with the reason in `why`.
// Passing false for `interact` or `alive` skips that test. The order decides which reason is
// given: with both tests on, a dead player without the privilege is told "dead".
Player* Client::acting(ActionResult& why, bool interact, bool alive) const {
  Player* p = record();
  if (!p) {
    why = refused("no such player");
    return nullptr;
  }
  if (alive && p->dead) {
    why = refused("dead");
    return nullptr;
  }
  if (interact && !w_->has_privilege(name_, "interact")) {
    why = refused("missing privilege: interact");
    return nullptr;
  }
  return p;
}

// Compares the item the client says it holds with the one the server has in its hand. An empty
// name makes no claim and passes. Both names go through resolve first, so two names for the same
// item match; an empty hand matches no named item.
bool Client::wields(std::string_view item) const {
  if (item.empty()) return true;
  const Registry& reg = w_->registry();
  ItemStack held = object().get_wielded_item();
  return !held.empty() && reg.resolve(held.name()) == reg.resolve(item);
}

// The gate for acting on a node: it must be loaded, within reach and pointable, tested in that
// order. It only looks, so callers run it again after code that may have changed the node or the
// player.
ActionResult Client::check_node(Pos p) const {
  std::optional<Node> n = w_->get_node_if_loaded(p);
  if (!n) return refused("not loaded");
  ObjectHandle h = object();
  if (!within_reach(*w_, h, Vec3(p))) return refused("out of reach");
  const NodeDef& def = w_->def(*n);
  bool pointable = def.pointable;
  // A liquid that is not pointable by itself can still be pointed at with a held item whose
  // definition sets liquids_pointable. An empty hand has no definition here and is refused.
  if (!pointable && def.liquidtype != LiquidType::none) {
    ItemStack held = h.get_wielded_item();
    const ItemDef* idef = held.empty() ? nullptr : w_->item_def(held.name());
    pointable = idef && idef->liquids_pointable;
  }
  if (!pointable) return refused("not pointable");
  return ok();
}

ActionResult Client::check_object(ObjectId id) const {
  ObjectHandle h = object();
  ObjectHandle target = w_->object(id);
  if (!target.valid()) return refused("no such object");
  if (target == h) return refused("cannot point at yourself");
  const ObjectProperties* props = target.properties();
  if (!props || !props->pointable) return refused("not pointable");
  // The selection box is relative to the object, so it is first moved to the object's position.
  // Reach is measured from the eye to the nearest point of that box, so a large object can be hit
  // while its centre is farther away than the reach.
  Aabb box = props->selectionbox.offset(target.get_pos());
  if (box_distance(eye_position(h), box) > reach_of(*w_, h)) return refused("out of reach");
  return ok();
}

// ---- joining ----

ActionResult Client::join(std::string address) {
  std::string why;
  if (!w_->players().join(name_, &why, std::move(address))) return refused(why);
  return ok();
}

ActionResult Client::leave(bool timed_out) {
  if (!w_->players().leave(name_, timed_out)) return refused("no such player");
  return ok();
}

// ---- acting on the map ----

ActionResult Client::dig(Pos pos, std::string_view item) {
  ActionResult why;
  if (!acting(why)) return why;
  if (!wields(item)) return refused("not wielded");
  if (ActionResult r = check_node(pos); !r) return r;
  // A real client's dig begins with a punch of the node; the punch may change the node or
  // the player, so the dig checks again what is there now.
  punch_node_checked(pos);
  if (!acting(why)) return why;
  if (ActionResult r = check_node(pos); !r) return r;
  // Node, definition and held item are read after the punch, so the dig is judged by what is there
  // now.
  Node n = w_->get_node(pos);
  const NodeDef& def = w_->def(n);
  if (!def.diggable) return refused("not diggable");
  ItemStack held = object().get_wielded_item();
  // The node's groups are matched against the held item's capabilities and wear; an empty stack
  // goes the same way. This comes on top of the node's own diggable flag.
  DigParams dp = dig_params(def.groups, held.tool_capabilities(w_->registry()), held.wear());
  if (!dp.diggable) return refused("cannot dig");
  DigOutcome o = dig_node_outcome(*w_, pos, object());
  // Only `dug` is a success; the remaining outcomes go back to the caller as their text.
  if (o != DigOutcome::dug) return refused(std::string(dig_outcome_text(o)));
  return ok();
}

ActionResult Client::place(Pos under, Pos above, std::string_view item, PlaceReport* report) {
  PlaceReport scratch;
  PlaceReport& rep = report ? *report : scratch;
  // Reset before the first check, so a refusal leaves nothing from an earlier call in the caller's
  // report.
  rep = PlaceReport{};
  ActionResult why;
  Player* p = acting(why);
  if (!p) return why;
  if (!wields(item)) return refused("not wielded");
  if (ActionResult r = check_node(under); !r) return r;
  Pos d = above - under;
  // The two positions must share a face: a difference of (0, 1, 0) sums to 1 and passes, while (1,
  // 1, 0) sums to 2 and equal positions to 0.
  if (std::abs(d.x) + std::abs(d.y) + std::abs(d.z) != 1) return refused("bad face");
  ObjectHandle h = object();
  Node n = w_->get_node(under);
  const NodeDef& def = w_->def(n);
  // A node with its own on_right_click skips this step, and so does a sneaking player, who can
  // therefore place against a node that holds a window.
  if (!def.on_right_click && !p->controls.sneak) {
    // A window stored in the node opens instead of placing anything.
    const NodeMeta* meta = w_->find_meta(under);
    std::string form = meta ? meta->get_string("formspec") : std::string();
    if (!form.empty()) {
      std::string formname = node_window_name(under);
      w_->show_window(name_, formname, form);
      // submit_window accepts a node window's fields only while node_window holds that position,
      // so it has to be recorded here.
      if (Player* q = record()) q->node_window = under;
      rep.outcome = PlaceOutcome::window_opened;
      rep.pos = under;
      return ok();
    }
  }
  PointedThing pt;
  pt.type = PointedThing::Type::node;
  pt.under = under;
  pt.above = above;
  // The midpoint of the two positions is the middle of the shared face: y 4 and y 5 give 4.5.
  pt.intersection = (Vec3(under) + Vec3(above)) * 0.5;
  // A copy from before the placing, needed further down to tell whether anything changed.
  const ItemStack held = h.get_wielded_item();
  rep = place_item_report(*w_, held, h, pt, std::nullopt);
  // The stack is written back before the outcome is judged, so what the placing did to it is kept
  // even when the answer is a refusal. The handle is tested because the placing may have removed
  // the player's object.
  if (h.valid()) h.set_wielded_item(rep.stack);
  std::string_view text = place_outcome_text(rep.outcome);
  if (text != "ok") return refused(std::string(text));
  // The item's own placing may do nothing at all; that is no success.
  if (rep.outcome == PlaceOutcome::item_handled && !rep.changed_anything(held))
    return refused("nothing changed");
  return ok();
}

// Right-clicking is placing without naming an item, so wields lets it through and the window,
// reach and face rules of place apply unchanged.
ActionResult Client::right_click_node(Pos under, Pos above) {
  return place(under, above);
}

ActionResult Client::use(const PointedThing& pointed, std::string_view item) {
  ActionResult why;
  if (!acting(why)) return why;
  if (!wields(item)) return refused("not wielded");
  // Pointing at nothing needs no reach check, so that case falls through.
  if (pointed.type == PointedThing::Type::node) {
    if (ActionResult r = check_node(pointed.under); !r) return r;
  } else if (pointed.type == PointedThing::Type::object) {
    if (ActionResult r = check_object(pointed.object.id()); !r) return r;
  }
  ObjectHandle h = object();
  ItemStack held = h.get_wielded_item();
  const ItemDef* def = held.empty() ? nullptr : w_->item_def(held.name());
  // An item with on_use takes the place of the punch: the punches below are not reached, even when
  // the callback throws.
  if (def && def->on_use) {
    std::optional<ItemStack> r;
    guarded_call(*w_, package_of(def->name), "on_use of " + def->name,
                 [&] { r = def->on_use(*w_, held, h, pointed); });
    // No answer leaves the wielded item as it is. A callback that threw has set no answer either.
    if (r) h.set_wielded_item(*r);
    return ok();
  }
  if (pointed.type == PointedThing::Type::node) return punch_node_checked(pointed.under);
  if (pointed.type == PointedThing::Type::object) return punch_object_checked(pointed.object.id());
  return ok();
}

// Use of an item while pointing at nothing: the callback gets an empty PointedThing, so there is
// no node or object to check. Unlike use, it refuses when the item has no such callback.
ActionResult Client::secondary_use(std::string_view item) {
  ActionResult why;
  if (!acting(why)) return why;
  if (!wields(item)) return refused("not wielded");
  ObjectHandle h = object();
  ItemStack held = h.get_wielded_item();
  const ItemDef* def = held.empty() ? nullptr : w_->item_def(held.name());
  if (!def || !def->on_secondary_use) return refused("nothing to use");
  std::optional<ItemStack> r;
  guarded_call(*w_, package_of(def->name), "on_secondary_use of " + def->name,
               [&] { r = def->on_secondary_use(*w_, held, h, PointedThing{}); });
  if (r) h.set_wielded_item(*r);
  return ok();
}

ActionResult Client::punch_node(Pos pos) {
  ActionResult why;
  if (!acting(why)) return why;
  if (ActionResult r = check_node(pos); !r) return r;
  return punch_node_checked(pos);
}

// Expects the caller to have passed acting and check_node, as dig, use and punch_node do. The
// node's own on_punch runs first and the registered hooks after it. The hooks get the node as it
// was read before on_punch, even if that replaced it.
ActionResult Client::punch_node_checked(Pos pos) {
  ObjectHandle h = object();
  Node n = w_->get_node(pos);
  const NodeDef& def = w_->def(n);
  PointedThing pt;
  pt.type = PointedThing::Type::node;
  // No face is given for a punch, so both positions are the node itself.
  pt.under = pt.above = pos;
  pt.intersection = Vec3(pos);
  std::string name = w_->node_name(n);
  if (def.on_punch)
    guarded_call(*w_, package_of(name), "on_punch of " + name + " at " + pos_to_string(pos),
                 [&] { def.on_punch(*w_, pos, n, h, pt); });
  auto& hooks = w_->impl().callbacks->punchnode;
  for (size_t i = 0; i < hooks.size(); ++i) {
    auto& cb = hooks[i];
    guarded_call(*w_, cb.package, "punch hook", [&] { cb.fn(*w_, pos, n, h, pt); });
  }
  return ok();
}

ActionResult Client::punch_object(ObjectId id) {
  ActionResult why;
  if (!acting(why)) return why;
  if (ActionResult r = check_object(id); !r) return r;
  return punch_object_checked(id);
}

// Expects acting and check_object to have passed, since the target is used without testing it
// again.
ActionResult Client::punch_object_checked(ObjectId id) {
  ObjectHandle h = object();
  ObjectHandle target = w_->object(id);
  ItemStack held = h.get_wielded_item();
  const Registry& reg = w_->registry();
  const ToolCapabilities& caps = held.tool_capabilities(reg);
  // The time since the last punch and the armor are read before the punch, which may change them;
  // the wear further down is then worked out from the state the hit met.
  double since = w_->objects().time_since_last_punch(h.id(), id);
  Groups armor = target.get_armor_groups();
  Vec3 dir = (target.get_pos() - eye_position(h)).normalized();
  target.punch(h, since, caps, dir);
  const ItemDef* def = held.empty() ? nullptr : w_->item_def(held.name());
  // Wear applies only to items whose definition has tool capabilities, and not in creative. An
  // empty hand has no definition, so it is skipped too.
  if (def && def->tool_capabilities && !w_->is_creative(name_)) {
    HitParams hp = hit_params(armor, caps, since, held.wear());
    if (hp.wear > 0 && h.valid()) {
      held.add_wear(hp.wear);
      h.set_wielded_item(held);
    }
  }
  return ok();
}

ActionResult Client::right_click_object(ObjectId id) {
  ActionResult why;
  if (!acting(why)) return why;
  if (ActionResult r = check_object(id); !r) return r;
  w_->object(id).right_click(object());
  return ok();
}

// ---- inventory ----

ActionResult Client::move_item(const InvEnd& from, const InvEnd& to, int count) {
  ActionResult why;
  // Moving items needs a living player but not the interact privilege; craft asks the same.
  if (!acting(why, false)) return why;
  return inventory_move(*w_, object(), from, to, count);
}

ActionResult Client::drop_item(const InvEnd& from, int count) {
  ActionResult why;
  if (!acting(why)) return why;
  return inventory_drop(*w_, object(), from, count);
}

ActionResult Client::craft(int count) {
  ActionResult why;
  if (!acting(why, false)) return why;
  return inventory_craft(*w_, object(), count);
}

// ---- windows and chat ----

ActionResult Client::submit_window(const std::string& formname, const Fields& fields) {
  ActionResult why;
  // Neither interact nor being alive is required, so a dead player can still answer a window.
  Player* p = acting(why, false, false);
  if (!p) return why;
  if (formname.size() > WINDOW_FIELD_NAME_MAX) return refused("form name too long");
  if (fields.size() > WINDOW_FIELDS_MAX) return refused("too many fields");
  for (const auto& [k, v] : fields)
    if (k.size() > WINDOW_FIELD_NAME_MAX || v.size() > WINDOW_FIELD_VALUE_MAX)
      return refused("field too long");
  // The presence of the field counts, whatever its value.
  bool quit = field(fields, "quit") != nullptr;
  ObjectHandle h = object();

  // A name that parses as a node window is dealt with entirely in this branch and never reaches
  // the player_receive_fields callbacks.
  if (std::optional<Pos> pos = parse_node_window(formname)) {
    if (!p->node_window || !(*p->node_window == *pos)) return refused("window not open");
    // Only a player still in reach of the node acts on it; walking away closes its window.
    if (!within_reach(*w_, h, Vec3(*pos))) {
      w_->close_window(name_, formname);
      return refused("out of reach");
    }
    std::optional<Node> n = w_->get_node_if_loaded(*pos);
    if (!n) return refused("not loaded");
    // The window is marked closed before the callback runs, so a window the callback opens is not
    // cleared by this. open_form may already name another window, which stays open.
    if (quit) {
      p->node_window.reset();
      if (p->open_form == formname) p->open_form.clear();
    }
    const NodeDef& def = w_->def(*n);
    std::string name = w_->node_name(*n);
    if (def.on_window_submit)
      guarded_call(*w_, package_of(name), "on_window_submit of " + name,
                   [&] { def.on_window_submit(*w_, *pos, formname, fields, h); });
    return ok();
  }

  // Only the window shown last under that name and still open takes fields; the inventory
  // window (the empty name) is always open.
  if (!formname.empty() && p->open_form != formname) return refused("window not open");
  // Cleared before the callbacks for the same reason: one of them may show the next window.
  if (quit && !formname.empty()) p->open_form.clear();
  auto& list = w_->impl().callbacks->player_receive_fields;
  for (size_t i = 0; i < list.size(); ++i) {
    auto& cb = list[i];
    bool handled = false;
    guarded_call(*w_, cb.package, "window callback",
                 [&] { handled = cb.fn(*w_, h, formname, fields); });
    // The first callback to answer true ends the round. One that throws leaves handled false, so
    // the next still gets the fields.
    if (handled) break;
  }
  return ok();
}

ActionResult Client::chat(std::string_view message) {
  return handle_chat(*w_, name_, message);
}

// ---- the player's own state ----

ActionResult Client::set_controls(const PlayerControls& controls) {
  ActionResult why;
  Player* p = acting(why, false, false);
  if (!p) return why;
  // place reads sneak from this record, so the controls must be sent before the action they should
  // affect.
  p->controls = controls;
  return ok();
}

ActionResult Client::look(double yaw, double pitch) {
  ActionResult why;
  if (!acting(why, false, false)) return why;
  // Turns away NaN and infinities before either angle is set, so a bad pitch does not leave a new
  // yaw behind.
  if (!std::isfinite(yaw) || !std::isfinite(pitch)) return refused("bad direction");
  ObjectHandle h = object();
  h.set_look_horizontal(yaw);
  h.set_look_vertical(pitch);
  return ok();
}

ActionResult Client::select_slot(int index) {
  ActionResult why;
  Player* p = acting(why, false, false);
  if (!p) return why;
  // The smaller of the two sizes counts: a hotbar of 8 over a list of 4 allows slots 0 to 3. A
  // list of size 0 refuses any index.
  int slots = std::min(p->hotbar_size, p->inventory.get_size(p->wield_list));
  if (index < 0 || index >= slots) return refused("no such slot");
  p->wield_index = index;
  return ok();
}

ActionResult Client::respawn() {
  ActionResult why;
  // The living test is skipped because this is the dead player's action; respawn itself refuses
  // one who is not dead.
  if (!acting(why, false, false)) return why;
  if (!w_->players().respawn(name_)) return refused("not dead");
  return ok();
}

ActionResult Client::move_to(Vec3 pos) {
  ActionResult why;
  if (!acting(why, false)) return why;
  // The bound is inclusive: 31000 passes and 31000.5 does not.
  auto in = [](double v) { return std::isfinite(v) && std::abs(v) <= MOVE_LIMIT; };
  if (!in(pos.x) || !in(pos.y) || !in(pos.z)) return refused("bad position");
  ObjectHandle h = object();
  // While attached to something, the player cannot be moved by its own client.
  if (h.get_attach()) return refused("attached");
  h.set_pos(pos);
  return ok();
}

ActionResult Client::land(double speed) {
  ActionResult why;
  if (!acting(why, false)) return why;
  // Only NaN and infinities are refused here; what a landing speed does is left to land.
  if (!std::isfinite(speed)) return refused("bad speed");
  w_->players().land(name_, speed);
  return ok();
}

}  // namespace engine
