/*
 * Builds fence nodes from short descriptions and registers each together with its recipe. The
 * built-in wooden fences go through the same function that is offered to other callers, and leave
 * groups and sounds to its defaults.
 */
#include "mods/grundel/nodes/fences.h"

#include <utility>

#include "engine/content/craft.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/units.h"

namespace grundel {

// Missing groups and sounds are written into def itself, so the caller can see the chosen values
// afterwards and must pass an object that may be changed.
void register_fence(engine::Loader& l, const std::string& name, FenceDef& def) {
  if (!def.groups)
    def.groups = engine::Groups{
        {"choppy", 2}, {"oddly_breakable_by_hand", 2}, {"flammable", 2}, {"fuel", 4}};
  if (!def.sounds) def.sounds = node_sound_wood_defaults();

  engine::NodeDef d;
  d.description = def.description;
  d.drawtype = "fencelike";
  d.tiles = {def.texture};
  // The overlay frames the texture; the frame's key colour becomes transparent.
  d.inventory_image = d.wield_image = "grundel_fence_overlay.png^" + def.texture +
                                      "^grundel_fence_overlay.png^[makealpha:255,126,126";
  d.carries_light = true;
  d.sunlight_propagates = true;
  d.is_ground_content = false;
  d.selection_box.type = engine::NodeBoxDef::Type::fixed;
  // A post 2/7 of a node wide, about 0.29, and a full node high, centred on the node.
  d.selection_box.fixed = {{{-1.0 / 7, -0.5, -1.0 / 7}, {1.0 / 7, 0.5, 1.0 / 7}}};
  d.groups = *def.groups;
  d.node_sounds = *def.sounds;
  l.register_node(name, std::move(d));

  // Two rows of stick, material, stick: four sticks and two of the material make four fences.
  l.register_craft(
      engine::CraftRecipe::shaped(name + " 4", {{"group:stick", def.material, "group:stick"},
                                                {"group:stick", def.material, "group:stick"}}));
}

void load_node_fences(engine::Loader& l) {
  struct Kind {
    const char* name;
    const char* description;
    const char* texture;
    const char* material;
  };
  const Kind kinds[] = {
      {"grundel:fence_wood", "Wooden Fence", "grundel_wood.png", "grundel:wood"},
      {"grundel:fence_junglewood", "Junglewood Fence", "grundel_junglewood.png",
       "grundel:junglewood"},
      {"grundel:fence_pinewood", "Pine Wood Fence", "grundel_pine_wood.png", "grundel:pine_wood"},
      {"grundel:fence_acaciawood", "Acacia Wood Fence", "grundel_acacia_wood.png",
       "grundel:acacia_wood"},
      {"grundel:fence_birchwood", "Birch Wood Fence", "grundel_birch_wood.png",
       "grundel:birch_wood"},
  };
  for (const Kind& k : kinds) {
    // The two empty options make register_fence fill in the wooden groups and sounds. A fresh def
    // for each kind keeps those from carrying over.
    FenceDef def{k.description, k.texture, k.material, std::nullopt, std::nullopt};
    register_fence(l, k.name, def);
  }
}

}  // namespace grundel
