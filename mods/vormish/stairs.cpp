/*
 * Registers stairs, places them by the player's position, and offers the one call that makes both
 * a stair and a slab of a material. A click reaches place_stair through the node's on_place
 * callback; it works out a quarter turn and flips it when the stair hangs under a node. The
 * replacement of old nodes uses the same flip.
 */
#include "engine/content/craft.h"
#include "engine/core/facing.h"
#include "engine/server/dig_place.h"
#include "mods/vormish/units.h"
#include "mods/vormish/vormish.h"

namespace vormish {

// Turns run the other way round once the stair hangs, so 1 and 3 trade places: the result is 20 +
// (4 - turn) % 4, which makes 1 into 23 and 3 into 21. The remainder keeps the index inside the
// array for any byte.
uint8_t upside_down(uint8_t facing) {
  static constexpr uint8_t mapped[4] = {20, 23, 22, 21};
  return mapped[facing % 4];
}

engine::ItemStack place_stair(engine::World& w, engine::ItemStack stack,
                              engine::ObjectHandle placer, const engine::PointedThing& pointed) {
  if (pointed.type != engine::PointedThing::Type::node) return stack;
  // Stays 0 when there is no valid placer to take a direction from. Otherwise the direction runs
  // from the player to the new cell, so the high back of the stair lies away from the player.
  uint8_t facing = 0;
  if (placer.valid())
    facing = uint8_t(engine::dir_to_facedir(engine::Vec3(pointed.above) - placer.get_pos()));
  // Against the underside of a node the stair hangs upside down.
  if (pointed.above == pointed.under + engine::Pos{0, -1, 0}) facing = upside_down(facing);
  return engine::place_node_item(w, std::move(stack), placer, pointed, facing).stack;
}

void register_stair(engine::Loader& l, const std::string& subname, const std::string& recipeitem,
                    const engine::Groups& groups, const std::vector<std::string>& tiles,
                    const std::string& description, const engine::NodeSounds& sounds) {
  const std::string name = "vormish:stair_" + subname;
  engine::NodeDef d;
  d.description = description;
  d.groups = groups;
  d.tiles = tiles;
  d.node_sounds = sounds;
  d.drawtype = "mesh";
  d.mesh = "vormish_stair.obj";
  d.carries_light = true;
  d.paramtype2 = engine::StateUse::facedir;
  d.is_ground_content = false;
  // The lower half and the upper back half (+z) at state byte 0.
  d.selection_box.type = engine::NodeBoxDef::Type::fixed;
  d.selection_box.fixed = {{{-0.5, -0.5, -0.5}, {0.5, 0, 0.5}}, {{-0.5, 0, 0}, {0.5, 0.5, 0.5}}};
  d.collision_box = d.selection_box;
  // Captures nothing: stairs never merge, so neither the name nor the material is needed at
  // placement.
  d.on_place = [](engine::World& w, engine::ItemStack stack, engine::ObjectHandle placer,
                  const engine::PointedThing& pt) -> std::optional<engine::ItemStack> {
    return place_stair(w, std::move(stack), placer, pt);
  };
  l.register_node(":" + name, std::move(d));
  // The old upside-down node exists only with the setting on, and it points back to this name.
  if (replace_old_nodes(l)) register_old_node(l, name);

  const std::string out = name + " 6";
  const std::string& m = recipeitem;
  // Six blocks make six stairs. The second recipe mirrors the first, so the steps may rise to
  // either side.
  l.register_craft(engine::CraftRecipe::shaped(out, {{m, "", ""}, {m, m, ""}, {m, m, m}}));
  l.register_craft(engine::CraftRecipe::shaped(out, {{"", "", m}, {"", m, m}, {m, m, m}}));
}

// Both shapes share material, groups, tiles and sounds; only the descriptions differ.
void register_stair_and_slab(engine::Loader& l, const std::string& subname,
                             const std::string& recipeitem, const engine::Groups& groups,
                             const std::vector<std::string>& tiles, const std::string& desc_stair,
                             const std::string& desc_slab, const engine::NodeSounds& sounds) {
  register_stair(l, subname, recipeitem, groups, tiles, desc_stair, sounds);
  register_slab(l, subname, recipeitem, groups, tiles, desc_slab, sounds);
}

}  // namespace vormish
