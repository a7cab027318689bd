// Biomes and decorations of the "v5" and "v7" generators.
#include <string>
#include <utility>
#include <vector>

#include "engine/mapgen/defs.h"
#include "mods/grundel/mapgen.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

// An empty node name (and its depth) leaves the field to the engine's default.
struct BiomeRow {
  // Decorations refer to biomes by this string, so a rename must also reach their biome lists.
  const char* name;
  // Node names in this table omit the "grundel:" prefix, which node() adds.
  const char* dust;
  const char* top;
  // Read only when top is not empty; the filler and water_top depths work the same way.
  int depth_top;
  const char* filler;
  int depth_filler;
  const char* stone;
  const char* water_top;
  int depth_water_top;
  const char* river_water;
  int y_min, y_max;
  double heat, humidity;
};

// Biomes with the same heat and humidity are told apart by height, and their ranges meet without
// gaps. For the coniferous forest, the ocean covers -112 to 4, the dunes 5 to 8 and the forest 9
// upwards. Moving one limit means moving its neighbour too. Everything from -113 down belongs to
// "underground".
constexpr BiomeRow biome_rows[] = {
    {"glacier", "snowblock", "snowblock", 1, "snowblock", 3, "ice", "ice", 10, "ice", -8, 31000, -5,
     50},
    {"glacier_ocean", "snowblock", "gravel", 1, "gravel", 2, "", "", 0, "", -112, -9, -5, 50},
    {"tundra", "snow", "dirt_with_snow", 1, "dirt", 0, "", "", 0, "", 2, 31000, 20, 25},
    {"tundra_ocean", "", "sand", 1, "sand", 2, "", "", 0, "", -112, 1, 20, 25},
    {"taiga", "snow", "snowblock", 1, "dirt", 2, "", "", 0, "", 2, 31000, 20, 75},
    {"taiga_ocean", "", "sand", 1, "sand", 2, "", "", 0, "", -112, 1, 20, 75},
    {"stone_grassland", "", "dirt_with_grass", 1, "dirt", 0, "", "", 0, "", 5, 31000, 45, 25},
    {"stone_grassland_ocean", "", "sand", 1, "sand", 2, "", "", 0, "", -112, 4, 45, 25},
    {"coniferous_forest", "", "dirt_with_grass", 1, "dirt", 2, "", "", 0, "", 9, 31000, 45, 75},
    {"coniferous_forest_dunes", "", "sand", 1, "sand", 2, "", "", 0, "", 5, 8, 45, 75},
    {"coniferous_forest_ocean", "", "sand", 1, "sand", 2, "", "", 0, "", -112, 4, 45, 75},
    {"sandstone_grassland", "", "dirt_with_grass", 1, "dirt", 0, "sandstone", "", 0, "", 5, 31000,
     70, 25},
    {"sandstone_grassland_ocean", "", "sand", 1, "sand", 2, "sandstone", "", 0, "", -112, 4, 70,
     25},
    {"deciduous_forest", "", "dirt_with_grass", 1, "dirt", 2, "", "", 0, "", 1, 31000, 70, 75},
    {"deciduous_forest_swamp", "", "dirt", 1, "dirt", 2, "", "", 0, "", -3, 0, 70, 75},
    {"deciduous_forest_ocean", "", "sand", 1, "sand", 2, "", "", 0, "", -112, -4, 70, 75},
    {"desert", "", "desert_sand", 1, "desert_sand", 1, "desert_stone", "", 0, "", 5, 31000, 95, 10},
    {"desert_ocean", "", "sand", 1, "sand", 2, "desert_stone", "", 0, "", -112, 4, 95, 10},
    {"savanna", "", "dirt_with_dry_grass", 1, "dirt", 1, "", "", 0, "", 1, 31000, 95, 50},
    {"savanna_swamp", "", "dirt", 1, "dirt", 2, "", "", 0, "", -3, 0, 95, 50},
    {"savanna_ocean", "", "sand", 1, "sand", 2, "", "", 0, "", -112, -4, 95, 50},
    {"rainforest", "", "dirt_with_grass", 1, "dirt", 2, "", "", 0, "", 1, 31000, 95, 90},
    {"rainforest_swamp", "", "dirt", 1, "dirt", 2, "", "", 0, "", -3, 0, 95, 90},
    {"rainforest_ocean", "", "sand", 1, "sand", 2, "", "", 0, "", -112, -4, 95, 90},
    {"underground", "", "", 0, "", 0, "", "", 0, "", -31000, -113, 50, 50},
};

// An empty name stays empty instead of turning into a bare "grundel:" prefix, which would no
// longer read as unset.
std::string node(const char* short_name) {
  return *short_name ? "grundel:" + std::string(short_name) : std::string();
}

