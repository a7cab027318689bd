// "v6": a 2D height map with its own fixed biomes (ignoring the registered ones), built from
// the mapgen_* aliases only, and its own code-built trees, cacti and papyrus.
#include <algorithm>
#include <cmath>

#include "engine/mapgen/internal.h"

namespace engine {

namespace {

const NoiseParams np6_base{-4, 22, {300, 300, 300}, 8117, 5, 0.6, 2.0, noise_defaults};
const NoiseParams np6_higher{18, 20, {600, 600, 600}, 4421, 5, 0.6, 2.0, noise_defaults};
const NoiseParams np6_steep{0.5, 0.5, {200, 200, 200}, 1063, 4, 0.6, 2.0, noise_defaults};
// Sampled once per 16 x 16 square to set how many trees it gets.
const NoiseParams np6_trees{0, 1, {125, 125, 125}, 2, 3, 0.6, 2.0, noise_defaults};
const NoiseParams np6_heat{50, 50, {500, 500, 500}, 6712, 3, 0.5, 2.0, noise_defaults};
const NoiseParams np6_humidity{50, 50, {500, 500, 500}, 377, 3, 0.5, 2.0, noise_defaults};
// Where it is positive, the ground at the water level stays a sand beach.
const NoiseParams np6_beach{0, 1, {250, 250, 250}, 59420, 3, 0.6, 2.0, noise_defaults};

enum class Kind { normal, jungle, desert, tundra, taiga };

// The nearest of the climate points of v6_biomes(), as the layering pass chooses.
Kind kind_of(float heat, float humidity) {
  struct Point {
    Kind kind;
    float heat, humidity;
  };
  static constexpr Point points[] = {{Kind::normal, 50, 50},
                                     {Kind::jungle, 90, 90},
                                     {Kind::desert, 90, 10},
                                     {Kind::tundra, 5, 50},
                                     {Kind::taiga, 20, 80}};
  Kind best = Kind::normal;
  float best_d = 1e30f;
  for (const Point& p : points) {
    // The squared distance is enough for comparing. Heat 70 and humidity 20 give 1300 for normal
    // and 500 for desert, so desert wins.
    float d = (heat - p.heat) * (heat - p.heat) + (humidity - p.humidity) * (humidity - p.humidity);
    // A strict comparison, so the earlier point wins a tie: at 70, 70 both normal and jungle score
    // 800, and normal stays.
    if (d < best_d) best_d = d, best = p.kind;
  }
  return best;
}

// classify stores the heights, heat and humidity in the context, and finish later reads them back
// to choose the plants. finish also looks for concrete contents such as sand and grass, so it has
// to run after the classes have been turned into nodes.
class TerrainV6 final : public Terrain {
 public:
  TerrainV6(const MapgenParams& p, const MapgenIds& ids, int side)
      : p_(p),
        ids_(ids),
        seed_(int64_t(p.seed)),
        base_(np6_base, seed_, side, side),
        higher_(np6_higher, seed_, side, side),
        steep_(np6_steep, seed_, side, side),
        heat_(np6_heat, seed_, side, side),
        humid_(np6_humidity, seed_, side, side),
        caves_(seed_, side, side, side) {}

  // The higher terrain counts only where it exceeds the base: base 0, higher 20 and steep 0.25
  // give 5. surface_height uses this function too, so both agree.
  static float height(float base, float higher, float steep) {
    float t = std::clamp(steep, 0.0f, 1.0f);
    return higher > base ? base + (higher - base) * t : base;
  }

  void classify(ChunkContext& ctx) override {
    const float* b = base_.eval_2d(ctx.min.x, ctx.min.z);
    const float* h = higher_.eval_2d(ctx.min.x, ctx.min.z);
    const float* s = steep_.eval_2d(ctx.min.x, ctx.min.z);
    const float* ht = heat_.eval_2d(ctx.min.x, ctx.min.z);
    const float* hm = humid_.eval_2d(ctx.min.x, ctx.min.z);
    for (size_t ci = 0; ci < ctx.surface.size(); ++ci) {
      // Stored whatever the biome flag says, because grassy_shores and finish depend on them.
      ctx.heat[ci] = ht[ci];
      ctx.humidity[ci] = hm[ci];
      ctx.surface[ci] = int(std::floor(height(b[ci], h[ci], s[ci])));
    }
    fill_from_heights(ctx, nullptr);
    if (p_.flags & mgflag_caves) caves_.carve(ctx);
  }

  std::optional<int> surface_height(int x, int z) override {
    return int(std::floor(height(float(noise2d(np6_base, x, z, seed_)),
                                 float(noise2d(np6_higher, x, z, seed_)),
                                 float(noise2d(np6_steep, x, z, seed_)))));
  }

