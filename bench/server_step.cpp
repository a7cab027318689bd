// The server step: the cost of the deferred-call queue against calling the same functions
// directly (target: under 8x; the queue itself does no allocation per call once warm), and
// one whole step of a fixed-seed busy world (water flowing,
// sand falling, per-step callbacks, a periodic action over 27 active blocks).
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/server/abm.h"
#include "engine/server/server.h"
#include "engine/testing/fixture.h"

namespace {

using engine::Loader;
using engine::PackageInfo;
using engine::Pos;
using engine::World;
using engine::test::TestWorld;

constexpr int kCalls = 1000;

void BM_DirectCalls(benchmark::State& state) {
  TestWorld tw;
  long sum = 0;
  std::vector<std::function<void(World&)>> fns;
  for (auto _ : state) {
    fns.clear();
    for (int i = 0; i < kCalls; ++i) fns.push_back([&sum, i](World&) { sum += i; });
    for (auto& f : fns) f(tw.w());
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_DirectCalls);

void BM_DeferredCalls(benchmark::State& state) {
  TestWorld tw;
  long sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) tw.w().after(0, [&sum, i](World&) { sum += i; });
    tw.server().step(0.05);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_DeferredCalls);

PackageInfo busy_package() {
  return {
      "busy",
      [](Loader& l) {
        for (int i = 0; i < 6; ++i)
          l.register_globalstep([](World& w, double) { benchmark::DoNotOptimize(w.game_time()); });
        engine::AbmDef abm;
        abm.label = "dirt check";
        abm.nodenames = {"test:dirt"};
        abm.neighbors = {"test:stone"};
        abm.interval = 1.0;
        abm.chance = 50;
        abm.action = [](World& w, Pos p, engine::Node, int, int) {
          benchmark::DoNotOptimize(w.get_node(p));
        };
        l.register_abm(std::move(abm));
      },
      {"test"},
      {},
      ""};
}

void BM_StepBusyWorld(benchmark::State& state) {
  TestWorld tw({.packages = {engine::test::fixture_package(), busy_package()}, .seed = 7});
  tw.fill({-16, 0, -16}, {31, 0, 31}, "test:stone");
  tw.fill({-16, 1, -16}, {31, 1, 31}, "test:dirt");
  tw.ensure_area({-16, 2, -16}, {31, 47, 31});
  for (int x = -8; x <= 24; x += 8) tw.set({x, 30, x}, "test:sand");
  tw.set({8, 2, 8}, "test:water");
  tw.step(20);
  for (auto _ : state) tw.server().step(0.05);
}
BENCHMARK(BM_StepBusyWorld);

}  // namespace

BENCHMARK_MAIN();
