/*
 * Registers slabs and decides what a click with one does: join a slab of the same kind into a full
 * block, or place a new slab upright or upside down. The node's on_place callback leads to
 * place_slab, which looks at the clicked node and the cell before it; merge does the joining and
 * puts the slab back if the block cannot be placed.
 */
#include "engine/content/craft.h"
#include "engine/server/dig_place.h"
#include "mods/vormish/units.h"
#include "mods/vormish/vormish.h"

namespace vormish {

namespace {

// Two slabs become one block of their material: the slab at `target` goes and the material is
// placed there as an ordinary node. Answers the held stack as it stays.
engine::ItemStack merge(engine::World& w, engine::ItemStack stack, engine::ObjectHandle placer,
                        engine::Pos target, const std::string& recipeitem) {
  const std::string who = placer.player_name();
  // Asked before anything changes, so a refusal leaves both the node and the stack as they were.
  if (w.is_protected(target, who)) {
    w.report_protection_violation(target, who);
    return stack;
  }
  // Kept so that a failed placement can write the slab back with the same state byte.
  const engine::Node old = w.get_node(target);
  w.remove_node(target);
  engine::PointedThing at;
  at.type = engine::PointedThing::Type::node;
  // Both positions name the emptied cell, so the block goes there whichever face was clicked.
  at.under = target;
  at.above = target;
  at.intersection = engine::Vec3(target);
  engine::PlaceReport r = engine::place_node_item(w, engine::ItemStack(recipeitem, stack.count()),
                                                  placer, at, std::nullopt);
  if (r.outcome == engine::PlaceOutcome::placed)
    stack.set_count(r.stack.count());
  else
    w.set_node(target, engine::Node{old.content, 0, old.state});
  return stack;
}

}  // namespace

engine::ItemStack place_slab(engine::World& w, engine::ItemStack stack, engine::ObjectHandle placer,
                             const engine::PointedThing& pointed, const std::string& slab,
                             const std::string& recipeitem) {
  if (pointed.type != engine::PointedThing::Type::node) return stack;
  const engine::Pos under = pointed.under, above = pointed.above;
  const bool on_top = above == under + engine::Pos{0, 1, 0};
  const bool below = above == under + engine::Pos{0, -1, 0};
  const engine::Node un = w.get_node(under);
  const bool under_is_slab = w.node_name(un) == slab;
  // State bytes 20 to 23 hang upside down. A slab of another material counts as an ordinary block
  // here.
  const bool under_upside_down = under_is_slab && un.state >= 20;

  // The top of an upright slab, or through the empty half of a slab's cell.
  if (under_is_slab && !under_upside_down && on_top)
    return merge(w, std::move(stack), placer, under, recipeitem);
  if (w.node_name(w.get_node(above)) == slab)
    return merge(w, std::move(stack), placer, above, recipeitem);

  // An explicit 0 keeps an upright slab from taking the player's facing.
  uint8_t state = 0;
  if (below) {
    if (under_upside_down) return merge(w, std::move(stack), placer, under, recipeitem);
    state = 20;
  } else if (under_upside_down && !on_top) {
    state = 20;  // beside an upside-down slab of the same kind
  }
  return engine::place_node_item(w, std::move(stack), placer, pointed, state).stack;
}

void register_slab(engine::Loader& l, const std::string& subname, const std::string& recipeitem,
                   const engine::Groups& groups, const std::vector<std::string>& tiles,
                   const std::string& description, const engine::NodeSounds& sounds) {
  const std::string name = "vormish:slab_" + subname;
  engine::NodeDef d;
  d.description = description;
  d.groups = groups;
  d.tiles = tiles;
  d.node_sounds = sounds;
  d.drawtype = "nodebox";
  d.node_box.type = engine::NodeBoxDef::Type::fixed;
  d.node_box.fixed = {{{-0.5, -0.5, -0.5}, {0.5, 0, 0.5}}};
  d.selection_box = d.node_box;
  d.collision_box = d.node_box;
  d.carries_light = true;
  d.paramtype2 = engine::StateUse::facedir;
  d.is_ground_content = false;
  // Name and material are captured by value, because the callback outlives the arguments of this
  // call.
  d.on_place = [name, recipeitem](
                   engine::World& w, engine::ItemStack stack, engine::ObjectHandle placer,
                   const engine::PointedThing& pt) -> std::optional<engine::ItemStack> {
    return place_slab(w, std::move(stack), placer, pt, name, recipeitem);
  };
  l.register_node(":" + name, std::move(d));
  if (replace_old_nodes(l)) register_old_node(l, name);
  // Three blocks make six slabs, and merging them in pairs gives the three blocks back.
  l.register_craft(
      engine::CraftRecipe::shaped(name + " 6", {{recipeitem, recipeitem, recipeitem}}));
}

}  // namespace vormish
