/*
 * Holds the table of materials that come as stairs and slabs, and registers both shapes for each
 * row. Loading walks the table once, turns the row's sound tag into a sound set and hands
 * everything to register_stair_and_slab, which builds the node names from the row's subname. Two
 * aliases at the end keep another spelling of the pine names working.
 */
#include "mods/grundel/grundel.h"
#include "mods/vormish/units.h"
#include "mods/vormish/vormish.h"

namespace vormish {

namespace {

// A short tag for the table; sounds_of turns it into the full set of sounds when the row is
// registered.
enum class Sound { wood, stone, leaves };

// One row of the table. The subname ends up in the node names, so changing it renames both nodes
// and calls for an alias like those at the end of load_materials. The recipeitem serves twice, as
// the crafting ingredient and as the block two merged slabs become, so it should name a node that
// can be placed. The stair and slab fields are the descriptions shown to players, not node names.
struct Material {
  const char* subname;
  const char* recipeitem;
  engine::Groups groups;
  const char* texture;
  const char* stair;
  const char* slab;
  Sound sound;
};

// Stone leaves the switch and shares the last return, so a value outside the enum would also get
// stone sounds and every path returns something.
engine::NodeSounds sounds_of(Sound s) {
  switch (s) {
    case Sound::wood:
      return grundel::node_sound_wood_defaults();
    case Sound::leaves:
      return grundel::node_sound_leaves_defaults();
    case Sound::stone:
      break;
  }
  return grundel::node_sound_stone_defaults();
}

}  // namespace

void load_materials(engine::Loader& l) {
  // Four group sets shared by the rows. Straw and gold bring their own: gold has cracky 1 like the
  // hard set, but without its level 2.
  const engine::Groups wood{
      {"snappy", 2}, {"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}};
  const engine::Groups stone{{"cracky", 3}};
  const engine::Groups sandstone{{"crumbly", 2}, {"cracky", 2}};
  const engine::Groups hard{{"cracky", 1}, {"level", 2}};
  // The straw row, for example, gives vormish:stair_straw and vormish:slab_straw, both crafted
  // from trundic:straw.
  const std::vector<Material> table{
      {"wood", "grundel:wood", wood, "grundel_wood.png", "Wooden Stair", "Wooden Slab",
       Sound::wood},
      {"junglewood", "grundel:junglewood", wood, "grundel_junglewood.png", "Junglewood Stair",
       "Junglewood Slab", Sound::wood},
      {"pine_wood", "grundel:pine_wood", wood, "grundel_pine_wood.png", "Pine Wood Stair",
       "Pine Wood Slab", Sound::wood},
      {"acacia_wood", "grundel:acacia_wood", wood, "grundel_acacia_wood.png", "Acacia Wood Stair",
       "Acacia Wood Slab", Sound::wood},
      {"birch_wood", "grundel:birch_wood", wood, "grundel_birch_wood.png", "Birch Wood Stair",
       "Birch Wood Slab", Sound::wood},
      {"stone", "grundel:stone", stone, "grundel_stone.png", "Stone Stair", "Stone Slab",
       Sound::stone},
      {"cobble", "grundel:cobble", stone, "grundel_cobble.png", "Cobblestone Stair",
       "Cobblestone Slab", Sound::stone},
      {"stonebrick", "grundel:stonebrick", stone, "grundel_stone_brick.png", "Stone Brick Stair",
       "Stone Brick Slab", Sound::stone},
      {"desert_stone", "grundel:desert_stone", stone, "grundel_desert_stone.png",
       "Desertstone Stair", "Desertstone Slab", Sound::stone},
      {"desert_cobble", "grundel:desert_cobble", stone, "grundel_desert_cobble.png",
       "Desert Cobblestone Stair", "Desert Cobblestone Slab", Sound::stone},
      {"desert_stonebrick", "grundel:desert_stonebrick", stone, "grundel_desert_stone_brick.png",
       "Desert Stone Brick Stair", "Desert Stone Brick Slab", Sound::stone},
      {"sandstone", "grundel:sandstone", sandstone, "grundel_sandstone.png", "Sandstone Stair",
       "Sandstone Slab", Sound::stone},
      {"sandstonebrick", "grundel:sandstonebrick", sandstone, "grundel_sandstone_brick.png",
       "Sandstone Brick Stair", "Sandstone Brick Slab", Sound::stone},
      {"obsidian", "grundel:obsidian", hard, "grundel_obsidian.png", "Obsidian Stair",
       "Obsidian Slab", Sound::stone},
      {"obsidianbrick", "grundel:obsidianbrick", hard, "grundel_obsidian_brick.png",
       "Obsidian Brick Stair", "Obsidian Brick Slab", Sound::stone},
      {"brick", "grundel:brick", stone, "grundel_brick.png", "Brick Stair", "Brick Slab",
       Sound::stone},
      {"straw",
       "trundic:straw",
       {{"snappy", 3}, {"flammable", 4}},
       "trundic_straw.png",
       "Straw Stair",
       "Straw Slab",
       Sound::leaves},
      {"steelblock", "grundel:steelblock", hard, "grundel_steel_block.png", "Steel Block Stair",
       "Steel Block Slab", Sound::stone},
      {"copperblock", "grundel:copperblock", hard, "grundel_copper_block.png", "Copper Block Stair",
       "Copper Block Slab", Sound::stone},
      {"bronzeblock", "grundel:bronzeblock", hard, "grundel_bronze_block.png", "Bronze Block Stair",
       "Bronze Block Slab", Sound::stone},
      {"goldblock",
       "grundel:goldblock",
       {{"cracky", 1}},
       "grundel_gold_block.png",
       "Gold Block Stair",
       "Gold Block Slab",
       Sound::stone},
  };
  // The single texture becomes a tile list of one entry.
  for (const Material& m : table)
    register_stair_and_slab(l, m.subname, m.recipeitem, m.groups, {m.texture}, m.stair, m.slab,
                            sounds_of(m.sound));
  // The table spells this subname pine_wood, so the names with pinewood exist only as aliases that
  // lead to the nodes registered above.
  l.register_alias("vormish:stair_pinewood", "vormish:stair_pine_wood");
  l.register_alias("vormish:slab_pinewood", "vormish:slab_pine_wood");
}

}  // namespace vormish
