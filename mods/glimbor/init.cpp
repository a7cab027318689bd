/*
 * Registers the hoppers' nodes, then their actions, then their crafting.
 */
#include "mods/glimbor/glimbor.h"
#include "mods/glimbor/hoppers.h"

namespace glimbor {

void load(engine::Loader& l) {
  load_nodes(l);
  load_actions(l);
  load_crafting(l);
}

}  // namespace glimbor
