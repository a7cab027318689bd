// The creative inventory over 2,000 items: rebuilding a player's list (beside a plain scan
// of the same names with a sort, in the same run) and one page-turn submission.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/content/registry.h"
#include "engine/server/client.h"
#include "engine/testing/fixture.h"
#include "mods/mordak/mordak.h"

namespace {

constexpr int kItems = 2000;

void bench_items(engine::Loader& l) {
  // 7919 shares no factor with 2,000, so i * 7919 % 2000 takes each value once and no name
  // repeats: i = 1 gives item_1919, i = 2 gives item_1838. The largest product, about 15.8
  // million, fits an int.
  for (int i = 0; i < kItems; ++i) {
    engine::ItemDef d;
    d.description = "Item " + std::to_string(i);
    // Hides 40 items (i = 0, 50, 100 and so on), whose name numbers are multiples of 50 too, and
    // leaves 1,960 to list.
    if (i % 50 == 0) d.groups["not_in_creative_inventory"] = 1;
    // Registered out of name order, as packages do.
    l.register_craftitem("bench:item_" + std::to_string((i * 7919) % kItems), std::move(d));
  }
}

engine::test::TestWorldOptions bench_world() {
  return {.packages = {{"bench", bench_items, {}, {}, ""},
                       {"mordak", mordak::load, {}, {}, "mods/mordak"}},
          .settings = {{"creative_mode", "true"}}};
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CreativeUpdate(benchmark::State& state) {
  engine::test::TestWorld tw(bench_world());
  tw.add_player("sam");
  // The argument is only a flag. "item_1" matches the numbers 1, 10 to 19, 100 to 199 and 1000 to
  // 1999, which is 1,111 names; 22 of them are hidden, hence 1,089.
  const std::optional<std::string> filter =
      state.range(0) ? std::optional<std::string>("item_1") : std::nullopt;
  const engine::Registry& reg = tw.w().registry();
  double t_update = 0, t_scan = 0;
  size_t listed = 0, scanned = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    mordak_inventory::update(tw.w(), "sam", filter);
    t_update += seconds_since(t0);
    // Read after the update's time is taken, so fetching the record is not charged to it.
    listed = size_t(mordak_inventory::record(tw.w(), "sam")->size);

    t0 = std::chrono::steady_clock::now();
    std::vector<std::string> names;
    for (const std::string& name : reg.registration_order()) {
      const engine::ItemDef* def = reg.item(name);
      // These conditions have to select as many items as the update lists, or the count check
      // after the loop reports an error.
      if (def->description.empty() ||
          engine::group_of(def->groups, "not_in_creative_inventory") == 1)
        continue;
      if (filter && name.find(*filter) == std::string::npos) continue;
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    scanned = names.size();
    benchmark::DoNotOptimize(names);
    t_scan += seconds_since(t0);
  }
  if (listed != scanned) state.SkipWithError("the list and the scan must agree");
  const double n = double(state.iterations());
  state.counters["update_us"] = t_update / n * 1e6;
  state.counters["scan_sort_us"] = t_scan / n * 1e6;
  state.counters["ratio"] = t_scan > 0 ? t_update / t_scan : 0;
  state.counters["items"] = double(listed);
}
// 0: no filter (1,960 items); 1: "item_1" (1,089 items).
BENCHMARK(BM_CreativeUpdate)->Arg(0)->Arg(1);

void BM_CreativePageTurn(benchmark::State& state) {
  engine::test::TestWorld tw(bench_world());
  tw.add_player("sam");
  engine::Client sam = tw.client("sam");
  const engine::Fields next{{"mordak_next", "1"}};
  // One clock reading spans the whole loop, so turn_us is a mean that includes the loop's own
  // small overhead. Nothing is reset between turns: each submission acts on the state the one
  // before it left.
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    engine::ActionResult r = sam.submit_window("", next);
    benchmark::DoNotOptimize(r);
  }
  state.counters["turn_us"] = seconds_since(t0) / double(state.iterations()) * 1e6;
  state.counters["start"] = mordak_inventory::record(tw.w(), "sam")->start;
}
BENCHMARK(BM_CreativePageTurn);

}  // namespace

BENCHMARK_MAIN();
