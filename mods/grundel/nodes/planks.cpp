/*
 * Registers the five kinds of planks through one helper, which gives them the same groups and wood
 * sounds and varies only the name, the description and the fuel group.
 */
#include "mods/grundel/grundel.h"
#include "mods/grundel/nodes/blocks.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

void planks(engine::Loader& l, const char* name, const char* description, bool fuel) {
  engine::Groups g{{"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 3}, {"wood", 1}};
  if (fuel) g["fuel"] = 8;
  // The name is passed twice because node and texture share it.
  register_built_block(l, name, name, description, std::move(g), node_sound_wood_defaults());
}

}  // namespace

void load_node_planks(engine::Loader& l) {
  planks(l, "wood", "Wooden Planks", true);
  planks(l, "junglewood", "Junglewood Planks", true);
  planks(l, "pine_wood", "Pine Wood Planks", true);
  planks(l, "acacia_wood", "Acacia Wood Planks", true);
  // Birch burns in fire but is no furnace fuel.
  planks(l, "birch_wood", "Birch Wood Planks", false);
}

}  // namespace grundel
