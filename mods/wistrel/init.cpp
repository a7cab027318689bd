/*
 * Registers a bamboo stalk that players can walk through and that comes down from the dug node
 * upward, then calls load_mapgen() for the rest of the package's loading.
 */
#include <utility>

#include "mods/grundel/grundel.h"
#include "mods/wistrel/units.h"
#include "mods/wistrel/wistrel.h"

namespace wistrel {

void load(engine::Loader& l) {
  // A stalk like papyrus: the column above goes with the dug node.
  engine::NodeDef d;
  d.description = "Bamboo";
  d.drawtype = "plantlike";
  d.tiles = {"wistrel_bamboo.png"};
  d.inventory_image = d.wield_image = "wistrel_bamboo.png";
  d.carries_light = true;
  d.sunlight_propagates = true;
  d.walkable = false;
  d.is_ground_content = false;
  d.selection_box.type = engine::NodeBoxDef::Type::fixed;
  d.selection_box.fixed = {{{-0.3, -0.5, -0.3}, {0.3, 0.5, 0.3}}};
  d.groups = {{"snappy", 3}, {"flammable", 2}};
  d.node_sounds = grundel::node_sound_leaves_defaults();
  // This runs once the cell has already been dug, so the old node is passed on to dig_up() along
  // with the digger.
  d.after_dig = [](engine::World& w, engine::Pos p, engine::Node old, const engine::NodeMeta&,
                   engine::ObjectHandle digger) { grundel::dig_up(w, p, old, digger); };
  l.register_node("wistrel:bamboo", std::move(d));

  load_mapgen(l);
}

}  // namespace wistrel
