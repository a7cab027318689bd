// Craft matching against a registry of a few hundred recipes, as the player's craft preview
// and every furnace tick ask it.
#include "engine/content/craft.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/content/registry.h"

namespace {

using engine::CraftMethod;
using engine::CraftRecipe;
using engine::ItemStack;

constexpr int kItems = 120;

std::string item_name(int i) {
  return "bench:item" + std::to_string(i);
}

// 240 shaped (a quarter with group ingredients), 60 shapeless, 40 cooking, one tool repair.
void fill(engine::Registry& reg) {
  for (int i = 0; i < kItems; ++i) {
    engine::ItemDef d;
    d.type = engine::ItemType::craft;
    // Makes ten groups of 12 items. For n below 10, item n is in group gn, which grid_of relies
    // on.
    d.groups["g" + std::to_string(i % 10)] = 1;
    reg.register_item(item_name(i), d);
  }
  for (int r = 0; r < 240; ++r) {
    std::vector<std::vector<std::string>> rows(3, std::vector<std::string>(3));
    for (int c = 0; c < 9; ++c) {
      // c % 3 is the column, so the three skipped cells form one whole empty column: r = 137
      // leaves cells 1, 4 and 7 empty. The centre takes a group only if r is a multiple of 4 and
      // the middle column is not the empty one.
      if ((r + c) % 3 == 0) continue;
      rows[size_t(c / 3)][size_t(c % 3)] = (r % 4 == 0 && c == 4)
                                               ? "group:g" + std::to_string(r % 10)
                                               : item_name((r * 7 + c * 13) % kItems);
    }
    reg.register_craft(CraftRecipe::shaped(item_name(r % kItems), rows));
  }
  for (int r = 0; r < 60; ++r)
    reg.register_craft(CraftRecipe::shapeless(
        item_name(r), {item_name((r * 3) % kItems), item_name((r * 5 + 1) % kItems),
                       "group:g" + std::to_string(r % 10)}));
  for (int r = 0; r < 40; ++r)
    reg.register_craft(CraftRecipe::cooking(item_name(r + 1), item_name(r)));
  // The benchmarks pick recipes by index: 0 to 239 are shaped, 240 to 299 shapeless, 300 to 339
  // cooking. Registering another one earlier would shift what they pick.
  reg.register_craft(CraftRecipe::toolrepair(-0.02));
}

std::vector<ItemStack> grid_of(const CraftRecipe& r) {
  std::vector<ItemStack> g(9);
  for (size_t i = 0; i < r.items.size() && i < 9; ++i) {
    std::string name = r.items[i];
    // A group is replaced by the item of the same number: "group:g3" gives bench:item3, a member
    // because 3 % 10 = 3. Blank ingredients leave their cell an empty stack.
    if (name.rfind("group:g", 0) == 0) name = item_name(std::stoi(name.substr(7)));
    if (!name.empty()) g[i] = ItemStack(name, 3);
  }
  return g;
}

void BM_CraftShapedMatch(benchmark::State& state) {
  engine::Registry reg;
  fill(reg);
  const auto g = grid_of(reg.crafts().all()[137]);
  // Besides checking the grid, this query gets the index built before the timed loop. On failure
  // SkipWithError keeps the loop from running.
  if (!reg.crafts().get_craft_result(CraftMethod::normal, 3, g).matched())
    state.SkipWithError("the grid must match");
  for (auto _ : state) {
    auto res = reg.crafts().get_craft_result(CraftMethod::normal, 3, g);
    benchmark::DoNotOptimize(res);
  }
}
BENCHMARK(BM_CraftShapedMatch);

void BM_CraftNoMatch(benchmark::State& state) {
  engine::Registry reg;
  fill(reg);
  auto g = grid_of(reg.crafts().all()[137]);
  // Recipe 137 wants item 103 here and item 119 in cell 0. Replacing both leaves four correct
  // ingredients, so the grid still resembles a real recipe.
  g[8] = ItemStack(item_name(5));  // one stray item
  g[0] = ItemStack(item_name(6));
  for (auto _ : state) {
    auto res = reg.crafts().get_craft_result(CraftMethod::normal, 3, g);
    benchmark::DoNotOptimize(res);
  }
}
BENCHMARK(BM_CraftNoMatch);

void BM_CraftShapelessMatch(benchmark::State& state) {
  engine::Registry reg;
  fill(reg);
  // Index 250 is the shapeless recipe r = 10: item 30, item 51 and group g0. They are laid out in
  // cells 8, 3 and 0, since a shapeless match must not depend on position.
  const CraftRecipe& r = reg.crafts().all()[250];
  std::vector<ItemStack> g(9);
  g[8] = ItemStack(r.items[0]);
  g[3] = ItemStack(r.items[1]);
  g[0] = ItemStack(item_name(std::stoi(r.items[2].substr(7))));
  if (!reg.crafts().get_craft_result(CraftMethod::normal, 3, g).matched())
    state.SkipWithError("the grid must match");
  for (auto _ : state) {
    auto res = reg.crafts().get_craft_result(CraftMethod::normal, 3, g);
    benchmark::DoNotOptimize(res);
  }
}
BENCHMARK(BM_CraftShapelessMatch);

void BM_CookingLookup(benchmark::State& state) {
  engine::Registry reg;
  fill(reg);
  // Item 17 is one of the inputs 0 to 39 that fill gives a cooking recipe.
  const std::vector<ItemStack> src{ItemStack(item_name(17), 10)};
  if (!reg.crafts().get_craft_result(CraftMethod::cooking, 1, src).matched())
    state.SkipWithError("the item must cook");
  for (auto _ : state) {
    auto res = reg.crafts().get_craft_result(CraftMethod::cooking, 1, src);
    benchmark::DoNotOptimize(res);
  }
}
BENCHMARK(BM_CookingLookup);

// The index is rebuilt once after load (and after any late change).
void BM_CraftIndexRebuild(benchmark::State& state) {
  engine::Registry reg;
  fill(reg);
  const std::vector<ItemStack> src{ItemStack(item_name(17))};
  for (auto _ : state) {
    // Forces the next lookup to rebuild, so each iteration costs a rebuild plus one cooking
    // lookup; BM_CookingLookup shows how little or much the latter adds.
    reg.crafts().invalidate();
    auto res = reg.crafts().get_craft_result(CraftMethod::cooking, 1, src);
    benchmark::DoNotOptimize(res);
  }
}
BENCHMARK(BM_CraftIndexRebuild);

}  // namespace

BENCHMARK_MAIN();
