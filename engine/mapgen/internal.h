#pragma once
// Shared pieces of the generators (not for use outside engine/mapgen).
//
// A generator first classifies every cell of the chunk (plus one layer above it) as open
// air, solid ground, sea water, river water or cave; the layering pass then turns the
// classes into nodes from the column's biome; ores, decorations and dust follow.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/node.h"
#include "engine/core/noise.h"
#include "engine/core/random.h"
#include "engine/map/map_buffer.h"
#include "engine/mapgen/defs.h"
#include "engine/mapgen/schematic_place.h"

namespace engine {

class Registry;
class Log;

enum CellClass : uint8_t { cls_air = 0, cls_solid = 1, cls_water = 2, cls_river = 3, cls_cave = 4 };

// Layers classified above a chunk, so that surface layers continue across chunk borders.
inline constexpr int kOvertop = 16;

// The generators' own materials, resolved from the mapgen_* aliases with fallbacks.
struct MapgenIds {
  content_t air = CONTENT_AIR;
  content_t stone, water, river_water, lava, dirt, dirt_with_grass, sand, gravel;
  content_t desert_stone, desert_sand, dirt_with_snow, snowblock, snow, ice;
  content_t tree, leaves, apple, jungletree, jungleleaves, junglegrass, pine_tree, pine_needles;
  content_t cactus, papyrus;
};
// Warns about a missing stone alias when the generator makes ground.
MapgenIds resolve_mapgen_ids(const Registry& reg, Log& log, bool needs_ground);

inline constexpr content_t NO_NODE = CONTENT_IGNORE;  // "none" for optional biome nodes

struct ResolvedBiome {
  std::string name;
  int index = -1;  // in the registered list; -1 for built-in ones
  content_t dust = NO_NODE, top, filler, stone, water_top, water, river_water, riverbed;
  content_t cave_liquid = NO_NODE;
  int depth_top, depth_filler, depth_water_top, depth_riverbed;
  int y_min, y_max, vertical_blend;
  float heat, humidity;
};

// Biome choice: the nearest (heat, humidity) point among the biomes whose height range holds
// y (with vertical blending dithered by position).
class BiomeSet {
 public:
  void build(const std::vector<BiomeDef>& defs, const Registry& reg, const MapgenIds& ids,
             bool registered);
  bool empty() const { return biomes_.empty(); }
  const std::vector<ResolvedBiome>& all() const { return biomes_; }
  const ResolvedBiome& operator[](int i) const { return biomes_[size_t(i)]; }
  // Never fails when the set is not empty (falls back to the nearest of all biomes).
  int choose(float heat, float humidity, int x, int y, int z) const;
  // The nearest biome whatever the height: when it holds y (without blending) it is also
  // what choose() answers there.
  int nearest(float heat, float humidity) const;
  // choose() in a band without dithering for n columns, given their nearest biomes.
  void choose_row(int band, const float* heat, const float* humidity, const int* nearest, size_t n,
                  int16_t* out, int* best, float* best_d) const;
  // nearest() of n columns into out; best_d is scratch of n.
  void nearest_row(const float* heat, const float* humidity, size_t n, int* out,
                   float* best_d) const;
  bool holds(int biome, int y) const {
    const ResolvedBiome& b = biomes_[size_t(biome)];
    return y >= b.y_min && y <= b.y_max;
  }
  // The index of a registered biome by name, -1 when none.
  int find(std::string_view name) const;
  // Heights split into bands in which every biome either holds y or not: there choose()
  // answers the same for one column at every y, so a column's answer can be kept per band.
  int bands() const { return int(band_start_.size()) + 1; }
  // The band of y; -1 where blending dithers the choice by position.
  int band(int y) const {
    const size_t k = size_t(std::upper_bound(band_start_.begin(), band_start_.end(), int64_t(y)) -
                            band_start_.begin());
    return band_dithered_[k] ? -1 : int(k);
  }

