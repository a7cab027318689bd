/*
 * Registers two sand nodes through plain_block; they share one group set and one sound table, and
 * differ in name, texture argument and description.
 */
#include "mods/grundel/grundel.h"
#include "mods/grundel/nodes/blocks.h"
#include "mods/grundel/units.h"

namespace grundel {

void load_node_sand(engine::Loader& l) {
  const engine::Groups groups{{"crumbly", 3}, {"falling_node", 1}, {"sand", 1}};
  l.register_node("grundel:sand", plain_block("sand", "Sand", groups, node_sound_sand_defaults()));
  l.register_node("grundel:desert_sand",
                  plain_block("desert_sand", "Desert Sand", groups, node_sound_sand_defaults()));
}

}  // namespace grundel
