// The crops' growth actions over a 64 x 64 wheat field and the flower spread over a meadow of
// 2,000 `flora` nodes: one run of each action against the periodic-action scan of the same
// nodes with actions that do nothing, in the same run (target: ratio <= 2 with both kinds;
// the growth and the spread alone show the parts). The field and the meadow are put back
// between runs, outside the timing; the median of 11 runs counts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/server/abm.h"
#include "engine/server/sim.h"
#include "engine/testing/fixture.h"
#include "mods/grundel/test_util.h"
#include "mods/pellick/pellick.h"
#include "mods/trundic/trundic.h"

namespace {

using engine::Pos;
using Clock = std::chrono::steady_clock;

const char* const flora[] = {"pellick:rose",    "pellick:tulip",   "pellick:viola",
                             "grundel:grass_3", "grundel:grass_5", "pellick:geranium"};

// Both kinds of action (the target), or one of them to show the parts.
enum class Which { both, growth, spread };

struct Farm {
  explicit Farm(Which which)
      : tw(grundel::test::world_options(
            {{"trundic", trundic::load, {"grundel"}, {}, "mods/trundic"},
             {"pellick", pellick::load, {"grundel"}, {}, "mods/pellick"}})) {
    engine::World& w = tw.w();
    w.set_time_of_day(0.5);
    tw.fill({0, 0, 0}, {63, 0, 63}, "trundic:soil_wet");
    // The meadow: 2,000 of its 2,500 grass nodes carry a plant.
    tw.fill({128, 0, 0}, {177, 0, 49}, "grundel:dirt_with_grass");
    tw.ensure_area({0, 1, 0}, {177, 15, 63});
    reset();
    for (int bz = 0; bz <= 3; ++bz)
      for (int bx = 0; bx <= 11; ++bx) blocks.push_back({bx, 0, bz});

    // The growth and spread actions as registered, and the same with nothing to do.
    const engine::AbmRunner& all = engine::sim_state(w).abms;
    for (size_t i = 0; i < all.size(); ++i) {
      const engine::AbmDef& d = all.def(i);
      const bool growth = d.label.rfind("Grow ", 0) == 0, spread = d.label == "Flower spread";
      if (!(growth && which != Which::spread) && !(spread && which != Which::growth)) continue;
      real.add(d);
      engine::AbmDef idle = d;
      idle.action = [](engine::World&, Pos, engine::Node, int, int) {};
      empty.add(idle);
    }
    real.resolve(w.registry());
    empty.resolve(w.registry());
  }

  // Wheat of every growing stage in a pattern, plants on 4 of every 5 grass nodes.
  void reset() {
    engine::World& w = tw.w();
    for (int z = 0; z < 64; ++z)
      for (int x = 0; x < 64; ++x)
        w.swap_node({x, 1, z}, "trundic:wheat_" + std::to_string(1 + (x + 3 * z) % 7));
    int k = 0;
    for (int z = 0; z < 50; ++z)
      for (int x = 128; x < 178; ++x, ++k)
        w.swap_node({x, 1, z}, k % 5 == 4 ? "air" : flora[k % 6]);
  }

  // One run of every action: the spread's interval, then what the growth's needs on top.
  double time_run(engine::AbmRunner& r) {
    auto t0 = Clock::now();
    r.run(tw.w(), 50, blocks);
    r.run(tw.w(), 40, blocks);
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }

  engine::test::TestWorld tw;
  std::vector<Pos> blocks;
  engine::AbmRunner real, empty;
};

void BM_FarmActions(benchmark::State& state) {
  Farm f(Which(state.range(0)));
  double real_s = 0, empty_s = 0;
  for (auto _ : state) {
    real_s += f.time_run(f.real);
    empty_s += f.time_run(f.empty);
    state.PauseTiming();
    f.reset();
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["actions_us"] = real_s / n * 1e6;
  state.counters["scan_us"] = empty_s / n * 1e6;
  state.counters["ratio"] = empty_s > 0 ? real_s / empty_s : 0;
}
BENCHMARK(BM_FarmActions)
    ->ArgName("both0_growth1_spread2")
    ->DenseRange(0, 2)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
