// Light: the first lighting of a freshly generated 80x80x80 chunk (both banks), placing
// then removing one light source of 14 in a dark cave, and a liquid step's worth of held
// changes under a glowing lake: a layer of glowing liquid appearing, then going. The floor of the
// chunk lighting is one pass that reads every cell's content and writes its light byte through the
// feature table, which any lighting must do at least once.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/map_bench_world.h"

namespace {

using namespace mapbench;

constexpr int32_t kSide = 80;

// The chunk in a buffer with one cell of margin around it ("ignore": nothing generated yet),
// as a generator holds it; terrain with caves and a few torches underground.
MapBuffer make_chunk(BenchMap& w) {
  MapBuffer buf(VoxelArea({-1, -1, -1}, {kSide, kSide, kSide}), CONTENT_IGNORE);
  const VoxelArea& a = buf.area();
  for (int32_t z = 0; z < kSide; ++z)
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x) {
        content_t c = w.terrain_at({x, y, z});
        // Tunnels: air where two slow waves cross, below the surface.
        double cave = std::sin(x * 0.21) * std::cos(z * 0.17) + std::sin(y * 0.3 + x * 0.05);
        if (c != CONTENT_AIR && y < 30 && cave > 1.35) c = CONTENT_AIR;
        if (c == CONTENT_AIR && y < 30 && (x * 31 + y * 17 + z * 7) % 997 == 0) c = w.n.torch;
        buf.content()[a.index(x, y, z)] = c;
      }
  return buf;
}

void BM_ChunkFirstLight(benchmark::State& state) {
  BenchMap w;
  MapBuffer buf = make_chunk(w);
  const VoxelArea box({0, 0, 0}, {kSide - 1, kSide - 1, kSide - 1});
  const FeatureTable& ft = w.map->features();
  LightScratch scratch;
  double t_real = 0, t_floor = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int32_t z = 0; z < kSide; ++z)
      for (int32_t y = 0; y < kSide; ++y) {
        size_t i = buf.area().index(0, y, z);
        for (int32_t x = 0; x < kSide; ++x, ++i) buf.light()[i] = ft.light_bits(buf.content()[i]);
      }
    benchmark::DoNotOptimize(buf.light().data());
    t_floor += seconds_since(t0);
    t0 = Clock::now();
    compute_buffer_light(buf, box, ft, true, scratch);
    benchmark::DoNotOptimize(buf.light().data());
    t_real += seconds_since(t0);
  }
  double n = double(state.iterations());
  state.counters["ratio"] = t_real / t_floor;
  state.counters["light_ms"] = t_real / n * 1e3;
}
BENCHMARK(BM_ChunkFirstLight)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// A closed cave of 40x20x40 nodes, 5x5x5 blocks of stone around it, lit once.
void BM_PlaceRemoveTorch(benchmark::State& state) {
  BenchMap w;
  for (int32_t bz = 0; bz < 5; ++bz)
    for (int32_t by = 0; by < 5; ++by)
      for (int32_t bx = 0; bx < 5; ++bx) w.map->create_block({bx, by, bz}, Node{w.n.stone, 0, 0});
  for (int32_t z = 20; z < 60; ++z)
    for (int32_t y = 30; y < 50; ++y)
      for (int32_t x = 20; x < 60; ++x) {
        MapBlock* b = w.map->get_block(block_of({x, y, z}));
        b->set_node(local_index(Pos{x, y, z}), Node{CONTENT_AIR, 0, 0});
      }
  w.map->compute_light({0, 0, 0}, {79, 79, 79});
  const Pos p{40, 40, 40};
  double t_real = 0, t_floor = 0;
  for (auto _ : state) {
    // Floor: read and write back the light byte of every cell the torch reaches.
    auto t0 = Clock::now();
    for (int32_t z = -14; z <= 14; ++z)
      for (int32_t y = -9; y <= 9; ++y)
        for (int32_t x = -14; x <= 14; ++x) {
          if (std::abs(x) + std::abs(y) + std::abs(z) > 13) continue;
          Pos q = p + Pos{x, y, z};
          MapBlock* b = w.map->get_block(block_of(q));
          uint16_t i = local_index(q);
          b->set_light(i, uint8_t(b->node(i).light ^ 0));
        }
    t_floor += seconds_since(t0);
    t0 = Clock::now();
    w.map->set_node_raw(p, Node{w.n.torch, 0, 0});
    w.map->set_node_raw(p, Node{CONTENT_AIR, 0, 0});
    t_real += seconds_since(t0);
  }
  double n = double(state.iterations());
  state.counters["ratio"] = t_real / t_floor;
  state.counters["place_remove_ms"] = t_real / n * 1e3;
}
BENCHMARK(BM_PlaceRemoveTorch)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// A slab of glowing liquid (source 13, not passing sunlight) at y = 40..45 over an air
// cavity down to stone at y = 7, 160x160 nodes; the layer under the slab (144x144 cells, as
// many as a liquid step changes) turns into glowing liquid in one held update, then back.
void BM_HeldLiquidLayer(benchmark::State& state) {
  BenchMap w;
  NodeDef glow;
  glow.carries_light = true;
  glow.walkable = false;
  glow.light_source = 13;
  glow.liquidtype = LiquidType::source;
  w.reg.register_node("bench:glow", glow);
  const content_t g = w.reg.id("bench:glow");
  w.map->refresh_features();
  for (int32_t bz = 0; bz < 10; ++bz)
    for (int32_t by = 0; by < 4; ++by)
      for (int32_t bx = 0; bx < 10; ++bx) {
        MapBlock* blk = w.map->create_block({bx, by, bz}, Node{CONTENT_AIR, 0, 0});
        Node* nodes = blk->nodes_mut();
        for (uint16_t i = 0; i < BLOCK_VOLUME; ++i) {
          int32_t y = blk->origin().y + local_pos(i).y;
          nodes[i] = Node{y < 8 ? w.n.stone : (y >= 40 && y <= 45) ? g : CONTENT_AIR, 0, 0};
        }
        blk->recount_contents();
      }
  w.map->compute_light({0, 0, 0}, {159, 63, 159});
  constexpr int32_t lo = 8, hi = 151, y = 39;
  auto layer = [&](content_t c) {
    w.map->hold_light_updates();
    for (int32_t z = lo; z <= hi; ++z)
      for (int32_t x = lo; x <= hi; ++x) w.map->set_node_raw({x, y, z}, Node{c, 0, 0});
    w.map->release_light_updates();
  };
  double t_on = 0, t_off = 0, t_floor = 0;
  for (auto _ : state) {
    // Floor: read and write back the light byte of every cell whose light changes (the
    // columns under the layer, 13 deep).
    auto t0 = Clock::now();
    for (int32_t z = lo; z <= hi; ++z)
      for (int32_t x = lo; x <= hi; ++x)
        for (int32_t yy = y - 12; yy <= y; ++yy) {
          Pos q{x, yy, z};
          MapBlock* b = w.map->get_block(block_of(q));
          uint16_t i = local_index(q);
          b->set_light(i, uint8_t(b->node(i).light ^ 0));
        }
    t_floor += seconds_since(t0);
    t0 = Clock::now();
    layer(g);
    t_on += seconds_since(t0);
    t0 = Clock::now();
    layer(CONTENT_AIR);
    t_off += seconds_since(t0);
  }
  double n = double(state.iterations());
  state.counters["ratio"] = t_on / t_floor;
  state.counters["appear_ms"] = t_on / n * 1e3;
  state.counters["go_ms"] = t_off / n * 1e3;
}
BENCHMARK(BM_HeldLiquidLayer)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
