// The periodic-action scan over active blocks when no block holds a wanted content: 1,000
// loaded blocks, three actions due, none of whose contents is there (target <= 50 us per
// scan). The floor measured in the same run is a bare look at each block's content set; the
// median of 11 runs counts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "engine/content/registry.h"
#include "engine/map/map.h"
#include "engine/server/abm.h"
#include "engine/server/sim.h"
#include "engine/server/world_impl.h"
#include "engine/testing/fixture.h"

namespace {

using namespace engine;
using Clock = std::chrono::steady_clock;

void BM_AbmScanNoMatch(benchmark::State& state) {
  test::TestWorldOptions o;
  o.packages = {test::fixture_package(),
                {"bench",
                 [](Loader& l) {
                   for (const char* name : {"test:sand", "test:water", "test:torch"}) {
                     AbmDef d;
                     d.label = name;
                     d.nodenames = {name};
                     d.interval = 1;
                     d.chance = 1;
                     d.action = [](World&, Pos, Node, int, int) {};
                     l.register_abm(d);
                   }
                 },
                 {"test"},
                 {},
                 ""}};
  test::TestWorld tw(o);
  World& w = tw.w();
  Map& map = *w.impl().map;
  content_t stone = w.content_id("test:stone"), dirt = w.content_id("test:dirt");
  std::vector<Pos> blocks;
  for (int z = 0; z < 10; ++z)
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        MapBlock* b = map.create_block({x, y, z}, Node{stone, 0, 0});
        // Most blocks hold a few kinds, like real terrain.
        if ((x + y + z) % 2) b->set_node(uint16_t((x * 37 + z) % 4096), Node{dirt, 0, 0});
        if ((x + z) % 3 == 0) b->set_node(uint16_t(100 + y), Node{CONTENT_AIR, 0, 0});
        blocks.push_back({x, y, z});
      }
  SimState& s = sim_state(w);
  s.abms.resolve(w.registry());
  std::vector<uint8_t> wanted(w.registry().node_count(), 0);
  for (const char* name : {"test:sand", "test:water", "test:torch"}) wanted[w.content_id(name)] = 1;

  double scan_s = 0, floor_s = 0;
  long found = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    s.abms.run(w, 1.0, blocks, 1);
    auto t1 = Clock::now();
    for (Pos bp : blocks) {
      const MapBlock* b = map.get_block(bp);
      for (size_t k = 0, n = b->content_kinds(); k < n; ++k) found += wanted[b->content_at(k)];
    }
    auto t2 = Clock::now();
    scan_s += std::chrono::duration<double>(t1 - t0).count();
    floor_s += std::chrono::duration<double>(t2 - t1).count();
  }
  benchmark::DoNotOptimize(found);
  double n = double(state.iterations());
  state.counters["scan_us"] = scan_s / n * 1e6;
  state.counters["floor_us"] = floor_s / n * 1e6;
  state.counters["ratio"] = floor_s > 0 ? scan_s / floor_s : 0;
}
BENCHMARK(BM_AbmScanNoMatch)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
