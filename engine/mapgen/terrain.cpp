// The terrain generators "v7", "v5", "flat" and "void" ("v6" is in terrain_v6.cpp).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/mapgen/internal.h"

namespace engine {

std::unique_ptr<Terrain> make_terrain_v6(const MapgenParams& p, const MapgenIds& ids);

namespace {

float clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}
// Eases between 0 and 1 with zero slope at both ends: 0.25 gives 0.15625 and 0.5 gives 0.5. It
// holds only for t in 0..1, so callers clamp first.
float smooth(float t) {
  return t * t * (3 - 2 * t);
}

}  // namespace

// Classes from a height map, row by row: ground up to ctx.surface (inclusive), then sea water,
// or river water where `river` is set (may be null), up to the water level, air above.
void fill_from_heights(ChunkContext& ctx, const uint8_t* river) {
  // ctx.surface must be filled before this runs. The kOvertop layers above the chunk are
  // classified too. Ground may lie outside the range: below it no row is solid, above it every row
  // is.
  const int layers = ctx.sy + kOvertop;
  const size_t sx = size_t(ctx.sx);
  std::vector<uint8_t> wet_open(sx);  // the open class of each column below the water level
  for (int lz = 0; lz < ctx.sz; ++lz) {
    const int* ground = &ctx.surface[ctx.col(0, lz)];
    const uint8_t* riv = river ? river + ctx.col(0, lz) : nullptr;
    // Rows wholly below the lowest or above the highest ground of this z are filled at once;
    // only the rows between (the surface) go cell by cell.
    const auto [lo, hi] = std::minmax_element(ground, ground + sx);
    const int ground_min = *lo, ground_max = *hi;
    bool any_river = false;
    for (size_t lx = 0; lx < sx; ++lx) {
      wet_open[lx] = riv && riv[lx] ? uint8_t(cls_river) : uint8_t(cls_water);
      // Tells whether wet rows of this z can mix river and sea water, which rules out filling them
      // with one value.
      any_river = any_river || wet_open[lx] == cls_river;
    }
    for (int ly = 0; ly < layers; ++ly) {
      const int y = ctx.min.y + ly;
      uint8_t* row = &ctx.cls[ctx.cls_index(0, ly, lz)];
      const bool wet = y <= ctx.water_level;
      // With ground between 3 and 7 and water at 5, rows up to 3 are solid, rows 4..7 go cell by
      // cell and rows above 7 are air. If the water were at 9 and a river crossed this z, rows 8
      // and 9 would also go cell by cell.
      if (y <= ground_min) {
        std::memset(row, cls_solid, sx);
      } else if (y > ground_max && !(wet && any_river)) {
        std::memset(row, wet ? cls_water : cls_air, sx);
      } else {
        for (size_t lx = 0; lx < sx; ++lx) {
          uint8_t open = wet ? wet_open[lx] : uint8_t(cls_air);
          row[lx] = y <= ground[lx] ? uint8_t(cls_solid) : open;
        }
      }
    }
  }
}

namespace {

// ---------------------------------------------------------------- v7
// Height from a blend of a rolling and a flatter terrain, 3D-shaped mountains where a 2D
// noise allows them, river valleys along the zero line of a river noise, worm caves.
const NoiseParams np7_base{10, 45, {500, 500, 500}, 4811, 5, 0.55, 2.0, noise_defaults};
const NoiseParams np7_alt{5, 14, {500, 500, 500}, 1927, 5, 0.5, 2.0, noise_defaults};
const NoiseParams np7_select{0.5, 0.6, {300, 300, 300}, 3368, 3, 0.5, 2.0, noise_defaults};
const NoiseParams np7_mount_amp{-0.25, 0.8, {700, 700, 700}, 7405, 4, 0.55, 2.0, noise_defaults};
const NoiseParams np7_mount{0, 1, {200, 120, 200}, 6150, 3, 0.5, 2.0, noise_defaults};
const NoiseParams np7_river{0, 1, {600, 600, 600}, 2291, 4, 0.55, 2.0, noise_defaults};
// Multiplies the positive part of the amplitude noise: 0.4 allows mountains up to 40 above the
// ground.
constexpr float mountain_height = 100;
// Bounds on the absolute river noise. The channel must be the narrower one, because it is tested
// inside the valley branch.
constexpr float channel_width = 0.03f, valley_width = 0.09f;
constexpr float river_depth = 4;

struct V7Column {
  float height;    // ground, after river valleys
  float mountain;  // how high mountains may rise above it (0: none)
  bool river;      // river water fills the channel
};

// classify works on whole noise maps and column_at on single points, but both go through column(),
// so their heights follow the same rules. The noise maps and vectors are scratch space reused
// between chunks, so one object must not classify two chunks at once.
class TerrainV7 final : public Terrain {
 public:
  TerrainV7(const MapgenParams& p, int side)
      : p_(p),
        seed_(int64_t(p.seed)),
        base_(np7_base, seed_, side, side),
        alt_(np7_alt, seed_, side, side),
        select_(np7_select, seed_, side, side),
        amp_(np7_mount_amp, seed_, side, side),
        river_(np7_river, seed_, side, side),
        mount_(np7_mount, seed_, side, side + kOvertop, side, 4),
        climate_(seed_, side, side),
        caves_(seed_, side, side, side),
        n3_(size_t(side + kOvertop)) {}

