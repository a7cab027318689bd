// The saved map survives a process killed at any moment and database writes that fail at any
// point of a save: every block holds one of the versions that were saved, never a mix.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/map/database.h"
#include "engine/map/db_test_blocks.h"
#include "engine/map/db_test_util.h"
#include "engine/map/map.h"
#include "engine/map/persistence.h"

namespace engine {
namespace {

using testutil::fill_version;
using testutil::TempDir;
using testutil::version_of;

std::vector<Pos> test_blocks() {
  std::vector<Pos> out;
  for (int x = 0; x < 2; ++x)
    for (int z = -1; z < 2; ++z) out.push_back({x, 0, z});
  return out;
}

// Reads every test block straight from the file: its version, 0 when missing, -1 when it is
// not one whole saved version.
std::vector<int> saved_versions(const std::string& path, bool& opened) {
  Registry reg;
  testutil::register_test_nodes(reg);
  Database db;
  opened = db.open(path);
  std::vector<int> out;
  if (!opened) return out;
  BlockCodec codec(reg);
  for (Pos bp : test_blocks()) {
    auto row = db.load_block(block_key(bp));
    if (!row) {
      out.push_back(0);
      continue;
    }
    auto b = codec.decode(*row, bp);
    out.push_back(b ? version_of(*b, reg) : -1);
  }
  return out;
}

// The writer: saves version after version of every block, one transaction each, starting
// after the version already saved. Runs in a child process until it is killed.
[[noreturn]] void write_versions_forever(const std::string& path, int first) {
  Registry reg;
  testutil::register_test_nodes(reg);
  Log log;
  log.set_stderr_level(std::nullopt);
  Map map(reg);
  Database db;
  if (!db.open(path)) _exit(2);
  Persistence p(map, db, reg, log);
  p.env_state = [&] { return Persistence::EnvRows{{"writer", "busy"}}; };
  for (int v = first; v < first + 100000; ++v) {
    for (Pos bp : test_blocks())
      fill_version(*map.create_block(bp, Node{CONTENT_AIR, 0, 0}), reg, v);
    if (!p.save_all()) _exit(3);
  }
  _exit(0);
}

TEST(CrashTest, KilledWriterLeavesWholeVersionsOnly) {
  TempDir dir;
  const std::string path = dir.file("world.db");
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> delay_ms(1, 30);
  int last = 0;
  int progressed = 0;
  for (int round = 0; round < 20; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) write_versions_forever(path, last + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(rng)));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "the writer failed by itself in round " << round << " (status " << status << ")";

    bool opened = false;
    std::vector<int> v = saved_versions(path, opened);
    ASSERT_TRUE(opened) << "round " << round;
    ASSERT_FALSE(v.empty());
    for (size_t i = 0; i < v.size(); ++i) {
      ASSERT_NE(v[i], -1) << "round " << round << ": block " << i << " is not a saved version";
      // One transaction holds all blocks: they never disagree.
      ASSERT_EQ(v[i], v[0]) << "round " << round << ": a transaction was split";
    }
    ASSERT_GE(v[0], last) << "round " << round << ": a committed version was lost";
    if (v[0] > last) ++progressed;
    last = v[0];
  }
  // With these delays most writers commit something; a run where none did tests nothing.
  EXPECT_GT(progressed, 0);
}

// A save of changed blocks, whose every database write call may be the one that fails.
struct SaveKind {
  const char* name;
  std::function<bool(Persistence&)> save;
};

