// Decorations of the "v6" generator, which brings its own biomes.
#include <string>
#include <utility>
#include <vector>

#include "engine/mapgen/defs.h"
#include "mods/grundel/mapgen.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

// Fills the fields that the single-node decorations share. Height and neighbour rules keep their
// defaults, so papyrus and cactus set those on the result before registering it.
engine::DecorationDef simple(const char* node, std::vector<std::string> on, int y_min, int y_max,
                             int sidelen, const engine::NoiseParams& noise) {
  engine::DecorationDef d;
  d.deco_type = "simple";
  d.place_on = std::move(on);
  d.y_min = y_min;
  d.y_max = y_max;
  d.sidelen = sidelen;
  d.noise_params = noise;
  d.decoration = {node};
  return d;
}

}  // namespace

void load_mapgenv6(engine::Loader& l) {
  // Has to come first, or it would drop the decorations registered below. Biomes and ores
  // registered earlier are left in place.
  l.clear_registered_decorations();

  // Both height bounds are 1, so papyrus is tried at that one level only, and one neighbouring
  // water source is enough.
  auto papyrus = simple("grundel:papyrus", {"grundel:dirt_with_grass"}, 1, 1, 8,
                        deco_noise(-0.3, 0.7, 100, 354, 3, 0.7));
  papyrus.height = 2;
  papyrus.height_max = 4;
  papyrus.spawn_by = {"grundel:water_source"};
  papyrus.num_spawn_neighbors = 1;
  l.register_decoration(std::move(papyrus));

  auto cactus = simple("grundel:cactus", {"grundel:desert_sand"}, 1, 30, 16,
                       deco_noise(-0.012, 0.024, 100, 230, 3, 0.6));
  cactus.height = 3;
  cactus.height_max = 4;
  l.register_decoration(std::move(cactus));

  // All five lengths share one noise, seed included, so they grow mixed in the same patches.
  const engine::NoiseParams grass_noise = deco_noise(0, 0.007, 100, 329, 3, 0.6);
  for (int length = 1; length <= 5; ++length) {
    // The string must outlive the call that takes its c_str(); simple() copies the text into the
    // definition.
    const std::string name = "grundel:grass_" + std::to_string(length);
    l.register_decoration(
        simple(name.c_str(), {"grundel:dirt_with_grass"}, 1, 30, 16, grass_noise));
  }

  l.register_decoration(simple("grundel:dry_shrub",
                               {"grundel:desert_sand", "grundel:dirt_with_snow"}, 1, 30, 16,
                               deco_noise(0, 0.035, 100, 329, 3, 0.6)));

  engine::DecorationDef birch;
  birch.deco_type = "schematic";
  birch.schematic_file = schematic_path(l.world(), "birch_tree.vxm");
  birch.place_on = {"grundel:dirt_with_grass"};
  birch.y_min = 0;
  birch.y_max = 30;
  birch.sidelen = 16;
  birch.noise_params = deco_noise(0, 0.004, 100, 2339, 3, 0.6);
  // Both flags together put the middle of the tree, not its corner, on the chosen spot.
  birch.flags = engine::deco_place_center_x | engine::deco_place_center_z;
  l.register_decoration(std::move(birch));

  l.register_on_generated(generate_drevins);
}

}  // namespace grundel