  V7Column column(float base, float alt, float select, float amp, float river) const {
    // The select noise picks the mix: at 0 or below the height is alt, at 1 or above it is base,
    // and at 0.5 with alt 10 and base 30 it is 20.
    float t = smooth(clamp01(select));
    V7Column c{alt + (base - alt) * t, 0, false};
    if (p_.flags & mgflag_mountains) c.mountain = std::max(amp, 0.0f) * mountain_height;
    if (p_.flags & mgflag_rivers) {
      float wl = float(p_.water_level);
      float r = std::fabs(river);
      // Ground already 2 or more below the water level is left alone, so rivers do not cut into
      // the sea bed.
      if (c.height > wl - 2 && r < valley_width) {
        float v = smooth(clamp01(r / valley_width));
        // Pulls the ground toward the water level near the river line. With water at 1, height 41
        // and r = 0.045, v is 0.5 and the height becomes 21; the mountain allowance is halved as
        // well.
        if (c.height > wl) c.height = wl + (c.height - wl) * v;
        c.mountain *= v;
        if (r < channel_width) {
          // The bed lies 5 below the water level at the middle of the channel and rises to 1 below
          // it at the edge. The min keeps ground that is already lower.
          float bed = wl - 1 - river_depth * (1 - r / channel_width);
          c.height = std::min(c.height, bed);
          c.river = true;
        }
      }
    }
    return c;
  }

  // The order matters: the fill needs the surface heights, mountains write solid over the filled
  // air and water, and caves come last so that mountains cannot close them again.
  void classify(ChunkContext& ctx) override {
    if (p_.flags & mgflag_biomes) climate_.eval(ctx);
    const float* b = base_.eval_2d(ctx.min.x, ctx.min.z);
    const float* a = alt_.eval_2d(ctx.min.x, ctx.min.z);
    const float* s = select_.eval_2d(ctx.min.x, ctx.min.z);
    const float* m = amp_.eval_2d(ctx.min.x, ctx.min.z);
    const float* r = river_.eval_2d(ctx.min.x, ctx.min.z);
    const int layers = ctx.sy + kOvertop;
    const int top_y = ctx.min.y + layers - 1;
    bool mount_ready = false;
    const size_t cols = size_t(ctx.sx) * size_t(ctx.sz);
    river_cols_.resize(cols);
    columns_.resize(cols);
    for (size_t ci = 0; ci < cols; ++ci) {
      V7Column c = column(b[ci], a[ci], s[ci], m[ci], r[ci]);
      columns_[ci] = c;
      // floor, not a plain cast: a height of -0.5 belongs to -1, while the cast would give 0.
      ctx.surface[ci] = int(std::floor(c.height));
      river_cols_[ci] = c.river;
    }
    fill_from_heights(ctx, river_cols_.data());
    // Mountains: 3D-shaped ground above the height, thinning with altitude.
    for (int lz = 0; lz < ctx.sz; ++lz)
      for (int lx = 0; lx < ctx.sx; ++lx) {
        size_t ci = ctx.col(lx, lz);
        const V7Column& c = columns_[ci];
        int ground = ctx.surface[ci];
        // Nothing to add where mountains are not allowed or the ground already reaches the top
        // layer.
        if (c.mountain <= 0 || ground >= top_y) continue;
        // The 3D noise is evaluated at most once per chunk, and not at all if no column gets this
        // far.
        if (!mount_ready) {
          mount_.eval(ctx.min);
          mount_ready = true;
        }
        // The ground may lie below the chunk, so the start is raised to the chunk's lowest layer;
        // the end is held to the top layer in the same way.
        int first = std::max(ground + 1, ctx.min.y);
        int last = std::min(int(std::floor(c.height + c.mountain)), top_y);
        if (last < first) continue;
        mount_.column(lx, lz, last - ctx.min.y + 1, n3_.data(), first - ctx.min.y);
        uint8_t* cl = &ctx.cls[ctx.cls_index(lx, 0, lz)];
        for (int y = first; y <= last; ++y) {
          int ly = y - ctx.min.y;
          // With height 10, mountain 40 and noise 0 the limit is 22, so cells up to y = 31 turn
          // solid. At noise -1 the limit falls to 4, and at 1 it is the full 40. The test is made
          // per cell, so overhangs and gaps can form.
          if (float(y) - c.height < c.mountain * (0.55f + 0.45f * n3_[size_t(ly)])) {
            // Cells of one column are ctx.sx apart, as each layer of this z is one row along x.
            cl[size_t(ly) * size_t(ctx.sx)] = cls_solid;
            // The surface becomes the highest solid cell, even when there are gaps beneath it.
            ctx.surface[ci] = std::max(ctx.surface[ci], y);
          }
        }
      }
    if (p_.flags & mgflag_caves) caves_.carve(ctx);
  }

