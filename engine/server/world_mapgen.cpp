// The World's map generation: generation on demand, the generator's facts, schematics and
// the buffer of the chunk whose map-generated callbacks are running.
#include <algorithm>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/map/map.h"
#include "engine/mapgen/mapgen.h"
#include "engine/server/callbacks.h"
#include "engine/server/generation.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

// Callbacks that generate more chunks may nest this deep.
constexpr int max_generation_depth = 3;

}  // namespace

// The replacement is built and filled while impl_ still owns the old generator, because the
// biomes, ores and decorations are copied out of it. The assignment at the end destroys the old
// one, so a reference taken earlier from mapgen() must not be used after this call.
void World::setup_mapgen(std::string name, uint64_t seed) {
  MapgenParams p = mapgen_params_from_settings(settings(), seed, std::move(name));
  auto mg = std::make_unique<Mapgen>(*impl_->registry, std::move(p), log());
  // Registrations made before (tests that build the generator late) carry over.
  if (impl_->mapgen) {
    for (const auto& b : impl_->mapgen->biomes()) mg->register_biome(b);
    for (const auto& o : impl_->mapgen->ores()) mg->register_ore(o);
    for (const auto& d : impl_->mapgen->decorations()) mg->register_decoration(d);
  }
  generation_stop(*this);  // the workers work for the generator that goes
  impl_->mapgen = std::move(mg);
}

// Builds a generator with an empty name and seed 0 when setup_mapgen() has not run yet. The const
// queries below answer with fallbacks instead, so asking for the name, seed or water level creates
// nothing.
Mapgen& World::mapgen() {
  if (!impl_->mapgen) setup_mapgen("", 0);
  return *impl_->mapgen;
}

std::string World::mapgen_name() const {
  if (impl_->mapgen) return impl_->mapgen->name();
  return impl_->settings->get("map_generator").value_or("v7");
}

uint64_t World::seed() const {
  return impl_->mapgen ? impl_->mapgen->seed() : 0;
}

int World::water_level() const {
  if (impl_->mapgen) return impl_->mapgen->water_level();
  return MapgenParams{}.water_level;
}

std::optional<Pos> World::find_spawn_point() const {
  if (!impl_->mapgen) return std::nullopt;
  return impl_->mapgen->find_spawn_point();
}

// Null unless a chunk is in progress. The first request reads minp to maxp from the map and later
// ones get that same buffer, so callbacks of one chunk see each other's edits. The in-progress
// record owns it.
MapBuffer* World::current_chunk_buffer() {
  if (!impl_->mapgen) return nullptr;
  auto& ip = impl_->mapgen->in_progress();
  if (!ip.active) return nullptr;
  if (!ip.buffer) ip.buffer = std::make_unique<MapBuffer>(map().read_buffer(ip.minp, ip.maxp));
  return ip.buffer.get();
}

std::shared_ptr<const Schematic> World::schematic(const std::string& path) {
  return mapgen().schematic_from_file(path);
}

bool World::place_schematic(Pos p, const Schematic& s, const SchematicPlacement& placement) {
  // One draw from the world's random seeds a separate generator, so each placement moves the
  // world's sequence on by one value.
  PcgRandom rng(random().next_u64());
  return place_schematic_on_map(map(), p, s, placement, rng);
}

void World::generate_area(Pos a, Pos b) {
  Mapgen& mg = mapgen();
  Map& m = map();
  // Depths 0, 1 and 2 go on; at 3 the call returns with nothing generated, so a nested caller
  // can't count on the area being there afterwards.
  if (mg.generation_depth >= max_generation_depth) {
    log().warning("map generation nested too deep; area " + pos_to_string(a) + " - " +
                  pos_to_string(b) + " left for later");
    return;
  }
  NodeBox box = make_box(a, b);
  // Clamping happens before the conversion to blocks and chunks, which keeps the loops bounded for
  // coordinates far outside the map.
  auto clamp_pos = [](Pos p) {
    return Pos{std::clamp(p.x, MAP_MIN, MAP_MAX), std::clamp(p.y, MAP_MIN, MAP_MAX),
               std::clamp(p.z, MAP_MIN, MAP_MAX)};
  };
  Pos ba = block_of(clamp_pos(box.min)), bb = block_of(clamp_pos(box.max));
  Pos ca = mg.chunk_of_block(ba), cb = mg.chunk_of_block(bb);
  MapBuffer buf;
  for (int cz = ca.z; cz <= cb.z; ++cz)
    for (int cy = ca.y; cy <= cb.y; ++cy)
      for (int cx = ca.x; cx <= cb.x; ++cx) {
        Pos chunk{cx, cy, cz};
        Pos lo = mg.chunk_min_block(chunk), hi = mg.chunk_max_block(chunk);
        // Only a wanted block that is neither loaded nor saved starts a generation.
        bool wanted_missing = false;
        // Looks just at the overlap of this chunk and the wanted blocks: a chunk spanning x 5 to 9
        // with 7 to 20 wanted is checked at 7 to 9. The break leaves the x loop alone, hence the
        // flag in the two outer conditions.
        for (int z = std::max(lo.z, ba.z); z <= std::min(hi.z, bb.z) && !wanted_missing; ++z)
          for (int y = std::max(lo.y, ba.y); y <= std::min(hi.y, bb.y) && !wanted_missing; ++y)
            for (int x = std::max(lo.x, ba.x); x <= std::min(hi.x, bb.x); ++x)
              if (block_in_map({x, y, z}) && !m.load_block({x, y, z})) {
                wanted_missing = true;
                break;
              }
        if (!wanted_missing) continue;

        // One missing block generates the whole chunk. The result is placed before the loop goes
        // on because buf is reused for the next chunk.
        mg.generate_chunk(chunk, buf);
        place_generated_chunk(*this, chunk, buf);
      }
}

}  // namespace engine
