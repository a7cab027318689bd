/*
 * Registers the hopper's recipe, a chest with three steel ingots around it, and two single-item
 * recipes that turn either kind of hopper into the other.
 */
#include "engine/content/craft.h"
#include "mods/glimbor/hoppers.h"

namespace glimbor {

void load_crafting(engine::Loader& l) {
  l.register_craft(engine::CraftRecipe::shaped(
      HOPPER, {{"grundel:steel_ingot", "grundel:chest", "grundel:steel_ingot"},
               {"", "grundel:steel_ingot", ""}}));
  // The two kinds turn into each other.
  l.register_craft(engine::CraftRecipe::shaped(HOPPER, {{SIDE_HOPPER}}));
  l.register_craft(engine::CraftRecipe::shaped(SIDE_HOPPER, {{HOPPER}}));
}

}  // namespace glimbor