 private:
  std::vector<ResolvedBiome> biomes_;
  // The climate points again, packed: the nearest-point search runs once per column.
  std::vector<float> heat_, humidity_;
  std::vector<int64_t> band_start_;             // ascending; band k begins at band_start_[k - 1]
  std::vector<uint8_t> band_dithered_;          // per band
  std::vector<std::vector<int>> band_holders_;  // per band: the biomes holding its heights
};

// The built-in biomes used when none is registered (grass land, sandy shores) and those of
// "v6" (which ignores the registered ones).
std::vector<BiomeDef> default_biomes(int water_level);
std::vector<BiomeDef> v6_biomes(int water_level);

struct ChunkContext {
  Pos min, max;  // the chunk's nodes
  int sx = 0, sy = 0, sz = 0;
  uint64_t seed = 0;        // world seed
  uint64_t chunk_seed = 0;  // Mapgen::chunk_seed(min)
  int water_level = 1;
  MapBuffer* buf = nullptr;
  // Cell classes, x fastest, then y (sy + kOvertop layers: the chunk and those above), then z.
  std::vector<uint8_t> cls;
  // Per column (x + z * sx): heat, humidity, the terrain height the generator made.
  std::vector<float> heat, humidity;
  std::vector<int> surface;
  // Per column: above this height only air lies in the chunk (a bound, maybe above the
  // highest node). Set by the layering pass; every later pass that fills air raises it.
  std::vector<int> top;
  void raise_top(int x, int y, int z) {
    int& t = top[col(x - min.x, z - min.z)];
    t = std::max(t, y);
  }
  // Per column: the biome nearest its climate (-1 until the layering pass sets it).
  std::vector<int> nearest;
  // Per height band (BiomeSet::band) and column: what choose answers there, -1 not yet
  // asked. Cleared by the layering pass (which sets nearest first).
  std::vector<int16_t> chosen;
  std::vector<int> chosen_best;
  std::vector<float> chosen_dist;
  int bands = 0;

  // BiomeSet::choose for a cell of column ci: the column's nearest biome where that holds
  // y, which is what choose answers there, without its search.
  int biome_at(const BiomeSet& biomes, size_t ci, int x, int y, int z) {
    const int n = nearest[ci];
    if (n >= 0 && biomes.holds(n, y)) return n;
    const int k = biomes.band(y);
    if (k < 0 || chosen.empty()) return biomes.choose(heat[ci], humidity[ci], x, y, z);
    const size_t at = size_t(k) * nearest.size() + ci;
    if (chosen[at] < 0) fill_chosen(biomes, k, ci - ci % size_t(sx));
    return chosen[at];
  }
  void clear_chosen(const BiomeSet& biomes);
  // The choice in band k of the columns of one z, from column c0 on.
  void fill_chosen(const BiomeSet& biomes, int k, size_t c0);
  size_t col(int lx, int lz) const { return size_t(lx) + size_t(lz) * size_t(sx); }
  size_t cls_index(int lx, int ly, int lz) const {
    return size_t(lx) + size_t(sx) * (size_t(ly) + size_t(sy + kOvertop) * size_t(lz));
  }
  void reset(Pos mn, Pos mx);

  // Scratch of the layering pass: the state of the columns of one z.
  struct LayerColumns {
    std::vector<int> ints;
    std::vector<content_t> nodes;
    std::vector<uint8_t> bytes;
    std::vector<float> dist;
  } layer;
};

// A NoiseMap over a chunk evaluated on a coarse lattice and read back per node by trilinear
// interpolation: the lattice step is `step` nodes on each axis.
class CoarseNoise3d {
 public:
  CoarseNoise3d(const NoiseParams& np, int64_t seed, int sx, int sy, int sz, int step);
  // Lattice from `min` (which should be a multiple of the step) over sx * sy * sz nodes.
  void eval(Pos min);
  // Local node coordinates.
  float at(int lx, int ly, int lz) const;
  // Values of one column (ly = from .. n-1) into out (indexed by ly).
  void column(int lx, int lz, int n, float* out, int from = 0) const;
  // The value column() gives at a world position, from single-point noise (the lattice is
  // aligned to multiples of the step, so it does not depend on the chunk).
  float point(int x, int y, int z) const;
  // The lowest and highest lattice value at the corners of lattice cell (ix, iy, iz): every
  // interpolated value inside the cell lies between them.
  void cell_range(int ix, int iy, int iz, float& lo, float& hi) const;
  int step() const { return step_; }
  // Every node value of one lattice cell, out[(dz * step + dy) * step + dx].
  void cell_values(int ix, int iy, int iz, float* __restrict out) const;

 private:
  int64_t seed_;
  int step_, nx_, ny_, nz_;
  NoiseMap map_;
  const float* v_ = nullptr;
};

// One generator: classification of a chunk, heat and humidity, and its height estimate.
class Terrain {
 public:
  virtual ~Terrain() = default;
  // Writes ctx.cls (every cell), ctx.heat, ctx.humidity and ctx.surface (the highest ground
  // cell of each column: above it only air, and water up to the water level).
  virtual void classify(ChunkContext& ctx) = 0;
  virtual std::optional<int> surface_height(int x, int z) = 0;
  // False for columns that should not hold a spawn point (mountains, rivers).
  virtual bool good_spawn_column(int, int) { return true; }
  // After the layering pass: the generator's own features (v6 trees).
  virtual void finish(ChunkContext&, const MapgenIds&) {}
  // Evaluates the noises classify would (benchmark baseline).
  virtual void noises_only(Pos min) = 0;
};

std::unique_ptr<Terrain> make_terrain(const MapgenParams& p, const MapgenIds& ids);
// Classes from ctx.surface: ground up to it, then water (river water where river[col] is
// set; river may be null) up to the water level, air above.
void fill_from_heights(ChunkContext& ctx, const uint8_t* river);

// Worm caves from two 3D noises: carves solid cells into cls_cave.
class Caves {
 public:
  Caves(int64_t seed, int sx, int sy, int sz);
  void carve(ChunkContext& ctx);
  void noises_only(Pos min);

