// The object step and object queries: resting dropped-item-like entities (target 0.25 us
// each, 10,000 of them within 2.5 ms), moving ones with collision (target 2 us each), and
// radius queries among 10,000 objects against a brute-force scan of the same objects.
// Every figure comes with a baseline measured in the same run; the median of 11 runs counts.
#include "engine/objects/objects.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/object_bench_world.h"
#include "engine/content/registry.h"
#include "engine/core/random.h"
#include "engine/map/map.h"

namespace {

using engine::MoveResult;
using engine::ObjectId;
using engine::Pos;
using engine::Vec3;
using Clock = std::chrono::steady_clock;
using objbench::ItemLike;
using objbench::World;

// The baseline: the entities' own step work called directly, without the engine around it.
double baseline_ns(World& w, const MoveResult& none) {
  auto t0 = Clock::now();
  // Calls work() rather than the virtual on_step(), yet updates the same age and resting fields as
  // a real step does.
  for (ItemLike* e : w.entities) e->work(0.05, none);
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

// The baseline runs inside the benchmark loop, so the library's own time covers both parts; the
// counters rely on the separate clock readings instead.
void BM_RestingItems(benchmark::State& state) {
  World w;
  int n = int(state.range(0));
  w.spawn_items(n, false);
  MoveResult none;
  double real = 0, base = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    w.om.step(0.05);
    w.om.end_step();
    real += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    base += baseline_ns(w, none);
  }
  double iters = double(state.iterations());
  // The sum is in nanoseconds: a step of 2,500,000 ns over 10,000 entities gives 0.25 us each.
  state.counters["us_per_entity"] = real / iters / n / 1000.0;  // target <= 0.25
  state.counters["ms_per_step"] = real / iters / 1e6;           // 10,000: target <= 2.5
  state.counters["ratio_to_baseline"] = real / base;
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_RestingItems)->Arg(10000)->Repetitions(11)->ReportAggregatesOnly(true);

void BM_MovingItems(benchmark::State& state) {
  World w;
  int n = int(state.range(0));
  w.spawn_items(n, true);
  MoveResult none;
  double real = 0, base = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Keep them sliding over the floor inside the loaded area.
    for (size_t i = 0; i < w.objects.size(); ++i) {
      engine::Object* o = w.objects[i];
      if (o->pos.x > 120) o->pos.x = 4;
      o->velocity.x = 1.5;
      o->velocity.z = (i % 2) ? 0.5 : -0.5;
    }
    // Pausing affects only the library's own time; the counters leave the reset out because t0 is
    // read after it.
    state.ResumeTiming();
    auto t0 = Clock::now();
    w.om.step(0.05);
    w.om.end_step();
    real += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    base += baseline_ns(w, none);
  }
  double iters = double(state.iterations());
  state.counters["us_per_entity"] = real / iters / n / 1000.0;  // target <= 2
  state.counters["ratio_to_baseline"] = real / base;
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_MovingItems)->Arg(2000)->Repetitions(11)->ReportAggregatesOnly(true);

// No step runs here, so the objects stay where they were spawned and both searches see the same
// positions.
void BM_RadiusQuery(benchmark::State& state) {
  World w;
  // A fixed seed gives every repetition the same objects and the same query centres.
  engine::Random r(11);
  std::vector<ObjectId> ids;
  for (int i = 0; i < 10000; ++i) {
    Vec3 p{r.next_double() * 400 - 200, r.next_double() * 60, r.next_double() * 400 - 200};
    w.om.spawn_entity(p, "b:item");
  }
  std::vector<const engine::Object*> all;
  // Pointers are gathered beforehand so that the scan pays for no lookup by id.
  for (ObjectId id : w.om.ids()) all.push_back(w.om.get(id));
  std::vector<Vec3> centres;
  for (int i = 0; i < 64; ++i)
    centres.push_back(
        {r.next_double() * 400 - 200, r.next_double() * 60, r.next_double() * 400 - 200});
  double radius = double(state.range(0));
  double real = 0, base = 0;
  size_t found = 0, brute_found = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (const Vec3& c : centres) found += w.om.objects_within(c, radius).size();
    auto t1 = Clock::now();
    for (const Vec3& c : centres) {
      std::vector<ObjectId> out;
      for (const engine::Object* o : all)
        if ((o->pos - c).dot(o->pos - c) <= radius * radius) out.push_back(o->id);
      brute_found += out.size();
      benchmark::DoNotOptimize(out.data());
    }
    auto t2 = Clock::now();
    real += std::chrono::duration<double, std::nano>(t1 - t0).count();
    base += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  // Compares the totals over all queries, not the single result lists; a difference marks the run
  // as failed.
  if (found != brute_found) state.SkipWithError("the index and the scan disagree");
  // Each iteration asks once per centre, so 10 iterations make 640 queries.
  double queries = double(state.iterations()) * double(centres.size());
  state.counters["us_per_query"] = real / queries / 1000.0;
  state.counters["brute_us_per_query"] = base / queries / 1000.0;
  state.counters["ratio_to_brute_force"] = real / base;
}
BENCHMARK(BM_RadiusQuery)->Arg(8)->Arg(32)->Repetitions(11)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
