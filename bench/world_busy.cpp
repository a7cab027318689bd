// Whole server steps of the real game on a flat world with one player, beside the step budget
// of 50 ms (a step every 0.05 s of wall time): an idle world, and a busy one with a thousand
// dropped items and twenty furnaces cooking. The counters: ms_per_step and steps_per_s (wall
// time, autosave included) beside budget_ms, and budget_used_pct, the share of the budget one
// step takes (100 is the whole budget).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>

#include "engine/core/log.h"
#include "engine/inventory/metadata.h"
#include "engine/server/world.h"
#include "engine/testing/fixture.h"
#include "mods/carrowby/carrowby.h"
#include "mods/game.h"

namespace {

using engine::Pos;
using engine::test::TestWorld;

constexpr double kStep = 0.05;
constexpr double kBudget = 0.05;
constexpr int kItems = 1024;  // a 32 x 32 grid
constexpr int kItemSpacing = 3;
constexpr int kFurnaces = 20;

engine::test::TestWorldOptions game_world() {
  return {.packages = game_packages(),
          .mapgen = "flat",
          .seed = 2024,
          .use_database = true,  // autosave is part of a real step
          .package_roots = {game_source_dir()}};
}

// Steps the world for the benchmark's iterations and reports the figures beside the budget.
void run_steps(benchmark::State& state, TestWorld& tw) {
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) tw.server().step(kStep);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double per_step = took / double(std::max<int64_t>(1, state.iterations()));
  state.counters["ms_per_step"] = per_step * 1000;
  state.counters["steps_per_s"] = 1 / per_step;
  state.counters["budget_ms"] = kBudget * 1000;
  state.counters["budget_used_pct"] = per_step / kBudget * 100;
}

// A world with one player at the spawn point, its active blocks generated and settled.
void settle(TestWorld& tw) {
  tw.w().log().set_stderr_level(engine::LogLevel::error);  // slow generation steps are expected
  tw.add_player("sam", {0, 9, 0});
  tw.step(40, kStep);
}

void BM_IdleWorldOnePlayer(benchmark::State& state) {
  TestWorld tw(game_world());
  settle(tw);
  run_steps(state, tw);
}
BENCHMARK(BM_IdleWorldOnePlayer)->UseRealTime()->Unit(benchmark::kMillisecond);

void add_busy_things(TestWorld& tw) {
  engine::World& w = tw.w();
  const char* kinds[] = {"grundel:dirt", "grundel:cobble", "grundel:wood", "grundel:sand"};
  // Items spread out so that they do not merge, all within the player's active blocks.
  int half = 32 * kItemSpacing / 2;
  int made = 0;
  for (int i = 0; i < kItems; ++i) {
    int x = -half + (i % 32) * kItemSpacing, z = -half + (i / 32) * kItemSpacing;
    engine::Vec3 pos{double(x), 12.0 + (i % 3), double(z)};
    made += carrowby::spawn_item(w, pos, engine::ItemStack(kinds[i % 4], 1 + i % 5)).valid();
  }
  if (made != kItems) throw std::runtime_error("only " + std::to_string(made) + " items made");
  for (int i = 0; i < kFurnaces; ++i) {
    Pos p{-20 + 2 * i, 9, 20};
    tw.set(p, "grundel:furnace");
    engine::NodeMeta* m = w.meta(p);
    engine::Inventory& inv = m->inventory();
    inv.set_size("src", 1);
    inv.set_size("fuel", 1);
    inv.set_size("dst", 4);
    inv.set_stack("src", 0, engine::ItemStack("grundel:cobble", 99));
    inv.set_stack("fuel", 0, engine::ItemStack("grundel:coal_lump", 99));
  }
}

void BM_BusyWorld(benchmark::State& state) {
  TestWorld tw(game_world());
  settle(tw);
  add_busy_things(tw);
  tw.step(60, kStep);  // items land, furnaces light up
  int burning = 0;
  for (int i = 0; i < kFurnaces; ++i)
    burning += tw.name_at({-20 + 2 * i, 9, 20}) == "grundel:furnace_active";
  if (burning != kFurnaces) state.SkipWithError("the furnaces did not light up");
  run_steps(state, tw);
  state.counters["objects"] = double(tw.w().objects_within({0, 9, 0}, 200).size());
}
BENCHMARK(BM_BusyWorld)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
