/*
 * Registers gravel as a plain block in the falling_node group. The dirt sounds are overridden with
 * a single gravel footstep sound, given at strengths 0.5 and 1.0.
 */
#include "mods/grundel/grundel.h"
#include "mods/grundel/nodes/blocks.h"
#include "mods/grundel/units.h"

namespace grundel {

void load_node_gravel(engine::Loader& l) {
  l.register_node("grundel:gravel",
                  plain_block("gravel", "Gravel", {{"crumbly", 2}, {"falling_node", 1}},
                              node_sound_dirt_defaults(sound_entries(
                                  engine::SoundSpec{"grundel_gravel_footstep", 0.5},
                                  engine::SoundSpec{"grundel_gravel_footstep", 1.0}))));
}

}  // namespace grundel
