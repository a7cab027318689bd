/*
 * Describes water as a source and flowing pair, with names, textures, groups, viscosity and tint,
 * and hands the filled LiquidPair to register_liquid_pair in one call, so every field has to be
 * set before it.
 */
#include "mods/grundel/grundel.h"
#include "mods/grundel/nodes/liquid_def.h"
#include "mods/grundel/units.h"

namespace grundel {

void load_node_water(engine::Loader& l) {
  LiquidPair water;
  water.source = "grundel:water_source";
  water.flowing = "grundel:water_flowing";
  water.source_description = "Water Source";
  water.flowing_description = "Flowing Water";
  water.look = {"grundel_water.png", "grundel_water_source_animated.png", 2.0,
                "grundel_water_flowing_animated.png", 0.8};
  water.groups = {{"water", 3}, {"liquid", 3}, {"puts_out_fire", 1}};
  water.viscosity = 1;
  water.post_effect_color = "#781E3C5A";
  water.alpha = 160;
  register_liquid_pair(l, water);
}

}  // namespace grundel
