// What the panes' global place and dig hooks cost the rest of the world: 1,000 stone blocks
// placed and dug again through the place and dig services, in a world with the pane package
// and in one without it, in the same run (target: ratio = with / without <= 1.05, the hook
// returns at once for every name outside the package). pane_us shows a pane's own placement
// (its shape and its four neighbours' updates) beside a row of panes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/server/dig_place.h"
#include "engine/testing/fixture.h"
#include "mods/grundel/test_util.h"
#include "mods/tibbrel/tibbrel.h"

namespace {

using Clock = std::chrono::steady_clock;
using engine::Pos;

constexpr int kCells = 1000;

engine::PointedThing on_top_of(Pos floor) {
  engine::PointedThing pt;
  pt.type = engine::PointedThing::Type::node;
  pt.under = floor;
  pt.above = floor + Pos{0, 1, 0};
  return pt;
}

struct BenchWorld {
  std::unique_ptr<engine::test::TestWorld> tw;
  std::vector<Pos> floor;

  explicit BenchWorld(bool with_panes) {
    std::vector<engine::PackageInfo> extra;
    if (with_panes) extra.push_back({"tibbrel", tibbrel::load, {"grundel"}, {}, "mods/tibbrel"});
    tw = std::make_unique<engine::test::TestWorld>(grundel::test::world_options(extra));
    tw->fill({0, 0, 0}, {99, 0, 19}, "grundel:stone");
    tw->ensure_area({0, 1, 0}, {99, 2, 19});
    for (int z = 0; z < 10; ++z)
      for (int x = 0; x < 100; ++x) floor.push_back({x, 0, 2 * z});
  }

  // Places `item` on every floor cell and digs it again.
  double round_seconds(const char* item) {
    engine::World& w = tw->w();
    const auto t0 = Clock::now();
    for (Pos p : floor) engine::place_node_item(w, engine::ItemStack(item), {}, on_top_of(p), {});
    for (Pos p : floor) w.dig_node(p + Pos{0, 1, 0});
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }
};

void BM_PlaceAndDigBesideThePaneHooks(benchmark::State& state) {
  BenchWorld with(true), without(false);
  double with_s = 0, without_s = 0, pane_s = 0;
  for (auto _ : state) {
    with_s += with.round_seconds("grundel:stone");
    without_s += without.round_seconds("grundel:stone");
    pane_s += with.round_seconds("tibbrel:pane");
  }
  const double n = double(state.iterations());
  if (with.tw->name_at({0, 1, 0}) != "air") state.SkipWithError("a cell was not dug");
  state.counters["with_ms"] = with_s / n * 1e3;
  state.counters["without_ms"] = without_s / n * 1e3;
  state.counters["ratio"] = with_s / without_s;
  state.counters["pane_us"] = pane_s / n / (2 * kCells) * 1e6;
}
BENCHMARK(BM_PlaceAndDigBesideThePaneHooks)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
