// One second of the periodic actions of 1,000 hoppers, each under a chest and over a furnace
// (target <= 3 ms, <= 1.5 us a hopper action). Every second each hopper looks for dropped items
// and moves one item from the chest into the furnace. Measured in the same run:
// - hopper_ms: the hoppers' own actions (intake and transfer) called for every hopper;
// - scan_with_ms: the whole periodic-action run over the world's blocks (the furnaces' actions
//   included);
// - scan_without_ms: the same world with the hoppers left out; ratio = with / without.
// Between seconds the chests are refilled and the furnaces and hoppers emptied (not timed).
// The median of 11 runs counts.
#include "mods/glimbor/hoppers.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/inventory/metadata.h"
#include "engine/map/block.h"
#include "engine/server/abm.h"
#include "engine/server/sim.h"
#include "engine/testing/fixture.h"
#include "mods/glimbor/test_util.h"
#include "mods/grundel/test_util.h"

namespace {

using Clock = std::chrono::steady_clock;
using engine::Pos;

constexpr int kColumnsX = 40, kColumnsZ = 25;  // 1,000 columns, two nodes apart

struct BenchWorld {
  std::unique_ptr<engine::test::TestWorld> tw;
  std::vector<Pos> hoppers;  // the middle of each column
  std::vector<Pos> blocks;

  explicit BenchWorld(bool with_hoppers) {
    tw = std::make_unique<engine::test::TestWorld>(
        grundel::test::world_options(glimbor::test::packages()));
    engine::World& w = tw->w();
    const Pos hi{2 * (kColumnsX - 1), 3, 2 * (kColumnsZ - 1)};
    tw->ensure_area({0, 0, 0}, hi);
    for (int z = 0; z < kColumnsZ; ++z)
      for (int x = 0; x < kColumnsX; ++x) {
        const Pos p{2 * x, 2, 2 * z};
        w.set_node(p - Pos{0, 1, 0}, "grundel:furnace");
        w.set_node(p + Pos{0, 1, 0}, "grundel:chest");
        if (with_hoppers) w.set_node(p, glimbor::HOPPER);
        engine::Inventory& f = w.meta(p - Pos{0, 1, 0})->inventory();
        f.set_size("src", 1);
        f.set_size("fuel", 1);
        f.set_size("dst", 4);
        hoppers.push_back(p);
      }
    for (int bz = 0; bz <= engine::block_of(hi).z; ++bz)
      for (int bx = 0; bx <= engine::block_of(hi).x; ++bx) blocks.push_back({bx, 0, bz});
    engine::sim_state(w).abms.resolve(w.registry());
    reset();
  }

  // The state at the start of each second: a full first chest slot, nothing downstream.
  void reset() {
    engine::World& w = tw->w();
    for (Pos p : hoppers) {
      w.meta(p + Pos{0, 1, 0})
          ->inventory()
          .set_stack("main", 0, engine::ItemStack("grundel:cobble", 99));
      w.meta(p - Pos{0, 1, 0})->inventory().set_stack("src", 0, engine::ItemStack());
      if (engine::NodeMeta* m = w.meta(p)) m->inventory().set_stack("main", 0, engine::ItemStack());
    }
  }

  double scan_seconds() {
    engine::World& w = tw->w();
    const auto t0 = Clock::now();
    engine::sim_state(w).abms.run(w, 1.0, blocks);
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }
};

// The hoppers' periodic actions, as registered.
std::vector<std::function<void(engine::World&, Pos, engine::Node, int, int)>> hopper_actions(
    engine::World& w) {
  std::vector<std::function<void(engine::World&, Pos, engine::Node, int, int)>> out;
  const engine::AbmRunner& abms = engine::sim_state(w).abms;
  for (size_t i = 0; i < abms.size(); ++i)
    if (abms.def(i).package == "glimbor" && abms.def(i).nodenames.front() == glimbor::HOPPER)
      out.push_back(abms.def(i).action);
  return out;
}

void BM_HopperSecond(benchmark::State& state) {
  BenchWorld with(true), without(false);
  engine::World& w = with.tw->w();
  const auto actions = hopper_actions(w);
  const engine::Node hopper = w.make_node(glimbor::HOPPER);
  double hopper_s = 0, with_s = 0, without_s = 0;
  long moved = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (Pos p : with.hoppers)
      for (const auto& a : actions) a(w, p, hopper, 0, 0);
    hopper_s += std::chrono::duration<double>(Clock::now() - t0).count();
    moved += w.find_meta(with.hoppers[0] - Pos{0, 1, 0})->inventory().get_stack("src", 0).count();
    with.reset();
    with_s += with.scan_seconds();
    with.reset();
    without_s += without.scan_seconds();
    without.reset();
  }
  const double n = double(state.iterations());
  if (moved != long(n)) state.SkipWithError("a hopper did not move its item");
  state.counters["actions"] = double(actions.size());
  state.counters["hopper_ms"] = hopper_s / n * 1e3;
  state.counters["action_us"] = hopper_s / n / double(with.hoppers.size() * actions.size()) * 1e6;
  state.counters["scan_with_ms"] = with_s / n * 1e3;
  state.counters["scan_without_ms"] = without_s / n * 1e3;
  state.counters["ratio"] = without_s > 0 ? with_s / without_s : 0;
}
BENCHMARK(BM_HopperSecond)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
