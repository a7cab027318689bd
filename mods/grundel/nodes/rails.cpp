/*
 * Builds one rail node definition and registers it as grundel:rail, a plate one can walk through
 * that has no node sounds set.
 */
#include <utility>

#include "engine/server/raillike.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

// The base rail; the cart package registers it again with its own definition.
void load_node_rails(engine::Loader& l) {
  engine::NodeDef d;
  d.description = "Rail";
  d.drawtype = "raillike";
  d.tiles = {"grundel_rail.png", "grundel_rail_curved.png", "grundel_rail_t_junction.png",
             "grundel_rail_crossing.png"};
  d.inventory_image = d.wield_image = "grundel_rail.png";
  d.carries_light = true;
  d.sunlight_propagates = true;
  d.walkable = false;
  d.is_ground_content = false;
  d.selection_box.type = engine::NodeBoxDef::Type::fixed;
  // The box covers the whole cell but is one sixteenth high: from -0.5 up to -0.4375.
  d.selection_box.fixed = {{{-0.5, -0.5, -0.5}, {0.5, -0.5 + 1.0 / 16, 0.5}}};
  // The last group's value is looked up through the world at load time, so it is not a constant.
  d.groups = {{"bendy", 2},
              {"dig_immediate", 2},
              {"attached_node", 1},
              {"connect_to_raillike", engine::raillike_group(l.world(), "rail")}};
  l.register_node("grundel:rail", std::move(d));
}

}  // namespace grundel
