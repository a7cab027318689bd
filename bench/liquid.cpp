// A liquid step on a spreading lake: a 4x4 pool of sources on a 96x96 stone floor spreads
// for eight runs (to its full range). Reports the time per run and the queue entries worked
// through per second; the floor measured in the same run reads as many cells with their four
// sides and the cell above straight from the map. The median of 11 runs counts.
#include "engine/map/liquid.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "engine/content/registry.h"
#include "engine/map/map.h"

namespace {

using namespace engine;
using Clock = std::chrono::steady_clock;

struct Lake {
  Registry reg;
  std::unique_ptr<Map> map;
  std::unique_ptr<LiquidSim> sim;
  content_t stone = 0, water = 0;

  Lake() {
    reg.register_node("bench:stone", NodeDef{});
    NodeDef src;
    src.walkable = false;
    src.liquidtype = LiquidType::source;
    src.liquid_alternative_source = "bench:water";
    src.liquid_alternative_flowing = "bench:water_flowing";
    NodeDef flow = src;
    flow.liquidtype = LiquidType::flowing;
    reg.register_node("bench:water", src);
    reg.register_node("bench:water_flowing", flow);
    reg.freeze();
    stone = reg.id("bench:stone");
    water = reg.id("bench:water");
  }

  void reset() {
    sim.reset();
    map = std::make_unique<Map>(reg);
    map->refresh_features();
    for (int bz = -3; bz < 3; ++bz)
      for (int bx = -3; bx < 3; ++bx) {
        map->create_block({bx, -1, bz}, Node{stone, 0, 0});
        map->create_block({bx, 0, bz}, Node{CONTENT_AIR, 0, 0});
      }
    map->compute_light({-48, -16, -48}, {47, 15, 47});
    sim = std::make_unique<LiquidSim>(*map, reg);
    for (int z = 0; z < 4; ++z)
      for (int x = 0; x < 4; ++x) map->set_node_raw({x, 0, z}, Node{water, 0, 0});
  }
};

void BM_LiquidSpreadingLake(benchmark::State& state) {
  Lake lake;
  double sim_s = 0, floor_s = 0;
  uint64_t cells = 0;
  long sink = 0;
  for (auto _ : state) {
    state.PauseTiming();
    lake.reset();
    state.ResumeTiming();
    auto t0 = Clock::now();
    size_t worked = 0;
    for (int run = 0; run < 8; ++run) {
      worked += lake.sim->queued();
      lake.sim->step(1.0, 1 << 30);
    }
    auto t1 = Clock::now();
    // The floor: as many cells, each read with its sides and the cell above.
    const Map& m = *lake.map;
    for (size_t i = 0; i < worked; ++i) {
      Pos p{int(i % 96) - 48, 0, int(i / 96 % 96) - 48};
      sink += m.get_node_or_ignore(p).content + m.get_node_or_ignore(p + Pos{1, 0, 0}).content +
              m.get_node_or_ignore(p + Pos{-1, 0, 0}).content +
              m.get_node_or_ignore(p + Pos{0, 0, 1}).content +
              m.get_node_or_ignore(p + Pos{0, 0, -1}).content +
              m.get_node_or_ignore(p + Pos{0, 1, 0}).content;
    }
    auto t2 = Clock::now();
    cells += worked;
    sim_s += std::chrono::duration<double>(t1 - t0).count();
    floor_s += std::chrono::duration<double>(t2 - t1).count();
  }
  benchmark::DoNotOptimize(sink);
  double n = double(state.iterations());
  state.counters["run_us"] = sim_s / n / 8 * 1e6;
  state.counters["cells_per_s"] = sim_s > 0 ? double(cells) / sim_s : 0;
  state.counters["ratio"] = floor_s > 0 ? sim_s / floor_s : 0;
}
BENCHMARK(BM_LiquidSpreadingLake)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
