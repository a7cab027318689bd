// Ores, decorations and dust: placed into a chunk after its ground is laid, clipped to the
// chunk, each from its own random sequence seeded by the chunk seed and its index.
#include <algorithm>
#include <cmath>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/mapgen/internal.h"

namespace engine {

namespace {

// The fallback noise for blob ores; build() copies it into any blob defined without noise, because
// place_blob() dereferences the noise unchecked.
const NoiseParams np_blob_default{0.5, 0.2, {5, 5, 5}, 0, 1, 0.0, 2.0, noise_defaults};
// Bounds the per-cluster scratch: 16 * 16 * 16 = 4096 cells, so cell numbers fit the uint16_t of
// pick_ and offsets fit the int16_t of BlobCell. A side above 40 would overflow pick_.
constexpr int max_cluster_side = 16;
// The deepest liquid over ground that a schematic decoration still grows through.
constexpr int max_submerged_depth = 3;

// An empty result means "any biome", so a list whose names are all unknown must not come back
// empty. It gets -2, which matches no biome; -1 would match the built-in ones, whose index is -1.
// Unknown names beside known ones are dropped silently.
std::vector<int> biome_indices(const std::vector<std::string>& names, const BiomeSet& biomes) {
  std::vector<int> out;
  for (const auto& n : names) {
    int i = biomes.find(n);
    if (i >= 0) out.push_back(i);
  }
  // Names given but none known: nowhere.
  if (!names.empty() && out.empty()) out.push_back(-2);
  return out;
}

bool in_list(const std::vector<int>& list, int v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// A whole count from an expected one, the fraction decided by a draw.
int draw_count(double expected, PcgRandom& rng) {
  // Written as a negation so that NaN also gives 0. This path takes no draw from rng.
  if (!(expected > 0)) return 0;
  // Capped before the cast to int, which is undefined for values that do not fit.
  expected = std::min(expected, 1e6);
  double whole = std::floor(expected);
  int n = int(whole);
  // For 2.25 the fraction gives 2500, so draws 0 to 2499 of the 10000 possible add one: 3 in a
  // quarter of the cases, else 2. The draw is taken even when the fraction is 0.
  if (double(rng.next(0, 9999)) < (expected - whole) * 10000.0) ++n;
  return n;
}

}  // namespace

// Must run before any placement: it resolves names to ids once and fills the ground and liquid
// tables that decorations and dust read. The resolved entries keep pointers into ores and decos,
// so both vectors must outlive this object's use of them and must not be resized meanwhile.
// Calling it again starts from empty lists.
void Features::build(const std::vector<OreDef>& ores, const std::vector<DecorationDef>& decos,
                     const Registry& reg, const BiomeSet& biomes, Log& log) {
  ores_.clear();
  decos_.clear();
  auto node_id = [&](const std::string& name) -> content_t {
    if (name == "air") return CONTENT_AIR;
    content_t c = reg.id(name);
    return c == CONTENT_UNKNOWN || !reg.node(name) ? NO_NODE : c;
  };
  for (size_t i = 0; i < ores.size(); ++i) {
    const OreDef& d = ores[i];
    ResolvedOre o;
    o.def = &d;
    // The position in the given list, counting entries that are left out below. It seeds the ore's
    // random sequence, so dropping one ore does not change where the others go.
    o.index = uint32_t(i);
    if (d.ore_type == "blob") {
      o.blob = true;
    } else if (d.ore_type != "scatter") {
      log.warning("map generator: ore type \"" + d.ore_type + "\" of \"" + d.ore +
                  "\" is not supported; the ore is left out");
      continue;
    }
    o.ore = node_id(d.ore);
    if (o.ore == NO_NODE) {
      log.warning("map generator: unknown ore node \"" + d.ore + "\"; the ore is left out");
      continue;
    }
    o.wherein = make_content_set(reg, d.wherein);
    o.biomes = biome_indices(d.biomes, biomes);
    o.noise = d.noise_params;
    if (o.blob && !o.noise) o.noise = np_blob_default;
    // The placements divide by the scarcity, so zero must not get through. An ore with nothing to
    // replace could never be placed. Both are dropped without a warning.
    if (d.clust_scarcity <= 0 || o.wherein.empty) continue;
    ores_.push_back(std::move(o));
  }
  for (size_t i = 0; i < decos.size(); ++i) {
    const DecorationDef& d = decos[i];
    ResolvedDecoration r;
    r.def = &d;
    r.index = uint32_t(i);
    r.place_on = make_content_set(reg, d.place_on);
    r.spawn_by = make_content_set(reg, d.spawn_by);
    r.biomes = biome_indices(d.biomes, biomes);
    if (d.deco_type == "schematic") {
      r.schematic = true;
      if (!d.schematic) continue;  // reading its file failed (logged at registration)
      r.rs = resolve_schematic(*d.schematic, reg, d.replacements);
      if (!r.rs.usable()) continue;
      auto rot = parse_rotation(d.rotation);
      // A rotation that cannot be parsed does not drop the decoration; it is placed with
      // Rotation::r0.
      if (!rot) log.warning("map generator: bad decoration rotation \"" + d.rotation + "\"");
      r.placement.rotation = rot.value_or(Rotation::r0);
      r.placement.center_x = d.flags & deco_place_center_x;
      r.placement.center_y = d.flags & deco_place_center_y;
      r.placement.center_z = d.flags & deco_place_center_z;
      r.placement.force_placement = d.flags & deco_force_placement;
    } else if (d.deco_type == "simple") {
      // Unknown names are skipped silently and the later pick is made among those that remain; the
      // decoration goes only when none is left.
      for (const auto& n : d.decoration) {
        content_t c = node_id(n);
        if (c != NO_NODE) r.nodes.push_back(c);
      }
      if (r.nodes.empty()) continue;
    } else {
      log.warning("map generator: decoration type \"" + d.deco_type + "\" is not supported");
      continue;
    }
    if (r.place_on.empty) continue;
    decos_.push_back(std::move(r));
  }
  // Indexed by content id and sized to the registry, so readers must check the id against the size
  // first; an id beyond the end counts as neither ground nor liquid.
  ground_.assign(reg.node_count(), 0);
  liquid_.assign(reg.node_count(), 0);
  for (size_t c = 0; c < reg.node_count(); ++c) {
    const NodeDef& nd = reg.node(content_t(c));
    liquid_[c] = nd.liquidtype != LiquidType::none;
    // Reads the liquid entry set just above, so a walkable liquid counts as liquid and never as
    // ground.
    ground_[c] = nd.walkable && !liquid_[c];
  }
}

// ---------------------------------------------------------------- ores

bool Features::ore_biome_ok(ChunkContext& ctx, const ResolvedOre& o, const BiomeSet& biomes, int lx,
                            int y, int lz) const {
  if (o.biomes.empty()) return true;
  // The lookup may fill the context's cache of biome choices, which is why ctx is not const here.
  // Columns are local to the chunk, while the position is in world coordinates.
  int b = ctx.biome_at(biomes, ctx.col(lx, lz), ctx.min.x + lx, y, ctx.min.z + lz);
  return in_list(o.biomes, biomes[b].index);
}

void Features::place_ores(ChunkContext& ctx, const BiomeSet& biomes) {
  // Ores go in list order and each one tests the map as it is by then, so a later ore can replace
  // an earlier one if its wherein holds that node.
  for (const auto& o : ores_) {
    if (o.def->y_max < ctx.min.y || o.def->y_min > ctx.max.y) continue;
    if (o.blob)
      place_blob(ctx, o, biomes);
    else
      place_scatter(ctx, o, biomes);
  }
}

namespace {
struct OreBox {
  int y0, y1;
  int64_t volume;
  int cs[3];  // cluster extent per axis
};
// Cuts the ore's height range to the chunk and trims the cluster to fit. For a chunk of 80 * 80
// columns with y from -32 to 47 and an ore from -1000 to -20, y0 is -32 and y1 is -20: 13 layers
// and a volume of 83200. At a scarcity of 512 that makes 162.5 expected clusters, so 162 or 163.
OreBox ore_box(const ChunkContext& ctx, const OreDef& d) {
  OreBox b;
  b.y0 = std::max(ctx.min.y, d.y_min);
  b.y1 = std::min(ctx.max.y, d.y_max);
  b.volume = int64_t(ctx.sx) * (b.y1 - b.y0 + 1) * ctx.sz;
  int side = std::clamp(d.clust_size, 1, max_cluster_side);
  b.cs[0] = std::min(side, ctx.sx);
  b.cs[1] = std::min(side, b.y1 - b.y0 + 1);
  b.cs[2] = std::min(side, ctx.sz);
  return b;
}

// A cluster's lowest corner inside the chunk; x, then y, then z are drawn.
Pos draw_cluster_corner(const ChunkContext& ctx, const OreBox& box, PcgRandom& rng) {
  // The upper bound keeps the whole cluster inside: with x from 0 to 79 and an extent of 5, the
  // corner lies in 0 to 75. The range is never empty because ore_box() trims the extents.
  // noises_only() repeats these three draws by hand, so their order must match there.
  int x = rng.next(ctx.min.x, ctx.max.x - box.cs[0] + 1);
  int y = rng.next(box.y0, box.y1 - box.cs[1] + 1);
  int z = rng.next(ctx.min.z, ctx.max.z - box.cs[2] + 1);
  return {x, y, z};
}
}  // namespace

void Features::place_scatter(ChunkContext& ctx, const ResolvedOre& o, const BiomeSet& biomes) {
  const OreDef& d = *o.def;
  // The constant plus the index gives each ore its own sequence; decorations start from a
  // different constant. noises_only() must build the same seed to follow these draws.
  PcgRandom rng(mix_seed(ctx.chunk_seed, 0x6f726500u + o.index));
  OreBox box = ore_box(ctx, d);
  int clusters = draw_count(double(box.volume) / double(d.clust_scarcity), rng);
  MapBuffer& buf = *ctx.buf;
  const VoxelArea& area = buf.area();
  auto& content = buf.content();
  auto& state = buf.state();
  const int cube = box.cs[0] * box.cs[1] * box.cs[2];
  // At most the whole cube: 8 ores in a 3 * 3 * 3 cluster take 8 of its 27 cells, while a request
  // for 40 is cut to 27.
  const int count = std::clamp(d.clust_num_ores, 0, cube);
  // The cells are drawn first (the draws never depend on the map), then placed in the same
  // order with the reads ahead requested: the cells lie all over the chunk.
  ore_cells_.clear();
  // Turns a cell number into its offset, x fastest. In a 3 * 3 * 3 cube, number 14 becomes x = 14
  // % 3 = 2, y = (14 / 3) % 3 = 1, z = 14 / 9 = 1.
  cube_cells_.resize(size_t(cube));
  for (int c = 0; c < cube; ++c)
    cube_cells_[size_t(c)] = {c % box.cs[0], (c / box.cs[0]) % box.cs[1],
                              c / (box.cs[0] * box.cs[1])};
  for (int k = 0; k < clusters; ++k) {
    const Pos corner = draw_cluster_corner(ctx, box, rng);
    const int x0 = corner.x, y0 = corner.y, z0 = corner.z;
    // One sample at the cluster's centre decides for all of it. The world seed is used, not the
    // chunk seed, so the noise field continues across chunk borders. A rejected cluster takes no
    // cell draws, and noises_only() skips them in the same case.
    if (o.noise && noise3d(*o.noise, x0 + box.cs[0] / 2.0, y0 + box.cs[1] / 2.0,
                           z0 + box.cs[2] / 2.0, int64_t(ctx.seed)) < d.noise_threshold)
      continue;
    // Distinct cells of the cube, chosen by a partial shuffle.
    pick_.resize(size_t(cube));
    for (int i = 0; i < cube; ++i) pick_[size_t(i)] = uint16_t(i);
    for (int i = 0; i < count; ++i) {
      // Slots before i are settled and j starts at i, so no cell is picked twice within a cluster.
      // Stopping after count steps saves shuffling the rest.
      int j = rng.next(i, cube - 1);
      std::swap(pick_[size_t(i)], pick_[size_t(j)]);
      const Pos off = cube_cells_[pick_[size_t(i)]];
      const Pos p = corner + off;
      ore_cells_.push_back({area.index(p), p});
    }
  }
  constexpr size_t ahead = 16;
  for (size_t i = 0, n = ore_cells_.size(); i < n; ++i) {
    // Only a hint to the processor, for writing; removing it changes speed, not results.
    if (i + ahead < n) __builtin_prefetch(&content[ore_cells_[i + ahead].index], 1);
    const auto& [vi, p] = ore_cells_[i];
    // Tested now and not when the cell was drawn, so a cell that two clusters share is judged by
    // what the first one left there. It also comes before the costlier biome lookup.
    if (!o.wherein.contains(content[vi])) continue;
    if (!ore_biome_ok(ctx, o, biomes, p.x - ctx.min.x, p.y, p.z - ctx.min.z)) continue;
    content[vi] = o.ore;
    state[vi] = d.ore_param2;
    // Needed when wherein includes air: decorations and dust search down from this height and
    // would miss a node above it.
    ctx.raise_top(p.x, p.y, p.z);
  }
}

// Unlike a scatter cluster, a blob has no fixed number of nodes: each cell is filled when its
// noise, less a falloff growing from the centre, reaches the threshold. clust_num_ores plays no
// part.
void Features::place_blob(ChunkContext& ctx, const ResolvedOre& o, const BiomeSet& biomes) {
  const OreDef& d = *o.def;
  PcgRandom rng(mix_seed(ctx.chunk_seed, 0x6f726500u + o.index));
  OreBox box = ore_box(ctx, d);
  int blobs = draw_count(double(box.volume) / double(d.clust_scarcity), rng);
  MapBuffer& buf = *ctx.buf;
  const VoxelArea& area = buf.area();
  auto& content = buf.content();
  auto& state = buf.state();
  const NoiseParams& np = *o.noise;
  // The noise can never beat the threshold where the falloff exceeds this.
  const double reach = np.offset + np.max_amplitude() - d.noise_threshold;
  // The corners are drawn first (the draws never depend on the map), so that the rows of
  // the next blob can be requested while this one is placed.
  blob_corners_.clear();
  for (int k = 0; k < blobs; ++k) blob_corners_.push_back(draw_cluster_corner(ctx, box, rng));
  // The falloff is never negative, so without a positive reach no cell could pass.
  if (reach <= 0) return;
  const size_t ys = area.ystride(), zs = area.zstride();
  // The cells of a blob within reach, in z, y, x order, with their falloff (the offsets
  // from the centre are exact, so this is the falloff at any corner).
  blob_cells_.clear();
  {
    // The centre lies in the middle of the trimmed box, but the radius comes from its largest
    // side. A box cut to 5 * 3 * 5 thus holds a slice of a ball, not a flattened one.
    const double hx = (box.cs[0] - 1) / 2.0, hy = (box.cs[1] - 1) / 2.0, hz = (box.cs[2] - 1) / 2.0;
    const double r = std::max(box.cs[0], std::max(box.cs[1], box.cs[2])) / 2.0;
    const double inv_r2 = 1.0 / (r * r);
    for (int dz = 0; dz < box.cs[2]; ++dz)
      for (int dy = 0; dy < box.cs[1]; ++dy)
        for (int dx = 0; dx < box.cs[0]; ++dx) {
          // The squared distance from the centre over the squared radius. For a side of 5 the
          // radius is 2.5, so a direct neighbour of the centre gets 1 / 6.25 = 0.16 and a diagonal
          // one 0.32. With a reach of 0.3 only the centre and its six direct neighbours are kept.
          const double falloff =
              ((dx - hx) * (dx - hx) + (dy - hy) * (dy - hy) + (dz - hz) * (dz - hz)) * inv_r2;
          if (falloff >= reach) continue;
          blob_cells_.push_back({size_t(dz) * zs + size_t(dy) * ys + size_t(dx), falloff,
                                 int16_t(dx), int16_t(dy), int16_t(dz)});
        }
  }
  for (size_t k = 0; k < blob_corners_.size(); ++k) {
    if (k + 1 < blob_corners_.size()) {
      const size_t next = area.index(blob_corners_[k + 1]);
      for (int dz = 0; dz < box.cs[2]; ++dz)
        for (int dy = 0; dy < box.cs[1]; ++dy)
          __builtin_prefetch(&content[next + size_t(dz) * zs + size_t(dy) * ys], 1);
    }
    const Pos corner = blob_corners_[k];
    const size_t base = area.index(corner);
    for (const BlobCell& c : blob_cells_) {
      const size_t vi = base + c.offset;
      // This lookup comes first because it spares the noise evaluation for cells that could not be
      // replaced anyway.
      if (!o.wherein.contains(content[vi])) continue;
      const int x = corner.x + c.dx, y = corner.y + c.dy, z = corner.z + c.dz;
      if (noise3d(np, x, y, z, int64_t(ctx.seed)) - c.falloff < d.noise_threshold) continue;
      if (!ore_biome_ok(ctx, o, biomes, x - ctx.min.x, y, z - ctx.min.z)) continue;
      content[vi] = o.ore;
      state[vi] = d.ore_param2;
      ctx.raise_top(x, y, z);
    }
  }
}

// ---------------------------------------------------------------- decorations

void Features::place_decorations(ChunkContext& ctx, const BiomeSet& biomes, const Registry& reg) {
  // List order matters: a decoration sees the nodes of those before it, both as floors and as
  // neighbours for spawn_by.
  for (const auto& d : decos_) place_decoration(ctx, d, biomes, reg);
}

void Features::place_decoration(ChunkContext& ctx, const ResolvedDecoration& r,
                                const BiomeSet& biomes, const Registry&) {
  const DecorationDef& d = *r.def;
  // A floor on the chunk's top layer is not used, since what stands on it would begin outside the
  // chunk.
  if (d.y_max < ctx.min.y || d.y_min > ctx.max.y - 1) return;
  PcgRandom rng(mix_seed(ctx.chunk_seed, 0x6465636fu + r.index));
  MapBuffer& buf = *ctx.buf;
  const VoxelArea& area = buf.area();
  auto& content = buf.content();
  auto& state = buf.state();
  const VoxelArea clip(ctx.min, ctx.max);
  // The lower bound keeps the square loops advancing. A side that does not divide the chunk leaves
  // smaller squares at the far edges: 30 over 80 nodes gives 30, 30 and 20.
  const int side = std::clamp(d.sidelen, 1, ctx.sx);
  const size_t ys = area.ystride();
  const bool all_floors = d.flags & deco_all_floors;
  const bool force = d.flags & deco_force_placement;
  const int scan_top = std::min(ctx.max.y - 1, d.y_max);
  const int scan_bottom = std::max(ctx.min.y, d.y_min);
  auto is_ground = [&](size_t i) { return content[i] < ground_.size() && ground_[content[i]]; };
  auto is_liquid = [&](size_t i) { return content[i] < liquid_.size() && liquid_[content[i]]; };

  for (int z0 = ctx.min.z; z0 <= ctx.max.z; z0 += side)
    for (int x0 = ctx.min.x; x0 <= ctx.max.x; x0 += side) {
      int x1 = std::min(x0 + side - 1, ctx.max.x), z1 = std::min(z0 + side - 1, ctx.max.z);
      double cells = double(x1 - x0 + 1) * double(z1 - z0 + 1);
      double density = d.fill_ratio;
      if (d.noise_params)
        density = noise2d(*d.noise_params, (x0 + x1) / 2.0, (z0 + z1) / 2.0, int64_t(ctx.seed));
      // The count follows the square's real size: a density of 0.01 over 16 * 16 columns expects
      // 2.56, so 2 or 3. Columns are drawn independently and may repeat, so even a density of 1
      // leaves some untouched. A noise value of zero or less gives none.
      int n = std::min(draw_count(density * cells, rng), int(cells));
      for (int k = 0; k < n; ++k) {
        int x = rng.next(x0, x1), z = rng.next(z0, z1);
        // The floors of the column, highest first: the top of each stack of nodes under air
        // when it is ground; for schematics also ground under a shallow liquid there.
        floors_.clear();
        // Above the column's top there is only air: no floor.
        const int from = std::min(ctx.max.y - 1, ctx.top[ctx.col(x - ctx.min.x, z - ctx.min.z)]);
        size_t vi = area.index(x, from, z);
        for (int y = from; y >= ctx.min.y; --y, vi -= ys) {
          // A floor candidate is a node with air right above it; starting at most one below the
          // chunk's top keeps that read inside the chunk.
          if (content[vi] == CONTENT_AIR || content[vi + ys] != CONTENT_AIR) continue;
          // Steps down through at most three liquid nodes. Under water 3 deep this ends on the
          // ground; under water 4 deep it ends on water, which the ground test then rejects.
          if (r.schematic)
            for (int depth = 0; depth < max_submerged_depth && y > ctx.min.y && is_liquid(vi);
                 ++depth)
              --y, vi -= ys;
          if (is_ground(vi) && y <= scan_top && y >= scan_bottom) floors_.push_back(y);
          // Without all_floors only the highest stack counts, even when it gave no floor: a
          // non-walkable plant on top hides the ground beneath it.
          if (!all_floors) break;
        }
        // The floors were collected before anything was placed, so new nodes do not become floors
        // in the same turn. The node is read again here because a schematic on a higher floor may
        // have replaced it.
        for (int y : floors_) {
          size_t si = area.index(x, y, z);
          if (!r.place_on.contains(content[si])) continue;
          if (!r.biomes.empty()) {
            int b = ctx.biome_at(biomes, ctx.col(x - ctx.min.x, z - ctx.min.z), x, y, z);
            if (!in_list(r.biomes, biomes[b].index)) continue;
          }
          // Counts matching nodes among the eight neighbours in the layer above the floor, and
          // also the eight in the floor's own layer when check_offset is -1. Neighbours past the
          // chunk's edge count as long as the buffer holds them.
          if (!r.spawn_by.empty) {
            int found = 0;
            int lowest = d.check_offset == -1 ? y : y + 1;
            for (int ny = lowest; ny <= y + 1; ++ny)
              for (int dz = -1; dz <= 1; ++dz)
                for (int dx = -1; dx <= 1; ++dx) {
                  Pos q{x + dx, ny, z + dz};
                  if ((dx || dz) && area.contains(q) && r.spawn_by.contains(content[area.index(q)]))
                    ++found;
                }
            if (found < d.num_spawn_neighbors) continue;
          }
          Pos at{x, y + 1 + d.place_offset_y, z};
          if (r.schematic) {
            const bool submerged = is_liquid(si + ys);
            const Pos o = place_schematic(buf, clip, at, r.rs, r.placement, rng,
                                          submerged ? &liquid_ : nullptr);
            // The columns it may have filled, whatever its turn.
            const Pos size = r.rs.schematic->size;
            // A quarter turn swaps x and z, so the larger of the two covers both: a 7 * 5 * 3
            // schematic raises 7 * 7 columns. Raising too many is harmless, as top is only an
            // upper bound.
            const int side = std::max(size.x, size.z);
            const int ty = std::min(o.y + size.y - 1, ctx.max.y);
            for (int qz = std::max(o.z, ctx.min.z); qz <= std::min(o.z + side - 1, ctx.max.z); ++qz)
              for (int qx = std::max(o.x, ctx.min.x); qx <= std::min(o.x + side - 1, ctx.max.x);
                   ++qx)
                ctx.raise_top(qx, ty, qz);
            continue;
          }
          // The draws for node, height and param2 are taken only when there is a choice, and in
          // this order; changing either alters everything placed after them from the same
          // sequence.
          content_t node = r.nodes.size() == 1
                               ? r.nodes[0]
                               : r.nodes[size_t(rng.next(0, int32_t(r.nodes.size()) - 1))];
          int height = d.height_max > d.height ? rng.next(d.height, d.height_max) : d.height;
          uint8_t p2 =
              d.param2_max > d.param2 ? uint8_t(rng.next(d.param2, d.param2_max)) : d.param2;
          for (int h = 0; h < height; ++h) {
            Pos q = at + Pos{0, h, 0};
            // The column ends at the chunk's border or, unless forced, at the first node that is
            // not air; it does not resume beyond an obstacle. With a place_offset_y of -1 it
            // starts in the floor itself, so without force nothing is placed.
            if (!clip.contains(q)) break;
            size_t qi = area.index(q);
            if (!force && content[qi] != CONTENT_AIR) break;
            content[qi] = node;
            state[qi] = p2;
            ctx.raise_top(q.x, q.y, q.z);
          }
        }
      }
    }
}

void Features::place_dust(ChunkContext& ctx, const BiomeSet& biomes, const Registry&) {
  // Saves walking the columns when no biome has dust.
  bool any = false;
  for (const auto& b : biomes.all()) any = any || b.dust != NO_NODE;
  if (!any) return;
  MapBuffer& buf = *ctx.buf;
  const VoxelArea& area = buf.area();
  auto& content = buf.content();
  const size_t ys = area.ystride();
  // Each column open at the top gets dust on its first node below the air when that is
  // ground. Above the column's top there is only air, so the search starts there.
  for (int lz = 0; lz < ctx.sz; ++lz) {
    const int z = ctx.min.z + lz;
    const size_t top_row = area.index(ctx.min.x, ctx.max.y, z);
    for (int lx = 0; lx < ctx.sx; ++lx) {
      // x is the fastest index, so lx steps along the top row. A column filled up to the chunk's
      // top has no open surface here.
      if (content[top_row + size_t(lx)] != CONTENT_AIR) continue;
      const size_t ci = ctx.col(lx, lz);
      // One below the top at most, so that the dust above the found node still falls inside the
      // chunk.
      int y = std::min(ctx.max.y - 1, ctx.top[ci]);
      size_t vi = area.index(ctx.min.x + lx, y, z);
      while (y >= ctx.min.y && content[vi] == CONTENT_AIR) --y, vi -= ys;
      if (y < ctx.min.y) continue;
      const content_t c = content[vi];
      if (c >= ground_.size() || !ground_[c]) continue;  // not walkable, or a liquid
      const int x = ctx.min.x + lx;
      // The biome is asked at the height of the ground, not of the dust above it.
      content_t dust = biomes[ctx.biome_at(biomes, ci, x, y, z)].dust;
      if (dust != NO_NODE) {
        content[vi + ys] = dust;
        buf.state()[vi + ys] = 0;
      }
    }
  }
}

// Evaluates the placement noises and discards the values, leaving the map alone. It never looks at
// the nodes, so for blobs it covers every cell within reach, while place_blob() skips those it may
// not replace.
void Features::noises_only(const ChunkContext& ctx, bool ores, bool decorations) {
  // The same draws as the placements, so that the same noise points are evaluated.
  for (const auto& o : ores_) {
    if (!ores) break;
    const OreDef& d = *o.def;
    // Ores without noise can be skipped whole, since each ore has its own sequence and no other
    // depends on its draws.
    if (!o.noise || d.y_max < ctx.min.y || d.y_min > ctx.max.y) continue;
    PcgRandom rng(mix_seed(ctx.chunk_seed, 0x6f726500u + o.index));
    OreBox box = ore_box(ctx, d);
    int clusters = draw_count(double(box.volume) / double(d.clust_scarcity), rng);
    const int cube = box.cs[0] * box.cs[1] * box.cs[2];
    const double reach = o.noise->offset + o.noise->max_amplitude() - d.noise_threshold;
    for (int k = 0; k < clusters; ++k) {
      int x0 = rng.next(ctx.min.x, ctx.max.x - box.cs[0] + 1);
      int y0 = rng.next(box.y0, box.y1 - box.cs[1] + 1);
      int z0 = rng.next(ctx.min.z, ctx.max.z - box.cs[2] + 1);
      if (!o.blob) {
        if (noise3d(*o.noise, x0 + box.cs[0] / 2.0, y0 + box.cs[1] / 2.0, z0 + box.cs[2] / 2.0,
                    int64_t(ctx.seed)) < d.noise_threshold)
          continue;
        // The results are unused, but the draws must be taken: the next cluster's corner comes
        // from the same sequence.
        for (int i = 0; i < std::clamp(d.clust_num_ores, 0, cube); ++i) rng.next(i, cube - 1);
        continue;
      }
      // The corner is still drawn for each blob, but no cell could pass, as in place_blob().
      if (reach <= 0) continue;
      double cx = x0 + (box.cs[0] - 1) / 2.0, cy = y0 + (box.cs[1] - 1) / 2.0,
             cz = z0 + (box.cs[2] - 1) / 2.0;
      double r = std::max(box.cs[0], std::max(box.cs[1], box.cs[2])) / 2.0;
      for (int z = z0; z < z0 + box.cs[2]; ++z)
        for (int y = y0; y < y0 + box.cs[1]; ++y)
          for (int x = x0; x < x0 + box.cs[0]; ++x)
            if (((x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz)) / (r * r) < reach)
              noise3d(*o.noise, x, y, z, int64_t(ctx.seed));
    }
  }
  for (const auto& r : decos_) {
    if (!decorations) break;
    // Needs no random sequence: the sample points are the centres of the squares, which depend
    // only on the chunk and sidelen.
    if (!r.def->noise_params) continue;
    int side = std::clamp(r.def->sidelen, 1, ctx.sx);
    for (int z0 = ctx.min.z; z0 <= ctx.max.z; z0 += side)
      for (int x0 = ctx.min.x; x0 <= ctx.max.x; x0 += side) {
        int x1 = std::min(x0 + side - 1, ctx.max.x), z1 = std::min(z0 + side - 1, ctx.max.z);
        noise2d(*r.def->noise_params, (x0 + x1) / 2.0, (z0 + z1) / 2.0, int64_t(ctx.seed));
      }
  }
}

}  // namespace engine
