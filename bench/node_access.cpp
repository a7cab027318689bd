// Single-node reads and writes on loaded blocks at scattered positions, against the floor of
// the same reads and writes on one flat array of nodes (no block lookup at all).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/map_bench_world.h"

namespace {

using namespace mapbench;

// Compares map access with flat array access at the same scattered positions. Each iteration times
// a pass over the array and then one over the map, so both sums cover equally many accesses and
// their ratio needs no further scaling. The area spans 5 blocks of 16 nodes, 80 a side, which the
// terrain fill, the array and the random positions must all agree on.
constexpr int kBlocks = 5;
constexpr int kSide = kBlocks * 16;

// The fixed seed repeats the same positions on every run. The modulo keeps coordinates within 0 to
// 79, inside the filled blocks; a position may occur twice.
std::vector<Pos> scattered(size_t n) {
  std::mt19937 rng(99);
  std::vector<Pos> out(n);
  for (Pos& p : out) p = {int32_t(rng() % kSide), int32_t(rng() % kSide), int32_t(rng() % kSide)};
  return out;
}

void BM_GetNode(benchmark::State& state) {
  BenchMap w;
  w.fill_terrain({0, 0, 0}, {kBlocks - 1, kBlocks - 1, kBlocks - 1});
  const VoxelArea area({0, 0, 0}, {kSide - 1, kSide - 1, kSide - 1});
  std::vector<Node> flat(area.volume());
  // Copies the map in the area's own index order, so that flat[area.index(p)] holds the node the
  // map returns for p.
  for (size_t i = 0; i < flat.size(); ++i) flat[i] = w.map->get_node_or_ignore(area.position(i));
  const std::vector<Pos> ps = scattered(4096);
  double t_real = 0, t_floor = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    uint32_t sum = 0;
    for (Pos p : ps) sum += flat[area.index(p)].content;
    benchmark::DoNotOptimize(sum);
    t_floor += seconds_since(t0);
    t0 = Clock::now();
    sum = 0;
    for (Pos p : ps) sum += w.map->get_node_or_ignore(p).content;
    benchmark::DoNotOptimize(sum);
    t_real += seconds_since(t0);
  }
  state.counters["ratio"] = t_real / t_floor;
  state.counters["get_ns"] = t_real / double(state.iterations()) / double(ps.size()) * 1e9;
}
BENCHMARK(BM_GetNode)->Repetitions(11)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// Writes that keep the light as it is (stone and ore are both opaque), as most game writes.
void BM_SetNodeRaw(benchmark::State& state) {
  BenchMap w;
  w.fill_terrain({0, 0, 0}, {kBlocks - 1, kBlocks - 1, kBlocks - 1});
  const VoxelArea area({0, 0, 0}, {kSide - 1, kSide - 1, kSide - 1});
  std::vector<Node> flat(area.volume());
  std::vector<Pos> ps;
  // Draws more positions than needed because those that are not stone are dropped. The list may
  // end up shorter than 4096, which is why set_ns divides by its real size.
  for (Pos p : scattered(20000))
    if (w.map->get_node_or_ignore(p).content == w.n.stone && ps.size() < 4096) ps.push_back(p);
  double t_real = 0, t_floor = 0;
  bool ore = true;
  for (auto _ : state) {
    const Node n{ore ? w.n.ore : w.n.stone, 0, 0};
    auto t0 = Clock::now();
    for (Pos p : ps) flat[area.index(p)] = n;
    benchmark::DoNotOptimize(flat.data());
    t_floor += seconds_since(t0);
    t0 = Clock::now();
    for (Pos p : ps) w.map->set_node_raw(p, n);
    t_real += seconds_since(t0);
    // Switches the content for the next pass: the cells start as stone and the first pass writes
    // ore, so a pass does not just repeat what the last one wrote.
    ore = !ore;
  }
  state.counters["ratio"] = t_real / t_floor;
  state.counters["set_ns"] = t_real / double(state.iterations()) / double(ps.size()) * 1e9;
}
BENCHMARK(BM_SetNodeRaw)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
