#pragma once
// What the game registers for map generation: generator parameters, biomes, ores and
// decorations. Node names are resolved (aliases included) when generation starts, so a
// definition may name a node registered later.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/noise.h"
#include "engine/mapgen/schematic.h"

namespace engine {

class Settings;

enum MapgenFlags : uint32_t {
  mgflag_caves = 1u << 0,
  mgflag_rivers = 1u << 1,
  mgflag_mountains = 1u << 2,
  mgflag_ores = 1u << 3,
  mgflag_decorations = 1u << 4,
  mgflag_biomes = 1u << 5,  // v5, v7 and flat choose registered biomes
  mgflag_all = 0x3f,
};

struct MapgenParams {
  std::string name = "v7";  // "v7", "v5", "v6", "flat", "void"
  uint64_t seed = 0;
  int water_level = 1;  // water fills open cells up to and including this height
  int chunksize = 5;    // blocks per chunk side
  uint32_t flags = mgflag_all;
  int flat_ground_level = 8;  // "flat": the height of the top node
};

// From the settings map_generator (unless `name` is given), water_level, chunksize (1..10;
// outside it the default), mgflat_ground_level and mg_flags ("caves, norivers, ...": a name
// sets a flag, "no" + name clears it; unknown words are ignored).
MapgenParams mapgen_params_from_settings(const Settings& s, uint64_t seed, std::string name = "");
// The generators this engine has.
bool is_known_mapgen(std::string_view name);

// Empty node names take the defaults given: the generator's aliases "mapgen_stone",
// "mapgen_water_source", "mapgen_river_water_source", "mapgen_sand".
struct BiomeDef {
  std::string name;
  std::string node_dust;  // laid on the highest walkable node of a column; "" none
  std::string node_top;   // "" : the biome's stone
  int depth_top = 1;
  std::string node_filler;  // "" : the biome's stone
  int depth_filler = 3;
  std::string node_stone;      // "" : mapgen_stone
  std::string node_water_top;  // "" : the biome's water
  int depth_water_top = 0;
  std::string node_water;        // "" : mapgen_water_source
  std::string node_river_water;  // "" : mapgen_river_water_source
  std::string node_riverbed;     // "" : mapgen_sand (else the filler)
  int depth_riverbed = 2;
  std::string node_cave_liquid;           // "" : caves stay empty; else their floors below y -256
  std::vector<std::string> node_dungeon;  // kept for the game; no generator builds dungeons
  int y_min = -31000, y_max = 31000;
  int vertical_blend = 0;  // the biome reaches this far above y_max, thinning out
  double heat_point = 50;
  double humidity_point = 50;
};

struct OreDef {
  std::string ore_type = "scatter";  // "scatter" or "blob"
  std::string ore;                   // node placed
  uint8_t ore_param2 = 0;            // its state byte
  std::vector<std::string> wherein;  // only these nodes are replaced (names or "group:x")
  int clust_scarcity = 8 * 8 * 8;    // one cluster per this many nodes of volume
  int clust_num_ores = 8;            // scatter: ore nodes per cluster
  int clust_size = 3;                // edge of the cube holding a cluster (blob: its size)
  int y_min = -31000, y_max = 31000;
  double noise_threshold = 0;
  // scatter: a cluster is placed only where this noise (at its centre) reaches the
  // threshold; blob: the blob's shape (default offset 0.5, scale 0.2, spread 5, 1 octave).
  std::optional<NoiseParams> noise_params;
  std::vector<std::string> biomes;  // empty: everywhere
};

enum DecorationFlags : uint32_t {
  deco_place_center_x = 1u << 0,
  deco_place_center_y = 1u << 1,
  deco_place_center_z = 1u << 2,
  deco_force_placement = 1u << 3,
  deco_all_floors = 1u << 4,  // on every floor of the column, not only the highest
};

// The surface of a column is the top node of each stack of nodes that has air above
// (the highest only, unless deco_all_floors), when that node is ground: walkable and not a
// liquid. A schematic may also stand on ground under at most three liquid nodes whose top
// has air above; its cells that are not forced then replace that liquid too, so that plants
// grow up out of shallow water. Simple decorations always need air right above the ground.
struct DecorationDef {
  std::string deco_type = "simple";         // "simple" or "schematic"
  std::vector<std::string> place_on;        // surface nodes (names or "group:x")
  int sidelen = 8;                          // the chunk is counted in squares of this side
  double fill_ratio = 0.02;                 // placements per surface node when no noise is given
  std::optional<NoiseParams> noise_params;  // 2D density, evaluated per square
  std::vector<std::string> biomes;          // empty: everywhere
  int y_min = -31000, y_max = 31000;        // of the surface node
  std::vector<std::string> spawn_by;        // needed neighbours (names or "group:x"); empty: none
  int num_spawn_neighbors = 1;              // at least this many of them
  // The neighbour ring checked is around the decoration's first cell at its own level; -1
  // (the default) adds the ring one level lower, around the surface node.
  int check_offset = -1;
  uint32_t flags = 0;
  int place_offset_y = 0;

  // simple: one of the nodes (at random when several), a column of height or of a random
  // height in [height, height_max], state byte param2 or random in [param2, param2_max].
  std::vector<std::string> decoration;
  int height = 1, height_max = 0;
  uint8_t param2 = 0, param2_max = 0;

  // schematic: given in code, or read from schematic_file at registration.
  std::shared_ptr<const Schematic> schematic;
  std::string schematic_file;
  std::string rotation = "0";  // "0", "90", "180", "270", "random"
  std::vector<std::pair<std::string, std::string>> replacements;
};

}  // namespace engine
