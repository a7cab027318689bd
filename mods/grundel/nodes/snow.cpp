#include "mods/grundel/grundel.h"
#include "mods/grundel/nodes/blocks.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

// Runs for single-node writes only; bulk and map-generation writes skip construction hooks.
void snow_on_construction(engine::World& w, engine::Pos p) {
  const engine::Pos below = p - engine::Pos{0, 1, 0};
  std::optional<engine::Node> n = w.get_node_if_loaded(below);
  if (n && w.node_name(*n) == "grundel:dirt_with_grass")
    w.set_node(below, "grundel:dirt_with_snow");
}

}  // namespace

void load_node_snow(engine::Loader& l) {
  const engine::Groups groups{{"crumbly", 3}, {"falling_node", 1}, {"puts_out_fire", 1}};
  engine::NodeDef snow = plain_block("snow", "Snow", groups, node_sound_snow_defaults());
  snow.inventory_image = "grundel_snowball.png";
  snow.wield_image = "grundel_snowball.png";
  snow.drawtype = "nodebox";
  snow.carries_light = true;
  snow.buildable_to = true;
  // The lowest quarter of the cell, which is also what one walks on and points at.
  const engine::Aabb slab{{-0.5, -0.5, -0.5}, {0.5, -0.25, 0.5}};
  snow.node_box.type = engine::NodeBoxDef::Type::fixed;
  snow.node_box.fixed = {slab};
  snow.collision_box = snow.node_box;
  snow.selection_box = snow.node_box;
  snow.on_construction = snow_on_construction;
  l.register_node("grundel:snow", std::move(snow));

  engine::NodeDef block = plain_block("", "Snow Block", {{"crumbly", 3}, {"puts_out_fire", 1}},
                                      node_sound_snow_defaults());
  block.tiles = {"grundel_snow.png"};
  l.register_node("grundel:snowblock", std::move(block));
}

}  // namespace grundel