// A depth is copied only together with its node name, so the 0 in a row without a node does not
// replace the default.
engine::BiomeDef biome(const BiomeRow& r) {
  engine::BiomeDef b;
  b.name = r.name;
  b.node_dust = node(r.dust);
  if (*r.top) {
    b.node_top = node(r.top);
    b.depth_top = r.depth_top;
  }
  if (*r.filler) {
    b.node_filler = node(r.filler);
    b.depth_filler = r.depth_filler;
  }
  b.node_stone = node(r.stone);
  if (*r.water_top) {
    b.node_water_top = node(r.water_top);
    b.depth_water_top = r.depth_water_top;
  }
  b.node_river_water = node(r.river_water);
  b.y_min = r.y_min;
  b.y_max = r.y_max;
  b.heat_point = r.heat;
  b.humidity_point = r.humidity;
  return b;
}

// Fills in what the schematic decorations share. The caller must still set a density, as either
// noise_params or fill_ratio, plus any flags and rotation, before registering the result.
engine::DecorationDef schematic_deco(engine::World& w, const char* file,
                                     std::vector<std::string> on, std::vector<std::string> biomes,
                                     int y_min, int y_max, int sidelen) {
  engine::DecorationDef d;
  d.deco_type = "schematic";
  d.schematic_file = schematic_path(w, file);
  d.place_on = std::move(on);
  d.biomes = std::move(biomes);
  d.y_min = y_min;
  d.y_max = y_max;
  d.sidelen = sidelen;
  return d;
}

constexpr uint32_t centre_xz = engine::deco_place_center_x | engine::deco_place_center_z;

// The world is needed only to find the package folder for the schematic paths.
void register_trees_and_plants(engine::Loader& l) {
  engine::World& w = l.world();

  auto apple = schematic_deco(w, "apple_tree.vxm", {"grundel:dirt_with_grass"},
                              {"deciduous_forest"}, 1, 31000, 16);
  apple.noise_params = deco_noise(0.04, 0.02, 250, 2, 3, 0.66);
  apple.flags = centre_xz;
  l.register_decoration(std::move(apple));

  auto jungle = schematic_deco(w, "jungle_tree.vxm", {"grundel:dirt_with_grass", "grundel:dirt"},
                               {"rainforest", "rainforest_swamp"}, 0, 31000, 80);
  // A fixed ratio instead of noise makes jungle trees equally dense throughout their biomes.
  jungle.fill_ratio = 0.09;
  jungle.flags = centre_xz;
  jungle.rotation = "random";
  l.register_decoration(std::move(jungle));

  auto pine = schematic_deco(w, "pine_tree.vxm", {"grundel:snowblock", "grundel:dirt_with_grass"},
                             {"taiga", "coniferous_forest"}, 2, 31000, 16);
  pine.noise_params = deco_noise(0.04, 0.02, 250, 2, 3, 0.66);
  pine.flags = centre_xz;
  l.register_decoration(std::move(pine));

  auto acacia = schematic_deco(w, "acacia_tree.vxm", {"grundel:dirt_with_dry_grass"}, {"savanna"},
                               1, 31000, 80);
  // With offset 0, the density is positive only where the noise is above zero, which leaves open
  // stretches of savanna.
  acacia.noise_params = deco_noise(0, 0.003, 250, 2, 3, 0.66);
  acacia.flags = centre_xz;
  acacia.rotation = "random";
  l.register_decoration(std::move(acacia));

  auto birch = schematic_deco(w, "birch_tree.vxm", {"grundel:dirt_with_grass"},
                              {"deciduous_forest"}, 1, 31000, 16);
  // The same seed and spread as the apple tree but with a negative scale, so the two trade places.
  // At noise 1 apple has 0.04 + 0.02 = 0.06 and birch 0.01 - 0.02 = -0.01; at noise -1 apple has
  // 0.02 and birch 0.03.
  birch.noise_params = deco_noise(0.01, -0.02, 250, 2, 3, 0.66);
  birch.flags = centre_xz;
  birch.rotation = "random";
  l.register_decoration(std::move(birch));

  // The large cactus and the cactus columns crowd the same parts of the desert.
  const engine::NoiseParams cactus_noise = deco_noise(-0.0005, 0.0015, 200, 230, 3, 0.6);
  auto large_cactus =
      schematic_deco(w, "large_cactus.vxm", {"grundel:desert_sand"}, {"desert"}, 5, 31000, 80);
  // -0.0005 + 0.0015 * noise rises above zero only where the noise exceeds one third, so much of
  // the desert stays bare.
  large_cactus.noise_params = cactus_noise;
  large_cactus.flags = engine::deco_place_center_x;
  large_cactus.rotation = "random";
  l.register_decoration(std::move(large_cactus));

  engine::DecorationDef cactus;
  cactus.deco_type = "simple";
  cactus.place_on = {"grundel:desert_sand"};
  cactus.biomes = {"desert"};
  cactus.y_min = 5;
  cactus.y_max = 31000;
  cactus.sidelen = 80;
  cactus.noise_params = cactus_noise;
  cactus.decoration = {"grundel:cactus"};
  // Together with height_max, this makes columns of 2 to 5 nodes.
  cactus.height = 2;
  cactus.height_max = 5;
  l.register_decoration(std::move(cactus));

  // The swamp biome spans -3 to 0, but papyrus is allowed only at height 0. Its density is above
  // zero only where the noise exceeds 3/7, about 0.43.
  auto papyrus = schematic_deco(w, "papyrus.vxm", {"grundel:dirt"}, {"savanna_swamp"}, 0, 0, 16);
  papyrus.noise_params = deco_noise(-0.3, 0.7, 200, 354, 3, 0.7);
  l.register_decoration(std::move(papyrus));
}