  V7Column column_at(int x, int z) const {
    return column(float(noise2d(np7_base, x, z, seed_)), float(noise2d(np7_alt, x, z, seed_)),
                  float(noise2d(np7_select, x, z, seed_)),
                  float(noise2d(np7_mount_amp, x, z, seed_)),
                  float(noise2d(np7_river, x, z, seed_)));
  }

  // Gives the height before mountains and caves; good_spawn_column turns down the columns where
  // mountains could raise it.
  std::optional<int> surface_height(int x, int z) override {
    return int(std::floor(column_at(x, z).height));
  }

  bool good_spawn_column(int x, int z) override {
    V7Column c = column_at(x, z);
    return c.mountain <= 0 && !c.river;
  }

  // Runs the noise evaluations of classify and discards the results, so the two must be changed
  // together.
  void noises_only(Pos min) override {
    if (p_.flags & mgflag_biomes) climate_.noises_only(min);
    base_.eval_2d(min.x, min.z);
    alt_.eval_2d(min.x, min.z);
    select_.eval_2d(min.x, min.z);
    const float* m = amp_.eval_2d(min.x, min.z);
    river_.eval_2d(min.x, min.z);
    // classify evaluates the 3D mountain noise only where some column may hold mountains.
    if ((p_.flags & mgflag_mountains) &&
        std::any_of(m, m + size_t(amp_.sx()) * size_t(amp_.sy()), [](float v) { return v > 0; }))
      mount_.eval(min);
    if (p_.flags & mgflag_caves) caves_.noises_only(min);
  }

 private:
  MapgenParams p_;
  // Must stay declared before the noise members: members are initialised in declaration order, and
  // their constructors read it.
  int64_t seed_;
  NoiseMap base_, alt_, select_, amp_, river_;
  CoarseNoise3d mount_;
  Climate climate_;
  Caves caves_;
  // Holds one column of mountain noise, indexed by layer above the chunk's bottom.
  std::vector<float> n3_;
  std::vector<uint8_t> river_cols_;
  std::vector<V7Column> columns_;
};

// ---------------------------------------------------------------- v5
// Ground wherever a 3D noise, scaled by a 2D factor, reaches above the local height.
const NoiseParams np5_height{0, 14, {300, 300, 300}, 930, 4, 0.5, 2.0, noise_defaults};
const NoiseParams np5_factor{0.5, 0.7, {300, 300, 300}, 7401, 3, 0.5, 2.0, noise_defaults};
const NoiseParams np5_ground{0, 35, {100, 70, 100}, 6617, 4, 0.55, 2.0, noise_defaults};

// Unlike v7, the ground is decided cell by cell from 3D noise, so overhangs are part of the base
// terrain, and the surface is found while classifying instead of beforehand.
class TerrainV5 final : public Terrain {
 public:
  TerrainV5(const MapgenParams& p, int side)
      : p_(p),
        seed_(int64_t(p.seed)),
        height_(np5_height, seed_, side, side),
        factor_(np5_factor, seed_, side, side),
        ground_(np5_ground, seed_, side, side + kOvertop, side, 4),
        climate_(seed_, side, side),
        caves_(seed_, side, side, side),
        g_(size_t(side + kOvertop)) {}

