/*
 * Runs Persistence against a database file in a temporary directory, with the map, registry, log
 * and database it needs gathered in one Side. A test stamps blocks with a version number, drives
 * saving, unloading and loading by hand with invented clock values, then reads the result back
 * through the map or straight from the database. Restarts are played by destroying one Side and
 * opening another on the same path. Failures and slow writes come from a fault injector that the
 * database calls on its writes, which also lets a test hold the writer thread while the world
 * changes.
 */
#include "engine/map/persistence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/map/database.h"
#include "engine/map/db_test_blocks.h"
#include "engine/map/db_test_util.h"
#include "engine/map/map.h"

namespace engine {
namespace {

using testutil::fill_version;
using testutil::TempDir;
using testutil::version_of;

// One running world's map side: registry, map, database and persistence over one file.
struct Side {
  // Log capture starts before Persistence exists, so messages from its whole life can be searched.
  // The open is checked with EXPECT because gtest's ASSERT macros return from the function and
  // cannot be used in a constructor.
  explicit Side(const std::string& path, PersistConfig cfg = {}) {
    testutil::register_test_nodes(reg);
    log.start_capture();
    EXPECT_TRUE(db.open(path)) << db.last_error();
    p = std::make_unique<Persistence>(map, db, reg, log, cfg);
  }
  // The block comes back marked changed, so a round will take it; tests that need an unchanged one
  // call clear_modified() on the result.
  MapBlock* make(Pos bp, int version) {
    MapBlock* b = map.create_block(bp, Node{CONTENT_AIR, 0, 0});
    fill_version(*b, reg, version);
    return b;
  }
  // Reads the database directly, past the map and the blocks waiting in memory, so it shows what a
  // round really wrote. 0 means no row, so tests stamp versions from 1 up; -1 means a row that
  // does not decode or whose content matches no single version.
  int saved_version(Pos bp) {
    auto row = db.load_block(block_key(bp));
    if (!row) return 0;
    BlockCodec codec(reg);
    auto b = codec.decode(*row, bp);
    return b ? version_of(*b, reg) : -1;
  }
  Registry reg;
  Log log;
  Map map{reg};
  Database db;
  // Declared last so that it is destroyed first: its destructor still waits for the writer and
  // uses the map, database, registry and log above.
  std::unique_ptr<Persistence> p;
};

// gtest builds a new fixture for each test, so tests share no world, while two Sides inside one
// test get the same path and so the same saved data.
class PersistenceTest : public ::testing::Test {
 protected:
  std::string path() const { return dir.file("world.db"); }
  TempDir dir;
};

// Zero, negative and large coordinates together, so that a block key that mixed up signs or ranges
// would show as a lost or swapped block.
const std::vector<Pos> kBlocks = {{0, 0, 0}, {-1, 2, -3}, {5, -7, 1}, {1932, -1932, 0}};

TEST_F(PersistenceTest, SavedBlocksUnloadAndComeBackWhole) {
  Side s(path());
  // Versions 3, 4, 5 and 6: with a different one per block, a row loaded at the wrong position
  // fails the comparison below.
  for (size_t i = 0; i < kBlocks.size(); ++i) s.make(kBlocks[i], int(i) + 3);
  ASSERT_TRUE(s.p->save_all());
  for (Pos bp : kBlocks) EXPECT_FALSE(s.map.get_block(bp)->is_modified());

  // 1000 lies far beyond the default timeout of 60 seconds and an empty keep claims nothing, so
  // one call takes out all four. They were just saved, so the loads below have to read rows.
  EXPECT_EQ(s.p->unload_old(1000, nullptr), kBlocks.size());
  EXPECT_EQ(s.map.block_count(), 0u);
  std::vector<Pos> activated;
  s.p->after_load = [&](MapBlock& b) { activated.push_back(b.pos()); };
  for (size_t i = 0; i < kBlocks.size(); ++i) {
    MapBlock* b = s.map.load_block(kBlocks[i]);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(version_of(*b, s.reg), int(i) + 3);
    EXPECT_FALSE(b->is_modified()) << "a freshly loaded block must not be saved again";
  }
  EXPECT_TRUE(activated.empty()) << "activation must wait for run_after_load";
  s.p->run_after_load();
  // Comparing whole vectors also checks the order: blocks are activated in the order they were
  // loaded.
  EXPECT_EQ(activated, kBlocks);
  s.p->run_after_load();
  EXPECT_EQ(activated.size(), kBlocks.size()) << "each load activates once";
  EXPECT_EQ(s.map.load_block({9, 9, 9}), nullptr) << "a block never saved is not made up";
}

TEST_F(PersistenceTest, UnloadSavesABlockWhoseTimestampMovedOn) {
  {
    Side s(path());
    s.make({0, 0, 0}, 3);
    ASSERT_TRUE(s.p->save_all());
    MapBlock* b = s.map.get_block({0, 0, 0});
    ASSERT_FALSE(b->is_modified());
    // The field is set without mark_modified(), so the unload itself must notice the difference;
    // otherwise the block would be dropped as already saved and the new time lost.
    b->timestamp = 123.5;  // active for a while, nothing else changed
    EXPECT_EQ(s.p->unload_old(1000, nullptr), 1u);
    EXPECT_EQ(s.p->waiting_count(), 1u);
    ASSERT_TRUE(s.p->save_all());
    EXPECT_EQ(s.p->waiting_count(), 0u);
  }
  Side s(path());
  MapBlock* b = s.map.load_block({0, 0, 0});
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->timestamp, 123.5);
  EXPECT_EQ(version_of(*b, s.reg), 3);
  EXPECT_FALSE(b->is_modified());
}

TEST_F(PersistenceTest, RestartFindsBlocksAndEnvironment) {
  {
    Side s(path());
    s.p->env_state = [] { return Persistence::EnvRows{{ENV_GAME_TIME, "12.5"}, {"x", "y"}}; };
    for (Pos bp : kBlocks) s.make(bp, 11);
    ASSERT_TRUE(s.p->shutdown());
  }
  Side s(path());
  EXPECT_EQ(s.db.get_env(ENV_GAME_TIME), "12.5");
  EXPECT_EQ(s.db.get_env("x"), "y");
  for (Pos bp : kBlocks) {
    MapBlock* b = s.map.load_block(bp);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(version_of(*b, s.reg), 11);
  }
}

TEST_F(PersistenceTest, ShutdownHandsObjectsToEveryBlockBeforeSaving) {
  {
    Side s(path());
    s.make({1, 1, 1}, 2)->clear_modified();  // unchanged, but its objects still go in
    s.p->before_unload = [](MapBlock& b) {
      b.objects_mut().push_back(StaticObject{"test:late", Vec3(0, 0, 0), ""});
      b.mark_modified(MOD_OBJECTS);
    };
    ASSERT_TRUE(s.p->shutdown());
  }
  Side s(path());
  MapBlock* b = s.map.load_block({1, 1, 1});
  ASSERT_NE(b, nullptr);
  // One object comes from fill_version, the other was added by before_unload, hence index 1 below.
  ASSERT_EQ(b->objects().size(), 2u);
  EXPECT_EQ(b->objects()[1].name, "test:late");
}

TEST_F(PersistenceTest, DamagedRowIsReportedKeptAndReadsAsIgnore) {
  const Pos bp{2, 0, 2};
  // The space after \x01 matters: a hex escape takes in all hex digits that follow, and "def"
  // would be read as part of it.
  const std::string damaged = "\x01 definitely not a block";
  {
    Database raw;
    ASSERT_TRUE(raw.open(path()));
    ASSERT_TRUE(raw.save_block(block_key(bp), damaged));
  }
  Side s(path());
  EXPECT_EQ(s.map.load_block(bp), nullptr);
  EXPECT_EQ(s.map.get_node_or_ignore(block_origin(bp)).content, CONTENT_IGNORE);
  EXPECT_TRUE(s.p->is_corrupt(bp));
  EXPECT_TRUE(s.log.captured_contains(LogLevel::error, "cannot be decoded"));

  // Something made a block there anyway (a generator): it is never written over the row.
  s.make(bp, 4);
  // Leaving the block out does not count as a failed round, so the answer is still true, and the
  // block can leave the map without its content reaching the database.
  EXPECT_TRUE(s.p->save_all());
  EXPECT_EQ(s.p->unload_old(1000, nullptr), 1u);
  EXPECT_EQ(s.db.load_block(block_key(bp)), damaged);
  EXPECT_TRUE(s.log.captured_contains(LogLevel::warning, "not saved"));
}

TEST_F(PersistenceTest, UnknownNodeNameSurvivesALoadSaveCycle) {
  const Pos bp{0, 1, 0};
  {
    Side s(path());
    NodeDef d;
    s.reg.register_node("gone:thing", d);
    MapBlock* b = s.make(bp, 1);
    b->set_node(local_index(3, 4, 5), Node{s.reg.id("gone:thing"), 0, 9});
    ASSERT_TRUE(s.p->save_all());
  }
  {
    Side s(path());  // no package registers "gone:thing" now
    MapBlock* b = s.map.load_block(bp);
    ASSERT_NE(b, nullptr);
    Node n = b->node(local_index(3, 4, 5));
    EXPECT_TRUE(s.reg.is_unknown(n.content));
    EXPECT_EQ(s.reg.name(n.content), "gone:thing");
    // Changing a different node forces the whole block to be encoded again while "gone:thing" is
    // unregistered, so its name has to survive the writing as well as the reading.
    b->set_node(0, Node{s.reg.id("test:stone"), 0, 0});
    b->mark_modified(MOD_NODE);
    ASSERT_TRUE(s.p->save_all());
  }
  Side s(path());
  NodeDef d;
  // Registered before the load, so that decoding finds the saved name among the known nodes and
  // the node is a normal one again, with its state kept.
  s.reg.register_node("gone:thing", d);
  MapBlock* b = s.map.load_block(bp);
  ASSERT_NE(b, nullptr);
  Node n = b->node(local_index(3, 4, 5));
  EXPECT_EQ(n.content, s.reg.id("gone:thing"));
  EXPECT_FALSE(s.reg.is_unknown(n.content));
  EXPECT_EQ(n.state, 9);
}

TEST_F(PersistenceTest, FailedSaveAnswersFalseKeepsBlocksChangedAndRetries) {
  Side s(path());
  for (Pos bp : kBlocks) s.make(bp, 1);
  bool fail = true;
  // save_all() waits for its round, so changing the flag between calls decides the outcome of the
  // next round as a whole.
  s.db.set_fault_injector([&] { return fail; });
  EXPECT_FALSE(s.p->save_all());
  for (Pos bp : kBlocks) EXPECT_TRUE(s.map.get_block(bp)->is_modified());
  EXPECT_TRUE(s.log.captured_contains(LogLevel::error, "injected"));
  fail = false;
  EXPECT_TRUE(s.p->save_all());
  for (Pos bp : kBlocks) EXPECT_EQ(s.saved_version(bp), 1);
}

// Freeing a block gives its pages back to the system: a wave of written blocks leaves memory
// over several steps, never all in the step its round finished.
TEST_F(PersistenceTest, WrittenBlocksLeaveMemoryAShareAStep) {
  PersistConfig cfg;
  cfg.unload_timeout = 10;
  Side s(path(), cfg);
  const int n = 600;
  for (int x = 0; x < n; ++x) s.make({x, 0, 0}, 1)->last_used = 0;
  EXPECT_EQ(s.p->unload_old(12, {}), size_t(n));
  EXPECT_EQ(s.p->waiting_count(), size_t(n));
  ASSERT_TRUE(s.p->save_all());
  // save_all() has already taken its round's result, so this first count is what remains after the
  // first share was freed.
  std::vector<size_t> left{s.p->waiting_count()};
  EXPECT_GT(left.back(), 0u) << "not all in one step";
  // The limit of 20 entries ends the loop if freeing stalls. At most 19 steps of 0.05 add up to
  // 0.95 seconds, far below the 30 second autosave interval, so no new round interferes.
  while (left.back() > 0 && left.size() < 20) {
    s.p->save_step(0.05);
    left.push_back(s.p->waiting_count());
    EXPECT_LT(left.back(), left[left.size() - 2]) << "each step frees some";
  }
  EXPECT_EQ(left.back(), 0u);
  for (int x : {0, n / 2, n - 1}) EXPECT_EQ(s.saved_version({x, 0, 0}), 1) << x;
}

TEST_F(PersistenceTest, UnloadSparesKeptAndRecentlyUsedBlocks) {
  PersistConfig cfg;
  cfg.unload_timeout = 10;
  Side s(path(), cfg);
  const Pos kept{0, 0, 0}, recent{1, 0, 0}, old{2, 0, 0};
  for (Pos bp : {kept, recent, old}) s.make(bp, 1)->last_used = 0;
  s.map.get_block(recent)->last_used = 5;
  auto keep = [&](Pos bp) { return bp == kept; };

  // With a timeout of 10, the old block has been idle for 12 seconds and goes; the recent one,
  // used at 5, has been idle for 7 and stays.
  EXPECT_EQ(s.p->unload_old(12, keep), 1u);
  EXPECT_EQ(s.map.get_block(old), nullptr);
  EXPECT_EQ(s.p->waiting_count(), 1u) << "a changed block waits for the next round";
  ASSERT_TRUE(s.p->save_all());
  EXPECT_EQ(s.saved_version(old), 1);
  EXPECT_EQ(s.p->waiting_count(), 0u) << "a written block is not kept";
  EXPECT_NE(s.map.get_block(recent), nullptr);
  EXPECT_EQ(s.map.get_block(kept)->last_used, 12) << "kept blocks count as used now";

  // The limit is inclusive: 15 - 5 is exactly 10, and the block leaves.
  EXPECT_EQ(s.p->unload_old(15, keep), 1u);
  EXPECT_EQ(s.map.get_block(recent), nullptr);
  EXPECT_EQ(s.p->unload_old(1000, keep), 0u);
  EXPECT_NE(s.map.get_block(kept), nullptr);

  // A block loaded now starts its timeout now.
  ASSERT_NE(s.map.load_block(old), nullptr);
  // The 1000 comes from the last unload_old() call, which also sets the time that loaded blocks
  // count as used at.
  EXPECT_EQ(s.map.get_block(old)->last_used, 1000);
}

TEST_F(PersistenceTest, UnloadedBlocksWaitInMemoryUntilARoundWritesThem) {
  Side s(path());
  const Pos bp{3, 3, 3};
  // Cleared so that the deposit in before_unload is what makes the block changed and worth
  // keeping.
  s.make(bp, 1)->clear_modified();
  std::vector<std::string> events;
  s.p->before_unload = [&](MapBlock& b) {
    events.push_back("deposit");
    b.objects_mut().push_back(StaticObject{"test:walker", Vec3(1, 1, 1), "hp=3"});
    b.mark_modified(MOD_OBJECTS);
  };
  s.p->after_load = [&](MapBlock& b) {
    events.push_back("revive");
    b.objects_mut().pop_back();
  };
  bool fail = true;
  s.db.set_fault_injector([&] { return fail; });
  EXPECT_EQ(s.p->unload_old(1000, nullptr), 1u);
  EXPECT_EQ(s.map.get_block(bp), nullptr);
  EXPECT_FALSE(s.p->save_all());
  EXPECT_EQ(s.p->waiting_count(), 1u) << "a block whose round failed is dropped";
  // No row exists, so the load below can succeed only from memory.
  EXPECT_EQ(s.saved_version(bp), 0);

  // Asked for again, it comes back from memory with its objects, not from the database.
  MapBlock* b = s.map.load_block(bp);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(version_of(*b, s.reg), -1) << "the deposited object is still in it";
  s.p->run_after_load();
  // A block fetched back from memory goes through after_load too; without that its deposited
  // object would stay in the saved list and never be revived.
  EXPECT_EQ(events, (std::vector<std::string>{"deposit", "revive"}));
  EXPECT_EQ(version_of(*b, s.reg), 1);
  EXPECT_EQ(s.p->waiting_count(), 0u);

  fail = false;
  events.clear();
  EXPECT_EQ(s.p->unload_old(2000, nullptr), 1u);
  EXPECT_EQ(events, (std::vector<std::string>{"deposit"}));
  ASSERT_TRUE(s.p->save_all());
  EXPECT_EQ(s.p->waiting_count(), 0u);
  b = s.map.load_block(bp);
  ASSERT_NE(b, nullptr);
  // run_after_load() has not been called since this load, so the deposited object is still in the
  // list.
  ASSERT_EQ(b->objects().size(), 2u);
  EXPECT_EQ(b->objects()[1].data, "hp=3");
}

TEST_F(PersistenceTest, RowsReadAheadLoadAsTheNewestSavedForm) {
  Side s(path());
  const Pos a{0, 0, 0}, b{1, 0, 0}, never{2, 0, 0};
  s.make(a, 3);
  s.make(b, 4);
  ASSERT_TRUE(s.p->save_all());
  ASSERT_EQ(s.p->unload_old(1000, nullptr), 2u);
  const std::vector<int64_t> keys = {block_key(a), block_key(b), block_key(never)};
  ASSERT_TRUE(s.p->read_ahead(keys));
  auto all_ready = [&] {
    // Gives up after 5000 sleeps of a millisecond, about five seconds or more, so a stuck reader
    // fails the test instead of hanging it. A key without a row must become ready as well.
    for (int i = 0; i < 5000; ++i) {
      bool ready = true;
      for (int64_t k : keys) ready = ready && !s.p->row_pending(k);
      if (ready) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  };
  ASSERT_TRUE(all_ready());
  // The row read ahead is what loads: the database has lost it since.
  ASSERT_TRUE(s.db.delete_block(block_key(a)));
  MapBlock* la = s.map.load_block(a);
  ASSERT_NE(la, nullptr);
  EXPECT_EQ(version_of(*la, s.reg), 3);
  EXPECT_EQ(s.map.load_block(never), nullptr);

  // A block made anew after its row was read, saved and gone again: the old row is not used.
  s.make(b, 5);
  ASSERT_TRUE(s.p->save_all());
  // Block a is old enough to go too, so keep has to claim it for the count to be 1. The outdated
  // row held version 4, the database now holds 5.
  ASSERT_EQ(s.p->unload_old(2000, [&](Pos bp) { return bp == a; }), 1u);
  MapBlock* lb = s.map.load_block(b);
  ASSERT_NE(lb, nullptr);
  EXPECT_EQ(version_of(*lb, s.reg), 5);
}

// Blocks the writer until released, so that a test can act while a round is being written.
struct HeldWriter {
  std::mutex mu;
  std::condition_variable cv;
  // Both flags are guarded by mu and change once. reached stays set, so wait_reached() also
  // returns when the writer came first; after release() later writes pass straight through, so
  // holding another round takes a new HeldWriter.
  bool held = true, reached = false;
  // The returned function keeps a pointer to this object, so it must be taken out of the database
  // before the object ends. It answers false, meaning no fault: the write is delayed, not failed.
  std::function<bool()> injector() {
    return [this] {
      std::unique_lock<std::mutex> lock(mu);
      reached = true;
      cv.notify_all();
      cv.wait(lock, [this] { return !held; });
      return false;
    };
  }
  void wait_reached() {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [this] { return reached; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mu);
    held = false;
    cv.notify_all();
  }
};

TEST_F(PersistenceTest, AutosaveRoundStartsOnTheIntervalAndWritesItsMoment) {
  PersistConfig cfg;
  cfg.autosave_interval = 10;
  Side s(path(), cfg);
  int env_writes = 0;
  s.p->env_state = [&] {
    ++env_writes;
    return Persistence::EnvRows{{ENV_GAME_TIME, std::to_string(env_writes)}};
  };
  for (Pos bp : kBlocks) s.make(bp, 1);
  // Nine steps of one second stay just under the interval of 10; the tenth, below, starts the
  // round.
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(s.p->save_step(1.0));
  ASSERT_TRUE(s.p->wait_idle());
  for (Pos bp : kBlocks) EXPECT_EQ(s.saved_version(bp), 0) << "saved before the interval";
  EXPECT_EQ(env_writes, 0);

  // The round is taken in this step and written while the world goes on: the writer is held
  // at its first write, and the blocks change meanwhile.
  HeldWriter hold;
  s.db.set_fault_injector(hold.injector());
  ASSERT_TRUE(s.p->save_step(1.0));
  EXPECT_TRUE(s.p->round_in_progress());
  for (Pos bp : kBlocks) EXPECT_FALSE(s.map.get_block(bp)->is_modified()) << "not taken";
  // Without this wait the changes below could come before the writer had begun, and the test would
  // not show that a round in progress keeps its own content.
  hold.wait_reached();
  fill_version(*s.map.get_block(kBlocks[0]), s.reg, 2);
  s.map.get_block(kBlocks[1])->set_node(5, Node{CONTENT_AIR, 0, 0});
  s.map.get_block(kBlocks[1])->mark_modified(MOD_NODE);
  EXPECT_EQ(s.p->unload_old(1e6, nullptr), kBlocks.size()) << "blocks in a round still unload";
  hold.release();
  ASSERT_TRUE(s.p->wait_idle());
  s.db.set_fault_injector(nullptr);
  for (Pos bp : kBlocks) EXPECT_EQ(s.saved_version(bp), 1) << "the round holds its moment";
  EXPECT_EQ(s.db.get_env(ENV_GAME_TIME), "1");
  // All four left the map during the round. Its success frees the two that were unchanged since it
  // was taken; the other two hold newer content than their rows.
  EXPECT_EQ(s.p->waiting_count(), 2u) << "only the blocks changed since wait";

  // The next round writes what changed since; blocks unchanged since are not written again.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(s.p->save_step(1.0));
  ASSERT_TRUE(s.p->wait_idle());
  EXPECT_EQ(s.saved_version(kBlocks[0]), 2);
  EXPECT_EQ(s.saved_version(kBlocks[1]), -1) << "the changed node";
  EXPECT_EQ(s.saved_version(kBlocks[2]), 1);
  EXPECT_EQ(s.p->waiting_count(), 0u);
  EXPECT_EQ(env_writes, 2);
}

TEST_F(PersistenceTest, ABlockOfOneNodeGoesIntoARoundAsThatNode) {
  PersistConfig cfg;
  cfg.autosave_interval = 0;  // a round at every save step
  Side s(path(), cfg);
  const Pos bp{2, 2, 2};
  const content_t stone = s.reg.id("test:stone");
  auto saved = [&]() -> std::unique_ptr<MapBlock> {
    auto row = s.db.load_block(block_key(bp));
    if (!row) return nullptr;
    BlockCodec codec(s.reg);
    return codec.decode(*row, bp);
  };
  // A round that fails while the block, unchanged since, leaves the map: it is kept and
  // written by the next round.
  MapBlock* b = s.map.create_block(bp, Node{stone, 0, 0});
  ASSERT_TRUE(b->flat());
  b->mark_modified(MOD_NODE);
  bool fail = true;
  HeldWriter hold;
  auto held = hold.injector();
  // held() answers false once released, so fail then decides: the round is first delayed, then
  // failed.
  s.db.set_fault_injector([&] { return held() || fail; });
  s.p->save_step(0);
  hold.wait_reached();
  // The block is unchanged since the round took it, yet it may not be dropped here, because that
  // round is still to fail.
  EXPECT_EQ(s.p->unload_old(1e6, nullptr), 1u);
  hold.release();
  EXPECT_FALSE(s.p->wait_idle());
  fail = false;
  s.db.set_fault_injector(nullptr);
  ASSERT_TRUE(s.p->save_all());
  std::unique_ptr<MapBlock> row = saved();
  ASSERT_NE(row, nullptr) << "lost with the failed round";
  EXPECT_EQ(row->count_of(stone), BLOCK_VOLUME);

  // Written to while the round is on its way: the round keeps the node it took.
  b = s.map.load_block(bp);
  ASSERT_NE(b, nullptr);
  b->fill_all(Node{s.reg.id("test:dirt"), 0, 0});
  b->mark_modified(MOD_NODE);
  HeldWriter hold2;
  s.db.set_fault_injector(hold2.injector());
  s.p->save_step(0);
  hold2.wait_reached();
  // Breaks up a block of one repeated node while its round is held, so the round must not depend
  // on the live block: the row stays all dirt, the map shows stone.
  b->set_node(7, Node{stone, 0, 0});
  b->mark_modified(MOD_NODE);
  hold2.release();
  ASSERT_TRUE(s.p->wait_idle());
  s.db.set_fault_injector(nullptr);
  row = saved();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->count_of(s.reg.id("test:dirt")), BLOCK_VOLUME);
  EXPECT_EQ(b->node(7).content, stone);
}

TEST_F(PersistenceTest, RowsGoWithTheNextRoundThatSucceeds) {
  Side s(path());
  auto env_row = [](std::string value) {
    // The value is captured by copy because the write runs later, on the writer thread, when the
    // parameter is long gone.
    return [value](Database& db) { return db.set_env("row", value); };
  };
  s.p->put_row("a", env_row("first"));
  s.p->put_row("a", env_row("second"));  // replaces the first
  s.make(kBlocks[0], 1);
  bool fail = true;
  s.db.set_fault_injector([&] { return fail; });
  EXPECT_FALSE(s.p->save_all());
  fail = false;
  EXPECT_EQ(s.db.get_env("row"), std::nullopt);
  ASSERT_TRUE(s.p->save_all()) << "the row and the block are retried";
  EXPECT_EQ(s.db.get_env("row"), "second");
  EXPECT_EQ(s.saved_version(kBlocks[0]), 1);
  // Written once: a later round does not write it again.
  ASSERT_TRUE(s.db.set_env("row", "changed"));
  ASSERT_TRUE(s.p->save_all());
  EXPECT_EQ(s.db.get_env("row"), "changed");
}

TEST_F(PersistenceTest, BlocksOfNothingButIgnoreAreNotWritten) {
  Side s(path());
  MapBlock* b = s.map.create_block({4, 4, 4});  // filled with "ignore"
  // Marked changed by hand, so that its content alone is the reason no row is written; the round
  // still counts as a success.
  b->mark_modified(MOD_BUFFER);
  ASSERT_TRUE(s.p->save_all());
  EXPECT_EQ(s.db.load_block(block_key({4, 4, 4})), std::nullopt);
}

}  // namespace
}  // namespace engine
