/*
 * Registers glass panes and iron bars as two pane families, then hooks placing and digging so that
 * panes next to the change take a new shape. The hooks pass on whatever node was placed or dug;
 * update_neighbours drops those from outside this package.
 */
#include "mods/grundel/grundel.h"
#include "mods/tibbrel/tibbrel.h"

namespace tibbrel {

void load(engine::Loader& l) {
  // The "pane" group makes both families connect to each other, although their shapes are node
  // boxes.
  const engine::Groups groups{
      {"snappy", 2}, {"cracky", 3}, {"oddly_breakable_by_hand", 3}, {"pane", 1}};

  PaneDef pane;
  pane.description = "Glass Pane";
  // Order: the sides, the overlay for one-armed shapes, then top and bottom.
  pane.textures = {"grundel_glass.png", "tibbrel_pane_half.png", "tibbrel_white.png"};
  pane.inventory_image = pane.wield_image = "grundel_glass.png";
  pane.sounds = grundel::node_sound_glass_defaults();
  pane.groups = groups;
  pane.recipe = {{"grundel:glass", "grundel:glass", "grundel:glass"},
                 {"grundel:glass", "grundel:glass", "grundel:glass"}};
  register_pane(l, "pane", pane);

  PaneDef bar;
  bar.description = "Iron bar";
  bar.textures = {"tibbrel_bar.png", "tibbrel_bar.png", "tibbrel_space.png"};
  bar.inventory_image = bar.wield_image = "tibbrel_bar.png";
  bar.sounds = grundel::node_sound_stone_defaults();
  bar.groups = groups;
  bar.recipe = {{"grundel:steel_ingot", "grundel:steel_ingot", "grundel:steel_ingot"},
                {"grundel:steel_ingot", "grundel:steel_ingot", "grundel:steel_ingot"}};
  register_pane(l, "bar", bar);

  // One routine after every placement and every dig in the world.
  l.register_on_placenode([](engine::World& w, engine::Pos p, engine::Node placed,
                             engine::ObjectHandle, engine::Node, const engine::ItemStack&,
                             const engine::PointedThing&) {
    update_neighbours(w, p, placed);
    return false;
  });
  // The dug node is passed on because its cell no longer holds it.
  l.register_on_dignode([](engine::World& w, engine::Pos p, engine::Node old,
                           engine::ObjectHandle) { update_neighbours(w, p, old); });
}

}  // namespace tibbrel
