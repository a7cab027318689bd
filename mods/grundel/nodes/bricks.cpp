/*
 * Registers five brick blocks that share the stone sounds and, through register_built_block, are
 * left alone by cave carving.
 */
#include "mods/grundel/grundel.h"
#include "mods/grundel/nodes/blocks.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

// Name and texture are separate because they can differ: "stonebrick" is drawn with
// "grundel_stone_brick.png".
void bricks(engine::Loader& l, const char* name, const char* texture, const char* description,
            engine::Groups groups) {
  register_built_block(l, name, texture, description, std::move(groups),
                       node_sound_stone_defaults());
}

}  // namespace

void load_node_bricks(engine::Loader& l) {
  bricks(l, "brick", "brick", "Brick Block", {{"cracky", 3}});
  bricks(l, "stonebrick", "stone_brick", "Stone Brick", {{"cracky", 2}, {"stone", 1}});
  bricks(l, "desert_stonebrick", "desert_stone_brick", "Desert Stone Brick",
         {{"cracky", 2}, {"stone", 1}});
  bricks(l, "sandstonebrick", "sandstone_brick", "Sandstone Brick", {{"cracky", 2}});
  bricks(l, "obsidianbrick", "obsidian_brick", "Obsidian Brick", {{"cracky", 1}, {"level", 2}});
}

}  // namespace grundel
