/*
 * Registers the ores and the blocks made from their minerals. ore_def describes an ore as stone
 * with a mineral drawn over it that drops the mineral's item, and ore registers the result.
 * storage passes crafted blocks to register_built_block. Both mese nodes give light, so they are
 * built and changed by hand before they are registered.
 */
#include "mods/grundel/grundel.h"
#include "mods/grundel/nodes/blocks.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

engine::NodeDef ore_def(const char* mineral, const char* description, int cracky,
                        const char* drop) {
  // Whatever tiles plain_block sets are replaced on the next line, where "^" lays the mineral over
  // the stone texture.
  engine::NodeDef d =
      plain_block("", description, {{"cracky", cracky}}, node_sound_stone_defaults());
  d.tiles = {std::string("grundel_stone.png^grundel_mineral_") + mineral + ".png"};
  d.drop.item = drop;
  return d;
}

void ore(engine::Loader& l, const char* mineral, const char* description, int cracky,
         const char* drop) {
  l.register_node(std::string("grundel:stone_with_") + mineral,
                  ore_def(mineral, description, cracky, drop));
}

// Storage blocks are crafted, so cave carving leaves them alone.
void storage(engine::Loader& l, const char* name, const char* texture, const char* description,
             engine::Groups groups) {
  register_built_block(l, name, texture, description, std::move(groups),
                       node_sound_stone_defaults());
}

}  // namespace

void load_node_ores(engine::Loader& l) {
  ore(l, "coal", "Coal Ore", 3, "grundel:coal_lump");
  ore(l, "iron", "Iron Ore", 2, "grundel:iron_lump");
  ore(l, "copper", "Copper Ore", 2, "grundel:copper_lump");
  // Goes through ore_def rather than ore, because the light has to be set before the definition is
  // moved into the loader.
  engine::NodeDef mese_ore = ore_def("mese", "Mese Ore", 1, "grundel:mese_crystal");
  mese_ore.light_source = 1;
  mese_ore.carries_light = true;
  l.register_node("grundel:stone_with_mese", std::move(mese_ore));

  // The node is named mese while its texture is mese_block. It shines at 3, against 1 for the ore.
  engine::NodeDef mese = plain_block("mese_block", "Mese Block", {{"cracky", 1}, {"level", 2}},
                                     node_sound_stone_defaults());
  mese.light_source = 3;
  mese.carries_light = true;
  l.register_node("grundel:mese", std::move(mese));

  ore(l, "diamond", "Diamond Ore", 1, "grundel:diamond");
  ore(l, "gold", "Gold Ore", 2, "grundel:gold_lump");

  // The node name comes first and the texture name second; they differ by an underscore, as in
  // coalblock and coal_block.
  storage(l, "coalblock", "coal_block", "Coal Block", {{"cracky", 3}, {"fuel", 370}});
  storage(l, "steelblock", "steel_block", "Steel Block", {{"cracky", 1}, {"level", 2}});
  storage(l, "copperblock", "copper_block", "Copper Block", {{"cracky", 1}, {"level", 2}});
  storage(l, "bronzeblock", "bronze_block", "Bronze Block", {{"cracky", 1}, {"level", 2}});
  // No hardness tier, unlike the other metal blocks.
  storage(l, "goldblock", "gold_block", "Gold Block", {{"cracky", 1}});
  storage(l, "diamondblock", "diamond_block", "Diamond Block", {{"cracky", 1}, {"level", 3}});
}

}  // namespace grundel
