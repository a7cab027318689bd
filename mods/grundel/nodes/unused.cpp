#include "mods/grundel/grundel.h"
#include "mods/grundel/nodes/blocks.h"
#include "mods/grundel/units.h"

namespace grundel {

void load_node_unused(engine::Loader& l) {
  // No dig group at all: neither the hand nor any tool digs it.
  engine::NodeDef cloud =
      plain_block("cloud", "Cloud", {{"not_in_creative_inventory", 1}}, node_sound_defaults());
  cloud.is_ground_content = false;
  l.register_node("grundel:cloud", std::move(cloud));
}

}  // namespace grundel
