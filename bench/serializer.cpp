// Serialize and deserialize of saved records: a dropped item and a bigger nested table.
#include <benchmark/benchmark.h>

#include "engine/core/value.h"

namespace {

// Builds two sample records and times turning them into text and reading that text back, one
// direction per benchmark. The record is built before the shared loop starts and passed in by
// reference, so its construction is not timed.
engine::Value dropped_item() {
  engine::Value v = engine::Value::table();
  v.set("itemstring", "grundel:cobble 37");
  v.set("age", 143.25);
  v.set("dropped_by", "player_one");
  return v;
}

// A queue-like record: a list of 64 entries, each with a position, names and flags.
engine::Value nested_table() {
  engine::Value root = engine::Value::table();
  engine::Value list = engine::Value::table();
  for (int i = 0; i < 64; ++i) {
    engine::Value e = engine::Value::table();
    e["pos"] = engine::Value::table();
    // Needs the table assigned to "pos" just above, which these calls then fill in place.
    e["pos"].set("x", i * 3 - 100);
    e["pos"].set("y", 12);
    // Mixes negative and fractional numbers into the record: i = 3 gives x = -91 and z = -1.5.
    e["pos"].set("z", -i * 0.5);
    e.set("func", "ulvaric:action_on");
    e.set("time", 1000.125 + i);
    e.set("priority", i % 5);
    e.set("owner", "somebody\twith \"quotes\"");
    e.set("params", engine::Value::list({i, "on", true}));
    list.push_back(e);
  }
  root.set("actions", list);
  root.set("version", 3);
  return root;
}

void serialize_bench(benchmark::State& state, const engine::Value& v) {
  size_t bytes = 0;
  for (auto _ : state) {
    std::string s = engine::serialize(v);
    // Adds up the length of every text produced, so the total needs no multiplying by the
    // iterations later.
    bytes += s.size();
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void deserialize_bench(benchmark::State& state, const engine::Value& v) {
  // Made once ahead of the loop, so that only the reading is timed.
  const std::string text = engine::serialize(v);
  for (auto _ : state) {
    auto back = engine::deserialize(text);
    // An empty result marks the run as failed, so a quick refusal cannot pass for a good time.
    if (!back) state.SkipWithError("the text did not read back");
    benchmark::DoNotOptimize(back);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_SerializeDroppedItem(benchmark::State& state) {
  serialize_bench(state, dropped_item());
}
void BM_DeserializeDroppedItem(benchmark::State& state) {
  deserialize_bench(state, dropped_item());
}
void BM_SerializeNested(benchmark::State& state) {
  serialize_bench(state, nested_table());
}
void BM_DeserializeNested(benchmark::State& state) {
  deserialize_bench(state, nested_table());
}

BENCHMARK(BM_SerializeDroppedItem);
BENCHMARK(BM_DeserializeDroppedItem);
BENCHMARK(BM_SerializeNested);
BENCHMARK(BM_DeserializeNested);

}  // namespace

BENCHMARK_MAIN();
