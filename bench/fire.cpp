// Fire over a burning wood: 2,000 wooden nodes with 500 flames on top, stepped at 50 ms for
// 30 s of game time (target: the longest step under 20 ms, a counter), and one sound update of
// an area against one flame count of the same 6 x 6 x 6 box in the same run (target: ratio
// <= 2). The median of 11 runs counts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "engine/testing/fixture.h"
#include "mods/grundel/test_util.h"
#include "mods/hobbern/hobbern.h"

namespace {

using engine::Pos;
using Clock = std::chrono::steady_clock;

engine::test::TestWorldOptions options() {
  return grundel::test::world_options({{"hobbern", hobbern::load, {}, {}, "mods/hobbern"}},
                                      {{"active_radius", "2"}});
}

// 20 x 10 x 10 of wood, a 25 x 20 layer of flames on top.
void plant_wood(engine::test::TestWorld& tw) {
  tw.ensure_area({-8, -8, -8}, {40, 24, 40});
  tw.fill({0, 0, 0}, {19, 9, 9}, "grundel:wood");
  tw.fill({0, 10, 0}, {24, 10, 19}, hobbern::flame);
}

void BM_BurningWoodStep(benchmark::State& state) {
  double longest = 0, total = 0;
  int steps = 0, wood_left = 0, flames_left = 0;
  for (auto _ : state) {
    state.PauseTiming();
    engine::test::TestWorld tw(options());
    plant_wood(tw);
    tw.add_player("sam", {10, 12, 10});
    tw.step();
    state.ResumeTiming();
    for (int i = 0; i < 600; ++i) {
      const auto t0 = Clock::now();
      tw.step(1, 0.05);
      const double s = std::chrono::duration<double>(Clock::now() - t0).count();
      longest = std::max(longest, s);
      total += s;
      ++steps;
    }
    state.PauseTiming();
    const auto left = tw.w().find_nodes_in_area({0, 0, 0}, {24, 10, 19},
                                                {"grundel:wood", hobbern::flame});
    wood_left = left.counts.at("grundel:wood");
    flames_left = left.counts.at(hobbern::flame);
    state.ResumeTiming();
  }
  // Shows that the fire really worked during the run.
  state.counters["wood_left"] = wood_left;
  state.counters["flames_left"] = flames_left;
  state.counters["longest_step_ms"] = longest * 1e3;
  state.counters["mean_step_ms"] = steps ? total / steps * 1e3 : 0;
}
BENCHMARK(BM_BurningWoodStep)
    ->Iterations(1)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_SoundUpdate(benchmark::State& state) {
  engine::test::TestWorld tw(options());
  plant_wood(tw);
  tw.step();
  engine::World& w = tw.w();
  const Pos p{7, 10, 7};
  const auto [p0, p1] = hobbern::get_area_p0p1(p);
  double update_s = 0, count_s = 0;
  size_t seen = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    hobbern::update_sounds_around(w, p);
    auto t1 = Clock::now();
    seen += w.find_nodes_in_area(p0, p1, {hobbern::flame}).positions.size();
    auto t2 = Clock::now();
    update_s += std::chrono::duration<double>(t1 - t0).count();
    count_s += std::chrono::duration<double>(t2 - t1).count();
  }
  benchmark::DoNotOptimize(seen);
  const double n = double(state.iterations());
  state.counters["update_us"] = update_s / n * 1e6;
  state.counters["count_us"] = count_s / n * 1e6;
  state.counters["ratio"] = count_s > 0 ? update_s / count_s : 0;
}
BENCHMARK(BM_SoundUpdate)->Repetitions(11)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
