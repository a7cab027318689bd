// Biome choice and the layering pass that turns cell classes into nodes.
#include <algorithm>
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
  float best_d = std::numeric_limits<float>::max();
  const float* hs = heat_.data();
  const float* ms = humidity_.data();
  for (size_t i = 0, n = heat_.size(); i < n; ++i) {
    float dh = heat - hs[i], dm = humidity - ms[i];
    float d = dh * dh + dm * dm;
    if (d < best_d) best_d = d, best = int(i);
  }
  return best;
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

// The buffer must hold air with state 0 already, and ctx.surface the highest ground cell
// of each column (above it only air, and water up to the water level).
void layer_biomes(ChunkContext& ctx, const BiomeSet& biomes, const MapgenIds&) {
  const int sx = ctx.sx, sy = ctx.sy, layers = ctx.sy + kOvertop;
  MapBuffer& buf = *ctx.buf;
  const VoxelArea& area = buf.area();
  const size_t ys = area.ystride();
  constexpr int deep = 1 << 20;
  constexpr int cave_liquid_below = -256;
  // Column by column, top down; x inner so that neighbouring columns share cache lines.
  for (int lz = 0; lz < ctx.sz; ++lz)
    for (int lx = 0; lx < sx; ++lx) {
      const uint8_t* cl = &ctx.cls[ctx.cls_index(lx, 0, lz)];
      content_t* out = &buf.content()[area.index(ctx.min.x + lx, ctx.min.y, ctx.min.z + lz)];
      const size_t ci = ctx.col(lx, lz);
      const float heat = ctx.heat[ci], humidity = ctx.humidity[ci];
      const int wx = ctx.min.x + lx, wz = ctx.min.z + lz;
      const int nearest = biomes.nearest(heat, humidity);
      ctx.nearest[ci] = nearest;
      auto choose = [&](int y) {
        return biomes.holds(nearest, y) ? nearest : biomes.choose(heat, humidity, wx, y, wz);
      };
      int biome = -1;
      int depth = 0;        // ground cells since the surface (0: open above)
      int water_depth = 0;  // water cells since the water's top
      int riverbed = 0;     // riverbed cells still to lay
      // Above the ground and the water there is only air, which the buffer holds already.
      int ly = std::min(layers - 1, std::max(ctx.surface[ci], ctx.water_level) - ctx.min.y);
      while (ly >= 0) {
        const int y = ctx.min.y + ly;
        const uint8_t c = cl[size_t(ly) * size_t(sx)];
        content_t node = CONTENT_AIR;
        if (c == cls_air) {
          depth = water_depth = riverbed = 0;
        } else if (c == cls_water || c == cls_river) {
          if (water_depth == 0) biome = choose(y);
          ++water_depth;
          const ResolvedBiome& b = biomes[biome];
          if (c == cls_river) {
            node = b.river_water;
            riverbed = b.depth_riverbed;
          } else {
            node = water_depth <= b.depth_water_top ? b.water_top : b.water;
          }
          depth = 0;
        } else if (c == cls_cave) {
          // The ground below a cave continues the ground above it.
          water_depth = 0;
          if (depth == 0) depth = deep;
          if (y < cave_liquid_below && ly > 0 && cl[size_t(ly - 1) * size_t(sx)] == cls_solid) {
            content_t liquid = biomes[choose(y)].cave_liquid;
            if (liquid != NO_NODE) node = liquid;
          }
        } else {  // ground
          if (depth == 0) {
            biome = choose(y);
            depth = 1;
          } else {
            if (depth < deep) ++depth;
            if (biome < 0) biome = choose(y);  // under a cave at the top of the column
          }
          water_depth = 0;
          const ResolvedBiome* b = &biomes[biome];
          if (y < b->y_min) b = &biomes[biome = choose(y)];
          if (riverbed > 0) {
            node = b->riverbed;
            --riverbed;
          } else if (depth <= b->depth_top) {
            node = b->top;
          } else if (depth <= b->depth_top + b->depth_filler) {
            node = b->filler;
          } else {
            // The common case: a run of the biome's stone.
            const content_t stone = b->stone;
            // The run ends at the biome's lowest layer, at the bottom, or at a cell that is
            // not ground; the layers above the chunk are only walked through.
            const int k_end = std::max(-1, b->y_min - ctx.min.y - 1);
            int k = ly;
            while (k >= sy && k > k_end && cl[size_t(k) * size_t(sx)] == cls_solid) --k;
            for (; k > k_end && cl[size_t(k) * size_t(sx)] == cls_solid; --k)
              out[size_t(k) * ys] = stone;
            if (depth < deep) depth = std::min(deep, depth + (ly - k) - 1);
            ly = k;
            continue;
          }
        }
        if (ly < sy) out[size_t(ly) * ys] = node;
        --ly;
      }
    }
}

}  // namespace engine
