// Encoding and decoding one terrain block against the floor of compressing (decompressing)
// its raw node bytes with the same compressor and level.
#include "engine/map/block_codec.h"

#include <benchmark/benchmark.h>

#include <string>

#include "bench/map_bench_world.h"
#include "engine/map/compress.h"

namespace {

using namespace mapbench;

// A surface block: ground, grass, air, varying light and a few state bytes.
MapBlock* surface_block(BenchMap& w) {
  w.fill_terrain({0, 2, 0}, {0, 2, 0});
  // A block is 16 nodes a side, so block {0, 2, 0} spans heights 2 * 16 = 32 to 47 and this lights
  // exactly the block fetched below. The terrain must be filled in first.
  w.map->compute_light({0, 32, 0}, {15, 47, 15});
  MapBlock* b = w.map->get_block({0, 2, 0});
  // 37 & 7 is 5, so the states written run 0, 5, 2, 7, 4, 1, 6, 3 and repeat: sparse, but with all
  // eight values present.
  for (uint16_t i = 0; i < BLOCK_VOLUME; i += 37) b->set_state(i, uint8_t(i & 7));
  return b;
}

// Each iteration times the floor and the codec back to back on the same nodes, so a slow spell of
// the machine tends to hit both sums and largely cancels in the ratio.
void BM_Encode(benchmark::State& state) {
  BenchMap w;
  const MapBlock* b = surface_block(w);
  BlockCodec codec(w.reg, 1);
  Compressor raw(1);
  std::string raw_in(reinterpret_cast<const char*>(b->nodes()), BLOCK_VOLUME * sizeof(Node));
  std::string out;
  double t_real = 0, t_floor = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    raw.compress(raw_in, out);
    benchmark::DoNotOptimize(out.data());
    t_floor += seconds_since(t0);
    t0 = Clock::now();
    std::string enc = codec.encode(*b);
    benchmark::DoNotOptimize(enc.data());
    // The clock is read while enc is still alive, so freeing it is not charged to the codec.
    t_real += seconds_since(t0);
    bytes = enc.size();
  }
  state.counters["ratio"] = t_real / t_floor;
  state.counters["encode_us"] = t_real / double(state.iterations()) * 1e6;
  state.counters["bytes"] = double(bytes);
  // out holds the compressed nodes, so this is the floor's output size, to set against bytes, not
  // the uncompressed size.
  state.counters["raw_bytes"] = double(out.size());
}
BENCHMARK(BM_Encode)->Repetitions(11)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_Decode(benchmark::State& state) {
  BenchMap w;
  const MapBlock* b = surface_block(w);
  BlockCodec codec(w.reg, 1);
  Compressor raw(1);
  std::string raw_in(reinterpret_cast<const char*>(b->nodes()), BLOCK_VOLUME * sizeof(Node));
  std::string raw_frame, raw_out;
  raw.compress(raw_in, raw_frame);
  const std::string enc = codec.encode(*b);
  // One target block takes every decode, so constructing a block is not part of the time.
  MapBlock out({0, 2, 0});
  double t_real = 0, t_floor = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    raw.decompress(raw_frame, raw_out);
    benchmark::DoNotOptimize(raw_out.data());
    t_floor += seconds_since(t0);
    t0 = Clock::now();
    bool ok = codec.decode(enc, out);
    benchmark::DoNotOptimize(ok);
    t_real += seconds_since(t0);
  }
  state.counters["ratio"] = t_real / t_floor;
  state.counters["decode_us"] = t_real / double(state.iterations()) * 1e6;
}
BENCHMARK(BM_Decode)->Repetitions(11)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