 private:
  CoarseNoise3d a_, b_;
  std::vector<int> limit_;       // per column: the highest cell that may be carved
  std::vector<int> cell_limit_;  // per lattice column: the highest limit of its columns
  std::vector<float> va_, vb_;   // node values of one lattice cell
  std::vector<uint8_t> tunnel_;  // per node of the cell: inside a tunnel
  struct Offset {
    uint8_t dx, dy, dz;
  };
  std::vector<Offset> offsets_;  // per node of the cell: its place in it
};

// The layering pass: classes to nodes.
void layer_biomes(ChunkContext& ctx, const BiomeSet& biomes, const MapgenIds& ids);

// Heat and humidity of a chunk's columns.
class Climate {
 public:
  Climate(int64_t seed, int sx, int sz);
  void eval(ChunkContext& ctx);
  void noises_only(Pos min);
  void at(int x, int z, float& heat, float& humidity) const;

 private:
  int64_t seed_;
  NoiseMap heat_, humid_, blend_;
};
extern const NoiseParams np_heat, np_humidity, np_biome_blend;

// Node id sets by content id.
struct MapgenIdSet {
  std::vector<uint8_t> has;
  bool contains(content_t c) const { return c < has.size() && has[c]; }
  bool empty = true;
};
MapgenIdSet make_content_set(const Registry& reg, const std::vector<std::string>& names);

struct ResolvedOre {
  const OreDef* def = nullptr;
  bool blob = false;  // else scatter
  content_t ore = NO_NODE;
  MapgenIdSet wherein;
  std::vector<int> biomes;  // indices into the biome set; empty: any
  std::optional<NoiseParams> noise;
  uint32_t index = 0;
};

struct ResolvedDecoration {
  const DecorationDef* def = nullptr;
  bool schematic = false;
  MapgenIdSet place_on, spawn_by;
  std::vector<content_t> nodes;
  std::vector<int> biomes;
  ResolvedSchematic rs;
  SchematicPlacement placement;
  uint32_t index = 0;
};

// Ores and decorations of one chunk, after the layering pass.
class Features {
 public:
  void build(const std::vector<OreDef>& ores, const std::vector<DecorationDef>& decos,
             const Registry& reg, const BiomeSet& biomes, Log& log);
  void place_ores(ChunkContext& ctx, const BiomeSet& biomes);
  void place_decorations(ChunkContext& ctx, const BiomeSet& biomes, const Registry& reg);
  void place_dust(ChunkContext& ctx, const BiomeSet& biomes, const Registry& reg);
  void noises_only(const ChunkContext& ctx, bool ores, bool decorations);

 private:
  void place_scatter(ChunkContext& ctx, const ResolvedOre& o, const BiomeSet& biomes);
  void place_blob(ChunkContext& ctx, const ResolvedOre& o, const BiomeSet& biomes);
  void place_decoration(ChunkContext& ctx, const ResolvedDecoration& d, const BiomeSet& biomes,
                        const Registry& reg);
  bool ore_biome_ok(ChunkContext& ctx, const ResolvedOre& o, const BiomeSet& biomes, int lx, int y,
                    int lz) const;

  std::vector<ResolvedOre> ores_;
  std::vector<ResolvedDecoration> decos_;
  std::vector<uint16_t> pick_;  // scratch for choosing cluster cells
  struct OreCell {
    size_t index;  // in the buffer
    Pos p;
  };
  std::vector<OreCell> ore_cells_;  // the cells drawn for a scatter ore
  std::vector<Pos> blob_corners_;
  std::vector<Pos> cube_cells_;  // a cluster cube's cells by number, x fastest
  struct BlobCell {
    size_t offset;  // from the blob's corner in the buffer
    double falloff;
    int16_t dx, dy, dz;
  };
  std::vector<BlobCell> blob_cells_;
  std::vector<int> floors_;
  std::vector<uint8_t> ground_, liquid_;  // by content id: walkable and not liquid; liquid
};

// Mixes a seed with numbers into a well spread 64-bit value.
uint64_t mix_seed(uint64_t a, uint64_t b);

}  // namespace engine
