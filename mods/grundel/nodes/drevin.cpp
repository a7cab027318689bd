/*
 * Registers two decorative nodes that turn with their facing and are exempt from being ground
 * content. One has its own front and back, the other a band that runs around it.
 */
#include "mods/grundel/grundel.h"
#include "mods/grundel/nodes/blocks.h"
#include "mods/grundel/units.h"

namespace grundel {

// Tiles are listed top, bottom, right, left, back, front.
void load_node_drevin(engine::Loader& l) {
  engine::NodeDef drevin = plain_block("", "Drevin", {{"cracky", 2}}, node_sound_defaults());
  const std::string side = "grundel_drevin_side.png";
  drevin.tiles = {side, side, side, side, "grundel_drevin_back.png", "grundel_drevin_front.png"};
  drevin.paramtype2 = engine::StateUse::facedir;
  drevin.legacy_facedir_simple = true;
  drevin.is_ground_content = false;
  l.register_node("grundel:drevin", std::move(drevin));

  engine::NodeDef trail = plain_block("", "Drevin Rainbow", {{"cracky", 2}}, node_sound_defaults());
  const std::string band = "grundel_drevin_rainbow.png";
  // The modifier turns the band texture by 90 degrees for the top and bottom, while the four sides
  // use it unturned.
  const std::string turned = band + "^[transformR90";
  trail.tiles = {turned, turned, band, band, band, band};
  trail.paramtype2 = engine::StateUse::facedir;
  trail.is_ground_content = false;
  l.register_node("grundel:drevin_rainbow", std::move(trail));
}

}  // namespace grundel
