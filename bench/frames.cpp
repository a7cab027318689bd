// The restore action of 1,000 item frames, each showing a torch (target: one radius query per
// node, ratio <= 1.5). Measured in the same run:
// - restore_us: the action on a frame whose display stands (the usual case: it finds an object
//   and does nothing);
// - query_us: the bare radius query the action makes, as a baseline; ratio = restore / query;
// - lost_us: the action on a frame whose display was lost (it spawns a new one).
// The median of 11 runs counts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "engine/inventory/metadata.h"
#include "engine/server/abm.h"
#include "engine/server/sim.h"
#include "engine/testing/fixture.h"
#include "mods/carrowby/test_util.h"
#include "mods/grundel/test_util.h"
#include "mods/naffett/display.h"
#include "mods/naffett/naffett.h"
#include "mods/vellip/vellip.h"

namespace {

using Clock = std::chrono::steady_clock;
using engine::Pos;

constexpr int kFramesX = 40, kFramesZ = 25;  // 1,000 frames, two nodes apart

struct BenchWorld {
  std::unique_ptr<engine::test::TestWorld> tw;
  std::vector<Pos> frames;
  std::function<void(engine::World&, Pos, engine::Node, int, int)> restore;

  BenchWorld() {
    tw = std::make_unique<engine::test::TestWorld>(grundel::test::world_options({
        carrowby::test::package(),
        {"vellip", vellip::load, {}, {"grundel"}, "mods/vellip"},
        {"naffett", naffett::load, {"grundel"}, {"vellip", "carrowby"}, "mods/naffett"},
    }));
    engine::World& w = tw->w();
    tw->ensure_area({0, 0, 0}, {2 * kFramesX, 2, 2 * kFramesZ});
    for (int z = 0; z < kFramesZ; ++z)
      for (int x = 0; x < kFramesX; ++x) {
        const Pos p{2 * x, 1, 2 * z};
        w.set_node(p, naffett::FRAME);
        w.meta(p)->set_string("item", "grundel:torch");
        naffett::show(w, p);
        frames.push_back(p);
      }
    const engine::AbmRunner& abms = engine::sim_state(w).abms;
    for (size_t i = 0; i < abms.size(); ++i)
      if (abms.def(i).package == "naffett") restore = abms.def(i).action;
  }
  size_t displays() {
    size_t n = 0;
    for (Pos p : frames) n += tw->w().objects_within(engine::Vec3(p), 0.5).size();
    return n;
  }
};

void BM_FrameRestore(benchmark::State& state) {
  BenchWorld bw;
  engine::World& w = bw.tw->w();
  const engine::Node frame = w.make_node(naffett::FRAME);
  if (!bw.restore) {
    state.SkipWithError("no restore action");
    return;
  }
  double restore_s = 0, query_s = 0, lost_s = 0;
  size_t found = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (Pos p : bw.frames) bw.restore(w, p, frame, 0, 0);
    restore_s += std::chrono::duration<double>(Clock::now() - t0).count();

    t0 = Clock::now();
    for (Pos p : bw.frames) found += w.objects_within(engine::Vec3(p), 0.5).size();
    query_s += std::chrono::duration<double>(Clock::now() - t0).count();

    for (engine::ObjectHandle h : w.objects_within({40, 1, 25}, 100)) h.remove();
    t0 = Clock::now();
    for (Pos p : bw.frames) bw.restore(w, p, frame, 0, 0);
    lost_s += std::chrono::duration<double>(Clock::now() - t0).count();
    bw.tw->step();  // the removed displays are destroyed
  }
  const double n = double(state.iterations()) * double(bw.frames.size());
  if (found != size_t(n) || bw.displays() != bw.frames.size())
    state.SkipWithError("a frame lost its display");
  state.counters["restore_us"] = restore_s / n * 1e6;
  state.counters["query_us"] = query_s / n * 1e6;
  state.counters["lost_us"] = lost_s / n * 1e6;
  state.counters["ratio"] = query_s > 0 ? restore_s / query_s : 0;
}
BENCHMARK(BM_FrameRestore)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
