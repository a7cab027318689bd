// Leaf decay visits over a canopy of 48 x 48 leaves held by trunks 4 nodes apart: a visit
// decided by the trunk cache against one that searches the cube of radius 3. The budget of
// 5000 searches per second of game time assumes a search costs well under a microsecond per
// searched cell; the ratio of the two figures shows what the cache saves.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/testing/fixture.h"
#include "mods/grundel/environment.h"
#include "mods/grundel/test_util.h"

namespace {

using engine::Pos;

struct Canopy {
  Canopy() : tw(grundel::test::world_options()) {
    tw.ensure_area({-16, -16, -16}, {63, 31, 63});
    for (int x = 0; x < 48; ++x)
      for (int z = 0; z < 48; ++z) {
        if (x % 4 == 0 && z % 4 == 0) {
          for (int y = 0; y <= 5; ++y) tw.w().set_node({x, y, z}, "grundel:tree");
          continue;
        }
        tw.w().set_node({x, 5, z}, "grundel:leaves");
        leaves.push_back({x, 5, z});
      }
  }
  void visit_all() {
    engine::World& w = tw.w();
    grundel::leafdecay_state(w).leafdecay_trunk_find_allow_accumulator = 1 << 30;
    for (Pos p : leaves) grundel::leafdecay_visit(w, p, w.get_node(p));
  }
  engine::test::TestWorld tw;
  std::vector<Pos> leaves;
};

void BM_LeafDecayCached(benchmark::State& state) {
  Canopy c;
  c.visit_all();  // fills the cache
  for (auto _ : state) c.visit_all();
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.leaves.size()));
}
BENCHMARK(BM_LeafDecayCached)->Unit(benchmark::kMicrosecond);

void BM_LeafDecaySearch(benchmark::State& state) {
  Canopy c;
  grundel::leafdecay_state(c.tw.w()).leafdecay_enable_cache = false;
  for (auto _ : state) c.visit_all();
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.leaves.size()));
}
BENCHMARK(BM_LeafDecaySearch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