  void classify(ChunkContext& ctx) override {
    if (p_.flags & mgflag_biomes) climate_.eval(ctx);
    const float* h = height_.eval_2d(ctx.min.x, ctx.min.z);
    const float* f = factor_.eval_2d(ctx.min.x, ctx.min.z);
    ground_.eval(ctx.min);
    const int layers = ctx.sy + kOvertop;
    for (int lz = 0; lz < ctx.sz; ++lz)
      for (int lx = 0; lx < ctx.sx; ++lx) {
        size_t ci = ctx.col(lx, lz);
        // The lower bound keeps the factor positive; a negative one would turn the noise upside
        // down.
        float factor = std::max(f[ci], 0.1f);
        ground_.column(lx, lz, layers, g_.data());
        uint8_t* cl = &ctx.cls[ctx.cls_index(lx, 0, lz)];
        // Stays one below the chunk when the column has no solid cell.
        int top = ctx.min.y - 1;
        for (int ly = 0; ly < layers; ++ly) {
          int y = ctx.min.y + ly;
          uint8_t c = cls_air;
          // With noise 10, factor 0.5 and height 4 the sum is 9 - y, so cells up to y = 8 are
          // solid. As y rises, the last solid cell found is the surface.
          if (g_[size_t(ly)] * factor + h[ci] - float(y) > 0) {
            c = cls_solid;
            top = y;
          } else if (y <= ctx.water_level) {
            // Every open cell at or below the water level gets water, pockets under overhangs
            // included.
            c = cls_water;
          }
          cl[size_t(ly) * size_t(ctx.sx)] = c;
        }
        ctx.surface[ci] = top;
      }
    if (p_.flags & mgflag_caves) caves_.carve(ctx);
  }

  std::optional<int> surface_height(int x, int z) override {
    // The same arithmetic as classify, from single points.
    float h = float(noise2d(np5_height, x, z, seed_));
    float factor = std::max(float(noise2d(np5_factor, x, z, seed_)), 0.1f);
    // The ground reaches at most the 3D noise's amplitude above the height.
    double reach =
        np5_ground.max_amplitude() * std::max(np5_factor.offset + np5_factor.max_amplitude(), 0.1);
    // The range uses the largest possible factor, not this column's own, so it is wide but bounds
    // the search. Going downward, the first solid cell is the top; caves are not considered.
    int hi = int(std::ceil(h + reach)), lo = int(std::floor(h - reach));
    for (int y = hi; y >= lo; --y)
      if (ground_.point(x, y, z) * factor + h - float(y) > 0) return y;
    return lo;
  }

  void noises_only(Pos min) override {
    if (p_.flags & mgflag_biomes) climate_.noises_only(min);
    height_.eval_2d(min.x, min.z);
    factor_.eval_2d(min.x, min.z);
    ground_.eval(min);
    if (p_.flags & mgflag_caves) caves_.noises_only(min);
  }

 private:
  MapgenParams p_;
  int64_t seed_;
  NoiseMap height_, factor_;
  CoarseNoise3d ground_;
  Climate climate_;
  Caves caves_;
  std::vector<float> g_;
};

// ---------------------------------------------------------------- flat, void
class TerrainFlat final : public Terrain {
 public:
  TerrainFlat(const MapgenParams& p, int side) : p_(p), climate_(int64_t(p.seed), side, side) {}

  void classify(ChunkContext& ctx) override {
    if (p_.flags & mgflag_biomes) climate_.eval(ctx);
    // With one height everywhere and no river, the lowest and highest ground coincide, so each row
    // is filled in a single step.
    std::fill(ctx.surface.begin(), ctx.surface.end(), p_.flat_ground_level);
    fill_from_heights(ctx, nullptr);
  }
  std::optional<int> surface_height(int, int) override { return p_.flat_ground_level; }
  void noises_only(Pos) override {}

 private:
  MapgenParams p_;
  Climate climate_;
};

class TerrainVoid final : public Terrain {
 public:
  // Writes only the classes; ctx.surface is left as it was.
  void classify(ChunkContext& ctx) override { std::fill(ctx.cls.begin(), ctx.cls.end(), cls_air); }
  // There is no ground at any column, so no height can be given.
  std::optional<int> surface_height(int, int) override { return std::nullopt; }
  void noises_only(Pos) override {}
};

}  // namespace

std::unique_ptr<Terrain> make_terrain(const MapgenParams& p, const MapgenIds& ids) {
  // chunksize counts blocks of 16 nodes, so a chunksize of 5 gives a side of 80.
  int side = p.chunksize * 16;
  if (p.name == "v5") return std::make_unique<TerrainV5>(p, side);
  if (p.name == "v6") return make_terrain_v6(p, ids);
  if (p.name == "flat") return std::make_unique<TerrainFlat>(p, side);
  if (p.name == "void") return std::make_unique<TerrainVoid>();
  // Any name not matched above, "v7" among them, gets this generator.
  return std::make_unique<TerrainV7>(p, side);
}

}  // namespace engine
