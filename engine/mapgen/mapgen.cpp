/*
 * Turns registered biomes, ores and decorations plus a seed into filled chunk buffers.
 * Registrations go into plain lists and set a dirty flag; the next call that needs them rebuilds a
 * MapgenState with names resolved to content ids. Generation then runs fixed passes over one
 * buffer: terrain, biome layers, terrain finishing, ores, decorations and dust. A MapgenState is
 * also scratch space, so two threads must not generate through the same one; make_thread_state
 * builds a separate copy from the same inputs. Height, biome and spawn queries go through the
 * owner's state, and schematics can also be placed straight onto a live map.
 */
#include "engine/mapgen/mapgen.h"

#include <algorithm>
#include <cmath>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/map/map.h"
#include "engine/mapgen/internal.h"

namespace engine {

// Everything derived from the registrations, the parameters and the registry. It can be rebuilt
// from those at any time, so nothing that must survive a change of registrations belongs here.
struct MapgenState {
  MapgenIds ids;
  BiomeSet biomes;
  // True only when the biome set was built from the registered list. biome_at relies on it,
  // because the indices of built-in biomes do not refer to that list.
  bool registered_biomes = false;
  std::unique_ptr<Terrain> terrain;
  std::unique_ptr<Climate> climate;  // single-point climate for biome_at
  Features features;
  // Reused from chunk to chunk and overwritten during generation, which is why concurrent
  // generation needs one MapgenState per thread.
  ChunkContext ctx;
};

bool is_known_mapgen(std::string_view name) {
  return name == "v7" || name == "v5" || name == "v6" || name == "flat" || name == "void";
}

// A non-empty name argument wins over the setting. The name is not checked here; the Mapgen
// constructor replaces an unknown one.
MapgenParams mapgen_params_from_settings(const Settings& s, uint64_t seed, std::string name) {
  MapgenParams p;
  p.seed = seed;
  if (name.empty()) name = s.get("map_generator").value_or("v7");
  p.name = name;
  // A value that is missing or outside the range leaves the default in place instead of being
  // clamped.
  if (auto v = s.get_int("water_level"); v && *v >= -30000 && *v <= 30000) p.water_level = int(*v);
  if (auto v = s.get_int("chunksize")) p.chunksize = int(std::clamp<int64_t>(*v, 1, 10));
  if (auto v = s.get_int("mgflat_ground_level"); v && *v >= -30000 && *v <= 30000)
    p.flat_ground_level = int(*v);
  if (auto v = s.get("mg_flags")) {
    static constexpr std::pair<std::string_view, uint32_t> names[] = {
        {"caves", mgflag_caves},
        {"rivers", mgflag_rivers},
        {"mountains", mgflag_mountains},
        {"ores", mgflag_ores},
        {"decorations", mgflag_decorations},
        {"biomes", mgflag_biomes}};
    // Words are applied left to right on top of the default flags, so "nocaves,caves" ends with
    // caves on. A word that matches no name changes nothing. Because a leading "no" is cut off
    // before the lookup, a new flag name must not itself begin with "no".
    for (std::string word : split(*v, ',')) {
      word = std::string(trim(word));
      bool off = word.starts_with("no");
      std::string_view key = off ? std::string_view(word).substr(2) : std::string_view(word);
      for (auto& [n, bit] : names)
        if (key == n) p.flags = off ? (p.flags & ~bit) : (p.flags | bit);
    }
  }
  return p;
}

Mapgen::Mapgen(const Registry& reg, MapgenParams params, Log& log)
    : reg_(reg), params_(std::move(params)), log_(log) {
  if (!is_known_mapgen(params_.name)) {
    log_.warning("unknown map generator \"" + params_.name + "\"; using \"v7\"");
    params_.name = "v7";
  }
  // Parameters can also be filled in by hand, and chunk_of_block divides by this value, so it must
  // not be 0.
  params_.chunksize = std::clamp(params_.chunksize, 1, 10);
}

Mapgen::~Mapgen() = default;

void Mapgen::register_biome(BiomeDef def) {
  biomes_.push_back(std::move(def));
  dirty_ = true;
}
void Mapgen::register_ore(OreDef def) {
  ores_.push_back(std::move(def));
  dirty_ = true;
}
void Mapgen::register_decoration(DecorationDef def) {
  // The file is read at registration, so build_state finds the schematic already in the
  // definition. If reading fails the definition is still stored, with a null schematic.
  if (def.deco_type == "schematic" && !def.schematic && !def.schematic_file.empty())
    def.schematic = schematic_from_file(def.schematic_file);
  else if (def.deco_type == "schematic" && !def.schematic)
    log_.error("map generator: a schematic decoration without a schematic places nothing");
  decorations_.push_back(std::move(def));
  dirty_ = true;
}
void Mapgen::clear_biomes() {
  biomes_.clear();
  dirty_ = true;
}
void Mapgen::clear_ores() {
  ores_.clear();
  dirty_ = true;
}
void Mapgen::clear_decorations() {
  decorations_.clear();
  dirty_ = true;
}

std::shared_ptr<const Schematic> Mapgen::schematic_from_file(const std::string& path) {
  auto it = schematic_cache_.find(path);
  if (it != schematic_cache_.end()) return it->second;
  std::string error;
  std::shared_ptr<const Schematic> s;
  if (auto loaded = load_schematic_file(path, &error))
    s = std::make_shared<const Schematic>(std::move(*loaded));
  else
    log_.error("schematic not loaded: " + error);
  // A failed load is cached as nullptr too, so the file is not tried again and its error is logged
  // once per path.
  schematic_cache_[path] = s;
  return s;
}

// ---- geometry ----

namespace {
// Division that rounds down, for a positive b. Plain C++ division rounds toward zero: -1 / 5 is 0,
// and the correction for unequal signs with a remainder makes it -1. Without it, blocks just below
// a chunk border would land in the chunk above.
int32_t floor_div(int32_t a, int32_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
}  // namespace

Pos Mapgen::chunk_of_block(Pos bp) const {
  // The shift by half a chunk mirrors chunk_min_block and must stay equal to it. With chunksize 5
  // the offset is 2: block 2 gives 4 / 5 = 0, block 3 gives 5 / 5 = 1, block -3 gives -1 / 5
  // rounded down = -1.
  int cs = params_.chunksize, off = cs / 2;
  return {floor_div(bp.x + off, cs), floor_div(bp.y + off, cs), floor_div(bp.z + off, cs)};
}
Pos Mapgen::chunk_min_block(Pos c) const {
  int cs = params_.chunksize, off = cs / 2;
  return {c.x * cs - off, c.y * cs - off, c.z * cs - off};
}
Pos Mapgen::chunk_max_block(Pos c) const {
  return chunk_min_block(c) +
         Pos{params_.chunksize - 1, params_.chunksize - 1, params_.chunksize - 1};
}

uint64_t Mapgen::chunk_seed(Pos p) const {
  // The cast to uint32_t comes first so that a negative coordinate is not sign-extended: -32
  // enters as 4294967264. Changing the casts or the axis order would change the seeds and with
  // them existing worlds.
  uint64_t h = mix_seed(params_.seed ^ 0x63686e6bull, uint64_t(uint32_t(p.x)));
  h = mix_seed(h, uint64_t(uint32_t(p.y)));
  return mix_seed(h, uint64_t(uint32_t(p.z)));
}

// ---- preparation ----

std::unique_ptr<MapgenState> Mapgen::build_state(Log& log) const {
  auto state = std::make_unique<MapgenState>();
  MapgenState& st = *state;
  // The ids come first because the biome set and the terrain are built from them, and the features
  // are built from the biome set in turn.
  st.ids = resolve_mapgen_ids(reg_, log, params_.name != "void");
  // v6 takes its own biome list whatever is registered. The other generators use the registered
  // list unless it is empty or the biomes flag is off, and then the built-in defaults.
  if (params_.name == "v6") {
    st.biomes.build(v6_biomes(params_.water_level), reg_, st.ids, false);
  } else if (biomes_.empty() || !(params_.flags & mgflag_biomes)) {
    st.biomes.build(default_biomes(params_.water_level), reg_, st.ids, false);
  } else {
    st.biomes.build(biomes_, reg_, st.ids, true);
    st.registered_biomes = true;
  }
  st.terrain = make_terrain(params_, st.ids);
  st.climate = std::make_unique<Climate>(int64_t(params_.seed), 1, 1);
  st.features.build(ores_, decorations_, reg_, st.biomes, log);
  return state;
}

void Mapgen::prepare() {
  // The new state is complete before the dirty flag is cleared, so a build that throws leaves the
  // generator marked as unprepared.
  state_ = build_state(log_);
  ++preparation_;
  dirty_ = false;
  prepared_node_count_ = reg_.node_count();
}

void Mapgen::ensure_prepared() {
  // Comparing node counts notices nodes added to the registry since the last preparation. A
  // registry change that keeps the count the same is not noticed and needs an explicit prepare().
  if (!state_ || dirty_ || prepared_node_count_ != reg_.node_count()) prepare();
}

Mapgen::ThreadState::ThreadState() = default;
Mapgen::ThreadState::~ThreadState() = default;

std::unique_ptr<Mapgen::ThreadState> Mapgen::make_thread_state() {
  // May prepare the shared state, so it belongs on the owning thread. It also brings preparation()
  // up to date for a caller that compares it later to spot stale thread states.
  ensure_prepared();
  // What preparing had to say was said once already.
  Log quiet;
  quiet.set_stderr_level(std::nullopt);
  auto t = std::make_unique<ThreadState>();
  t->state_ = build_state(quiet);
  return t;
}

void Mapgen::generate_chunk(Pos chunk, MapBuffer& into, ThreadState& state) const {
  generate_with(*state.state_, chunk, into);
}

// ---- generation ----

void Mapgen::generate_chunk(Pos chunk, MapBuffer& into) {
  ensure_prepared();
  generate_with(*state_, chunk, into);
}

void Mapgen::generate_with(MapgenState& st, Pos chunk, MapBuffer& into) const {
  Pos mn = chunk_min_node(chunk), mx = chunk_max_node(chunk);
  VoxelArea box(mn, mx);
  if (!(into.area() == box)) {
    // A different area means new storage. A buffer already covering this chunk keeps its storage,
    // and just the parts that the later passes do not fully overwrite are cleared.
    into.reset(box, CONTENT_AIR);
  } else {
    // The layering pass writes every content cell itself.
    if (params_.name == "void")
      std::fill(into.content().begin(), into.content().end(), CONTENT_AIR);
    std::fill(into.light().begin(), into.light().end(), uint8_t(0));
    std::fill(into.state().begin(), into.state().end(), uint8_t(0));
  }
  if (params_.name == "void") return;
  ChunkContext& ctx = st.ctx;
  // The context still holds the previous chunk's data, so it is reset and refilled before the
  // first pass reads it.
  ctx.reset(mn, mx);
  ctx.seed = params_.seed;
  ctx.chunk_seed = chunk_seed(mn);
  ctx.water_level = params_.water_level;
  ctx.buf = &into;
  // The order matters, since each pass works on what the earlier ones wrote: biome layers need the
  // classified terrain, ores look for host nodes, decorations look for surface nodes, and dust
  // settles on the result. Dust has no flag of its own.
  st.terrain->classify(ctx);
  layer_biomes(ctx, st.biomes, st.ids);
  st.terrain->finish(ctx, st.ids);
  if (params_.flags & mgflag_ores) st.features.place_ores(ctx, st.biomes);
  if (params_.flags & mgflag_decorations) st.features.place_decorations(ctx, st.biomes, reg_);
  st.features.place_dust(ctx, st.biomes, reg_);
  // The buffer belongs to the caller and may be gone before the next chunk, so the long-lived
  // context must not keep pointing at it.
  ctx.buf = nullptr;
}

void Mapgen::evaluate_noises_only(Pos chunk) {
  ensure_prepared();
  MapgenState& st = *state_;
  Pos mn = chunk_min_node(chunk);
  st.terrain->noises_only(mn);
  ChunkContext& ctx = st.ctx;
  ctx.reset(mn, chunk_max_node(chunk));
  ctx.seed = params_.seed;
  // Seeds are set just as in generate_with, so that the measured noises belong to the same chunk.
  ctx.chunk_seed = chunk_seed(mn);
  st.features.noises_only(ctx, params_.flags & mgflag_ores, params_.flags & mgflag_decorations);
}

std::optional<int> Mapgen::surface_height(int x, int z) {
  ensure_prepared();
  return state_->terrain->surface_height(x, z);
}

const BiomeDef* Mapgen::biome_at(Pos p) {
  ensure_prepared();
  MapgenState& st = *state_;
  if (!st.registered_biomes) return nullptr;
  float heat, humidity;
  st.climate->at(p.x, p.z, heat, humidity);
  // choose gives a position in the built set, whose index field leads back to the registered list.
  // The returned pointer aims into biomes_ and is invalidated by the next register_biome or
  // clear_biomes.
  int i = st.biomes[st.biomes.choose(heat, humidity, p.x, p.y, p.z)].index;
  return i >= 0 && size_t(i) < biomes_.size() ? &biomes_[size_t(i)] : nullptr;
}

std::optional<Pos> Mapgen::find_spawn_point(int search_radius) {
  ensure_prepared();
  Terrain& t = *state_->terrain;
  // A generator without ground has no height at the origin. This check also backs the unchecked
  // dereference in the fallback at the end.
  if (!t.surface_height(0, 0)) return std::nullopt;
  const int wl = params_.water_level;
  // A square spiral of columns 4 nodes apart, at most this many tried.
  constexpr int step = 4, max_tries = 4096;
  // run is the length of the current leg in steps, done the steps taken on it. Legs go 1, 1, 2, 2,
  // 3, 3 and so on, because run grows after every second turn. The 4096 tries cover 64 by 64
  // columns, about 128 nodes out from the origin, so search_radius ends the search only when it is
  // smaller than that.
  int x = 0, z = 0, dx = 1, dz = 0, run = 1, done = 0, turns = 0;
  for (int tries = 0; tries < max_tries; ++tries) {
    if (std::abs(x) > search_radius || std::abs(z) > search_radius) break;
    auto h = t.surface_height(x, z);
    if (h && *h > wl && *h <= wl + 48 && t.good_spawn_column(x, z)) return Pos{x, *h + 1, z};
    x += dx * step;
    z += dz * step;
    if (++done == run) {
      done = 0;
      // Swapping and negating turns the direction by 90 degrees: (1,0), (0,1), (-1,0), (0,-1).
      std::swap(dx, dz);
      dx = -dx;
      if (++turns % 2 == 0) ++run;
    }
  }
  auto h = t.surface_height(0, 0);
  // No column qualified. Taking the higher of ground and water keeps the point above the surface
  // even when the origin is under the sea.
  return Pos{0, std::max(*h, wl) + 1, 0};
}

// ---- placing on the map ----

bool place_schematic_on_map(Map& map, Pos p, const Schematic& s, const SchematicPlacement& pl,
                            PcgRandom& rng) {
  if (!s.valid()) return false;
  SchematicPlacement fixed = pl;
  // A random rotation is settled once, up front, because the size, the origin and the placement
  // below must all agree on the same turn.
  if (fixed.rotation == Rotation::random) fixed.rotation = Rotation(rng.next(0, 3));
  Pos ts = rotated_size(s.size, fixed.rotation);
  Pos origin = placement_origin(p, ts, fixed);
  Pos last = origin + ts - Pos{1, 1, 1};
  // The buffer spans exactly the turned schematic. Cells outside the loaded map read as
  // CONTENT_IGNORE, so a buffer of nothing else means there is nowhere to place it, and the map is
  // left unwritten.
  MapBuffer buf = map.read_buffer(origin, last);
  bool any = std::any_of(buf.content().begin(), buf.content().end(),
                         [](content_t c) { return c != CONTENT_IGNORE; });
  if (!any) return false;
  ResolvedSchematic rs = resolve_schematic(s, map.registry(), fixed.replacements);
  place_schematic(buf, VoxelArea(origin, last), p, rs, fixed, rng);
  map.write_buffer(buf);
  return true;
}

}  // namespace engine
