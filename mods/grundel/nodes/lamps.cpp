/*
 * Registers the mese lamp: a plain block changed to draw like glass, shine at the maximum light
 * level, let sunlight through and stay in place when caves are carved.
 */
#include "mods/grundel/grundel.h"
#include "mods/grundel/nodes/blocks.h"
#include "mods/grundel/units.h"

namespace grundel {

void load_node_lamps(engine::Loader& l) {
  engine::NodeDef lamp =
      plain_block("meselamp", "Mese Lamp", {{"cracky", 3}, {"oddly_breakable_by_hand", 3}},
                  node_sound_glass_defaults());
  lamp.drawtype = "glasslike";
  lamp.light_source = LIGHT_MAX;
  lamp.carries_light = true;
  lamp.sunlight_propagates = true;
  lamp.is_ground_content = false;
  l.register_node("grundel:meselamp", std::move(lamp));
}

}  // namespace grundel