  void noises_only(Pos min) override {
    base_.eval_2d(min.x, min.z);
    higher_.eval_2d(min.x, min.z);
    steep_.eval_2d(min.x, min.z);
    heat_.eval_2d(min.x, min.z);
    humid_.eval_2d(min.x, min.z);
    caves_.noises_only(min);
    // The same points finish samples, the centres of 16-wide squares, for a 5 x 5 grid of them.
    for (int z = 0; z < 5; ++z)
      for (int x = 0; x < 5; ++x) noise2d(np6_trees, min.x + x * 16 + 8, min.z + z * 16 + 8, seed_);
  }

  void finish(ChunkContext& ctx, const MapgenIds&) override;

 private:
  void grassy_shores(ChunkContext& ctx);
  // Writes c into the cell when it holds air (or, with `over`, the given content too).
  void put(ChunkContext& ctx, Pos p, content_t c, content_t over = CONTENT_AIR) {
    MapBuffer& buf = *ctx.buf;
    // An id of air writes nothing, so plants whose content is air are left out without a check at
    // each call.
    if (c == CONTENT_AIR || !buf.area().contains(p)) return;
    size_t i = buf.area().index(p);
    content_t cur = buf.content()[i];
    // Occupied cells are kept, so plants do not cut into terrain or each other. With the default
    // `over` only air is replaced.
    if (cur == CONTENT_AIR || cur == over) {
      buf.content()[i] = c;
      // Called after each write so that the context's record of column tops covers what was added
      // above the ground.
      ctx.raise_top(p.x, p.y, p.z);
    }
  }
  // Cells outside the buffer read as ignore instead of being indexed.
  content_t at(ChunkContext& ctx, Pos p) {
    return ctx.buf->area().contains(p) ? ctx.buf->content()[ctx.buf->area().index(p)]
                                       : CONTENT_IGNORE;
  }
  void apple_tree(ChunkContext& ctx, Pos p, PcgRandom& rng);
  void jungle_tree(ChunkContext& ctx, Pos p, PcgRandom& rng);
  void pine_tree(ChunkContext& ctx, Pos p, PcgRandom& rng, bool snowy);

