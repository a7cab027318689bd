/*
 * Registers simple craft items through register_material, which derives item name and image from
 * one string.
 */
#include "mods/grundel/grundel.h"
#include "mods/grundel/items/craftitems.h"
#include "mods/grundel/units.h"

namespace grundel {

// Crafting intermediates.
void load_item_misc(engine::Loader& l) {
  register_material(l, "stick", "Stick", {{"stick", 1}, {"fuel", 1}});
  register_material(l, "paper", "Paper", {{"fuel", 1}});
  register_material(l, "clay_lump", "Clay Lump");
  register_material(l, "clay_brick", "Clay Brick");
  register_material(l, "obsidian_shard", "Obsidian Shard");
  // Belongs to the coal group like the coal lump, but with fuel 30 against 40.
  register_material(l, "charcoal", "Charcoal", {{"coal", 1}, {"fuel", 30}});
}

}  // namespace grundel