TEST(CrashTest, FailingWriteAtAnyPointLeavesBeforeOrAfterState) {
  const std::vector<SaveKind> kinds = {
      {"save_all", [](Persistence& p) { return p.save_all(); }},
      {"shutdown", [](Persistence& p) { return p.shutdown(); }},
      {"autosave round",
       [](Persistence& p) {
         p.config().autosave_interval = 0;
         bool ok = p.save_step(0);
         p.config().autosave_interval = 1e9;  // one round only
         return p.wait_idle() && ok;
       }},
      {"unload, then a round",
       [](Persistence& p) {
         return p.unload_old(1e9, nullptr) == test_blocks().size() && p.save_all();
       }},
  };
  // The state before every save: version 1 of each block, made once and copied.
  TempDir dir;
  const std::string before = dir.file("before.db");
  {
    Registry reg;
    testutil::register_test_nodes(reg);
    Database db;
    ASSERT_TRUE(db.open(before));
    BlockCodec codec(reg);
    ASSERT_TRUE(db.set_env("state", "before"));
    for (Pos bp : test_blocks()) {
      MapBlock b(bp, Node{CONTENT_AIR, 0, 0});
      fill_version(b, reg, 1);
      ASSERT_TRUE(db.save_block(block_key(bp), codec.encode(b)));
    }
  }
  int attempt = 0;
  for (const SaveKind& kind : kinds) {
    bool completed = false;
    for (int k = 1; !completed; ++k) {
      ASSERT_LT(k, 200) << kind.name << ": the save never completed";
      const std::string path = dir.file("world" + std::to_string(attempt++) + ".db");
      std::filesystem::copy_file(before, path);
      Registry reg;
      testutil::register_test_nodes(reg);
      Log log;
      log.start_capture();
      Map map(reg);
      Database db;
      ASSERT_TRUE(db.open(path));
      Persistence p(map, db, reg, log);
      for (Pos bp : test_blocks()) {
        MapBlock* b = map.create_block(bp, Node{CONTENT_AIR, 0, 0});
        fill_version(*b, reg, 1);
        b->clear_modified();  // as saved
        fill_version(*b, reg, 2);
      }
      p.env_state = [] { return Persistence::EnvRows{{"state", "after"}}; };

      int calls = 0;
      db.set_fault_injector([&] { return ++calls == k; });
      bool ok = kind.save(p);
      completed = calls < k;  // the k-th write call never came: nothing failed
      EXPECT_EQ(ok, completed) << kind.name << ", failing write " << k;
      db.set_fault_injector(nullptr);

      db.close();
      bool opened = false;
      std::vector<int> v = saved_versions(path, opened);
      ASSERT_TRUE(opened) << kind.name << ", failing write " << k;
      std::vector<Pos> blocks = test_blocks();
      for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_TRUE(v[i] == 1 || v[i] == 2)
            << kind.name << ", failing write " << k << ": block " << i << " holds " << v[i];
        // A block out of the map waits in memory for the next round.
        const MapBlock* b = map.get_block(blocks[i]);
        if (b && v[i] == 1) {
          EXPECT_TRUE(b->is_modified()) << kind.name << ", failing write " << k
                                        << ": unsaved block " << i << " is no longer marked";
        }
        if (completed) {
          EXPECT_EQ(v[i], 2) << kind.name;
        }
      }
      ASSERT_TRUE(db.open(path));
      // One transaction: once the environment is there, every block is too.
      auto state = db.get_env("state");
      if (completed || state == "after") {
        EXPECT_EQ(state, "after") << kind.name;
        for (int x : v) EXPECT_EQ(x, 2) << kind.name << ", failing write " << k;
      } else {
        EXPECT_EQ(state, "before") << kind.name;
      }
      if (completed) continue;
      // The unsaved part is saved by the next attempt.
      ASSERT_TRUE(p.save_all()) << kind.name << ", failing write " << k;
      map.for_each_block([&](MapBlock& b) { EXPECT_FALSE(b.is_modified()); });
      BlockCodec codec(reg);
      for (Pos bp : blocks) {
        // Blocks an unload took out of the map were saved before leaving it.
        auto row = db.load_block(block_key(bp));
        ASSERT_TRUE(row) << kind.name << ", failing write " << k;
        auto b = codec.decode(*row, bp);
        ASSERT_TRUE(b) << kind.name << ", failing write " << k;
        EXPECT_EQ(version_of(*b, reg), 2) << kind.name << ", failing write " << k;
      }
    }
  }
}

}  // namespace
}  // namespace engine
