/*
 * Registers the ladder, a flat sign-like node that players can pass through and climb. Its
 * paramtype2 holds the side it hangs on, and the selection box has the wallmounted type so that it
 * follows that facing.
 */
#include <utility>

#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

void load_node_latter(engine::Loader& l) {
  engine::NodeDef d;
  d.description = "Ladder";
  d.drawtype = "signlike";
  d.tiles = {"grundel_ladder.png"};
  d.inventory_image = d.wield_image = "grundel_ladder.png";
  d.carries_light = true;
  d.sunlight_propagates = true;
  d.walkable = false;
  d.climbable = true;
  d.is_ground_content = false;
  d.paramtype2 = engine::StateUse::wallmounted;
  d.legacy_wallmounted = true;
  // Along its support: the engine's default box for each facing.
  d.selection_box.type = engine::NodeBoxDef::Type::wallmounted;
  d.groups = {{"choppy", 2}, {"oddly_breakable_by_hand", 3}, {"flammable", 2}, {"fuel", 5}};
  d.node_sounds = node_sound_wood_defaults();
  l.register_node("grundel:ladder", std::move(d));
}

}  // namespace grundel
