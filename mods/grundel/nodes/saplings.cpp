/*
 * Registers five saplings through one local helper, so they differ in name, texture and
 * description while light, box, groups and sounds stay the same.
 */
#include <utility>

#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

void sapling(engine::Loader& l, const char* name, const char* description) {
  // One short name yields both strings: "pine_sapling" gives the texture grundel_pine_sapling.png
  // and the node grundel:pine_sapling.
  const std::string texture = std::string("grundel_") + name + ".png";
  engine::NodeDef d;
  d.description = description;
  d.drawtype = "plantlike";
  d.tiles = {texture};
  d.inventory_image = d.wield_image = texture;
  d.carries_light = true;
  d.sunlight_propagates = true;
  d.walkable = false;
  d.selection_box.type = engine::NodeBoxDef::Type::fixed;
  // Narrower than the cell: 0.6 wide and 0.85 high, standing on the floor at -0.5.
  d.selection_box.fixed = {{{-0.3, -0.5, -0.3}, {0.3, 0.35, 0.3}}};
  d.groups = {
      {"snappy", 2}, {"dig_immediate", 3}, {"flammable", 2}, {"attached_node", 1}, {"sapling", 1}};
  d.node_sounds = node_sound_leaves_defaults();
  l.register_node(std::string("grundel:") + name, std::move(d));
}

}  // namespace

void load_node_saplings(engine::Loader& l) {
  sapling(l, "sapling", "Sapling");
  sapling(l, "junglesapling", "Jungle Sapling");
  sapling(l, "pine_sapling", "Pine Sapling");
  sapling(l, "acacia_sapling", "Acacia Tree Sapling");
  sapling(l, "birch_sapling", "Birch Tree Sapling");
}

}  // namespace grundel
