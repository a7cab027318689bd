/*
 * Registers the two glass nodes through one helper, which starts from plain_block and then
 * overrides drawing, light and images; the short name passed in yields the node name and both
 * texture names.
 */
#include "engine/core/strings.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/nodes/blocks.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

// Glass whose frame joins neighbouring glass where the client can draw it so.
void framed_glass(engine::Loader& l, const char* name, const char* description) {
  const std::string face = std::string("grundel_") + name + ".png";
  engine::NodeDef d =
      plain_block(name, description, {{"cracky", 3}, {"oddly_breakable_by_hand", 3}},
                  node_sound_glass_defaults());
  d.drawtype = "glasslike_framed_optional";
  d.tiles = {face, std::string("grundel_") + name + "_detail.png"};
  // The item is shown as a cube with the face image on its three visible sides; the detail tile
  // plays no part in it.
  d.inventory_image = engine::inventory_cube(face, face, face);
  d.carries_light = true;
  d.sunlight_propagates = true;
  d.is_ground_content = false;
  l.register_node(std::string("grundel:") + name, std::move(d));
}

}  // namespace

void load_node_glass(engine::Loader& l) {
  framed_glass(l, "glass", "Glass");
  framed_glass(l, "obsidian_glass", "Obsidian Glass");
}

}  // namespace grundel