  MapgenParams p_;
  MapgenIds ids_;
  int64_t seed_;
  NoiseMap base_, higher_, steep_, heat_, humid_;
  Caves caves_;
};

// The crown is written first, from h - 2 to h + 1, and the trunk then replaces the leaves in its
// way up to h - 1, leaving two layers of leaves on top.
void TerrainV6::apple_tree(ChunkContext& ctx, Pos p, PcgRandom& rng) {
  int h = rng.next(4, 6);
  // One tree in four bears apples, and on those each leaf cell has a one in ten chance. Other
  // trees make no apple draws.
  bool apples = rng.next(1, 4) == 1;
  for (int dy = -2; dy <= 1; ++dy)
    for (int dz = -2; dz <= 2; ++dz)
      for (int dx = -2; dx <= 2; ++dx) {
        bool corner = std::abs(dx) == 2 && std::abs(dz) == 2;
        // Drawn for each cell, even those that cannot be skipped, so the number of these draws
        // does not depend on the shape. Only the vertical edges and the rim of the top layer can
        // lose leaves.
        bool draw_skip = rng.next(0, 3) == 0;
        if ((corner || (dy == 1 && (std::abs(dx) == 2 || std::abs(dz) == 2))) && draw_skip)
          continue;
        bool apple = apples && rng.next(1, 10) == 1;
        put(ctx, p + Pos{dx, h + dy, dz}, apple ? ids_.apple : ids_.leaves);
      }
  for (int y = 0; y < h; ++y) put(ctx, p + Pos{0, y, 0}, ids_.tree, ids_.leaves);
}

void TerrainV6::jungle_tree(ChunkContext& ctx, Pos p, PcgRandom& rng) {
  int h = rng.next(8, 12);
  for (int dy = -2; dy <= 1; ++dy)
    for (int dz = -3; dz <= 3; ++dz)
      for (int dx = -3; dx <= 3; ++dx) {
        // Cells in a flattened ball stay without a draw; the others stay one time in three. The
        // offset (3,0,1) scores 10 and is kept, while (3,1,1) scores 12 and has to draw.
        bool keep = dx * dx + dz * dz + dy * dy * 2 <= 10 || rng.next(0, 2) == 0;
        if (keep) put(ctx, p + Pos{dx, h + dy, dz}, ids_.jungleleaves);
      }
  // Leaves may be replaced here, otherwise the trunk would stop at the crown.
  for (int y = 0; y < h; ++y) put(ctx, p + Pos{0, y, 0}, ids_.jungletree, ids_.jungleleaves);
  // The condition picks the four side neighbours and leaves out the centre and diagonals; each
  // gets a foot of trunk two times in three, if its cell is air.
  for (int dz = -1; dz <= 1; ++dz)
    for (int dx = -1; dx <= 1; ++dx)
      if ((dx == 0) != (dz == 0) && rng.next(0, 2) != 0)
        put(ctx, p + Pos{dx, 0, dz}, ids_.jungletree);
}

void TerrainV6::pine_tree(ChunkContext& ctx, Pos p, PcgRandom& rng, bool snowy) {
  int h = rng.next(7, 10);
  for (int y = 2; y <= h; ++y) {
    // This is (h - y) / 3 rounded up. For h = 8, layers 5..7 have radius 1 and layers 2..4 have
    // radius 2.
    int r = std::max(0, (h - y) / 3 + ((h - y) % 3 == 0 ? 0 : 1));
    if (y == h) r = 0;
    r = std::min(r, 3);
    for (int dz = -r; dz <= r; ++dz)
      for (int dx = -r; dx <= r; ++dx) {
        // Trims the corners from radius 2 upward; at radius 1 the full 3 x 3 square remains.
        if (std::abs(dx) + std::abs(dz) > r + 1) continue;
        Pos q = p + Pos{dx, y, dz};
        put(ctx, q, ids_.pine_needles);
        // The cell is read back because put may have left something else there, and snow belongs
        // only on needles.
        if (snowy && at(ctx, q) == ids_.pine_needles) put(ctx, q + Pos{0, 1, 0}, ids_.snow);
      }
  }
  put(ctx, p + Pos{0, h + 1, 0}, ids_.pine_needles);
  for (int y = 0; y < h; ++y) put(ctx, p + Pos{0, y, 0}, ids_.pine_tree, ids_.pine_needles);
}

// Ground at the water level is a shore biome's sand; in the grass lands, away from the
// beaches, it becomes grass over dirt, so that plants needing grass by water find some.
void TerrainV6::grassy_shores(ChunkContext& ctx) {
  const int y = ctx.water_level;
  // The cell above the water level is read below, so that level must lie under the chunk's top
  // layer.
  if (y < ctx.min.y || y >= ctx.max.y) return;
  MapBuffer& buf = *ctx.buf;
  const VoxelArea& area = buf.area();
  auto& content = buf.content();
  const size_t ys = area.ystride();
  for (int lz = 0; lz < ctx.sz; ++lz)
    for (int lx = 0; lx < ctx.sx; ++lx) {
      const size_t ci = ctx.col(lx, lz);
      if (ctx.surface[ci] != y) continue;
      const int x = ctx.min.x + lx, z = ctx.min.z + lz;
      size_t i = area.index(x, y, z);
      // Air above is required, which leaves out sand covered by water or by anything else.
      if (content[i] != ids_.sand || content[i + ys] != CONTENT_AIR) continue;
      Kind kind = kind_of(ctx.heat[ci], ctx.humidity[ci]);
      if (kind != Kind::normal && kind != Kind::jungle) continue;
      if (noise2d(np6_beach, x, z, seed_) > 0) continue;
      content[i] = ids_.dirt_with_grass;
      // Turns up to three sand cells under the grass into dirt, ending at the first other content.
      // The chunk's bottom is tested before the cell below is read. With water at 1, these are the
      // cells at 0, -1 and -2.
      for (int d = 1; d <= 3 && y - d >= ctx.min.y && content[i - ys] == ids_.sand; ++d) {
        i -= ys;
        content[i] = ids_.dirt;
      }
    }
}

// Shores come first, because the tree and papyrus steps look at the soil they leave behind. Later
// steps also see the plants already placed, so changing the order, or the number of draws, changes
// the result for a given seed.
void TerrainV6::finish(ChunkContext& ctx, const MapgenIds&) {
  grassy_shores(ctx);
  MapBuffer& buf = *ctx.buf;
  const VoxelArea& area = buf.area();
  // Seeded from the chunk alone, so the same chunk seed gives the same sequence of draws.
  PcgRandom rng(mix_seed(ctx.chunk_seed, 0x76366f72u));
  // The highest ground cell of a column inside the chunk, or nullopt.
  auto ground_at = [&](int x, int z) -> std::optional<int> {
    // Starts one below the top so that the cell above can be read inside the chunk. The first cell
    // that is not air is returned whatever it is, such as water or leaves; callers check the soil,
    // which also keeps trees from growing on other trees.
    for (int y = ctx.max.y - 1; y >= ctx.min.y; --y) {
      content_t c = buf.content()[area.index(x, y, z)];
      if (c == CONTENT_AIR) continue;
      if (buf.content()[area.index(x, y + 1, z)] != CONTENT_AIR) return std::nullopt;
      return y;
    }
    return std::nullopt;
  };
  const int square = 16;
  for (int z0 = ctx.min.z; z0 <= ctx.max.z; z0 += square)
    for (int x0 = ctx.min.x; x0 <= ctx.max.x; x0 += square) {
      double n = noise2d(np6_trees, x0 + square / 2, z0 + square / 2, seed_);
      // A noise of 0.5 gives 3 trees, and zero or less gives none.
      int trees = std::clamp(int(std::floor(n * 6)), 0, 6);
      // The climate is taken at the middle of the square, held inside the chunk.
      int cx = std::min(x0 - ctx.min.x + square / 2, ctx.sx - 1);
      int cz = std::min(z0 - ctx.min.z + square / 2, ctx.sz - 1);
      size_t ci = ctx.col(cx, cz);
      float heat = ctx.heat[ci], humidity = ctx.humidity[ci];
      Kind kind = kind_of(heat, humidity);
      // Even the sparsest jungle square tries 2 trees, and the densest 20. These are attempts, as
      // unsuitable spots are skipped without another try.
      if (kind == Kind::jungle) trees = trees * 3 + 2;
      if (kind == Kind::desert || kind == Kind::tundra) trees = 0;
      int extra = kind == Kind::desert ? rng.next(0, 2) : kind == Kind::jungle ? 12 : 0;
      int x1 = std::min(x0 + square - 1, ctx.max.x), z1 = std::min(z0 + square - 1, ctx.max.z);
      for (int t = 0; t < trees; ++t) {
        // Separate declarators are evaluated in order, so x is always drawn before z. Passing both
        // draws as arguments of one call would leave the order open.
        int x = rng.next(x0, x1), z = rng.next(z0, z1);
        auto g = ground_at(x, z);
        // Trees need ground above the water level.
        if (!g || *g < ctx.water_level + 1) continue;
        content_t soil = buf.content()[area.index(x, *g, z)];
        if (soil != ids_.dirt_with_grass && soil != ids_.dirt_with_snow && soil != ids_.dirt)
          continue;
        Pos p{x, *g + 1, z};
        if (kind == Kind::jungle)
          jungle_tree(ctx, p, rng);
        else if (kind == Kind::taiga)
          pine_tree(ctx, p, rng, true);
        else
          apple_tree(ctx, p, rng);
      }
      // Cacti in deserts, jungle grass under jungle trees.
      for (int e = 0; e < extra; ++e) {
        int x = rng.next(x0, x1), z = rng.next(z0, z1);
        auto g = ground_at(x, z);
        // Unlike trees, these plants have no height limit; only the soil decides.
        if (!g) continue;
        content_t soil = buf.content()[area.index(x, *g, z)];
        if (kind == Kind::desert && soil == ids_.desert_sand) {
          int h = rng.next(3, 4);
          for (int y = 1; y <= h; ++y) put(ctx, {x, *g + y, z}, ids_.cactus);
        } else if (kind == Kind::jungle && soil == ids_.dirt_with_grass) {
          put(ctx, {x, *g + 1, z}, ids_.junglegrass);
        }
      }
    }
  // Papyrus on shores next to water.
  if (ids_.papyrus == CONTENT_AIR) return;
  int y = ctx.water_level;
  // Stalks are up to 4 tall, so the whole stalk has to fit below the chunk's top.
  if (y < ctx.min.y || y + 4 > ctx.max.y) return;
  for (int t = 0; t < 40; ++t) {
    // The margin of one keeps the four neighbour reads below inside the chunk.
    int x = rng.next(ctx.min.x + 1, ctx.max.x - 1), z = rng.next(ctx.min.z + 1, ctx.max.z - 1);
    // Drawn before the spot is checked, so each of the 40 attempts uses the same draws whether or
    // not it succeeds.
    int h = rng.next(2, 4);
    content_t soil = buf.content()[area.index(x, y, z)];
    if ((soil != ids_.dirt && soil != ids_.dirt_with_grass && soil != ids_.sand) ||
        buf.content()[area.index(x, y + 1, z)] != CONTENT_AIR)
      continue;
    bool water = false;
    for (Pos d : {Pos{1, 0, 0}, Pos{-1, 0, 0}, Pos{0, 0, 1}, Pos{0, 0, -1}})
      water = water || buf.content()[area.index(x + d.x, y, z + d.z)] == ids_.water;
    // One side neighbour at the soil's own level must be water.
    if (!water) continue;
    for (int k = 1; k <= h; ++k) put(ctx, {x, y + k, z}, ids_.papyrus);
  }
}

}  // namespace

std::unique_ptr<Terrain> make_terrain_v6(const MapgenParams& p, const MapgenIds& ids) {
  return std::make_unique<TerrainV6>(p, ids, p.chunksize * 16);
}

}  // namespace engine
