// Whole server steps of the real game as a server grows, beside the 50 ms step budget. Each
// configuration runs once and prints the step times' median_ms, p99_ms and max_ms (wall
// time, autosave included):
// - Explore/N: one player moving N nodes a step through new v7 terrain, one step every
//   50 ms of wall time (paced) or back to back (unpaced); chunks_per_s counts the chunks
//   that entered the map per wall second. Targets: no step over 50 ms at 4 nodes a step,
//   none over 100 ms at 16.
// - Players/N: N players 240 nodes apart on a flat world, each with dropped items, a furnace,
//   flowing water and falling sand, measured once their areas are made and the world is 60 s
//   old (the creatures that spawned meanwhile are part of the load). Targets at 50: median
//   <= 3 ms, p99 <= 3x the median, max <= 50 ms; median_x10 (the median against that of 10
//   players) <= 6.
// - Soak/N: N players sharing 2,000 dropped items that never expire, 60 furnaces, water and
//   sand, autosave every 5 s, 24,000 steps, measured once the blocks made while the players
//   joined have unloaded. Targets: median <= 1 ms, p99 <= 2x the median, max <= 20 ms.
// - LavaLake: 257 x 257 x 6 lava sources whose floor is taken away. Target: no step over 50 ms.
// - Memory: bytes of a block of one content (target <= 200), KB per loaded v7 block over
//   45,000 blocks (target <= 10), and resident memory against the live heap after every
//   block unloaded (target <= 2).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/large_pages.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/inventory/metadata.h"
#include "engine/map/map.h"
#include "engine/map/node_pool.h"
#include "engine/server/generation.h"
#include "engine/server/world.h"
#include "engine/testing/fixture.h"
#include "mods/carrowby/carrowby.h"
#include "mods/game.h"

