/*
 * Turns nodes with a tool whose two clicks differ only in the mode they pass on. Both go through
 * use_tool to rotate_node, which checks that the node is loaded and not protected and works out
 * the proposed state. A handler stored in the node's definition then decides what happens; without
 * one, only facedir nodes are turned. Two ready-made handlers are included, one that refuses and
 * one that accepts face turns only.
 */
#include <optional>
#include <string>
#include <utility>

#include "engine/content/craft.h"
#include "engine/core/facing.h"
#include "mods/vellip/vellip.h"

namespace vellip {

namespace {

std::optional<engine::ItemStack> use_tool(engine::World& w, const engine::PointedThing& pointed,
                                          engine::ObjectHandle user, Mode mode) {
  if (pointed.type == engine::PointedThing::Type::node) rotate_node(w, pointed.under, user, mode);
  return std::nullopt;  // the tool does not wear
}

}  // namespace

void set_handler(engine::NodeDef& def, Handler handler) {
  def.extras.set(HANDLER_KEY, std::move(handler));
}

// A stored but empty handler counts as none, so callers can call whatever they get without a
// further test.
const Handler* handler_of(const engine::NodeDef& def) {
  const Handler* h = def.extras.get<Handler>(HANDLER_KEY);
  return h && *h ? h : nullptr;
}

bool disallow(engine::World&, const Rotation&) {
  return false;
}

bool rotate_simple(engine::World& w, const Rotation& r) {
  if (r.mode != ROTATE_FACE) return false;
  return w.swap_node(r.pos, engine::Node{r.node.content, r.node.light, r.new_state});
}

// States of 24 and above count as 0. The axis is s / 4 and the turn s % 4, so an axis step takes 5
// to 9 and wraps 21 round to 1.
uint8_t proposed_state(uint8_t state, Mode mode) {
  const int s = state < 24 ? state : 0;
  if (mode == ROTATE_AXIS) return uint8_t((s / 4 + 1) % 6 * 4 + s % 4);
  return uint8_t(engine::facedir_turn(s, 1));
}

bool rotate_node(engine::World& w, engine::Pos pos, engine::ObjectHandle user, Mode mode) {
  const std::optional<engine::Node> node = w.get_node_if_loaded(pos);
  if (!node) return false;
  const std::string name = user.player_name();
  if (w.is_protected(pos, name)) {
    w.report_protection_violation(pos, name);
    return false;
  }
  const engine::NodeDef& def = w.def(*node);
  const Rotation r{pos, *node, user, mode, proposed_state(node->state, mode)};
  // Asked before the facedir test, so a handler can also serve nodes whose state is no facedir.
  if (const Handler* h = handler_of(def)) return (*h)(w, r);
  if (def.paramtype2 != engine::StateUse::facedir) return false;
  return w.swap_node(pos, engine::Node{node->content, node->light, r.new_state});
}

void load(engine::Loader& l) {
  engine::ItemDef tool;
  tool.description = "Rotation Tool (left-click turns the face, right-click the axis)";
  tool.inventory_image = "vellip_rotator.png";
  tool.stack_max = 1;
  tool.on_use = [](engine::World& w, engine::ItemStack, engine::ObjectHandle user,
                   const engine::PointedThing& pointed) {
    return use_tool(w, pointed, user, ROTATE_FACE);
  };
  tool.on_place = [](engine::World& w, engine::ItemStack, engine::ObjectHandle user,
                     const engine::PointedThing& pointed) {
    return use_tool(w, pointed, user, ROTATE_AXIS);
  };
  l.register_tool(TOOL, std::move(tool));
  // The recipe uses an item of grundel, so without that package the tool is registered but has no
  // recipe.
  if (l.world().package_present("grundel"))
    l.register_craft(engine::CraftRecipe::shaped(TOOL, {{"grundel:steel_ingot"}, {"group:stick"}}));
}

}  // namespace vellip