struct GrassStep {
  int length;
  double offset, scale;
};
// Offset and scale add up to 0.06 in each row, so all lengths are equally dense at noise 1. As the
// noise falls, tall grass gives out first: length 5 reaches zero at one third, length 3 at 0 and
// length 1 at -1. Keep that sum when tuning a row.
constexpr GrassStep grass_steps[] = {
    {5, -0.03, 0.09}, {4, -0.015, 0.075}, {3, 0, 0.06}, {2, 0.015, 0.045}, {1, 0.03, 0.03}};
// These rows also add up to 0.06, but lengths 2 and 1 have a negative scale and grow denser as the
// noise falls. At noise -1, length 1 has 0.09 + 0.03 = 0.12 while length 5 has -0.04.
constexpr GrassStep dry_grass_steps[] = {
    {5, 0.01, 0.05}, {4, 0.03, 0.03}, {3, 0.05, 0.01}, {2, 0.07, -0.01}, {1, 0.09, -0.03}};

}  // namespace

void register_grass_decoration(engine::Loader& l, double offset, double scale, int length,
                               bool dry) {
  engine::DecorationDef d;
  d.deco_type = "simple";
  if (dry) {
    d.place_on = {"grundel:dirt_with_dry_grass", "grundel:sand"};
    d.biomes = {"savanna"};
  } else {
    // Sand is listed for the coniferous forest dunes, whose top node it is.
    d.place_on = {"grundel:dirt_with_grass", "grundel:sand"};
    d.biomes = {"stone_grassland", "sandstone_grassland", "deciduous_forest", "coniferous_forest",
                "coniferous_forest_dunes"};
  }
  d.sidelen = 16;
  // All lengths use the same seed and spread, so they read one noise field. The balance between
  // the steps in the two tables depends on this.
  d.noise_params = deco_noise(offset, scale, 200, 329, 3, 0.6);
  d.y_min = 1;
  d.y_max = 31000;
  // The length only selects the node, as in "grundel:grass_3"; a node of that name has to exist
  // for each step.
  d.decoration = {(dry ? "grundel:dry_grass_" : "grundel:grass_") + std::to_string(length)};
  l.register_decoration(std::move(d));
}

// Each clear call must come before the registrations of its kind, or it would wipe out what was
// just added. Biomes go in before the decorations that name them.
void load_mapgenv57(engine::Loader& l) {
  l.clear_registered_biomes();
  for (const BiomeRow& r : biome_rows) l.register_biome(biome(r));

  l.clear_registered_decorations();
  register_trees_and_plants(l);
  for (const GrassStep& g : grass_steps)
    register_grass_decoration(l, g.offset, g.scale, g.length, false);
  for (const GrassStep& g : dry_grass_steps)
    register_grass_decoration(l, g.offset, g.scale, g.length, true);

  engine::DecorationDef junglegrass;
  junglegrass.deco_type = "simple";
  junglegrass.place_on = {"grundel:dirt_with_grass"};
  junglegrass.biomes = {"rainforest"};
  junglegrass.sidelen = 80;
  // A fixed ratio again, so junglegrass does not thin out in patches.
  junglegrass.fill_ratio = 0.1;
  junglegrass.y_min = 1;
  junglegrass.y_max = 31000;
  junglegrass.decoration = {"grundel:junglegrass"};
  l.register_decoration(std::move(junglegrass));

  engine::DecorationDef shrub;
  shrub.deco_type = "simple";
  // Each host is the top node of one of the two biomes: desert sand in the desert, snowy dirt in
  // the tundra.
  shrub.place_on = {"grundel:desert_sand", "grundel:dirt_with_snow"};
  shrub.biomes = {"desert", "tundra"};
  shrub.sidelen = 16;
  shrub.noise_params = deco_noise(0, 0.02, 200, 329, 3, 0.6);
  shrub.y_min = 2;
  shrub.y_max = 31000;
  shrub.decoration = {"grundel:dry_shrub"};
  l.register_decoration(std::move(shrub));

  // Registered here and not in load_mapgen, so that generators such as "flat" get no drevins.
  // Adding it a second time would run the draws twice for each chunk.
  l.register_on_generated(generate_drevins);
}

}  // namespace grundel