namespace {

using engine::Pos;
using engine::Vec3;
using engine::test::TestWorld;
using Clock = std::chrono::steady_clock;

constexpr double kStep = 0.05;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// Counts the chunks that entered the map (their map-generated callbacks run once each).
struct ChunkCount {
  long n = 0;
};

engine::PackageInfo counting_package() {
  return {"benchcount",
          [](engine::Loader& l) {
            l.register_on_generated(
                [](engine::World& w, Pos, Pos, uint64_t) { ++w.package_state<ChunkCount>().n; });
          },
          {},
          {},
          ""};
}

engine::test::TestWorldOptions game_world(std::string mapgen,
                                          std::vector<std::pair<std::string, std::string>> set) {
  auto packages = game_packages();
  packages.push_back(counting_package());
  // As a server runs: new chunks made on the worker threads (the setting's default).
  set.insert(set.begin(), {"generator_threads", "auto"});
  return {.packages = std::move(packages),
          .settings = std::move(set),
          .mapgen = std::move(mapgen),
          .seed = 2024,
          .use_database = true,
          .package_roots = {game_source_dir()}};
}

struct StepTimes {
  std::vector<double> ms;
  std::string slowest;  // the phases of the slowest step
  void add(double seconds) { ms.push_back(seconds * 1000); }
  // A step and what its phases took, kept when it is the slowest so far.
  void add(double seconds, const engine::Server& server) {
    if (ms.empty() || seconds * 1000 > *std::max_element(ms.begin(), ms.end())) {
      auto phases = server.phase_times();
      std::sort(phases.begin(), phases.end(),
                [](const auto& a, const auto& b) { return a.second > b.second; });
      slowest.clear();
      for (size_t i = 0; i < phases.size() && i < 3; ++i)
        slowest += (i ? ", " : "slowest step: ") + std::string(phases[i].first) + " " +
                   std::to_string(int(phases[i].second * 1000)) + " ms";
    }
    add(seconds);
  }
  double quantile(double q) const {
    if (ms.empty()) return 0;
    std::vector<double> s = ms;
    std::sort(s.begin(), s.end());
    size_t i = std::min(s.size() - 1, size_t(std::ceil(q * double(s.size()))) - (q > 0 ? 1 : 0));
    return s[i];
  }
  void report(benchmark::State& state) const {
    state.counters["median_ms"] = quantile(0.5);
    state.counters["p99_ms"] = quantile(0.99);
    state.counters["max_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    state.counters["steps"] = double(ms.size());
    state.SetLabel(slowest);
  }
};

void timed_step(TestWorld& tw, StepTimes& times) {
  auto t0 = Clock::now();
  tw.server().step(kStep);
  times.add(seconds_since(t0), tw.server());
}

void quiet(TestWorld& tw) {
  // Slow steps are what is measured here; their warnings would only clutter the output.
  tw.w().log().set_stderr_level(engine::LogLevel::error);
}

// ---- exploration ----

void BM_Explore(benchmark::State& state) {
  const int speed = int(state.range(0));
  const bool paced = state.range(1) != 0;
  for (auto _ : state) {
    TestWorld tw(game_world("v7", {}));
    quiet(tw);
    engine::ObjectHandle p = tw.add_player("sam", {0, 20, 0});
    // The spawn area first, as a server has it before anyone walks off.
    for (int i = 0; i < 100; ++i) tw.server().step(kStep);
    long chunks0 = tw.w().package_state<ChunkCount>().n;
    StepTimes times;
    auto start = Clock::now();
    const int steps = 400;
    for (int i = 0; i < steps; ++i) {
      p.set_pos({double(speed) * (i + 1), 20, 0});
      timed_step(tw, times);
      if (paced)
        std::this_thread::sleep_until(start + std::chrono::duration<double>(kStep * (i + 1)));
    }
    double wall = seconds_since(start);
    times.report(state);
    state.counters["chunks_per_s"] = double(tw.w().package_state<ChunkCount>().n - chunks0) / wall;
  }
}
BENCHMARK(BM_Explore)
    ->ArgNames({"nodes_per_step", "paced"})
    ->Args({4, 1})
    ->Args({16, 1})
    ->Args({16, 0})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// ---- many players ----

// A place for a player: its items, a furnace burning, a water source and a sand column.
void load_around(TestWorld& tw, Pos c, int items, int furnaces) {
  engine::World& w = tw.w();
  const char* kinds[] = {"grundel:dirt", "grundel:cobble", "grundel:wood", "grundel:sand"};
  for (int i = 0; i < items; ++i) {
    Vec3 pos{double(c.x - 20 + (i % 14) * 3), double(c.y + 3 + i % 3),
             double(c.z - 20 + (i / 14) * 3)};
    carrowby::spawn_item(w, pos, engine::ItemStack(kinds[i % 4], 1 + i % 5));
  }
  for (int i = 0; i < furnaces; ++i) {
    Pos f{c.x - 10 + 2 * (i % 10), c.y, c.z + 12 + 2 * (i / 10)};
    w.set_node(f, "grundel:furnace");
    engine::Inventory& inv = w.meta(f)->inventory();
    inv.set_size("src", 1);
    inv.set_size("fuel", 1);
    inv.set_size("dst", 4);
    inv.set_stack("src", 0, engine::ItemStack("grundel:cobble", 99));
    inv.set_stack("fuel", 0, engine::ItemStack("grundel:coal_lump", 99));
  }
  w.set_node({c.x + 12, c.y, c.z - 12}, "grundel:water_source");
  for (int y = 0; y < 4; ++y) w.set_node({c.x - 12, c.y + 10 + y, c.z - 12}, "grundel:sand");
}

// Drops sand again now and then, so that falling nodes are part of the steady load.
void drop_sand(TestWorld& tw, const std::vector<Pos>& centres, int round) {
  for (const Pos& c : centres)
    tw.w().set_node({c.x - 14 + round % 8, c.y + 12, c.z - 14}, "grundel:sand");
}

std::vector<Pos> player_grid(int n, int spacing) {
  std::vector<Pos> out;
  int side = int(std::ceil(std::sqrt(double(n))));
  for (int i = 0; i < n; ++i) out.push_back({(i % side) * spacing, 9, (i / side) * spacing});
  return out;
}

// Joins the players and waits for their areas to be there and every chunk wanted to be made:
// what is measured is the load, not the tail of the generation.
void join_all(TestWorld& tw, const std::vector<Pos>& centres) {
  for (size_t i = 0; i < centres.size(); ++i) {
    Pos c = centres[i];
    tw.add_player("p" + std::to_string(i), Vec3(c));
  }
  for (int i = 0; i < 4000; ++i) {
    tw.server().step(kStep);
    bool all = true;
    for (const Pos& c : centres)
      all = all && tw.w().is_loaded(c + Pos{40, -40, 40}) && tw.w().is_loaded(c - Pos{40, 0, 40});
    if (all && i > 20 && engine::generation_idle(tw.w())) break;
  }
}

// Creatures spawn as game time passes: every configuration is measured at the same age of its
// world, whatever its players' areas took to be made.
constexpr double kWorldAge = 60;

void age_world(TestWorld& tw) {
  while (tw.w().game_time() < kWorldAge) tw.server().step(kStep);
}

// n players 240 nodes apart, each with dropped items, a furnace, water and falling sand.
StepTimes run_players(int n) {
  TestWorld tw(game_world("flat", {}));
  quiet(tw);
  std::vector<Pos> centres = player_grid(n, 240);
  join_all(tw, centres);
  age_world(tw);
  for (const Pos& c : centres) load_around(tw, c, 40, 1);
  for (int i = 0; i < 200; ++i) tw.server().step(kStep);  // items land, furnaces light up
  StepTimes times;
  for (int i = 0; i < 1200; ++i) {
    if (i % 100 == 0) drop_sand(tw, centres, i / 100);
    timed_step(tw, times);
  }
  return times;
}

void BM_Players(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) run_players(n).report(state);
}
BENCHMARK(BM_Players)
    ->ArgName("players")
    ->Arg(10)
    ->Arg(20)
    ->Arg(50)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// How the median grows from 10 to 50 players. On a shared machine one run's median moves by a
// third from one minute to the next, so the two sides are measured in pairs, one right after
// the other, and the pairs' middle ratio is the figure.
void BM_PlayersGrowth(benchmark::State& state) {
  constexpr int kPairs = 3;
  for (auto _ : state) {
    std::vector<double> ratios;
    for (int k = 0; k < kPairs; ++k) {
      const double m10 = run_players(10).quantile(0.5);
      const double m50 = run_players(50).quantile(0.5);
      ratios.push_back(m10 > 0 ? m50 / m10 : 0);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["median_x10"] = ratios[kPairs / 2];
    state.counters["lowest_x10"] = ratios.front();
    state.counters["highest_x10"] = ratios.back();
  }
}
BENCHMARK(BM_PlayersGrowth)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- the long soak ----

// The blocks made while the players joined, outside their areas, unload once unload_timeout
// has passed since they were made: thousands a step for a while, a one-off after a start
// that the soak's steady state does not include.
void settle_unloads(TestWorld& tw, double joined_at) {
  engine::World& w = tw.w();
  double timeout = w.settings().get_number("unload_timeout").value_or(30);
  // Two sweeps of the unload pass beyond the timeout (a sweep is a tenth of it, at least 1 s).
  double until = joined_at + timeout + 2 * std::max(1.0, timeout / 10);
  while (w.game_time() < until) tw.server().step(kStep);
}

void BM_Soak(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    TestWorld tw(game_world("flat", {{"item_entity_ttl", "0"}, {"autosave_interval", "5"}}));
    quiet(tw);
    std::vector<Pos> centres = player_grid(n, 240);
    join_all(tw, centres);
    const double joined_at = tw.w().game_time();
    int items = 2000, furnaces = 60;
    for (int i = 0; i < n; ++i) {
      int mine = items / n + (i < items % n), ovens = furnaces / n + (i < furnaces % n);
      load_around(tw, centres[size_t(i)], mine, ovens);
    }
    for (int i = 0; i < 200; ++i) tw.server().step(kStep);
    settle_unloads(tw, joined_at);
    StepTimes times;
    for (int i = 0; i < 24000; ++i) {
      if (i % 400 == 0) drop_sand(tw, centres, i / 400);
      timed_step(tw, times);
    }
    times.report(state);
  }
}
BENCHMARK(BM_Soak)->ArgName("players")->Arg(3)->Arg(16)->Iterations(1)->UseRealTime()->Unit(
    benchmark::kMillisecond);

// ---- the drained lava lake ----

void BM_LavaLake(benchmark::State& state) {
  for (auto _ : state) {
    TestWorld tw(game_world("flat", {}));
    quiet(tw);
    engine::World& w = tw.w();
    const Pos lo{0, 30, 0}, hi{256, 35, 256};
    w.generate_area(lo - Pos{16, 32, 16}, hi + Pos{16, 16, 16});
    w.activate_area({128, 30, 128}, 9);
    for (int i = 0; i < 5; ++i) tw.server().step(kStep);
    engine::MapBuffer buf = w.read_buffer(lo - Pos{0, 1, 0}, hi);
    engine::content_t lava = w.content_id("grundel:lava_source");
    engine::content_t stone = w.content_id("grundel:stone");
    const engine::VoxelArea& a = buf.area();
    for (int z = lo.z; z <= hi.z; ++z)
      for (int x = lo.x; x <= hi.x; ++x) {
        buf.content()[a.index(x, lo.y - 1, z)] = stone;
        for (int y = lo.y; y <= hi.y; ++y) buf.content()[a.index(x, y, z)] = lava;
      }
    w.write_buffer(buf);
    if (w.find_nodes_in_area(lo, lo, {"grundel:lava_source"}).positions.empty())
      state.SkipWithError("the lake was not made");
    for (int i = 0; i < 100; ++i) tw.server().step(kStep);
    // The floor goes: the lake hangs over air.
    engine::MapBuffer floor = w.read_buffer(lo - Pos{0, 1, 0}, Pos{hi.x, lo.y - 1, hi.z});
    for (auto& c : floor.content())
      if (c == stone) c = engine::CONTENT_AIR;
    w.write_buffer(floor);
    StepTimes times;
    for (int i = 0; i < 400; ++i) timed_step(tw, times);
    times.report(state);
  }
}
BENCHMARK(BM_LavaLake)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- memory ----

// The heap in use plus the node arrays handed out (they are mapped apart from the heap).
size_t live_heap() {
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd +
         engine::node_pool::stats().in_use * engine::node_pool::ARRAY_BYTES;
}

size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * size_t(sysconf(_SC_PAGESIZE));
}

