/*
 * Checks that a world written to disk comes back unchanged and that blocks are saved and unloaded
 * at the right moments. The fixture runs servers on one temporary folder per test, so a second
 * start reads what the first one wrote. The tests advance game time through step(), while blocks
 * are written on another thread, so they call wait_idle() before reading blocks straight from the
 * database. The last test uses a bare World without a folder to pin down the results when there is
 * nothing to save to.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/map/block.h"
#include "engine/map/database.h"
#include "engine/map/map.h"
#include "engine/map/persistence.h"
#include "engine/server/server.h"
#include "engine/server/world_impl.h"
#include "engine/testing/fixture.h"

namespace engine {
namespace {

class WorldPersistTest : public ::testing::Test {
 protected:
  // Runs after the test body's locals, and so its servers, are gone. The error_code overload keeps
  // a failed removal from throwing out of a destructor.
  ~WorldPersistTest() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::unique_ptr<Server> start(std::vector<std::pair<std::string, std::string>> settings = {}) {
    ServerConfig cfg;
    cfg.world_dir = dir;
    cfg.packages = {test::fixture_package()};
    cfg.settings = std::move(settings);
    cfg.seed = 7;
    cfg.mapgen = "void";
    auto s = std::make_unique<Server>(cfg);
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void; after a failed
    // start the server is still returned.
    EXPECT_TRUE(s->start()) << s->load_error();
    return s;
  }
  // A loaded block of air holding p.
  static void make_block(World& w, Pos p) {
    w.impl().map->create_block(block_of(p), Node{CONTENT_AIR, 0, 0});
  }
  std::string dir = test::unique_temp_dir("world-persist");
};

TEST_F(WorldPersistTest, RestartBringsBackNodesMetadataAndTime) {
  const Pos p{3, 4, 5};
  double saved_time = 0;
  {
    auto s = start();
    World& w = s->world();
    ASSERT_TRUE(w.has_database());
    make_block(w, p);
    ASSERT_TRUE(w.set_node(p, "test:stone"));
    w.meta(p)->set_string("owner", "ann");
    // 30 steps of 0.37 give about 11.1 seconds, a sum with a long binary fraction, which makes the
    // exact comparison after the restart a real test of the number's text form.
    for (int i = 0; i < 30; ++i) s->step(0.37);
    saved_time = w.game_time();
    EXPECT_GT(saved_time, 10);
    // Shutdown closes the database but s, and with it w, lives to the end of the scope, so w can
    // still be asked.
    s->shutdown();
    EXPECT_FALSE(w.has_database());
  }
  auto s = start();
  World& w = s->world();
  EXPECT_EQ(w.game_time(), saved_time);
  ASSERT_NE(w.impl().map->load_block(block_of(p)), nullptr);
  EXPECT_EQ(w.node_name(w.get_node(p)), "test:stone");
  ASSERT_NE(w.find_meta(p), nullptr);
  EXPECT_EQ(w.find_meta(p)->get_string("owner"), "ann");
}

TEST_F(WorldPersistTest, StepsAutosaveOnTheIntervalAndUnloadUnusedBlocks) {
  auto s = start({{"autosave_interval", "1"}, {"unload_timeout", "3"}});
  World& w = s->world();
  const Pos kept{0, 0, 0}, loose{40, 0, 0};
  make_block(w, kept);
  make_block(w, loose);
  ASSERT_TRUE(w.keep_loaded(kept));
  ASSERT_TRUE(w.set_node(loose, "test:dirt"));
  const int64_t key = block_key(block_of(loose));
  Database& db = *w.impl().db;

  Persistence& p = *w.impl().persistence;
  // Half a second is short of the one-second interval, so nothing may be in the database yet.
  s->step(0.5);
  ASSERT_TRUE(p.wait_idle());
  EXPECT_EQ(db.load_block(key), std::nullopt) << "saved before the interval";
  // Brings the total to 2.0 seconds: past the autosave at 1, still short of the unload timeout of
  // 3.
  for (int i = 0; i < 3; ++i) s->step(0.5);
  ASSERT_TRUE(p.wait_idle());
  db.end_reads();
  EXPECT_NE(db.load_block(key), std::nullopt) << "not saved by the autosave";
  EXPECT_NE(w.impl().map->get_block(block_of(loose)), nullptr) << "unloaded too early";

  // Now 6.0 seconds in, well past the timeout; just the block under keep_loaded() may remain in
  // memory.
  for (int i = 0; i < 8; ++i) s->step(0.5);
  EXPECT_EQ(w.impl().map->get_block(block_of(loose)), nullptr) << "an unused block stays";
  EXPECT_NE(w.impl().map->get_block(block_of(kept)), nullptr) << "a kept block was unloaded";
  // get_block() looks in memory alone, while load_block() also reads the database, so this proves
  // the unloaded block was saved with its node.
  ASSERT_NE(w.impl().map->load_block(block_of(loose)), nullptr);
  EXPECT_EQ(w.node_name(w.get_node(loose)), "test:dirt");
}

TEST_F(WorldPersistTest, AnActiveBlockIsSavedWithThePresentTime) {
  auto s = start({{"autosave_interval", "1"}});
  World& w = s->world();
  Persistence& p = *w.impl().persistence;
  const Pos at{0, 0, 0};
  make_block(w, at);
  ASSERT_TRUE(w.keep_loaded(at));
  // Each step waits for the writer, as the step's own length would on a server.
  auto step = [&] {
    s->step(0.5);
    ASSERT_TRUE(p.wait_idle());
  };
  // Ten seconds pass between activation and the change, so a timestamp left over from activation
  // would fall clearly below changed.
  for (int i = 0; i < 20; ++i) step();
  ASSERT_TRUE(w.set_node(at, "test:stone"));
  const double changed = w.game_time();
  // Two seconds cover a full autosave interval after the change.
  for (int i = 0; i < 4; ++i) step();
  const MapBlock* b = w.impl().map->get_block(block_of(at));
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->is_modified()) << "not saved";
  // Its time is that of the round that took it, not that of its activation.
  EXPECT_GE(b->saved_timestamp, changed);
  EXPECT_LE(b->saved_timestamp, w.game_time());
}

TEST_F(WorldPersistTest, AGeneratedBlockStaysLoadedForTheTimeoutSinceItWasMade) {
  auto s = start({{"unload_timeout", "10"}});
  World& w = s->world();
  // Long after the start, so that a block stamped "never used" would count as old at once.
  for (int i = 0; i < 100; ++i) s->step(0.5);
  const Pos far{400, 0, 400};  // no player or area makes it active
  ASSERT_FALSE(w.is_loaded(far));
  w.generate_area(far, far);
  ASSERT_TRUE(w.is_loaded(far));
  const double made = w.game_time();
  // The last check falls at about 9.5 seconds, one step before the timeout.
  while (w.game_time() < made + 9.5) {
    s->step(0.5);
    ASSERT_TRUE(w.is_loaded(far)) << "unloaded " << w.game_time() - made << " s after it was made";
  }
  // Looked at within a second once its timeout has passed.
  while (w.game_time() < made + 11.5) s->step(0.5);
  EXPECT_FALSE(w.is_loaded(far));
  // Its save round may still be writing on the writer thread.
  w.impl().persistence->wait_idle();
  EXPECT_NE(w.impl().db->load_block(block_key(block_of(far))), std::nullopt) << "saved first";
}

// Each row fails a different check in open_database(): "nan" parses but is not finite, "noon" does
// not parse, and "-4" is a valid number outside the accepted day range. The inner scope closes the
// database before the server opens it.
TEST_F(WorldPersistTest, DamagedTimeRowsAreIgnored) {
  {
    std::filesystem::create_directories(dir);
    Database db;
    ASSERT_TRUE(db.open(dir + "/world.db"));
    ASSERT_TRUE(db.set_env("game_time", "nan"));
    ASSERT_TRUE(db.set_env("time_of_day", "noon"));
    ASSERT_TRUE(db.set_env("day_count", "-4"));
  }
  auto s = start();
  World& w = s->world();
  EXPECT_EQ(w.game_time(), 0);
  EXPECT_GE(w.time_of_day(), 0);
  EXPECT_LT(w.time_of_day(), 1);
  EXPECT_EQ(w.day_count(), 0);
}

TEST_F(WorldPersistTest, ADamagedDatabaseStopsTheStartAndIsKept) {
  std::filesystem::create_directories(dir);
  const std::string junk(3000, 'x');
  // 3000 bytes of x are no database. The start has to fail, and the file must still match byte for
  // byte, so that an owner's damaged world is not overwritten.
  ASSERT_TRUE(std::ofstream(dir + "/world.db", std::ios::binary) << junk);
  ServerConfig cfg;
  cfg.world_dir = dir;
  cfg.packages = {test::fixture_package()};
  cfg.mapgen = "void";
  Server s(cfg);
  s.world().log().start_capture();
  EXPECT_FALSE(s.start());
  std::ifstream in(dir + "/world.db", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), junk);
}

// An explicit save() reports false without a database, but the periodic step and the shutdown
// report true, since having nothing to do is no failure there.
TEST(WorldPersist, AWorldWithoutFolderHasNoDatabase) {
  World w;
  EXPECT_FALSE(w.open_database());
  EXPECT_FALSE(w.has_database());
  EXPECT_FALSE(w.save()) << "nothing can be saved, so saving must not report success";
  EXPECT_TRUE(w.save_step(1.0));
  EXPECT_TRUE(w.shutdown_persistence());
}

}  // namespace
}  // namespace engine
