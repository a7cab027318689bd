// Signal propagation. The median of 11 runs counts.
// - GridToggle: one receptor toggles a 30x30x3 grid of conductors (2,700 nodes): the queued
//   receptor action with its map transaction (block reads and write-back). Counters: us per
//   toggle, ns per node, and the ratio to World::get_node over the same cells.
// - AddActionKeyed: add_action with an overwrite key into 100,000 pending keyed actions.
// - Storm: one network of 100,000 conductors with 10,000 effectors, toggled while the world
//   steps (each iteration one edge and the three steps that carry it out). Counters: the
//   longest step (budget 100 ms), the longest walk step and effector step; an edge on which an
//   effector did not act exactly once stops the benchmark with an error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/map/block.h"
#include "engine/map/map_buffer.h"
#include "mods/ulvarics/fixture.h"

namespace {

using engine::Pos;
using engine::Value;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// A started world with the signal fixture; load lines kept off the benchmark's output.
std::unique_ptr<engine::test::TestWorld> bench_world() {
  engine::test::TestWorldOptions o = ulvaric::test::world_options();
  o.start = false;
  auto tw = std::make_unique<engine::test::TestWorld>(o);
  tw->w().log().set_print_enabled(false);
  if (!tw->server().start()) throw std::runtime_error(tw->server().load_error());
  return tw;
}

// Sets every cell of the box to `name` in one bulk write.
void fill_bulk(engine::test::TestWorld& tw, Pos a, Pos b, const char* name) {
  tw.ensure_area(a, b);
  engine::World& w = tw.w();
  engine::MapBuffer buf = w.read_buffer(a, b);
  const engine::content_t id = w.content_id(name);
  for (int z = a.z; z <= b.z; ++z)
    for (int y = a.y; y <= b.y; ++y)
      for (int x = a.x; x <= b.x; ++x) buf.content()[buf.area().index(x, y, z)] = id;
  w.write_buffer(buf);
}

ulvaric::Action receptor_action(engine::World& w, Pos p, bool on) {
  ulvaric::Action a;
  a.pos = p;
  a.func = on ? "receptor_on" : "receptor_off";
  a.params = {ulvaric::rules_to_value(ulvaric::rules(w).alldirs)};
  return a;
}

void BM_GridToggle(benchmark::State& state) {
  auto world = bench_world();
  engine::test::TestWorld& tw = *world;
  engine::World& w = tw.w();
  const Pos lo{0, 0, 0}, hi{29, 2, 29};
  const int nodes = 30 * 30 * 3;
  fill_bulk(tw, lo, hi, "sigtest:conductor_off");
  const Pos receptor{-1, 0, 0};
  ulvaric::Queue& q = ulvaric::queue(w);
  const ulvaric::Action on = receptor_action(w, receptor, true);
  const ulvaric::Action off = receptor_action(w, receptor, false);
  const engine::content_t on_id = w.content_id("sigtest:conductor_on");

  double toggle_s = 0, floor_s = 0;
  long sink = 0;
  bool is_on = false;
  for (auto _ : state) {
    auto t0 = Clock::now();
    q.execute(w, is_on ? off : on);
    toggle_s += seconds_since(t0);
    is_on = !is_on;
    // The floor: World::get_node over the same cells.
    auto t1 = Clock::now();
    for (int z = lo.z; z <= hi.z; ++z)
      for (int y = lo.y; y <= hi.y; ++y)
        for (int x = lo.x; x <= hi.x; ++x) sink += w.get_node({x, y, z}).content;
    floor_s += seconds_since(t1);
    state.PauseTiming();
    q.clear();
    if ((w.get_node({29, 2, 29}).content == on_id) != is_on) state.SkipWithError("not toggled");
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(sink);
  const double n = double(std::max<int64_t>(1, state.iterations()));
  state.counters["us_per_toggle"] = toggle_s / n * 1e6;
  state.counters["ns_per_node"] = toggle_s / n / nodes * 1e9;
  state.counters["ratio_to_get_node"] = toggle_s / std::max(floor_s, 1e-12);
}
BENCHMARK(BM_GridToggle)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void BM_AddActionKeyed(benchmark::State& state) {
  auto world = bench_world();
  ulvaric::Queue& q = ulvaric::queue(world->w());
  constexpr int kPending = 100000;
  const Value link = ulvaric::rule_to_value(ulvaric::Link(1, 0, 0));
  auto pos_of = [](int i) { return Pos{i % 400 - 200, i / 400 % 50, i / 20000}; };
  for (int i = 0; i < kPending; ++i) q.add_action(pos_of(i), "activate", {link}, 0, link, 1);
  int i = 0;
  for (auto _ : state) {
    // Each replaces the pending action at its position and moves it to the back.
    q.add_action(pos_of(i), "activate", {link}, 0, link, 1);
    i = (i * 7919 + 1) % kPending;
  }
  if (q.size() != size_t(kPending)) state.SkipWithError("the queue did not keep its size");
}
BENCHMARK(BM_AddActionKeyed)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kNanosecond);

void BM_Storm(benchmark::State& state) {
  auto world = bench_world();
  engine::test::TestWorld& tw = *world;
  engine::World& w = tw.w();
  w.log().set_stderr_level(engine::LogLevel::error);
  // 500 x 200 conductors at y = 0; an effector above every tenth one.
  const Pos lo{0, 0, 0}, hi{499, 0, 199};
  fill_bulk(tw, lo, hi, "sigtest:conductor_off");
  tw.ensure_area({0, 1, 0}, {499, 1, 199});
  {
    engine::MapBuffer buf = w.read_buffer({0, 1, 0}, {499, 1, 199});
    const engine::content_t e = w.content_id("sigtest:effector_alldirs");
    for (int z = 0; z < 200; ++z)
      for (int x = z % 10; x < 500; x += 10) buf.content()[buf.area().index(x, 1, z)] = e;
    w.write_buffer(buf);
  }
  constexpr size_t kEffectors = 10000;
  const Pos receptor{-1, 0, 0};
  ulvaric::test::Recording& rec = ulvaric::test::recording(w);

  double longest = 0;
  double longest_of[3] = {0, 0, 0};  // the walk's step, the effectors' step, the one after
  size_t edges = 0, bad_edges = 0;
  bool is_on = false;
  for (auto _ : state) {
    rec.calls.clear();
    if (is_on)
      ulvaric::receptor_off(w, receptor, ulvaric::rules(w).alldirs);
    else
      ulvaric::receptor_on(w, receptor, ulvaric::rules(w).alldirs);
    is_on = !is_on;
    for (int s = 0; s < 3; ++s) {
      auto t0 = Clock::now();
      tw.step(1, 0.05);
      const double took = seconds_since(t0);
      longest = std::max(longest, took);
      longest_of[s] = std::max(longest_of[s], took);
    }
    state.PauseTiming();
    // Every effector acted exactly once on this edge.
    std::unordered_map<int64_t, int> acted;
    for (const ulvaric::test::Call& c : rec.calls)
      if (c.what == (is_on ? "on" : "off")) ++acted[engine::node_hash(c.pos)];
    bool once = acted.size() == kEffectors;
    for (const auto& [h, n] : acted) once &= n == 1;
    ++edges;
    bad_edges += !once;
    state.ResumeTiming();
  }
  if (bad_edges) state.SkipWithError("an effector did not act exactly once");
  state.counters["longest_step_ms"] = longest * 1000;
  state.counters["walk_step_ms"] = longest_of[0] * 1000;
  state.counters["effector_step_ms"] = longest_of[1] * 1000;
  state.counters["budget_ms"] = 100;
  state.counters["edges"] = double(edges);
}
BENCHMARK(BM_Storm)->Iterations(4)->Repetitions(11)->ReportAggregatesOnly(true)->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
