/*
 * Registers clay, bare dirt and the dirt nodes that carry a cover of grass, footsteps, dry grass
 * or snow. The covered ones share one builder and differ in top, side overlay and sounds. They
 * drop bare dirt when dug, so the cover is lost.
 */
#include "mods/grundel/grundel.h"
#include "mods/grundel/nodes/blocks.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

// Bare and covered dirt share these groups, so a change here reaches all of them.
const engine::Groups dirt_groups{{"crumbly", 3}, {"soil", 1}};

// A dirt node under a cover: its own top, dirt below, and the cover's edge drawn once along
// the top of each side face.
engine::NodeDef covered(const char* description, const char* top, const char* side_overlay,
                        engine::NodeSounds sounds) {
  engine::NodeDef d =
      plain_block("", description, dirt_groups, node_sound_dirt_defaults(std::move(sounds)));
  // The "^" lays the cover's edge over the dirt texture, so the overlay needs transparent parts
  // for the dirt to show through.
  d.tiles = {top, "grundel_dirt.png", std::string("grundel_dirt.png^") + side_overlay};
  d.extras.set("side_tile_vertical_repeat", false);
  d.drop.item = "grundel:dirt";
  return d;
}

}  // namespace

void load_node_dirt(engine::Loader& l) {
  engine::NodeDef clay = plain_block("clay", "Clay", {{"crumbly", 3}}, node_sound_dirt_defaults());
  // Digging gives four lumps instead of the clay node itself.
  clay.drop.item = "grundel:clay_lump 4";
  l.register_node("grundel:clay", std::move(clay));

  l.register_node("grundel:dirt",
                  plain_block("dirt", "Dirt", dirt_groups, node_sound_dirt_defaults()));

  l.register_node(
      "grundel:dirt_with_grass",
      covered("Dirt with Grass", "grundel_grass.png", "grundel_grass_side.png",
              sound_entries(engine::SoundSpec{"grundel_grass_footstep", 0.2}, std::nullopt,
                            engine::SoundSpec{"grundel_grass_place", 0.5})));

  engine::NodeDef steps = covered(
      "Dirt with Grass and Footsteps", "grundel_grass.png^grundel_footprint.png",
      "grundel_grass_side.png", sound_entries(engine::SoundSpec{"grundel_grass_footstep", 0.25}));
  // Changes only this definition's own groups; the shared dirt_groups is const and stays as it is.
  steps.groups["not_in_creative_inventory"] = 1;
  l.register_node("grundel:dirt_with_grass_footsteps", std::move(steps));

  l.register_node(
      "grundel:dirt_with_dry_grass",
      covered("Dirt with Dry Grass", "grundel_dry_grass.png", "grundel_dry_grass_side.png",
              sound_entries(engine::SoundSpec{"grundel_grass_footstep", 0.4})));

  l.register_node("grundel:dirt_with_snow",
                  covered("Dirt with Snow", "grundel_snow.png", "grundel_snow_side.png",
                          sound_entries(engine::SoundSpec{"grundel_snow_footstep", 0.25})));
}

}  // namespace grundel
