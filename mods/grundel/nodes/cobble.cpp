#include "mods/grundel/grundel.h"
#include "mods/grundel/nodes/blocks.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

// Cobble is what players build with: cave carving leaves it alone.
void cobble(engine::Loader& l, const char* name, const char* description, int stone) {
  register_built_block(l, name, name, description, {{"cracky", 3}, {"stone", stone}},
                       node_sound_stone_defaults());
}

}  // namespace

void load_node_cobble(engine::Loader& l) {
  cobble(l, "cobble", "Cobblestone", 2);
  cobble(l, "mossycobble", "Mossy Cobblestone", 1);
  cobble(l, "desert_cobble", "Desert Cobblestone", 2);
}

}  // namespace grundel
