// The inventory interface on a registry of 2,000 items: filtering the item browser (beside a
// plain lower-case substring scan over the same names and descriptions, in the same run),
// building the craft guide's window, and the first build of the recipe index of the whole
// game. Counters: filter_us, scan_us and ratio (filter / scan); guide_us; build_ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/testing/fixture.h"
#include "mods/game.h"
#include "mods/gannock/gannock.h"
#include "mods/lirrow/lirrow.h"

namespace {

// A multiple of kGroups, so the modulo in bench_items puts exactly 100 items in each group.
constexpr int kItems = 2000;
constexpr int kGroups = 20;

std::string item_name(int i) {
  return "bench:item" + std::to_string(i);
}

// 2,000 items in 20 groups, one in ten described as stone; 1,200 shaped recipes with group
// ingredients and 200 cooking ones.
void bench_items(engine::Loader& l) {
  for (int i = 0; i < kItems; ++i) {
    engine::ItemDef d;
    // Multiples of ten get the suffix, so 200 of the 2,000 descriptions match the "Stone" filter
    // while no item name does.
    d.description = "Bench item " + std::to_string(i) + (i % 10 == 0 ? " of Stone" : "");
    d.groups["g" + std::to_string(i % kGroups)] = 1;
    l.register_craftitem(item_name(i), std::move(d));
  }
  for (int r = 0; r < 1200; ++r) {
    std::vector<std::vector<std::string>> rows(3, std::vector<std::string>(3));
    for (int c = 0; c < 9; ++c) {
      // Leaves two or three of the nine cells empty, depending on r. When r is a multiple of 4 the
      // gaps are cells 0, 4 and 8, so those recipes lose their centre and with it the group
      // ingredient.
      if ((r + c) % 4 == 0) continue;
      // The centre cell takes a group, the others an item spread over the whole range. For r = 1,
      // cell 0 is item7, cell 4 is group:g1 and cell 8 is item111 (7 + 104).
      rows[size_t(c / 3)][size_t(c % 3)] =
          c == 4 ? "group:g" + std::to_string(r % kGroups) : item_name((r * 7 + c * 13) % kItems);
    }
    // r stays below kItems, so item0 to item1199 are each the output of one shaped recipe.
    l.register_craft(engine::CraftRecipe::shaped(item_name(r % kItems), rows));
  }
  for (int r = 0; r < 200; ++r)
    l.register_craft(engine::CraftRecipe::cooking(item_name(r + 1), item_name(r + 1000)));
}

engine::test::TestWorldOptions bench_world() {
  return {.packages = {{"bench", bench_items, {}, {}, ""},
                       {"lirrow", lirrow::load, {}, {}, "mods/lirrow"},
                       {"gannock", gannock::load, {"lirrow"}, {}, "mods/gannock"}}};
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ApplyFilter(benchmark::State& state) {
  engine::test::TestWorld tw(bench_world());
  tw.add_player("sam");
  tw.w().grant_privilege("sam", "creative");  // every item is a candidate
  const std::string filter = state.range(0) ? "Stone" : "";
  const engine::Registry& reg = tw.w().registry();
  double t_filter = 0, t_scan = 0;
  size_t found = 0, scanned = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    gannock::apply_filter(tw.w(), "sam", filter, "recipe");
    t_filter += seconds_since(t0);
    // Read after the clock has stopped, so fetching the result list is not charged to the filter.
    found = gannock::player_state(tw.w(), "sam").filtered_items_list.size();

    t0 = std::chrono::steady_clock::now();
    // Lowering the filter is part of the timed scan, but happens once per pass and not once per
    // item.
    const std::string lower = engine::to_lower(filter);
    scanned = 0;
    for (const std::string& name : reg.registration_order()) {
      const engine::ItemDef* def = reg.item(name);
      // The description is lowered only if the name did not match. With "Stone" the bench items'
      // names never match, so both strings are lowered for them.
      if (engine::to_lower(name).find(lower) != std::string::npos ||
          engine::to_lower(def->description).find(lower) != std::string::npos)
        ++scanned;
    }
    benchmark::DoNotOptimize(scanned);
    t_scan += seconds_since(t0);
  }
  // Compares the counts of the last iteration only, and not which items were found.
  if (found != scanned) state.SkipWithError("the filter and the scan must agree");
  const double n = double(state.iterations());
  state.counters["filter_us"] = t_filter / n * 1e6;
  state.counters["scan_us"] = t_scan / n * 1e6;
  state.counters["ratio"] = t_scan > 0 ? t_filter / t_scan : 0;
  state.counters["items"] = double(found);
}
// 1: "Stone" (one item in ten); 0: the empty filter (every item).
BENCHMARK(BM_ApplyFilter)->Arg(1)->Arg(0);

void BM_CraftGuideFormspec(benchmark::State& state) {
  engine::test::TestWorld tw(bench_world());
  tw.add_player("sam");
  tw.w().grant_privilege("sam", "give");
  // Goes through the player's window input, so that the guide has a selected item before timing
  // starts.
  tw.client("sam").submit_window(
      "", {{"item_button_recipe_" + gannock::mangle_for_formspec(item_name(5)), "1"}});
  if (gannock::player_state(tw.w(), "sam").current_item != item_name(5))
    state.SkipWithError("the guide must show the item");
  size_t bytes = 0;
  // One clock reading spans the whole loop, unlike the other two benchmarks, so anything added to
  // the loop body counts towards guide_us.
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::string f = gannock::get_formspec(tw.w(), "sam", "craftguide");
    bytes = f.size();
    benchmark::DoNotOptimize(f);
  }
  state.counters["guide_us"] = seconds_since(t0) / double(state.iterations()) * 1e6;
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_CraftGuideFormspec);

void BM_CraftsForFirstBuild(benchmark::State& state) {
  engine::test::TestWorld tw({.packages = game_packages(), .package_roots = {game_source_dir()}});
  // Set once the world exists, so it does not affect what is logged while the world is being
  // built.
  tw.w().log().set_stderr_level(engine::LogLevel::error);
  double took = 0;
  size_t items = 0;
  for (auto _ : state) {
    // Done before the clock starts, so discarding the previous iteration's index stays out of
    // build_ms. Without the reset, later iterations would not measure a first build.
    gannock::state(tw.w()).index.reset();  // as before the first use
    auto t0 = std::chrono::steady_clock::now();
    items = gannock::crafts_for(tw.w()).recipe.size();
    took += seconds_since(t0);
  }
  state.counters["build_ms"] = took / double(state.iterations()) * 1e3;
  state.counters["items_with_recipes"] = double(items);
}
BENCHMARK(BM_CraftsForFirstBuild);

}  // namespace

BENCHMARK_MAIN();
