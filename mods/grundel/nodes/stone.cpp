/*
 * Registers four nodes built by plain_block with the stone sounds; the two that need a drop and a
 * mineral flag are changed before they are moved into the loader.
 */
#include "mods/grundel/grundel.h"
#include "mods/grundel/nodes/blocks.h"
#include "mods/grundel/units.h"

namespace grundel {

void load_node_stone(engine::Loader& l) {
  engine::NodeDef stone =
      plain_block("stone", "Stone", {{"cracky", 3}, {"stone", 1}}, node_sound_stone_defaults());
  // The drop is a different item from the node itself: stone yields cobble, and desert stone below
  // yields its own desert cobble.
  stone.drop.item = "grundel:cobble";
  stone.legacy_mineral = true;
  l.register_node("grundel:stone", std::move(stone));

  engine::NodeDef desert = plain_block("desert_stone", "Desert Stone",
                                       {{"cracky", 3}, {"stone", 1}}, node_sound_stone_defaults());
  desert.drop.item = "grundel:desert_cobble";
  desert.legacy_mineral = true;
  l.register_node("grundel:desert_stone", std::move(desert));

  l.register_node("grundel:sandstone",
                  plain_block("sandstone", "Sandstone", {{"crumbly", 2}, {"cracky", 3}},
                              node_sound_stone_defaults()));
  // No drop is set here, nor for sandstone, so both keep what plain_block gives them.
  l.register_node("grundel:obsidian",
                  plain_block("obsidian", "Obsidian", {{"cracky", 1}, {"level", 2}},
                              node_sound_stone_defaults()));
}

}  // namespace grundel
