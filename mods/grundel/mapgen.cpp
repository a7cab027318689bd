/*
 * Gives the engine its node aliases and ore list at load time, and places drevins in freshly
 * generated chunks. For each chunk, generate_drevins seeds a random source, drevin_draws decides
 * from it where structures go, and make_drevin writes their nodes. The drawing step sees neither
 * the world nor the random generator, only two callbacks, so a scripted source can drive it. Noise
 * and schematic path helpers for the decoration code also live here.
 */
#include "mods/grundel/mapgen.h"

#include <algorithm>
#include <utility>

#include "engine/core/random.h"
#include "engine/mapgen/defs.h"
#include "mods/grundel/units.h"

namespace grundel {

namespace {

// The names the engine's generators ask for, and what they stand for in this game.
constexpr std::pair<const char*, const char*> mapgen_aliases[] = {
    {"mapgen_air", "air"},
    {"mapgen_stone", "grundel:stone"},
    {"mapgen_dirt", "grundel:dirt"},
    {"mapgen_dirt_with_grass", "grundel:dirt_with_grass"},
    {"mapgen_sand", "grundel:sand"},
    {"mapgen_water_source", "grundel:water_source"},
    // The game has no river water.
    {"mapgen_river_water_source", "air"},
    {"mapgen_lava_source", "grundel:lava_source"},
    {"mapgen_gravel", "grundel:gravel"},
    {"mapgen_desert_stone", "grundel:desert_stone"},
    {"mapgen_desert_sand", "grundel:desert_sand"},
    {"mapgen_dirt_with_snow", "grundel:dirt_with_snow"},
    {"mapgen_snowblock", "grundel:snowblock"},
    {"mapgen_snow", "grundel:snow"},
    {"mapgen_ice", "grundel:ice"},
    {"mapgen_sandstone", "grundel:sandstone"},
    {"mapgen_tree", "grundel:tree"},
    {"mapgen_leaves", "grundel:leaves"},
    {"mapgen_apple", "grundel:leaves_with_apple"},
    {"mapgen_jungletree", "grundel:jungletree"},
    {"mapgen_jungleleaves", "grundel:jungleleaves"},
    {"mapgen_junglegrass", "grundel:junglegrass"},
    {"mapgen_pine_tree", "grundel:pine_tree"},
    {"mapgen_pine_needles", "grundel:pine_needles"},
    {"mapgen_cobble", "grundel:cobble"},
    {"mapgen_stair_cobble", "vormish:stair_cobble"},
    {"mapgen_mossycobble", "grundel:mossycobble"},
    {"mapgen_sandstonebrick", "grundel:sandstonebrick"},
    {"mapgen_stair_sandstonebrick", "vormish:stair_sandstonebrick"},
};

// Every blob ore shares this shape and density; only the ore, its host node, the height range and
// the noise seed vary. Each caller passes a different seed, so the ores do not share one noise
// pattern.
engine::OreDef blob(const char* ore, const char* host, int y_min, int y_max, int32_t seed) {
  engine::OreDef d;
  d.ore_type = "blob";
  d.ore = ore;
  d.wherein = {host};
  d.clust_scarcity = 16 * 16 * 16;
  d.clust_size = 5;
  d.y_min = y_min;
  d.y_max = y_max;
  d.noise_threshold = 0.0;
  engine::NoiseParams np;
  np.offset = 0.5;
  np.scale = 0.2;
  np.spread = {5, 5, 5};
  np.seed = seed;
  np.octaves = 1;
  np.persistence = 0.0;
  d.noise_params = np;
  return d;
}

// The scarcity is given as the edge of a cube: 8 becomes 8 * 8 * 8 = 512. Keep count within size
// cubed, as the tests demand: 27 ores fit a cluster of edge 6, which has 216 cells.
engine::OreDef scatter(const char* ore, int scarcity_edge, int count, int size, int y_min,
                       int y_max) {
  engine::OreDef d;
  d.ore_type = "scatter";
  d.ore = ore;
  d.wherein = {"grundel:stone"};
  d.clust_scarcity = scarcity_edge * scarcity_edge * scarcity_edge;
  d.clust_num_ores = count;
  d.clust_size = size;
  d.y_min = y_min;
  d.y_max = y_max;
  return d;
}

// Order and number matter to the tests: four blobs come first, then fifteen scatter ores.
void register_ores(engine::Loader& l) {
  l.register_ore(blob("grundel:clay", "grundel:sand", -15, 0, -316));
  l.register_ore(blob("grundel:sand", "grundel:stone", -31, 4, 2316));
  l.register_ore(blob("grundel:dirt", "grundel:stone", -31, 31000, 17676));
  l.register_ore(blob("grundel:gravel", "grundel:stone", -31000, 31000, 766));

  l.register_ore(scatter("grundel:stone_with_coal", 8, 8, 3, -31000, 64));
  l.register_ore(scatter("grundel:stone_with_coal", 24, 27, 6, -31000, 0));
  // The first three iron rows cover heights that meet without overlapping: -15 to 2, -63 to -16,
  // and -64 downwards. The fourth repeats the deepest range with larger, rarer clusters.
  l.register_ore(scatter("grundel:stone_with_iron", 12, 3, 2, -15, 2));
  l.register_ore(scatter("grundel:stone_with_iron", 9, 5, 3, -63, -16));
  l.register_ore(scatter("grundel:stone_with_iron", 7, 5, 3, -31000, -64));
  l.register_ore(scatter("grundel:stone_with_iron", 24, 27, 6, -31000, -64));
  l.register_ore(scatter("grundel:stone_with_mese", 18, 3, 2, -255, -64));
  l.register_ore(scatter("grundel:stone_with_mese", 14, 5, 3, -31000, -256));
  l.register_ore(scatter("grundel:mese", 36, 3, 2, -31000, -1024));
  l.register_ore(scatter("grundel:stone_with_gold", 15, 3, 2, -255, -64));
  l.register_ore(scatter("grundel:stone_with_gold", 13, 5, 3, -31000, -256));
  l.register_ore(scatter("grundel:stone_with_diamond", 17, 4, 3, -255, -128));
  l.register_ore(scatter("grundel:stone_with_diamond", 15, 4, 3, -31000, -256));
  l.register_ore(scatter("grundel:stone_with_copper", 12, 4, 3, -63, -16));
  l.register_ore(scatter("grundel:stone_with_copper", 9, 5, 3, -31000, -64));
}

}  // namespace

// The head's state and the trail's state both hold the facing. A length of zero or less leaves the
// head alone.
void make_drevin(engine::World& w, engine::Pos pos, int facing, int length) {
  static constexpr engine::Pos trail_dirs[4] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}};
  // Must run before trail_dirs is indexed, as other values would read outside its four entries.
  if (facing < 0 || facing > 3) facing = 0;
  const auto state = uint8_t(facing);
  const engine::Pos dir = trail_dirs[facing];
  w.set_node(pos, "grundel:drevin", state);
  engine::Pos p = pos;
  for (int i = 0; i < length; ++i) {
    // Stepping before writing puts the first trail node beside the head instead of over it.
    p = p + dir;
    w.set_node(p, "grundel:drevin_rainbow", state);
  }
}

