#include "engine/server/generation.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "engine/core/settings.h"
#include "engine/map/map.h"
#include "engine/mapgen/chunk_workers.h"
#include "engine/mapgen/mapgen.h"
#include "engine/server/callbacks.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

constexpr int kMaxThreads = 64;

// Copies the generated cells of one block out of the chunk buffer; a block of one node keeps
// no node array.
void fill_block(MapBlock& block, const MapBuffer& buf) {
  const VoxelArea& area = buf.area();
  Pos o = block.origin();
  const size_t first = area.index(o);
  const content_t c0 = buf.content()[first];
  const uint8_t s0 = buf.state()[first];
  bool same = true;
  for (int z = 0; z < 16 && same; ++z)
    for (int y = 0; y < 16 && same; ++y) {
      size_t i = area.index(o.x, o.y + y, o.z + z);
      for (int x = 0; x < 16; ++x, ++i)
        if (buf.content()[i] != c0 || buf.state()[i] != s0) {
          same = false;
          break;
        }
    }
  block.generated = true;
  block.light_computed = false;
  block.mark_modified(MOD_GENERATED);
  if (same) {
    block.fill_all(Node{c0, 0, s0});
    return;
  }
  Node* nodes = block.nodes_mut();
  for (int z = 0; z < 16; ++z)
    for (int y = 0; y < 16; ++y) {
      size_t i = area.index(o.x, o.y + y, o.z + z);
      for (int x = 0; x < 16; ++x, ++i)
        nodes[local_index(x, y, z)] = Node{buf.content()[i], 0, buf.state()[i]};
    }
  block.recount_contents();
}

int64_t distance2(Pos a, Pos b) {
  Pos d = a - b;
  return int64_t(d.x) * d.x + int64_t(d.y) * d.y + int64_t(d.z) * d.z;
}

// The workers of this world, made (again) when missing or made for another generator state.
ChunkWorkers* workers_for(World& w) {
  World::Impl& im = w.impl();
  if (!im.mapgen) return nullptr;
  int threads = generator_threads(*im.settings, im.cores);
  if (threads <= 0) {
    im.chunk_workers.reset();
    return nullptr;
  }
  Mapgen& mg = *im.mapgen;
  auto& cw = im.chunk_workers;
  if (cw &&
      (&cw->mapgen() != &mg || cw->preparation() != mg.preparation() || cw->threads() != threads))
    cw.reset();
  if (!cw) cw = std::make_unique<ChunkWorkers>(mg, threads);
  return cw.get();
}

}  // namespace

int generator_threads(const Settings& s, unsigned cores) {
  if (auto v = s.get_int("generator_threads")) return int(std::clamp<int64_t>(*v, 0, kMaxThreads));
  return cores > 1 ? int(std::min<unsigned>(cores - 1, kMaxThreads)) : 0;
}

bool generation_in_background(World& w) {
  return w.impl().mapgen && generator_threads(*w.impl().settings, w.impl().cores) > 0;
}

void generation_want(World& w, const std::vector<int64_t>& block_keys,
                     const std::vector<int64_t>& near_keys) {
  ChunkWorkers* cw = workers_for(w);
  if (!cw) return;
  Mapgen& mg = *w.impl().mapgen;
  // Each chunk counts as near as its nearest missing block is to a block of `near`.
  std::vector<std::pair<int64_t, Pos>> chunks;  // (distance, chunk)
  chunks.reserve(block_keys.size());
  for (int64_t key : block_keys) {
    Pos bp = block_from_key(key);
    int64_t d = near_keys.empty() ? 0 : std::numeric_limits<int64_t>::max();
    for (int64_t n : near_keys) d = std::min(d, distance2(bp, block_from_key(n)));
    chunks.push_back({d, mg.chunk_of_block(bp)});
  }
  std::sort(chunks.begin(), chunks.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  chunks.erase(std::unique(chunks.begin(), chunks.end(),
                           [](const auto& a, const auto& b) { return a.second == b.second; }),
               chunks.end());
  std::sort(chunks.begin(), chunks.end());
  std::vector<Pos> order;
  order.reserve(chunks.size());
  for (auto& [d, c] : chunks) order.push_back(c);
  cw->want(order);
}

void generation_step(World& w, double budget) {
  World::Impl& im = w.impl();
  ChunkWorkers* cw = im.chunk_workers.get();
  if (!cw) return;
  if (!im.mapgen || &cw->mapgen() != im.mapgen.get() ||
      cw->preparation() != im.mapgen->preparation()) {
    // Made from registrations that changed since: what they made no longer holds.
    im.chunk_workers.reset();
    return;
  }
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
  };
  const auto start = Clock::now();
  ChunkWorkers::Finished f;
  // One chunk at least; another only when what a chunk took lately still fits the budget.
  for (int placed = 0;; ++placed) {
    if (placed > 0 && seconds(start, Clock::now()) + cw->place_seconds > budget) break;
    if (!cw->take_finished(f)) break;
    const auto t0 = Clock::now();
    place_generated_chunk(w, f.chunk, f.buffer);
    // A callback may have replaced the generator, and the workers with it.
    if (im.chunk_workers.get() != cw) return;
    cw->place_seconds = 0.7 * cw->place_seconds + 0.3 * seconds(t0, Clock::now());
    cw->recycle(std::move(f.buffer));
  }
}

bool generation_idle(World& w) {
  ChunkWorkers* cw = w.impl().chunk_workers.get();
  return !cw || cw->idle();
}

void generation_stop(World& w) {
  w.impl().chunk_workers.reset();
}

bool place_generated_chunk(World& w, Pos chunk, const MapBuffer& buf) {
  World::Impl& im = w.impl();
  Mapgen& mg = *im.mapgen;
  Map& m = *im.map;
  Pos lo = mg.chunk_min_block(chunk), hi = mg.chunk_max_block(chunk);
  bool placed = false;
  // Blocks of the chunk saved before (or made since) keep what they hold.
  for (int z = lo.z; z <= hi.z; ++z)
    for (int y = lo.y; y <= hi.y; ++y)
      for (int x = lo.x; x <= hi.x; ++x) {
        Pos bp{x, y, z};
        if (!block_in_map(bp) || m.load_block(bp)) continue;
        if (MapBlock* blk = m.create_block(bp, Node{CONTENT_AIR, 0, 0})) {
          fill_block(*blk, buf);
          placed = true;
        }
      }
  if (!placed) return false;
  Pos minp = mg.chunk_min_node(chunk), maxp = mg.chunk_max_node(chunk);
  // Chunks reaching the water level see the sky; deeper ones get light only from loaded
  // chunks above them.
  m.compute_light(minp, maxp, maxp.y >= mg.water_level());

  // Map-generated callbacks, in registration order.
  auto& list = im.callbacks->generated;
  if (list.empty()) return true;
  uint64_t seed = mg.chunk_seed(minp);
  Mapgen::InProgress outer = std::move(mg.in_progress());
  auto& ip = mg.in_progress();
  ++mg.generation_depth;
  for (size_t i = 0; i < list.size(); ++i) {
    ip.active = true;
    ip.minp = minp;
    ip.maxp = maxp;
    ip.buffer.reset();
    auto& cb = list[i];
    guarded_call(w, cb.package, "map-generated callback", [&] { cb.fn(w, minp, maxp, seed); });
    if (ip.buffer) m.write_buffer(*ip.buffer);
    ip.buffer.reset();
  }
  --mg.generation_depth;
  ip = std::move(outer);
  return true;
}

}  // namespace engine
