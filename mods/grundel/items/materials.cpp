#include "mods/grundel/grundel.h"
#include "mods/grundel/items/craftitems.h"
#include "mods/grundel/units.h"

namespace grundel {

// What digging and smelting yield. Iron lumps smelt into steel: there is no iron ingot.
void load_item_materials(engine::Loader& l) {
  register_material(l, "mese_crystal", "Mese Crystal");
  register_material(l, "mese_crystal_fragment", "Mese Crystal Fragment");
  register_material(l, "coal_lump", "Coal Lump", {{"coal", 1}, {"fuel", 40}});
  register_material(l, "iron_lump", "Iron Lump");
  register_material(l, "copper_lump", "Copper Lump");
  register_material(l, "gold_lump", "Gold Lump");
  register_material(l, "diamond", "Diamond");
  register_material(l, "steel_ingot", "Steel Ingot");
  register_material(l, "copper_ingot", "Copper Ingot");
  register_material(l, "bronze_ingot", "Bronze Ingot");
  register_material(l, "gold_ingot", "Gold Ingot");
}

}  // namespace grundel