void BM_Memory(benchmark::State& state) {
  for (auto _ : state) {
    TestWorld tw(game_world("v7", {{"unload_timeout", "0"}}));
    quiet(tw);
    engine::World& w = tw.w();
    engine::Map& map = w.map();
    // Blocks of one content.
    const int uniform = 20000;
    size_t before = live_heap();
    for (int i = 0; i < uniform; ++i)
      map.create_block({i % 100, 1000 + i / 10000, (i / 100) % 100},
                       engine::Node{engine::CONTENT_AIR, 0, 0});
    state.counters["uniform_block_bytes"] = double(live_heap() - before) / uniform;
    for (int i = 0; i < uniform; ++i)
      map.remove_block({i % 100, 1000 + i / 10000, (i / 100) % 100});

    // 45,000 v7 blocks: 9 x 5 x 8 chunks of 125 blocks.
    before = live_heap();
    size_t blocks0 = map.block_count();
    w.generate_area({-32, -192, -32}, {8 * 80 + 47, 2 * 80 + 47, 7 * 80 + 47});
    size_t blocks = map.block_count() - blocks0;
    state.counters["v7_blocks"] = double(blocks);
    state.counters["v7_block_kb"] = double(live_heap() - before) / double(blocks) / 1024;

    // Everything saved and unloaded: what the process keeps against what it uses.
    for (int i = 0; i < 400 && map.block_count() > 0; ++i) tw.server().step(kStep);
    state.counters["left_blocks"] = double(map.block_count());
    state.counters["rss_mb"] = double(resident_bytes()) / 1e6;
    state.counters["live_heap_mb"] = double(live_heap()) / 1e6;
    state.counters["rss_per_heap"] = double(resident_bytes()) / double(live_heap());
  }
}
BENCHMARK(BM_Memory)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// Run as the server program runs: its heap on large pages where the system offers them.
int main(int argc, char** argv) {
  engine::large_pages::restart_if_useful(argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
