// Biome choice and the layering pass that turns cell classes into nodes.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "engine/content/registry.h"
#include "engine/mapgen/internal.h"

namespace engine {

void BiomeSet::build(const std::vector<BiomeDef>& defs, const Registry& reg, const MapgenIds& ids,
                     bool registered) {
  biomes_.clear();
  heat_.clear();
  humidity_.clear();
  auto node = [&](const std::string& name, content_t fallback) {
    if (name.empty()) return fallback;
    if (name == "air") return CONTENT_AIR;
    content_t c = reg.id(name);
    return c == CONTENT_UNKNOWN || !reg.node(name) ? fallback : c;
  };
  for (size_t i = 0; i < defs.size(); ++i) {
    const BiomeDef& d = defs[i];
    ResolvedBiome b;
    b.name = d.name;
    b.index = registered ? int(i) : -1;
    b.stone = node(d.node_stone, ids.stone);
    b.top = node(d.node_top, b.stone);
    b.filler = node(d.node_filler, b.stone);
    b.water = node(d.node_water, ids.water);
    b.water_top = node(d.node_water_top, b.water);
    b.river_water = node(d.node_river_water, ids.river_water);
    b.riverbed = node(d.node_riverbed, ids.sand);
    b.dust = node(d.node_dust, NO_NODE);
    b.cave_liquid = node(d.node_cave_liquid, NO_NODE);
    b.depth_top = std::max(d.depth_top, 0);
    b.depth_filler = std::max(d.depth_filler, 0);
    b.depth_water_top = std::max(d.depth_water_top, 0);
    b.depth_riverbed = std::max(d.depth_riverbed, 0);
    b.y_min = d.y_min;
    b.y_max = d.y_max;
    b.vertical_blend = std::max(d.vertical_blend, 0);
    b.heat = float(d.heat_point);
    b.humidity = float(d.humidity_point);
    heat_.push_back(b.heat);
    humidity_.push_back(b.humidity);
    biomes_.push_back(std::move(b));
  }
  // Band edges: where a biome begins to hold y, stops, and where its blending ends.
  band_start_.clear();
  for (const ResolvedBiome& b : biomes_) {
    band_start_.push_back(b.y_min);
    band_start_.push_back(int64_t(b.y_max) + 1);
    band_start_.push_back(int64_t(b.y_max) + b.vertical_blend + 1);
  }
  std::sort(band_start_.begin(), band_start_.end());
  band_start_.erase(std::unique(band_start_.begin(), band_start_.end()), band_start_.end());
  band_dithered_.assign(band_start_.size() + 1, 0);
  for (size_t k = 1; k < band_dithered_.size(); ++k)
    for (const ResolvedBiome& b : biomes_) {
      const int64_t from = band_start_[k - 1];  // the band is [from, next edge)
      if (from > b.y_max && from <= int64_t(b.y_max) + b.vertical_blend) band_dithered_[k] = 1;
    }
  // Below the lowest edge no biome holds y; above it, what holds one height of a band holds
  // them all.
  band_holders_.assign(band_dithered_.size(), {});
  for (size_t k = 1; k < band_holders_.size(); ++k)
    for (size_t i = 0; i < biomes_.size(); ++i)
      if (band_start_[k - 1] >= biomes_[i].y_min && band_start_[k - 1] <= biomes_[i].y_max)
        band_holders_[k].push_back(int(i));
}

int BiomeSet::find(std::string_view name) const {
  for (const auto& b : biomes_)
    if (b.name == name) return b.index;
  return -1;
}

namespace {
uint32_t cell_hash(int x, int y, int z) {
  uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return h ^ (h >> 15);
}

// Per column, biome `bi` (at heat h, humidity m) replaces the one kept when it is strictly
// nearer; branch-free, so that the loop is vectorised over the columns.
inline void keep_nearer(int bi, float h, float m, const float* __restrict heat,
                        const float* __restrict humidity, size_t n, int* __restrict best,
                        float* __restrict best_d) {
  for (size_t c = 0; c < n; ++c) {
    float dh = heat[c] - h, dm = humidity[c] - m;
    float d = dh * dh + dm * dm;
    const float was = best_d[c];
    const int closer = -int(d < was);
    best_d[c] = d < was ? d : was;
    best[c] = (bi & closer) | (best[c] & ~closer);
  }
}
}  // namespace

int BiomeSet::choose(float heat, float humidity, int x, int y, int z) const {
  int best = -1, nearest = 0;
  float best_d = std::numeric_limits<float>::max(), nearest_d = best_d;
  for (size_t i = 0; i < biomes_.size(); ++i) {
    const ResolvedBiome& b = biomes_[i];
    float dh = heat - heat_[i], dm = humidity - humidity_[i];
    float d = dh * dh + dm * dm;
    if (d < nearest_d) nearest_d = d, nearest = int(i);
    if (y < b.y_min || y > b.y_max + b.vertical_blend) continue;
    // Above y_max the biome thins out over the blend band.
    if (y > b.y_max && int(cell_hash(x, y, z) % uint32_t(b.vertical_blend + 1)) < y - b.y_max)
      continue;
    if (d < best_d) best_d = d, best = int(i);
  }
  return best >= 0 ? best : nearest;
}

int BiomeSet::nearest(float heat, float humidity) const {
  int best = 0;
  float best_d;
  nearest_row(&heat, &humidity, 1, &best, &best_d);
  return best;
}

void BiomeSet::nearest_row(const float* __restrict heat, const float* __restrict humidity, size_t n,
                           int* __restrict out, float* __restrict best_d) const {
  // nearest() for each column, the biomes outside: the same comparisons in the same order,
  // but vectorised over the columns.
  for (size_t c = 0; c < n; ++c) {
    out[c] = 0;
    best_d[c] = std::numeric_limits<float>::max();
  }
  for (size_t i = 0, nb = heat_.size(); i < nb; ++i)
    keep_nearer(int(i), heat_[i], humidity_[i], heat, humidity, n, out, best_d);
}

void BiomeSet::choose_row(int band, const float* __restrict heat, const float* __restrict humidity,
                          const int* __restrict nearest, size_t n, int16_t* __restrict out,
                          int* __restrict best, float* __restrict best_d) const {
  // choose() for each column, the biomes outside: without dithering only the biomes that
  // hold the band take part, compared in the same order.
  for (size_t c = 0; c < n; ++c) {
    best[c] = -1;
    best_d[c] = std::numeric_limits<float>::max();
  }
  for (int i : band_holders_[size_t(band)])
    keep_nearer(i, heat_[size_t(i)], humidity_[size_t(i)], heat, humidity, n, best, best_d);
  for (size_t c = 0; c < n; ++c) out[c] = int16_t(best[c] >= 0 ? best[c] : nearest[c]);
}

std::vector<BiomeDef> default_biomes(int water_level) {
  BiomeDef land;
  land.name = "default_land";
  land.node_top = "mapgen_dirt_with_grass";
  land.node_filler = "mapgen_dirt";
  land.depth_filler = 3;
  land.y_min = water_level + 2;
  BiomeDef shore;
  shore.name = "default_shore";
  shore.node_top = "mapgen_sand";
  shore.node_filler = "mapgen_sand";
  shore.depth_filler = 2;
  shore.y_max = water_level + 1;
  return {land, shore};
}

std::vector<BiomeDef> v6_biomes(int water_level) {
  auto make = [&](const char* name, const char* top, const char* filler, double heat,
                  double humidity, bool shore) {
    BiomeDef b;
    b.name = name;
    b.node_top = top;
    b.node_filler = filler;
    b.depth_filler = 3;
    b.heat_point = heat;
    b.humidity_point = humidity;
    if (shore)
      b.y_max = water_level + 1;
    else
      b.y_min = water_level + 2;
    return b;
  };
  std::vector<BiomeDef> out;
  out.push_back(make("v6_normal", "mapgen_dirt_with_grass", "mapgen_dirt", 50, 50, false));
  out.push_back(make("v6_normal_shore", "mapgen_sand", "mapgen_sand", 50, 50, true));
  out.push_back(make("v6_jungle", "mapgen_dirt_with_grass", "mapgen_dirt", 90, 90, false));
  out.push_back(make("v6_jungle_shore", "mapgen_sand", "mapgen_sand", 90, 90, true));
  BiomeDef desert = make("v6_desert", "mapgen_desert_sand", "mapgen_desert_sand", 90, 10, false);
  desert.y_min = -31000;
  desert.node_stone = "mapgen_desert_stone";
  out.push_back(desert);
  BiomeDef tundra = make("v6_tundra", "mapgen_dirt_with_snow", "mapgen_dirt", 5, 50, false);
  tundra.node_dust = "mapgen_snow";
  tundra.node_water_top = "mapgen_ice";
  tundra.depth_water_top = 1;
  out.push_back(tundra);
  BiomeDef tundra_shore = make("v6_tundra_shore", "mapgen_gravel", "mapgen_gravel", 5, 50, true);
  tundra_shore.node_water_top = "mapgen_ice";
  tundra_shore.depth_water_top = 1;
  out.push_back(tundra_shore);
  BiomeDef taiga = make("v6_taiga", "mapgen_dirt_with_snow", "mapgen_dirt", 20, 80, false);
  taiga.node_dust = "mapgen_snow";
  out.push_back(taiga);
  out.push_back(make("v6_taiga_shore", "mapgen_sand", "mapgen_sand", 20, 80, true));
  return out;
}

namespace {
constexpr int layer_deep = 1 << 20;  // ground depth under a cave: as deep as can be
constexpr int no_stone = std::numeric_limits<int>::max();
constexpr int cave_liquid_below = -256;

// The state of the columns of one z in the layering pass, one entry per column.
struct Columns {
  int* start;  // the highest cell to lay (above it only air)
  int* biome;
  int* depth;        // ground cells since the surface (0: open above)
  int* water_depth;  // water cells since the water's top
  int* riverbed;     // riverbed cells still to lay
  // Where a column lies in its biome's stone: every ground cell down to y stone_from is
  // that stone (no_stone: not in it).
  int* stone_from;
  content_t* stone;
  uint8_t* open;  // air above, nothing laid since (depth, water depth and riverbed are 0)
};

// The quick part of one row: ground in its biome's stone, caves in it (without liquid),
// air where the column is open already, cells not reached yet. The rest are marked for the
// full rule. Branch-free and unaliased, so that it is vectorised; answers whether any cell
// was marked.
uint8_t sweep_row(size_t n, int y, int ly, const uint8_t* __restrict row,
                  const int* __restrict start, const int* __restrict stone_from,
                  const content_t* __restrict stone, const uint8_t* __restrict open,
                  int* __restrict depth, content_t* __restrict out, uint8_t* __restrict mark) {
  const int quiet_caves = int(y >= cave_liquid_below);
  uint8_t any = 0;
  for (size_t lx = 0; lx < n; ++lx) {
    const int c = row[lx];
    const int from = stone_from[lx];
    const int d = depth[lx];
    const int in_stone = int(c == cls_solid) & int(y >= from);
    // A cave in the stone changes nothing: the depth goes on below it.
    const int stone_cave = int(c == cls_cave) & int(from != no_stone) & quiet_caves;
    const int idle = int(ly > start[lx]) | (int(c == cls_air) & int(open[lx]));
    out[lx] = content_t(stone[lx] & -in_stone);
    depth[lx] = d + (in_stone & int(d < layer_deep));
    const uint8_t m = uint8_t(1 ^ (in_stone | stone_cave | idle));
    mark[lx] = m;
    any |= m;
  }
  return any;
}
bool all_ground(const uint8_t* __restrict row, size_t n) {
  uint8_t other = 0;
  for (size_t lx = 0; lx < n; ++lx) other |= uint8_t(row[lx] ^ cls_solid);
  return other == 0;
}

void deepen(int* __restrict depth, size_t n) {
  for (size_t lx = 0; lx < n; ++lx) depth[lx] += int(depth[lx] < layer_deep);
}
}  // namespace

// Writes every content cell of the chunk (the state bytes must be 0 already); ctx.surface
// holds the highest ground cell of each column (above it only air, and water up to the
// water level). Each column is laid top down, but the columns of one z are walked together,
// row by row, so that the classes and the nodes are read and written in memory order.
void layer_biomes(ChunkContext& ctx, const BiomeSet& biomes, const MapgenIds&) {
  const int sx = ctx.sx, sy = ctx.sy, layers = ctx.sy + kOvertop;
  const size_t row_len = size_t(sx);
  MapBuffer& buf = *ctx.buf;
  const VoxelArea& area = buf.area();
  const size_t ys = area.ystride();
  constexpr int deep = layer_deep;
  static_assert(CONTENT_AIR == 0);
  ctx.clear_chosen(biomes);
  ChunkContext::LayerColumns& L = ctx.layer;
  L.ints.resize(row_len * 6);
  L.nodes.resize(row_len * 2);
  L.dist.resize(row_len);
  L.bytes.resize(row_len * 2 + 8);
  int* const ints = L.ints.data();
  const Columns col{ints,
                    ints + row_len,
                    ints + 2 * row_len,
                    ints + 3 * row_len,
                    ints + 4 * row_len,
                    ints + 5 * row_len,
                    L.nodes.data(),
                    L.bytes.data()};
  content_t* const scratch_row = L.nodes.data() + row_len;  // the nodes of a row above the chunk
  uint8_t* const mark = L.bytes.data() + row_len;           // cells of a row for the full rule
  std::fill_n(mark + row_len, 8, uint8_t(0));

  for (int lz = 0; lz < ctx.sz; ++lz) {
    const int wz = ctx.min.z + lz;
    const size_t ci0 = ctx.col(0, lz);
    int top = -1;
    biomes.nearest_row(&ctx.heat[ci0], &ctx.humidity[ci0], row_len, &ctx.nearest[ci0],
                       L.dist.data());
    for (int lx = 0; lx < sx; ++lx) {
      const size_t ci = ci0 + size_t(lx);
      // Above the ground and the water there is only air.
      col.start[lx] = std::min(layers - 1, std::max(ctx.surface[ci], ctx.water_level) - ctx.min.y);
      top = std::max(top, col.start[lx]);
      ctx.top[ci] = ctx.min.y + std::min(col.start[lx], sy - 1);
      col.biome[lx] = -1;
      col.depth[lx] = col.water_depth[lx] = col.riverbed[lx] = 0;
      col.stone_from[lx] = no_stone;
      col.stone[lx] = CONTENT_AIR;
      col.open[lx] = 1;
    }
    content_t* const out0 = &buf.content()[area.index(ctx.min.x, ctx.min.y, wz)];
    // The rows above every column's start are air (the rows of one z follow each other).
    if (top + 1 < sy)
      std::fill_n(out0 + size_t(top + 1) * ys, size_t(sy - top - 1) * ys, CONTENT_AIR);
    const int wx0 = ctx.min.x;
    // The highest stone_from of the columns: rows at or above it that are all ground are
    // all stone.
    int stone_floor = no_stone;
    for (int ly = top; ly >= 0; --ly) {
      const int y = ctx.min.y + ly;
      const uint8_t* const row = &ctx.cls[ctx.cls_index(0, ly, lz)];
      content_t* const out = ly < sy ? out0 + size_t(ly) * ys : scratch_row;
      if (y >= stone_floor && all_ground(row, row_len)) {
        // Every column in its stone (the common case under the surface).
        std::copy_n(col.stone, row_len, out);
        deepen(col.depth, row_len);
        continue;
      }
      if (!sweep_row(row_len, y, ly, row, col.start, col.stone_from, col.stone, col.open, col.depth,
                     out, mark))
        continue;
      auto choose = [&](int lx) { return ctx.biome_at(biomes, ci0 + size_t(lx), wx0 + lx, y, wz); };
      // The marked cells, found eight at a time.
      for (int w = 0; w < sx; w += 8) {
        uint64_t bits;
        std::memcpy(&bits, mark + w, 8);
        while (bits) {
          const int lx = w + (std::countr_zero(bits) >> 3);
          bits &= bits - 1;
          if (lx >= sx) break;
          int& biome = col.biome[lx];
          int& depth = col.depth[lx];
          int& water_depth = col.water_depth[lx];
          int& riverbed = col.riverbed[lx];
          content_t node = CONTENT_AIR;
          const uint8_t c = row[lx];
          col.open[lx] = 0;
          if (c == cls_air) {
            depth = water_depth = riverbed = 0;
            col.stone_from[lx] = no_stone;
            col.open[lx] = 1;
          } else if (c == cls_water || c == cls_river) {
            if (water_depth == 0) biome = choose(lx);
            ++water_depth;
            const ResolvedBiome& b = biomes[biome];
            if (c == cls_river) {
              node = b.river_water;
              riverbed = b.depth_riverbed;
            } else {
              node = water_depth <= b.depth_water_top ? b.water_top : b.water;
            }
            depth = 0;
            col.stone_from[lx] = no_stone;
          } else if (c == cls_cave) {
            // The ground below a cave continues the ground above it.
            water_depth = 0;
            if (depth == 0) depth = deep;
            if (y < cave_liquid_below && ly > 0 && row[lx - sx] == cls_solid) {
              content_t liquid = biomes[choose(lx)].cave_liquid;
              if (liquid != NO_NODE) node = liquid;
            }
          } else {  // ground
            if (depth == 0) {
              biome = choose(lx);
              depth = 1;
            } else {
              if (depth < deep) ++depth;
              if (biome < 0) biome = choose(lx);  // under a cave at the top of the column
            }
            water_depth = 0;
            const ResolvedBiome* b = &biomes[biome];
            if (y < b->y_min) b = &biomes[biome = choose(lx)];
            col.stone_from[lx] = no_stone;
            if (riverbed > 0) {
              node = b->riverbed;
              --riverbed;
            } else if (depth <= b->depth_top) {
              node = b->top;
            } else if (depth <= b->depth_top + b->depth_filler) {
              node = b->filler;
            } else {
              // Down to the biome's lowest layer, the ground below is this stone.
              node = b->stone;
              col.stone[lx] = node;
              col.stone_from[lx] = b->y_min;
            }
          }
          out[lx] = node;
        }
      }
      stone_floor = *std::max_element(col.stone_from, col.stone_from + row_len);
    }
  }
}

}  // namespace engine
