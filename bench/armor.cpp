// The armor check and recompute with 100 players online, each wearing a full steel set: one
// round of update_armor over every player without a health loss (target: <= 0.5 ms a round)
// and one set_player_armor (target: <= 20 us), each beside an empty loop over the same players
// in the same run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "mods/ferrovel/test_util.h"

namespace {

constexpr int kPlayers = 100;

struct Crowd {
  Crowd() {
    for (int i = 0; i < kPlayers; ++i) {
      const std::string name = "p" + std::to_string(i);
      players.push_back(a.join(name, {double(i % 10) * 3, 1, double(i / 10) * 3}));
      a.wear(name, {"ferrovel:helmet_steel", "ferrovel:chestplate_steel", "ferrovel:leggings_steel",
                    "ferrovel:boots_steel"});
      armor::update_armor(a.w(), players.back());  // the first check records the health
    }
  }
  armor::test::ArmorWorld a;
  std::vector<engine::ObjectHandle> players;
};

void BM_UpdateArmorRound(benchmark::State& state) {
  Crowd c;
  for (auto _ : state)
    for (engine::ObjectHandle p : c.players) armor::update_armor(c.a.w(), p);
  state.counters["players"] = kPlayers;
}
BENCHMARK(BM_UpdateArmorRound)->Unit(benchmark::kMicrosecond);

// The baseline: the same players, each asked only for its health.
void BM_EmptyRound(benchmark::State& state) {
  Crowd c;
  for (auto _ : state)
    for (engine::ObjectHandle p : c.players) benchmark::DoNotOptimize(p.get_hp());
}
BENCHMARK(BM_EmptyRound)->Unit(benchmark::kMicrosecond);

void BM_SetPlayerArmor(benchmark::State& state) {
  Crowd c;
  size_t i = 0;
  for (auto _ : state) armor::set_player_armor(c.a.w(), c.players[i++ % kPlayers]);
}
BENCHMARK(BM_SetPlayerArmor)->Unit(benchmark::kMicrosecond);

void BM_EmptyOnePlayer(benchmark::State& state) {
  Crowd c;
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(c.players[i++ % kPlayers].get_hp());
}
BENCHMARK(BM_EmptyOnePlayer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