void drevin_draws(engine::Pos minp, engine::Pos maxp, const DrawFn& draw,
                  const MakeDrevinFn& make) {
  // Without this return, a chunk outside the band would get a crossed height range below.
  if (maxp.y < drevin_band_min || minp.y > drevin_band_max) return;
  const int y_min = std::max(minp.y, drevin_band_min);
  const int y_max = std::min(maxp.y, drevin_band_max);
  // The product is taken in 64 bits so that large areas do not overflow an int.
  const int64_t volume =
      int64_t(maxp.x - minp.x + 1) * int64_t(y_max - y_min + 1) * int64_t(maxp.z - minp.z + 1);
  // One try per 4096 nodes, rounded down: a full 80 * 80 * 80 chunk inside the band gives 125, and
  // a part smaller than 4096 nodes gives none.
  const int64_t tries = volume / 4096;
  for (int64_t i = 0; i < tries; ++i) {
    // Both ends are included, so an even source hits once in 1001 tries. A miss uses up just this
    // one draw.
    if (draw(0, 1000) != 0) continue;
    // Each draw is its own statement because C++ leaves the order of function arguments open.
    // Reordering them would change the structures a given seed yields.
    const auto x = int32_t(draw(minp.x, maxp.x));
    const auto y = int32_t(draw(y_min, y_max));
    const auto z = int32_t(draw(minp.z, maxp.z));
    const auto facing = int(draw(0, 3));
    const auto length = int(draw(3, 15));
    make({x, y, z}, facing, length);
  }
}

// The same chunk seed and bounds give the same draws. The source is captured by reference so that
// all draws advance one sequence.
void generate_drevins(engine::World& w, engine::Pos minp, engine::Pos maxp, uint64_t chunk_seed) {
  engine::PseudoRandom pr(chunk_seed + drevin_seed_offset);
  drevin_draws(
      minp, maxp, [&pr](int64_t lo, int64_t hi) { return pr.next(lo, hi); },
      [&w](engine::Pos p, int facing, int length) { make_drevin(w, p, facing, length); });
}

engine::NoiseParams deco_noise(double offset, double scale, double spread, int32_t seed,
                               int octaves, double persistence) {
  engine::NoiseParams np;
  np.offset = offset;
  np.scale = scale;
  np.spread = {spread, spread, spread};
  np.seed = seed;
  np.octaves = octaves;
  np.persistence = persistence;
  return np;
}

std::string schematic_path(engine::World& w, const std::string& file) {
  std::string dir = w.package_path("grundel");
  // The slash is added only after a real folder; otherwise the result would become an absolute
  // path starting at the root.
  return (dir.empty() ? std::string() : dir + "/") + "schematics/" + file;
}

// Aliases and ores are registered whichever generator runs; the tests find the same 19 ores under
// "flat" and "void".
void load_mapgen(engine::Loader& l) {
  for (const auto& [from, to] : mapgen_aliases) l.register_alias(from, to);
  register_ores(l);
}

}  // namespace grundel
