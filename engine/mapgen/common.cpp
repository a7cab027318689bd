// Shared generator pieces: seeds, materials, the chunk context, coarse 3D noise, climate.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/mapgen/internal.h"

namespace engine {

// Folds two values into one seed. Unsigned arithmetic wraps, and for a fixed a every step is
// reversible (right xorshifts, odd multipliers), so different b give different results. The
// arguments are not interchangeable: swapping them generally gives another seed.
uint64_t mix_seed(uint64_t a, uint64_t b) {
  uint64_t h = a ^ (b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 32;
  return h;
}

// Order matters here: a material can serve as the fallback of a later one, so it must be resolved
// first. With only stone registered, snowblock takes dirt_with_snow, which took dirt_with_grass,
// which took dirt, which took stone.
MapgenIds resolve_mapgen_ids(const Registry& reg, Log& log, bool needs_ground) {
  MapgenIds ids;
  auto get = [&](const char* alias) -> content_t {
    content_t c = reg.id(alias);
    return c == CONTENT_UNKNOWN || !reg.node(alias) ? NO_NODE : c;
  };
  // Each material falls back to the next one named; the last resort is stone (or air).
  auto pick = [&](std::initializer_list<content_t> choices, content_t last) {
    for (content_t c : choices)
      if (c != NO_NODE) return c;
    return last;
  };
  ids.stone = get("mapgen_stone");
  if (ids.stone == NO_NODE) {
    if (needs_ground)
      log.warning("map generator: no node for the alias \"mapgen_stone\"; the ground stays empty");
    // Materials whose chain ends at stone then become air too, rather than NO_NODE.
    ids.stone = CONTENT_AIR;
  }
  ids.water = pick({get("mapgen_water_source")}, CONTENT_AIR);
  ids.river_water = pick({get("mapgen_river_water_source")}, ids.water);
  ids.lava = pick({get("mapgen_lava_source")}, CONTENT_AIR);
  ids.dirt = pick({get("mapgen_dirt")}, ids.stone);
  ids.dirt_with_grass = pick({get("mapgen_dirt_with_grass")}, ids.dirt);
  ids.sand = pick({get("mapgen_sand")}, ids.dirt);
  ids.gravel = pick({get("mapgen_gravel")}, ids.stone);
  ids.desert_stone = pick({get("mapgen_desert_stone")}, ids.stone);
  ids.desert_sand = pick({get("mapgen_desert_sand")}, ids.sand);
  ids.dirt_with_snow = pick({get("mapgen_dirt_with_snow")}, ids.dirt_with_grass);
  ids.snowblock = pick({get("mapgen_snowblock")}, ids.dirt_with_snow);
  ids.snow = pick({get("mapgen_snow")}, CONTENT_AIR);
  ids.ice = pick({get("mapgen_ice")}, ids.water);
  ids.tree = pick({get("mapgen_tree")}, CONTENT_AIR);
  ids.leaves = pick({get("mapgen_leaves")}, CONTENT_AIR);
  ids.apple = pick({get("mapgen_apple")}, ids.leaves);
  ids.jungletree = pick({get("mapgen_jungletree")}, ids.tree);
  ids.jungleleaves = pick({get("mapgen_jungleleaves")}, ids.leaves);
  ids.junglegrass = pick({get("mapgen_junglegrass")}, CONTENT_AIR);
  ids.pine_tree = pick({get("mapgen_pine_tree")}, ids.tree);
  ids.pine_needles = pick({get("mapgen_pine_needles")}, ids.leaves);
  ids.cactus = pick({get("mapgen_cactus")}, CONTENT_AIR);
  ids.papyrus = pick({get("mapgen_papyrus")}, CONTENT_AIR);
  return ids;
}

// Both bounds are inclusive: x from 0 to 79 gives sx = 80. A column's surface starts one node
// below the chunk, which reads as no ground here; Caves::carve, for one, gets a negative limit
// from it and leaves the column alone. The biome cache is off (bands = 0) until clear_chosen.
void ChunkContext::reset(Pos mn, Pos mx) {
  min = mn;
  max = mx;
  sx = mx.x - mn.x + 1;
  sy = mx.y - mn.y + 1;
  sz = mx.z - mn.z + 1;
  size_t cols = size_t(sx) * size_t(sz);
  // Every generator writes every class, so only the size matters.
  cls.resize(cols * size_t(sy + kOvertop));
  heat.assign(cols, 50.f);
  humidity.assign(cols, 50.f);
  surface.assign(cols, mn.y - 1);
  top.assign(cols, mx.y);
  nearest.assign(cols, -1);
  chosen.clear();
  bands = 0;
}

// Needs the sizes set by reset. Allocates one entry per column and band, with -1 for not chosen
// yet; with more than 32767 biomes the cache stays empty and bands is 0.
void ChunkContext::clear_chosen(const BiomeSet& biomes) {
  // The cache holds biome indices as 16 bits.
  if (biomes.all().size() > size_t(std::numeric_limits<int16_t>::max())) {
    chosen.clear();
    bands = 0;
    return;
  }
  bands = biomes.bands();
  chosen.assign(size_t(sx) * size_t(sz) * size_t(bands), int16_t(-1));
}

// Handles one x row of band k, where c0 is the index of the row's first column. Bands lie one
// after another, nearest.size() columns apart: in an 80 by 80 chunk, band 2 and c0 = 160 start at
// 2 * 6400 + 160 = 12960. The cache must have been allocated by clear_chosen, with k below bands.
void ChunkContext::fill_chosen(const BiomeSet& biomes, int k, size_t c0) {
  const size_t n = size_t(sx);
  chosen_best.resize(n);
  chosen_dist.resize(n);
  biomes.choose_row(k, &heat[c0], &humidity[c0], &nearest[c0], n,
                    &chosen[size_t(k) * nearest.size() + c0], chosen_best.data(),
                    chosen_dist.data());
}

// Builds a table with one byte per content id, so that membership is a single lookup. A name
// starting with "group:" marks the nodes whose value in that group is not zero; names that resolve
// to no node are skipped, and air is accepted without asking for its definition.
MapgenIdSet make_content_set(const Registry& reg, const std::vector<std::string>& names) {
  MapgenIdSet set;
  set.has.assign(reg.node_count(), 0);
  for (const auto& n : names) {
    if (n.starts_with("group:")) {
      std::string_view g = std::string_view(n).substr(6);
      for (size_t c = 0; c < reg.node_count(); ++c) {
        const NodeDef& d = reg.node(content_t(c));
        if (group_of(d.groups, g) != 0) set.has[c] = 1, set.empty = false;
      }
      continue;
    }
    content_t c = n == "air" ? CONTENT_AIR : reg.id(n);
    if (c == CONTENT_UNKNOWN || (c != CONTENT_AIR && !reg.node(n))) continue;
    set.has[c] = 1;
    set.empty = false;
  }
  return set;
}

// ---- coarse 3D noise ----

namespace {
// Lattice points are addressed by index, not by node, so the spread shrinks by the same factor:
// with spread 56 and step 4, node 112 is index 28 and 28 / 14 = 112 / 56.
NoiseParams coarse_params(NoiseParams np, int step) {
  np.spread = np.spread / double(step);
  return np;
}
// Cells rounded up, plus one point for the far side of the last cell. For n = 80 and step 4 that
// is 20 cells and 21 points; without the extra point interpolation would read past the lattice.
int lattice_count(int n, int step) {
  return (n + step - 1) / step + 1;
}
}  // namespace

// The counts and map_ use the clamped step_, so step_ has to be declared before them: members are
// initialised in declaration order.
CoarseNoise3d::CoarseNoise3d(const NoiseParams& np, int64_t seed, int sx, int sy, int sz, int step)
    : seed_(seed),
      step_(std::max(step, 1)),
      nx_(lattice_count(sx, step_)),
      ny_(lattice_count(sy, step_)),
      nz_(lattice_count(sz, step_)),
      map_(coarse_params(np, step_), seed, nx_, ny_, nz_) {}

// Must run before at, column, cell_range and cell_values, which read the lattice through v_.
// Lattice point i lies at min + i * step_ on each axis; the division is in double, so a min that
// is no multiple of the step keeps its fraction.
void CoarseNoise3d::eval(Pos min) {
  v_ = map_.eval_3d(double(min.x) / step_, double(min.y) / step_, double(min.z) / step_);
}

// Trilinear interpolation at a position relative to the evaluated min, along x, then y, then z.
// Coordinates must not be negative, as the integer division truncates. With step 4, lx = 6 lies in
// cell 1 at fx = 0.5.
float CoarseNoise3d::at(int lx, int ly, int lz) const {
  int ix = lx / step_, iy = ly / step_, iz = lz / step_;
  float fx = float(lx - ix * step_) / float(step_);
  float fy = float(ly - iy * step_) / float(step_);
  float fz = float(lz - iz * step_) / float(step_);
  auto v = [&](int x, int y, int z) { return v_[(size_t(z) * ny_ + size_t(y)) * nx_ + size_t(x)]; };
  float a = v(ix, iy, iz) + (v(ix + 1, iy, iz) - v(ix, iy, iz)) * fx;
  float b = v(ix, iy + 1, iz) + (v(ix + 1, iy + 1, iz) - v(ix, iy + 1, iz)) * fx;
  float c = v(ix, iy, iz + 1) + (v(ix + 1, iy, iz + 1) - v(ix, iy, iz + 1)) * fx;
  float d = v(ix, iy + 1, iz + 1) + (v(ix + 1, iy + 1, iz + 1) - v(ix, iy + 1, iz + 1)) * fx;
  float ab = a + (b - a) * fy, cd = c + (d - c) * fy;
  return ab + (cd - ab) * fz;
}

// Writes out[from] to out[n - 1] and leaves lower entries untouched. The x and z weights are the
// same all the way up, so they are computed once and each cell costs two weighted sums and a
// slope.
void CoarseNoise3d::column(int lx, int lz, int n, float* out, int from) const {
  int ix = lx / step_, iz = lz / step_;
  float fx = float(lx - ix * step_) / float(step_);
  float fz = float(lz - iz * step_) / float(step_);
  float w00 = (1 - fx) * (1 - fz), w10 = fx * (1 - fz), w01 = (1 - fx) * fz, w11 = fx * fz;
  size_t zs = size_t(ny_) * size_t(nx_);
  const float* p00 = v_ + size_t(iz) * zs + size_t(ix);
  const float* p10 = p00 + 1;
  const float* p01 = p00 + zs;
  const float* p11 = p01 + 1;
  float inv = 1.0f / float(step_);
  int iy_end = (n + step_ - 1) / step_;
  from = std::max(from, 0);
  // Starts at the bottom of the cell holding from, since k counts from there: with step 4 and from
  // = 6, heights 4 and 5 are passed over without a write.
  int ly = from / step_ * step_;
  for (int iy = from / step_; iy < iy_end && ly < n; ++iy) {
    size_t lo = size_t(iy) * size_t(nx_), hi = lo + size_t(nx_);
    float a = w00 * p00[lo] + w10 * p10[lo] + w01 * p01[lo] + w11 * p11[lo];
    float b = w00 * p00[hi] + w10 * p10[hi] + w01 * p01[hi] + w11 * p11[hi];
    float d = (b - a) * inv;
    for (int k = 0; k < step_ && ly < n; ++k, ++ly)
      if (ly >= from) out[ly] = a + d * float(k);
  }
}

namespace {
// Division rounding down for positive b. Plain division would put -1 / 4 in cell 0 with a negative
// fraction; here it gives -1, while -8 / 4 stays -2.
int floor_div(int a, int b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
}  // namespace

// Interpolates at a world position without eval, by computing the eight corners directly; the
// parameters already carry the reduced spread, so corners are passed as lattice indices. Its cells
// start at world multiples of step_, so they coincide with those of eval only when min is a
// multiple of the step too.
float CoarseNoise3d::point(int x, int y, int z) const {
  const NoiseParams& np = map_.params();
  int ix = floor_div(x, step_), iy = floor_div(y, step_), iz = floor_div(z, step_);
  float fx = float(x - ix * step_) / float(step_);
  float fz = float(z - iz * step_) / float(step_);
  float w00 = (1 - fx) * (1 - fz), w10 = fx * (1 - fz), w01 = (1 - fx) * fz, w11 = fx * fz;
  auto v = [&](int dx, int dy, int dz) {
    return float(noise3d(np, ix + dx, iy + dy, iz + dz, seed_));
  };
  float a = w00 * v(0, 0, 0) + w10 * v(1, 0, 0) + w01 * v(0, 0, 1) + w11 * v(1, 0, 1);
  float b = w00 * v(0, 1, 0) + w10 * v(1, 1, 0) + w01 * v(0, 1, 1) + w11 * v(1, 1, 1);
  float d = (b - a) * (1.0f / float(step_));
  return a + d * float(y - iy * step_);
}

void CoarseNoise3d::cell_range(int ix, int iy, int iz, float& lo, float& hi) const {
  lo = hi = v_[(size_t(iz) * ny_ + size_t(iy)) * nx_ + size_t(ix)];
  // The bits of k select the corner: bit 0 adds one in x, bit 1 in y, bit 2 in z, so k = 5 is (ix
  // + 1, iy, iz + 1). Interpolated values lie between the corner extremes, apart from rounding,
  // which lets Caves::carve drop a cell on its range alone.
  for (int k = 1; k < 8; ++k) {
    float v = v_[(size_t(iz + (k >> 2)) * ny_ + size_t(iy + ((k >> 1) & 1))) * nx_ +
                 size_t(ix + (k & 1))];
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
}

namespace {
// CoarseNoise3d::cell_values with the step known, x innermost so that it is vectorised (the
// same operations on each value as the general form).
template <int S>
void cell_values_fixed(const float* p, size_t ys, size_t zs, float* __restrict out) {
  // The digits are the x, y and z offsets of the corner; ys and zs are the distances to the next
  // row and the next layer.
  const float v000 = p[0], v100 = p[1], v010 = p[ys], v110 = p[ys + 1];
  const float v001 = p[zs], v101 = p[zs + 1], v011 = p[zs + ys], v111 = p[zs + ys + 1];
  const float inv = 1.0f / float(S);
  for (int dz = 0; dz < S; ++dz) {
    const float fz = float(dz) * inv;
    // For one dz, the value at the cell's bottom and the rise per node of each column; the rows
    // above reuse both.
    float a[S], d[S];
    for (int dx = 0; dx < S; ++dx) {
      const float fx = float(dx) * inv;
      const float w00 = (1 - fx) * (1 - fz), w10 = fx * (1 - fz), w01 = (1 - fx) * fz,
                  w11 = fx * fz;
      a[dx] = w00 * v000 + w10 * v100 + w01 * v001 + w11 * v101;
      const float b = w00 * v010 + w10 * v110 + w01 * v011 + w11 * v111;
      d[dx] = (b - a[dx]) * inv;
    }
    for (int dy = 0; dy < S; ++dy)
      for (int dx = 0; dx < S; ++dx) out[(dz * S + dy) * S + dx] = a[dx] + d[dx] * float(dy);
  }
}
}  // namespace

// Fills step_ cubed values, x fastest, then y, then z. With step 4, the node dx = 1, dy = 2, dz =
// 3 is at (3 * 4 + 2) * 4 + 1 = 57; the offset table in Caves::carve decodes this same order.
void CoarseNoise3d::cell_values(int ix, int iy, int iz, float* __restrict out) const {
  // The eight corners are read once: `out` could alias the lattice as far as the compiler
  // knows, which would reload them for every column of the cell.
  const size_t ys = size_t(nx_), zs = size_t(ny_) * size_t(nx_);
  const float* p = v_ + (size_t(iz) * ny_ + size_t(iy)) * nx_ + size_t(ix);
  if (step_ == 4) return cell_values_fixed<4>(p, ys, zs, out);
  const float v000 = p[0], v100 = p[1], v010 = p[ys], v110 = p[ys + 1];
  const float v001 = p[zs], v101 = p[zs + 1], v011 = p[zs + ys], v111 = p[zs + ys + 1];
  const float inv = 1.0f / float(step_);
  for (int dz = 0; dz < step_; ++dz) {
    float fz = float(dz) * inv;
    for (int dx = 0; dx < step_; ++dx) {
      float fx = float(dx) * inv;
      float w00 = (1 - fx) * (1 - fz), w10 = fx * (1 - fz), w01 = (1 - fx) * fz, w11 = fx * fz;
      float a = w00 * v000 + w10 * v100 + w01 * v001 + w11 * v101;
      float b = w00 * v010 + w10 * v110 + w01 * v011 + w11 * v111;
      float d = (b - a) * inv;
      for (int dy = 0; dy < step_; ++dy) out[(dz * step_ + dy) * step_ + dx] = a + d * float(dy);
    }
  }
}

// ---- climate ----

const NoiseParams np_heat{50, 45, {900, 900, 900}, 3701, 3, 0.55, 2.0, noise_defaults};
const NoiseParams np_humidity{50, 45, {900, 900, 900}, 9127, 3, 0.55, 2.0, noise_defaults};
// Varies over a far shorter distance than heat and humidity (10 against 900), so adding it
// roughens biome borders.
const NoiseParams np_biome_blend{0, 2, {10, 10, 10}, 271, 2, 0.8, 2.0, noise_defaults};

Climate::Climate(int64_t seed, int sx, int sz)
    : seed_(seed),
      heat_(np_heat, seed, sx, sz),
      humid_(np_humidity, seed, sx, sz),
      blend_(np_biome_blend, seed, sx, sz) {}

// The context must have been reset to the sx and sz given to the constructor, as the maps are read
// by its column count. The same blend value goes to heat and humidity, so both shift together.
void Climate::eval(ChunkContext& ctx) {
  const float* h = heat_.eval_2d(ctx.min.x, ctx.min.z);
  const float* m = humid_.eval_2d(ctx.min.x, ctx.min.z);
  const float* b = blend_.eval_2d(ctx.min.x, ctx.min.z);
  size_t n = size_t(ctx.sx) * size_t(ctx.sz);
  for (size_t i = 0; i < n; ++i) {
    ctx.heat[i] = h[i] + b[i];
    ctx.humidity[i] = m[i] + b[i];
  }
}

void Climate::noises_only(Pos min) {
  heat_.eval_2d(min.x, min.z);
  humid_.eval_2d(min.x, min.z);
  blend_.eval_2d(min.x, min.z);
}

// For a single column, without the maps. The sum is made in double and then narrowed, while eval
// adds floats, so the last bits may differ.
void Climate::at(int x, int z, float& heat, float& humidity) const {
  double b = noise2d(np_biome_blend, x, z, seed_);
  heat = float(noise2d(np_heat, x, z, seed_) + b);
  humidity = float(noise2d(np_humidity, x, z, seed_) + b);
}

}  // namespace engine
