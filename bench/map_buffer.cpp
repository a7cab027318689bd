// Bulk map buffers: reading an 80x80x80 box of loaded blocks and writing it back, against the
// floor of copying the same node bytes row by row between the blocks and one flat array.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/map_bench_world.h"

namespace {

using namespace mapbench;

constexpr int kBlocks = 5;  // 5 blocks = 80 nodes a side
const Pos kMin{0, 0, 0}, kMax{kBlocks * 16 - 1, kBlocks * 16 - 1, kBlocks * 16 - 1};

// The floor: every node's bytes copied once between the blocks and a flat box array.
void copy_rows(Map& map, std::vector<Node>& flat, bool into_blocks) {
  const VoxelArea area(kMin, kMax);
  for (int32_t bz = 0; bz < kBlocks; ++bz)
    for (int32_t by = 0; by < kBlocks; ++by)
      for (int32_t bx = 0; bx < kBlocks; ++bx) {
        MapBlock* b = map.get_block({bx, by, bz});
        Pos o = b->origin();
        for (int z = 0; z < 16; ++z)
          for (int y = 0; y < 16; ++y) {
            Node* row = b->nodes_mut() + local_index(0, y, z);
            Node* dst = flat.data() + area.index(o.x, o.y + y, o.z + z);
            if (into_blocks)
              std::memcpy(row, dst, 16 * sizeof(Node));
            else
              std::memcpy(dst, row, 16 * sizeof(Node));
          }
      }
  benchmark::DoNotOptimize(flat.data());
}

// Alternates between two buffers; the floor alternates between two flat arrays holding the
// same nodes, so that both start from memory equally cold.
void run_writes(benchmark::State& state, BenchMap& w, MapBuffer (&bufs)[2],
                const BufferWriteOptions& opt) {
  std::vector<Node> flats[2];
  for (int k = 0; k < 2; ++k) {
    w.map->write_buffer(bufs[k], opt);
    flats[k].resize(VoxelArea(kMin, kMax).volume());
    copy_rows(*w.map, flats[k], false);
  }
  double t_real = 0, t_floor = 0;
  int flip = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    copy_rows(*w.map, flats[flip], true);
    t_floor += seconds_since(t0);
    t0 = Clock::now();
    size_t changed = w.map->write_buffer(bufs[flip ^ 1], opt);
    benchmark::DoNotOptimize(changed);
    t_real += seconds_since(t0);
    flip ^= 1;
  }
  state.counters["ratio"] = t_real / t_floor;
  state.counters["write_us"] = t_real / double(state.iterations()) * 1e6;
}

void BM_BufferRead(benchmark::State& state) {
  BenchMap w;
  w.fill_terrain({0, 0, 0}, {kBlocks - 1, kBlocks - 1, kBlocks - 1});
  std::vector<Node> flat(VoxelArea(kMin, kMax).volume());
  MapBuffer buf;  // reused, as the floor reuses its array
  double t_real = 0, t_floor = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    copy_rows(*w.map, flat, false);
    t_floor += seconds_since(t0);
    t0 = Clock::now();
    w.map->read_buffer_into(buf, kMin, kMax);
    benchmark::DoNotOptimize(buf.content().data());
    t_real += seconds_since(t0);
  }
  state.counters["ratio"] = t_real / t_floor;
  state.counters["read_us"] = t_real / double(state.iterations()) * 1e6;
}
BENCHMARK(BM_BufferRead)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The same read into a fresh buffer each time (the form World::read_buffer hands out): the
// difference is the allocation and first touch of the buffer's pages.
void BM_BufferReadFresh(benchmark::State& state) {
  BenchMap w;
  w.fill_terrain({0, 0, 0}, {kBlocks - 1, kBlocks - 1, kBlocks - 1});
  std::vector<Node> flat(VoxelArea(kMin, kMax).volume());
  double t_real = 0, t_floor = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    copy_rows(*w.map, flat, false);
    t_floor += seconds_since(t0);
    t0 = Clock::now();
    MapBuffer buf = w.map->read_buffer(kMin, kMax);
    benchmark::DoNotOptimize(buf.content().data());
    t_real += seconds_since(t0);
  }
  state.counters["ratio"] = t_real / t_floor;
  state.counters["read_us"] = t_real / double(state.iterations()) * 1e6;
}
BENCHMARK(BM_BufferReadFresh)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// Write-back of a buffer in which every air cell changed (to glass and back, about half the
// box), with light and notifications off: the floor copies bytes only.
void BM_BufferWrite(benchmark::State& state) {
  BenchMap w;
  w.fill_terrain({0, 0, 0}, {kBlocks - 1, kBlocks - 1, kBlocks - 1});
  MapBuffer bufs[2] = {w.map->read_buffer(kMin, kMax), w.map->read_buffer(kMin, kMax)};
  for (auto& c : bufs[1].content()) c = c == CONTENT_AIR ? w.n.glass : CONTENT_AIR;
  run_writes(state, w, bufs, BufferWriteOptions{false, false, MOD_BUFFER});
}
BENCHMARK(BM_BufferWrite)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The common write: a buffer read, a few cells changed (one in a hundred, scattered), written
// back with light updated and the change sinks told.
void BM_BufferWriteFew(benchmark::State& state) {
  BenchMap w;
  w.fill_terrain({0, 0, 0}, {kBlocks - 1, kBlocks - 1, kBlocks - 1});
  w.map->compute_light(kMin, kMax);
  MapBuffer bufs[2] = {w.map->read_buffer(kMin, kMax), w.map->read_buffer(kMin, kMax)};
  for (size_t i = 0; i < bufs[1].content().size(); i += 101)
    if (bufs[1].content()[i] == w.n.stone) bufs[1].content()[i] = w.n.ore;
  run_writes(state, w, bufs, BufferWriteOptions{});
}
BENCHMARK(BM_BufferWriteFew)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
