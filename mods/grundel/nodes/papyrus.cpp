/*
 * Registers papyrus, a plant that players walk through. Its after_dig hook passes the dug node on
 * to dig_up, which takes the papyrus above and leaves other nodes standing.
 */
#include <utility>

#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

void load_node_papyrus(engine::Loader& l) {
  engine::NodeDef d;
  d.description = "Papyrus";
  d.drawtype = "plantlike";
  d.tiles = {"grundel_papyrus.png"};
  d.inventory_image = d.wield_image = "grundel_papyrus.png";
  d.carries_light = true;
  d.sunlight_propagates = true;
  d.walkable = false;
  d.selection_box.type = engine::NodeBoxDef::Type::fixed;
  // A box 0.6 wide and a full node high, so stacked papyrus can be pointed at without gaps.
  d.selection_box.fixed = {{{-0.3, -0.5, -0.3}, {0.3, 0.5, 0.3}}};
  d.groups = {{"snappy", 3}, {"flammable", 2}};
  d.node_sounds = node_sound_leaves_defaults();
  // The column above goes with the dug node.
  d.after_dig = [](engine::World& w, engine::Pos p, engine::Node old, const engine::NodeMeta&,
                   engine::ObjectHandle digger) { dig_up(w, p, old, digger); };
  l.register_node("grundel:papyrus", std::move(d));
}

}  // namespace grundel
