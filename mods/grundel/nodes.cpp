/*
 * Calls the loader of one node unit after another with the same engine::Loader, so that a single
 * call registers the nodes of them all. Nodes reach the loader in the order of these calls, and a
 * new unit takes effect only once it is called here.
 */
#include "mods/grundel/units.h"

namespace grundel {

// Node units in their fixed order: the sound helpers come before any node.
void load_nodes(engine::Loader& l) {
  load_node_sounds(l);
  load_node_ores(l);
  load_node_leaves(l);
  load_node_logs(l);
  load_node_dirt(l);
  load_node_sand(l);
  load_node_gravel(l);
  load_node_stone(l);
  load_node_cobble(l);
  load_node_ice(l);
  load_node_snow(l);
  load_node_grass(l);
  load_node_papyrus(l);
  load_node_saplings(l);
  load_node_cactus(l);
  load_node_water(l);
  load_node_lava(l);
  load_node_glass(l);
  load_node_planks(l);
  load_node_bricks(l);
  load_node_torch(l);
  load_node_furnace(l);
  load_node_chests(l);
  load_node_bookshelf(l);
  load_node_lamps(l);
  load_node_food(l);
  load_node_latter(l);
  load_node_rails(l);
  load_node_signs(l);
  load_node_fences(l);
  load_node_drevin(l);
  load_node_unused(l);
}

}  // namespace grundel
