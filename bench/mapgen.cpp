// Map generation: one 80^3 "v7" chunk with 25 biomes, 20 ores and 20 decorations (light not
// included), against evaluating the same noises alone in the same run.
// Targets: chunk_ms <= 25 and ratio (chunk / noises alone) <= 1.5.
#include "engine/mapgen/mapgen.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "engine/mapgen/mapgen_test_util.h"

namespace {

using namespace engine;

// Times the making of whole chunks against evaluating only their noises, over the same list of
// chunk positions. Setup builds the generator and registers its biomes, ores and decorations
// before any timing. Each iteration then runs the two passes back to back and adds their wall
// times to separate sums, from which the counters are worked out after the loop.
struct Setup {
  std::unique_ptr<Registry> reg = mgtest::make_registry();
  std::unique_ptr<Log> log = mgtest::quiet_log();
  // Declared last, so it is destroyed before the registry and the log it was built from.
  std::unique_ptr<Mapgen> mg;

  Setup() {
    MapgenParams p;
    p.name = "v7";
    p.seed = 12345;
    mg = std::make_unique<Mapgen>(*reg, p, *log);
    // 25 biomes: land, shore and ocean variants over a grid of climate points.
    for (int i = 0; i < 25; ++i) {
      BiomeDef b;
      b.name = "b" + std::to_string(i);
      // Each of the 25 pairs from 0 to 100 in steps of 25 occurs once: i = 7 gives heat 50 and
      // humidity 25.
      b.heat_point = (i % 5) * 25;
      b.humidity_point = (i / 5) * 25;
      b.node_top = i % 3 == 0 ? "t:sand" : "t:grass";
      b.node_filler = i % 3 == 0 ? "t:sand" : "t:dirt";
      b.depth_filler = 2;
      // The sand biomes end at y = 3 and the next third starts at y = 4, so these two groups never
      // overlap in height; the last third keeps the default limits.
      if (i % 3 == 0) b.y_max = 3;
      if (i % 3 == 1) b.y_min = 4;
      if (i % 4 == 0) b.node_dust = "t:snow";
      mg->register_biome(b);
    }
    // 20 ores: 4 blobs and 16 scatter ores of various scarcity and height.
    for (int i = 0; i < 20; ++i) {
      OreDef o;
      o.wherein = {"t:stone"};
      if (i < 4) {
        o.ore_type = "blob";
        o.ore = i % 2 ? "t:gravel" : "t:dirt";
        o.clust_scarcity = 16 * 16 * 16;
        o.clust_size = 5;
        o.noise_params = NoiseParams{0.5, 0.2, {5, 5, 5}, 766 + i, 1, 0.0};
      } else {
        o.ore = i % 2 ? "t:coal" : "t:iron";
        // n runs from 7 (i = 12) to 18 (i = 11), so the scarcity spans 343 to 5832.
        int n = 7 + i % 12;
        o.clust_scarcity = n * n * n;
        o.clust_num_ores = 3 + i % 5;
        o.clust_size = 2 + i % 3;
        o.y_max = 64 - i * 8;
      }
      mg->register_ore(o);
    }
    // 20 decorations: 6 tree-sized schematics and 14 simple plants.
    auto tree = std::make_shared<Schematic>(Pos{5, 7, 5}, "t:leaves");
    for (int y = 0; y < 4; ++y) tree->set({2, y, 2}, "t:tree", 255, true);
    for (int i = 0; i < 20; ++i) {
      DecorationDef d;
      d.place_on = {"t:grass", "t:sand"};
      // The modulo keeps the second name among the registered b0 to b24: i = 19 pairs b19 with b1.
      d.biomes = {"b" + std::to_string(i), "b" + std::to_string((i + 7) % 25)};
      if (i < 6) {
        d.deco_type = "schematic";
        d.schematic = tree;
        d.flags = deco_place_center_x | deco_place_center_z;
        d.rotation = "random";
        d.sidelen = 16;
        d.noise_params = NoiseParams{0.04, 0.02, {250, 250, 250}, 2 + i, 3, 0.66};
      } else {
        d.decoration = {"t:flower"};
        d.sidelen = 16;
        d.noise_params = NoiseParams{0.0, 0.06, {200, 200, 200}, 329, 3, 0.6};
      }
      mg->register_decoration(d);
    }
  }
};

const Pos chunks[] = {{0, 0, 0},  {1, 0, 0},  {0, 0, 1},  {-1, 0, -1},
                      {2, 0, -1}, {0, -1, 0}, {-2, 0, 2}, {1, 1, 1}};

void BM_V7ChunkVsNoisesAlone(benchmark::State& state) {
  Setup s;
  MapBuffer buf;
  s.mg->generate_chunk({0, 0, 0}, buf);  // warm up (names resolved, buffers made)
  using clock = std::chrono::steady_clock;
  double gen = 0, noise = 0;
  size_t n = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    for (Pos c : chunks) s.mg->generate_chunk(c, buf);
    auto t1 = clock::now();
    for (Pos c : chunks) s.mg->evaluate_noises_only(c);
    auto t2 = clock::now();
    benchmark::DoNotOptimize(buf.content().data());
    gen += std::chrono::duration<double>(t1 - t0).count();
    noise += std::chrono::duration<double>(t2 - t1).count();
    // Counts chunks, not iterations: 4 iterations over 8 positions make 32, the divisor of both
    // per-chunk times.
    n += std::size(chunks);
  }
  state.counters["chunk_ms"] = gen / double(n) * 1000;
  state.counters["noises_ms"] = noise / double(n) * 1000;
  state.counters["ratio"] = noise > 0 ? gen / noise : 0;
}
BENCHMARK(BM_V7ChunkVsNoisesAlone)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
