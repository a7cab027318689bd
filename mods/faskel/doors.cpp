// Doors: the craft item that places both halves, the swing, digging both halves at once, the
// removal of a bottom half whose top went, the blast and the rotation handlers.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/facing.h"
#include "engine/inventory/metadata.h"
#include "mods/faskel/faskel.h"
#include "mods/faskel/owner.h"
#include "mods/vellip/vellip.h"

namespace faskel {

namespace {

using engine::Pos;

constexpr Pos up{0, 1, 0};

// The part of a door that its callbacks need at run time. One const instance is shared by the
// craft item and the four half nodes, and the lambdas that capture the DoorRef keep it alive after
// register_door returns.
struct Door {
  // The full item name, also the prefix of the four half names and the item the bottom half drops.
  std::string name;
  bool owner_locked = false;
  std::string sound_open, sound_close;
};
using DoorRef = std::shared_ptr<const Door>;

// One of the four halves: bottom or top, first state (1) or mirrored (2).
struct Half {
  bool bottom = true;
  int state = 1;
  Half partner() const { return {!bottom, state}; }
  // 3 - state exchanges the two states: 1 gives 2 and 2 gives 1.
  Half twin() const { return {bottom, 3 - state}; }
  Pos partner_pos(Pos p) const { return bottom ? p + up : p - up; }
};

std::string half_name(const Door& d, Half h) {
  return d.name + (h.bottom ? "_b_" : "_t_") + std::to_string(h.state);
}

// Compares the name only, not the facing, and answers false for an unloaded cell, so a partner
// that cannot be read counts as absent.
bool holds(const engine::World& w, Pos p, const std::string& name) {
  std::optional<engine::Node> n = w.get_node_if_loaded(p);
  return n && w.node_name(*n) == name;
}

// Swaps p to the named node with a new facing; light and metadata stay.
void swap_to(engine::World& w, Pos p, const std::string& name, int facing) {
  engine::Node n = w.get_node(p);
  engine::Node to = w.make_node(name, uint8_t(facing));
  to.light = n.light;
  w.swap_node(p, to);
}

// The cell beside the bottom half where an existing door makes this one a mirrored leaf.
Pos side_neighbour(Pos b, int facing) {
  // The offset turns a quarter with each step of the facing: 0 gives x - 1, 1 gives z + 1, and
  // facing 3 falls to the default.
  switch (facing) {
    case 0:
      return b + Pos{-1, 0, 0};
    case 1:
      return b + Pos{0, 0, 1};
    case 2:
      return b + Pos{1, 0, 0};
    default:
      return b + Pos{0, 0, -1};
  }
}

// Apart from a click handed on to the pointed node, all checks run before the first write, so a
// refusal returns nullopt with neither cell changed. Success returns the stack, one item shorter
// unless creative mode is set.
std::optional<engine::ItemStack> place_door(engine::World& w, const Door& d,
                                            engine::ItemStack stack, engine::ObjectHandle placer,
                                            const engine::PointedThing& pt) {
  if (pt.type != engine::PointedThing::Type::node) return std::nullopt;
  if (!placer.valid() || !placer.is_player()) return std::nullopt;
  std::optional<engine::Node> under = w.get_node_if_loaded(pt.under);
  if (!under) return std::nullopt;
  // Also while sneaking: a door item on a chest or another door uses that node.
  const engine::NodeDef& udef = w.def(*under);
  if (udef.on_right_click) return udef.on_right_click(w, pt.under, *under, placer, stack, pt);

  const Pos b = pt.above;
  const Pos u = b + up;
  std::optional<engine::Node> nb = w.get_node_if_loaded(b);
  std::optional<engine::Node> nu = w.get_node_if_loaded(u);
  // Both cells must be loaded and replaceable. This comes before the protection check, so a
  // blocked cell refuses without a violation report.
  if (!nb || !nu || !w.def(*nb).buildable_to || !w.def(*nu).buildable_to) return std::nullopt;
  const std::string who = placer.player_name();
  if (w.is_protected(b, who) || w.is_protected(u, who)) {
    // The report names the bottom cell even when only the top one is protected.
    w.report_protection_violation(b, who);
    return std::nullopt;
  }
  const int facing = engine::dir_to_facedir(placer.get_look_dir());
  const engine::Node beside = w.get_node(side_neighbour(b, facing));
  // Any node in the group "door" counts, whatever its state or facing.
  const bool mirrored = engine::group_of(w.def(beside).groups, "door") != 0;
  const int state = mirrored ? 2 : 1;
  w.set_node(b, w.make_node(half_name(d, {true, state}), uint8_t(facing)));
  w.set_node(u, w.make_node(half_name(d, {false, state}), uint8_t(facing)));
  // Both halves get the marks because swing, rotate and the dig permission read the metadata of
  // whichever half was used.
  for (Pos p : {b, u}) {
    engine::NodeMeta* m = w.meta(p);
    if (!m) continue;
    if (mirrored) m->set_int("right", 1);
    if (d.owner_locked) set_owner(w, p, who);
  }
  if (!creative_setting(w)) stack.take(1);
  return stack;
}

// The stack comes back unchanged in every case. Both halves take their new facing from the
// partner's old one, so they end up equal even if they differed before.
engine::ItemStack swing(engine::World& w, const Door& d, Half h, Pos p,
                        engine::ObjectHandle clicker, engine::ItemStack stack) {
  if (d.owner_locked && !owner_allows(w, p, clicker)) return stack;
  const Pos other = h.partner_pos(p);
  // A lone or mismatched half does not move: the other cell must hold the opposite half in the
  // same state.
  if (!holds(w, other, half_name(d, h.partner()))) return stack;
  const int s = w.get_node(other).state;
  // State 1 steps forward and state 2 steps back, so two clicks restore the facing: 3 gives (3 +
  // 1) % 4 = 0, then 0 gives (0 + 3) % 4 = 3. Adding 3 steps back without a negative remainder.
  const int facing = h.state == 1 ? (s + 1) % 4 : (s + 3) % 4;
  swap_to(w, other, half_name(d, h.partner().twin()), facing);
  swap_to(w, p, half_name(d, h.twin()), facing);
  const engine::NodeMeta* m = w.find_meta(p);
  const bool right = m && m->get_int("right") != 0;
  // A plain leaf is closed in state 1, a mirrored one in state 2, so the state alone does not tell
  // opening from closing. State 2 with "right" set gives false != true, which is opening.
  const bool opens = (h.state == 1) != right;
  play_at(w, opens ? d.sound_open : d.sound_close, p, 15);
  return stack;
}

// The facing proposed by the tool is not used: each half steps a quarter from its own facing and
// keeps its name, so an open door stays open.
bool rotate(engine::World& w, const Door& d, Half h, const vellip::Rotation& r) {
  if (d.owner_locked && !owner_allows(w, r.pos, r.user)) return false;
  if (r.mode != vellip::ROTATE_FACE) return false;
  const Pos other = h.partner_pos(r.pos);
  if (!holds(w, other, half_name(d, h.partner()))) return false;
  const std::string who = r.user.player_name();
  if (w.is_protected(other, who)) {
    w.report_protection_violation(other, who);
    return false;
  }
  swap_to(w, other, half_name(d, h.partner()), (w.get_node(other).state + 1) % 4);
  swap_to(w, r.pos, half_name(d, h), (r.node.state + 1) % 4);
  return true;
}

// Uses remove_node instead of a dig, so nobody receives the door. Each cell is checked first, and
// a cell that holds something else is left alone.
void blast(engine::World& w, const Door& d, Half h, Pos p) {
  if (d.owner_locked) return;
  if (holds(w, p, half_name(d, h))) w.remove_node(p);
  const Pos other = h.partner_pos(p);
  if (holds(w, other, half_name(d, h.partner()))) w.remove_node(other);
}

std::vector<engine::Aabb> default_box() {
  // 1.5 / 16 is 0.09375, so the panel runs from z = -0.5 to z = -0.40625.
  return {{{-0.5, -0.5, -0.5}, {0.5, 0.5, -0.5 + 1.5 / 16}}};
}

engine::NodeBoxDef fixed(std::vector<engine::Aabb> boxes) {
  engine::NodeBoxDef b;
  b.type = engine::NodeBoxDef::Type::fixed;
  b.fixed = std::move(boxes);
  return b;
}

engine::NodeDef half_def(const DoorRef& d, const DoorDef& def, Half h) {
  engine::NodeDef n;
  const auto& [face, edge] = h.bottom ? def.tiles_bottom : def.tiles_top;
  const std::string mirrored = face + "^[transformfx";
  const bool first = h.state == 1;
  // The last two tiles are the broad faces. The first state has the plain texture fifth and the
  // flipped one sixth; the second state exchanges them.
  n.tiles = {edge, edge, edge, edge, first ? face : mirrored, first ? mirrored : face};
  n.drawtype = "nodebox";
  n.node_box = fixed(h.bottom ? def.node_box_bottom : def.node_box_top);
  n.collision_box = n.node_box;
  n.selection_box = fixed(h.bottom ? def.selection_box_bottom : def.selection_box_top);
  n.carries_light = true;
  n.paramtype2 = engine::StateUse::facedir;
  n.is_ground_content = false;
  n.sunlight_propagates = def.sunlight;
  n.groups = def.groups;
  n.node_sounds = def.sounds;
  // The top half drops nothing; otherwise digging the pair would give two doors.
  n.drop.item = h.bottom ? d->name : "";
  if (d->owner_locked)
    n.dig_permission = [](engine::World& w, Pos p, engine::ObjectHandle digger) {
      return owner_allows(w, p, digger);
    };
  n.on_right_click = [d, h](engine::World& w, Pos p, engine::Node, engine::ObjectHandle clicker,
                            engine::ItemStack stack, const engine::PointedThing&) {
    return swing(w, *d, h, p, clicker, std::move(stack));
  };
  // The partner goes through the same dig, so the digger gets the door exactly once.
  n.after_dig = [d, h](engine::World& w, Pos p, engine::Node, const engine::NodeMeta&,
                       engine::ObjectHandle digger) {
    // The partner's own after_dig looks back at this cell, finds this half gone, and the chain
    // ends there.
    const Pos other = h.partner_pos(p);
    if (holds(w, other, half_name(*d, h.partner()))) w.dig_node(other, digger);
  };
  if (!h.bottom)
    n.after_destruction = [d, h](engine::World& w, Pos p, engine::Node) {
      const Pos below = p - up;
      // When this runs, a bottom that was dug or blasted too is already gone, one that swung has
      // another name, and a top that was put back keeps its door.
      w.after(0, [d, h, p, below](engine::World& w) {
        if (holds(w, below, half_name(*d, h.partner())) && !holds(w, p, half_name(*d, h)))
          w.remove_node(below);
      });
    };
  n.blast_handler = [d, h](engine::World& w, Pos p, double) { blast(w, *d, h, p); };
  vellip::set_handler(
      n, [d, h](engine::World& w, const vellip::Rotation& r) { return rotate(w, *d, h, r); });
  return n;
}

}  // namespace

void register_door(engine::Loader& l, const std::string& name, DoorDef def) {
  // def is a local copy. The group and the defaults must be filled in before half_def reads them
  // below.
  def.groups["not_in_creative_inventory"] = 1;
  for (auto* boxes :
       {&def.node_box_bottom, &def.node_box_top, &def.selection_box_bottom, &def.selection_box_top})
    if (boxes->empty()) *boxes = default_box();
  if (def.sound_open_door.empty()) def.sound_open_door = "faskel_wooden_open";
  if (def.sound_close_door.empty()) def.sound_close_door = "faskel_wooden_close";

  auto door = std::make_shared<Door>();
  door->name = l.full_name(name);
  door->owner_locked = def.only_placer_can_open;
  door->sound_open = def.sound_open_door;
  door->sound_close = def.sound_close_door;
  const DoorRef ref = door;

  engine::ItemDef item;
  item.description = def.description;
  item.inventory_image = def.inventory_image;
  item.on_place = [ref](engine::World& w, engine::ItemStack stack, engine::ObjectHandle placer,
                        const engine::PointedThing& pt) {
    return place_door(w, *ref, std::move(stack), placer, pt);
  };
  l.register_craftitem(name, std::move(item));
  // A name registered into another namespace keeps its leading ":" for the halves too.
  const std::string lead = name.starts_with(':') ? ":" : "";
  for (int state : {1, 2})
    for (bool bottom : {true, false})
      l.register_node(lead + half_name(*ref, {bottom, state}), half_def(ref, def, {bottom, state}));
}

}  // namespace faskel
