/*
 * Registers ice as a plain block, then lets it carry light and keeps cave carving from removing
 * it.
 */
#include "mods/grundel/grundel.h"
#include "mods/grundel/nodes/blocks.h"
#include "mods/grundel/units.h"

namespace grundel {

void load_node_ice(engine::Loader& l) {
  engine::NodeDef ice =
      plain_block("ice", "Ice", {{"cracky", 3}, {"puts_out_fire", 1}}, node_sound_glass_defaults());
  ice.carries_light = true;
  ice.is_ground_content = false;
  l.register_node("grundel:ice", std::move(ice));
}

}  // namespace grundel
