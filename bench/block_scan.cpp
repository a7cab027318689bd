// Searching 1,000 loaded blocks for three contents that none of them holds: the content sets
// let the search skip every block. The floor walks the same blocks' content sets directly,
// with the block pointers already at hand.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/map_bench_world.h"

namespace {

using namespace mapbench;

void BM_ScanSkipsBlocks(benchmark::State& state) {
  BenchMap w;
  w.fill_terrain({0, 0, 0}, {9, 9, 9});  // 1,000 blocks: stone, dirt, grass, ore and air
  const std::vector<std::string> wanted = {"bench:torch", "bench:glass", "bench:filler7"};
  std::vector<const MapBlock*> blocks;
  for (int32_t z = 0; z < 10; ++z)
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < 10; ++x) blocks.push_back(w.map->get_block({x, y, z}));
  std::vector<uint8_t> want(w.reg.node_count(), 0);
  for (auto& n : wanted) want[w.reg.id(n)] = 1;

  double t_real = 0, t_floor = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    int hits = 0;
    for (const MapBlock* b : blocks)
      for (size_t k = 0; k < b->content_kinds(); ++k) hits += want[b->content_at(k)];
    benchmark::DoNotOptimize(hits);
    t_floor += seconds_since(t0);
    t0 = Clock::now();
    NodeSearchResult r = w.map->find_nodes_in_area({0, 0, 0}, {159, 159, 159}, wanted);
    benchmark::DoNotOptimize(r.positions.data());
    t_real += seconds_since(t0);
  }
  double n = double(state.iterations());
  state.counters["ratio"] = t_real / t_floor;
  state.counters["scan_us"] = t_real / n * 1e6;
  state.counters["floor_us"] = t_floor / n * 1e6;
}
BENCHMARK(BM_ScanSkipsBlocks)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The nearest-node search a leaf-decay rule makes: radius 3 around surface cells.
void BM_FindNodeNear(benchmark::State& state) {
  BenchMap w;
  w.fill_terrain({0, 0, 0}, {9, 9, 9});
  const std::vector<std::string> wanted = {"ignore", "bench:torch"};
  double t_real = 0;
  int32_t k = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    Pos c{20 + (k * 7) % 100, 40, 20 + (k * 13) % 100};
    auto r = w.map->find_node_near(c, 3, wanted);
    benchmark::DoNotOptimize(r);
    t_real += seconds_since(t0);
    ++k;
  }
  state.counters["near_us"] = t_real / double(state.iterations()) * 1e6;
}
BENCHMARK(BM_FindNodeNear)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
