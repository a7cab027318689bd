// Explosions, each beside a baseline measured in the same run (medians of 11 runs count):
// - BM_ExplodeStone: `explode` of radius 3 in stone, drops collected, not thrown, against one
//   bulk read of the 7 x 7 x 7 box plus set_node to air of the cells it removed (target: at
//   most 0.5 ms and 3x the baseline).
// - BM_ExplodePlanks: the same box of wooden planks, which all become flames, against setting
//   those flames with bare set_node (target: at most 1.5x).
// - BM_Chain: 100 explosives in a 5 x 5 x 4 block inside stone, one lit, stepped at 50 ms
//   until the last flash node is gone (target: the longest step under 100 ms, a counter; the
//   chain's steps together at most 1.5x one hundred single boom calls with their drops).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/core/random.h"
#include "engine/map/map_buffer.h"
#include "engine/testing/fixture.h"
#include "mods/wendrix/test_util.h"

namespace {

using engine::Pos;
using engine::Vec3;
using Clock = std::chrono::steady_clock;

constexpr int64_t kClock = 1700000000;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

engine::test::TestWorldOptions options() {
  engine::test::TestWorldOptions o = wendrix::test::world_options({{"active_radius", "2"}});
  o.wall_clock = kClock;
  return o;
}

// The cells a radius-r blast at c treats, drawn as the explosion draws them.
std::vector<Pos> blast_cells(Pos c, int r) {
  std::vector<Pos> out;
  engine::PseudoRandom shape{uint64_t(kClock)};
  for (int z = -r; z <= r; ++z)
    for (int y = -r; y <= r; ++y)
      for (int x = -r; x <= r; ++x)
        if (wendrix::inside_blast(x, y, z, r, shape.next(-r, r))) out.push_back(c + Pos{x, y, z});
  return out;
}

// One explosion in a box of `material` against the baseline `base` on the same box.
template <class Baseline>
void explode_against(benchmark::State& state, const char* material, Baseline base) {
  engine::test::TestWorld tw(options());
  const Pos c{8, 8, 8};
  tw.ensure_area(c - Pos{12, 12, 12}, c + Pos{12, 12, 12});
  tw.step();
  engine::World& w = tw.w();
  const std::vector<Pos> cells = blast_cells(c, 3);
  double explode_s = 0, base_s = 0;
  size_t drops = 0;
  for (auto _ : state) {
    tw.fill(c - Pos{3, 3, 3}, c + Pos{3, 3, 3}, material);
    tw.step();  // the flames' sound updates run here, outside the measure
    auto t0 = Clock::now();
    const wendrix::DropCollection d = wendrix::explode(w, Vec3(c), 3, false);
    explode_s += seconds_since(t0);
    drops += d.size();
    tw.fill(c - Pos{3, 3, 3}, c + Pos{3, 3, 3}, material);
    tw.step();
    t0 = Clock::now();
    base(w, c, cells);
    base_s += seconds_since(t0);
  }
  benchmark::DoNotOptimize(drops);
  const double n = double(state.iterations());
  state.counters["cells"] = double(cells.size());
  state.counters["explode_ms"] = explode_s / n * 1e3;
  state.counters["baseline_ms"] = base_s / n * 1e3;
  state.counters["ratio"] = base_s > 0 ? explode_s / base_s : 0;
}

void BM_ExplodeStone(benchmark::State& state) {
  explode_against(state, "grundel:stone",
                  [](engine::World& w, Pos c, const std::vector<Pos>& cells) {
                    engine::MapBuffer buf = w.read_buffer(c - Pos{3, 3, 3}, c + Pos{3, 3, 3});
                    benchmark::DoNotOptimize(buf.content().data());
                    for (Pos p : cells) w.set_node(p, "air");
                  });
}
BENCHMARK(BM_ExplodeStone)->Repetitions(11)->ReportAggregatesOnly(true);

void BM_ExplodePlanks(benchmark::State& state) {
  explode_against(state, "grundel:wood", [](engine::World& w, Pos, const std::vector<Pos>& cells) {
    for (Pos p : cells) w.set_node(p, hobbern::flame);
  });
}
BENCHMARK(BM_ExplodePlanks)->Repetitions(11)->ReportAggregatesOnly(true);

// 100 explosives in a 5 x 5 x 4 block, inside a stone box with room around.
void build_chain(engine::test::TestWorld& tw, Pos low) {
  tw.ensure_area(low - Pos{16, 16, 16}, low + Pos{20, 20, 20});
  tw.fill(low - Pos{5, 5, 5}, low + Pos{9, 8, 9}, "grundel:stone");
  tw.fill(low, low + Pos{4, 3, 4}, wendrix::TNT);
}

void BM_Chain(benchmark::State& state) {
  double longest = 0, chain_s = 0, single_s = 0;
  int steps = 0, left = 0;
  for (auto _ : state) {
    engine::test::TestWorld tw(options());
    engine::World& w = tw.w();
    const Pos low{0, 0, 0};
    build_chain(tw, low);
    tw.step();
    wendrix::burn(w, low + Pos{2, 1, 2});
    double run_s = 0;
    int n = 0;
    // Until no explosive, twin or flash node is left (at most 30 s of game time).
    for (; n < 600; ++n) {
      const auto t0 = Clock::now();
      tw.step(1, 0.05);
      const double s = seconds_since(t0);
      longest = std::max(longest, s);
      run_s += s;
      if (n % 10 == 9 && w.find_nodes_in_area(low - Pos{4, 4, 4}, low + Pos{8, 8, 8},
                                              {"group:tnt", "wendrix:tnt_burning", wendrix::BOOM})
                             .positions.empty())
        break;
    }
    chain_s += run_s;
    steps += n + 1;
    left = int(w.find_nodes_in_area(low - Pos{4, 4, 4}, low + Pos{8, 8, 8},
                                    {"group:tnt", "wendrix:tnt_burning", wendrix::BOOM})
                   .positions.size());

    // Baseline: one hundred single explosions, each in stone of its own, drops thrown.
    engine::test::TestWorld base(options());
    std::vector<Pos> centres;
    for (int i = 0; i < 100; ++i) centres.push_back({(i % 10) * 12, 0, (i / 10) * 12});
    base.ensure_area({-8, -8, -8}, {120, 8, 120});
    for (Pos c : centres) base.fill(c - Pos{3, 3, 3}, c + Pos{3, 3, 3}, "grundel:stone");
    base.step();
    const auto t0 = Clock::now();
    for (Pos c : centres) wendrix::boom(base.w(), Vec3(c), 3, 6, false);
    single_s += seconds_since(t0);
  }
  const double n = double(state.iterations());
  state.counters["left"] = left;
  state.counters["steps"] = steps / n;
  state.counters["longest_step_ms"] = longest * 1e3;
  state.counters["chain_ms"] = chain_s / n * 1e3;
  state.counters["hundred_booms_ms"] = single_s / n * 1e3;
  state.counters["ratio"] = single_s > 0 ? chain_s / single_s : 0;
}
BENCHMARK(BM_Chain)->Iterations(1)->Repetitions(11)->ReportAggregatesOnly(true)->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
