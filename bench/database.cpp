// Saving and loading map blocks through the persistence layer, against the floor of what any
// saver must do: compress the same node bytes and insert (or read and decompress) them with
// plain prepared SQLite statements. The counters give our time over the floor's.
#include "engine/map/database.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/map/map.h"
#include "engine/map/persistence.h"

namespace {

using namespace engine;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("bench-db-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The plain SQLite side: same pragmas and table shape as the world database.
class RawDb {
 public:
  explicit RawDb(const std::string& path) {
    sqlite3_open(path.c_str(), &db_);
    sqlite3_exec(db_,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE IF NOT EXISTS blocks(pos INTEGER PRIMARY KEY, data BLOB NOT NULL)",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO blocks(pos, data) VALUES(?1, ?2)", -1, &put_,
                       nullptr);
    sqlite3_prepare_v2(db_, "SELECT data FROM blocks WHERE pos = ?1", -1, &get_, nullptr);
  }
  ~RawDb() {
    sqlite3_finalize(put_);
    sqlite3_finalize(get_);
    sqlite3_close(db_);
  }
  void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  void put(int64_t key, const std::string& data) {
    sqlite3_bind_int64(put_, 1, key);
    sqlite3_bind_blob(put_, 2, data.data(), int(data.size()), SQLITE_STATIC);
    sqlite3_step(put_);
    sqlite3_reset(put_);
  }
  // Reads and decompresses one row into out; answers the decompressed size.
  size_t get(int64_t key, std::string& out) {
    sqlite3_bind_int64(get_, 1, key);
    size_t n = 0;
    if (sqlite3_step(get_) == SQLITE_ROW) {
      const void* p = sqlite3_column_blob(get_, 0);
      size_t len = size_t(sqlite3_column_bytes(get_, 0));
      unsigned long long size = ZSTD_getFrameContentSize(p, len);
      if (size != ZSTD_CONTENTSIZE_ERROR && size != ZSTD_CONTENTSIZE_UNKNOWN) {
        out.resize(size_t(size));
        n = ZSTD_decompress(out.data(), out.size(), p, len);
      }
    }
    sqlite3_reset(get_);
    return n;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* put_ = nullptr;
  sqlite3_stmt* get_ = nullptr;
};

// Terrain: stone with ores, dirt and grass under open air. The surface height in node
// coordinates comes from `surface`.
template <class Surface>
void fill_terrain(MapBlock& b, const Registry& reg, uint32_t seed, Surface surface) {
  content_t stone = reg.id("bench:stone"), dirt = reg.id("bench:dirt"),
            grass = reg.id("bench:grass"), ore = reg.id("bench:ore"), air = CONTENT_AIR;
  std::mt19937 rng(seed);
  Pos o = b.origin();
  for (int z = 0; z < 16; ++z)
    for (int x = 0; x < 16; ++x) {
      int h = surface(o.x + x, o.z + z) - o.y;
      for (int y = 0; y < 16; ++y) {
        content_t c = y < h - 3 ? stone : y < h ? dirt : y == h ? grass : air;
        if (c == stone && rng() % 40 == 0) c = ore;
        uint8_t light = c == air ? 0xf5 : (y == h ? 0x03 : 0);
        b.set_node(local_index(x, y, z), Node{c, light, uint8_t(c == grass ? rng() % 4 : 0)});
      }
    }
  b.generated = true;
  b.light_computed = true;
  b.mark_modified(MOD_GENERATED);
}

// The hard case for a saver: the surface crosses every block, so none is uniform.
void fill_surface_block(MapBlock& b, const Registry& reg, uint32_t seed) {
  fill_terrain(b, reg, seed, [&](int x, int z) {
    return b.origin().y + 4 + int((uint32_t(x * 3 + z * 5) + seed) % 8);
  });
}

// A generated chunk as the map has it: rolling ground at about y = 40 in an 80 node tall
// chunk, so that there are blocks underground, at the surface and in the open air.
void fill_world_block(MapBlock& b, const Registry& reg, uint32_t seed) {
  fill_terrain(b, reg, seed, [](int x, int z) { return 38 + (x / 3 + z / 4) % 6; });
}

// The bytes a saver has to write at least: the node array itself.
std::string raw_nodes(const MapBlock& b) {
  return std::string(reinterpret_cast<const char*>(b.nodes()), sizeof(Node) * BLOCK_VOLUME);
}

struct BenchWorld {
  explicit BenchWorld(const std::string& path) {
    for (const char* n : {"bench:stone", "bench:dirt", "bench:grass", "bench:ore"}) {
      NodeDef d;
      reg.register_node(n, d);
    }
    log.set_stderr_level(LogLevel::error);
    db.open(path);
    p = std::make_unique<Persistence>(map, db, reg, log);
  }
  Registry reg;
  Log log;
  Map map{reg};
  Database db;
  std::unique_ptr<Persistence> p;
};

void BM_SaveChangedBlocks(benchmark::State& state) {
  TempFolder dir;
  BenchWorld w(dir.file("world.db"));
  RawDb raw(dir.file("raw.db"));
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  std::vector<MapBlock*> blocks;
  for (int i = 0; i < 1000; ++i) {
    MapBlock* b = w.map.create_block({i % 10, i / 100, (i / 10) % 10});
    fill_surface_block(*b, w.reg, uint32_t(i));
    blocks.push_back(b);
  }
  std::string packed(ZSTD_compressBound(sizeof(Node) * BLOCK_VOLUME), '\0');
  double ours = 0, floor = 0;
  for (auto _ : state) {
    for (MapBlock* b : blocks) b->mark_modified(MOD_NODE);
    auto t = Clock::now();
    bool ok = w.p->save_all();
    ours += seconds_since(t);
    benchmark::DoNotOptimize(ok);

    t = Clock::now();
    raw.exec("BEGIN");
    for (MapBlock* b : blocks) {
      std::string bytes = raw_nodes(*b);
      packed.resize(ZSTD_compressBound(bytes.size()));
      size_t n =
          ZSTD_compressCCtx(cctx, packed.data(), packed.size(), bytes.data(), bytes.size(), 1);
      packed.resize(n);
      raw.put(block_key(b->pos()), packed);
    }
    raw.exec("COMMIT");
    floor += seconds_since(t);
  }
  ZSTD_freeCCtx(cctx);
  state.counters["ours_ms"] = ours * 1000 / double(state.iterations());
  state.counters["raw_ms"] = floor * 1000 / double(state.iterations());
  state.counters["ratio"] = floor > 0 ? ours / floor : 0;
}
BENCHMARK(BM_SaveChangedBlocks)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true);

// An autosave round of 10,000 changed blocks while the world goes on: every step changes a
// node in 20 blocks (the first change of a block the round still reads copies its nodes) and
// runs the save part of the step. The counters give the longest such step over whole rounds
// (the target is at most 5 ms), the time a round takes to be written, and the steps it spans.
void BM_AutosaveRound(benchmark::State& state) {
  constexpr int kBlocks = 10000;
  constexpr int kChangesPerStep = 20;
  TempFolder dir;
  BenchWorld w(dir.file("world.db"));
  w.p->config().autosave_interval = 1e9;
  std::vector<MapBlock*> blocks;
  for (int i = 0; i < kBlocks; ++i) {
    MapBlock* b = w.map.create_block({i % 25, i / 625, (i / 25) % 25});
    fill_surface_block(*b, w.reg, uint32_t(i));
    blocks.push_back(b);
  }
  w.p->save_all();
  std::mt19937 rng(7);
  content_t stone = w.reg.id("bench:stone");
  double longest = 0, longest_cpu = 0, round_time = 0;
  size_t steps = 0, rounds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (MapBlock* b : blocks) b->mark_modified(MOD_NODE);
    state.ResumeTiming();
    w.p->config().autosave_interval = 0;  // the round starts at the next step
    auto started = Clock::now();
    bool began = false;
    for (;;) {
      auto t = Clock::now();
      double cpu0 = thread_cpu_seconds();
      for (int k = 0; k < kChangesPerStep; ++k) {
        MapBlock* b = blocks[rng() % blocks.size()];
        b->set_node(uint16_t(rng() % BLOCK_VOLUME), Node{stone, 0, 0});
        b->mark_modified(MOD_NODE);
      }
      w.p->save_step(0.05);
      longest = std::max(longest, seconds_since(t));
      longest_cpu = std::max(longest_cpu, thread_cpu_seconds() - cpu0);
      ++steps;
      if (!began) {
        began = true;
        w.p->config().autosave_interval = 1e9;  // one round
      } else if (!w.p->round_in_progress()) {
        break;
      }
      // A step's worth of other work, so that the round spans steps as in the server.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    round_time += seconds_since(started);
    ++rounds;
  }
  state.counters["longest_step_ms"] = longest * 1000;
  // The same on the step thread's own clock: a busy machine may hold the thread off the CPU
  // in the middle of any step.
  state.counters["longest_step_cpu_ms"] = longest_cpu * 1000;
  state.counters["round_ms"] = round_time * 1000 / double(rounds);
  state.counters["steps_per_round"] = double(steps) / double(rounds);
}
BENCHMARK(BM_AutosaveRound)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

template <void (*Fill)(MapBlock&, const Registry&, uint32_t)>
void BM_LoadChunk(benchmark::State& state) {
  TempFolder dir;
  BenchWorld w(dir.file("world.db"));
  RawDb raw(dir.file("raw.db"));
  std::vector<Pos> chunk;
  for (int z = 0; z < 5; ++z)
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) chunk.push_back({x, y, z});
  raw.exec("BEGIN");
  for (size_t i = 0; i < chunk.size(); ++i) {
    MapBlock* b = w.map.create_block(chunk[i]);
    Fill(*b, w.reg, uint32_t(i));
    raw.put(block_key(chunk[i]), [&] {
      std::string bytes = raw_nodes(*b);
      std::string out(ZSTD_compressBound(bytes.size()), '\0');
      out.resize(ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 1));
      return out;
    }());
  }
  raw.exec("COMMIT");
  w.p->save_all();
  for (Pos bp : chunk) w.map.take_block(bp);
  std::string buf;
  double ours = 0, floor = 0;
  for (auto _ : state) {
    auto t = Clock::now();
    size_t loaded = 0;
    for (Pos bp : chunk) loaded += w.map.load_block(bp) != nullptr;
    ours += seconds_since(t);
    benchmark::DoNotOptimize(loaded);

    t = Clock::now();
    size_t bytes = 0;
    raw.exec("BEGIN");  // the world database also shares one read transaction
    for (Pos bp : chunk) bytes += raw.get(block_key(bp), buf);
    raw.exec("COMMIT");
    floor += seconds_since(t);
    benchmark::DoNotOptimize(bytes);

    if (loaded != chunk.size()) {
      state.SkipWithError("a block did not load");
      break;
    }
    state.PauseTiming();
    w.p->run_after_load();
    w.db.end_reads();
    for (Pos bp : chunk) w.map.take_block(bp);
    state.ResumeTiming();
  }
  state.counters["ours_ms"] = ours * 1000 / double(state.iterations());
  state.counters["raw_ms"] = floor * 1000 / double(state.iterations());
  state.counters["ratio"] = floor > 0 ? ours / floor : 0;
}
BENCHMARK(BM_LoadChunk<fill_world_block>)
    ->Name("BM_LoadChunk")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadChunk<fill_surface_block>)
    ->Name("BM_LoadChunkAllSurface")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
