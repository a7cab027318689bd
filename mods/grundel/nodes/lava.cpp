/*
 * Fills one LiquidPair with lava's values and hands it to register_liquid_pair, which builds both
 * the source and the flowing node from it, so light, damage and viscosity are the same on both.
 */
#include "mods/grundel/grundel.h"
#include "mods/grundel/nodes/liquid_def.h"
#include "mods/grundel/units.h"

namespace grundel {

void load_node_lava(engine::Loader& l) {
  LiquidPair lava;
  lava.source = "grundel:lava_source";
  lava.flowing = "grundel:lava_flowing";
  lava.source_description = "Lava Source";
  lava.flowing_description = "Flowing Lava";
  lava.look = {"grundel_lava.png", "grundel_lava_source_animated.png", 3.0,
               "grundel_lava_flowing_animated.png", 3.3};
  lava.groups = {{"lava", 3}, {"liquid", 2}, {"hot", 3}, {"igniter", 1}};
  lava.viscosity = 7;
  // Two lava sources never make a third.
  lava.renewable = false;
  // One below the maximum, which is the 13 that the liquid tests expect.
  lava.light_source = LIGHT_MAX - 1;
  lava.damage_per_second = 8;
  lava.post_effect_color = "#C0FF4000";
  register_liquid_pair(l, lava);
}

}  // namespace grundel
