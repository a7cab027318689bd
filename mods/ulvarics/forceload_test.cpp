// The clean-up of the old forceload file at load.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/worldfile.h"
#include "engine/map/block.h"
#include "mods/ulvarics/fixture.h"

namespace {

using engine::Pos;

// Keeps two blocks loaded while it loads, before the signal package does its clean-up.
void load_keeper(engine::Loader& l) {
  // The first test's file names this block and not the one below, so the second shows that the
  // clean-up leaves unnamed blocks loaded.
  l.world().keep_loaded(engine::block_origin({1, 0, 2}));
  l.world().keep_loaded(engine::block_origin({-3, 1, 0}));
}

// bp is a block position, not a node position: the same triple that load_keeper passed through
// block_origin.
bool kept(engine::World& w, Pos bp) {
  std::vector<Pos> k = w.kept_loaded_blocks();
  return std::find(k.begin(), k.end(), bp) != k.end();
}

// The keeper stands before the signal package in the list, so its blocks are already held when the
// clean-up runs during start().
std::unique_ptr<engine::Server> start_with_keeper(ulvaric::test::WorldFolder& folder) {
  engine::ServerConfig cfg;
  cfg.world_dir = folder.dir;
  cfg.packages = {{"keeper", load_keeper, {}, {}, ""}, ulvaric::test::package()};
  cfg.mapgen = "void";
  cfg.seed = 1;
  auto s = std::make_unique<engine::Server>(cfg);
  // Capture must begin before start(), because the clean-up logs its errors while the packages
  // load.
  s->world().log().start_capture();
  EXPECT_TRUE(s->start()) << s->load_error();
  return s;
}

TEST(Forceload, TheNamedBlocksAreReleasedAndTheFileGoes) {
  ulvaric::test::WorldFolder folder;
  // One valid key and three bad ones: -5 fails the lower bound, 1.5 the whole-number check and "x"
  // the conversion to a number. Each is logged and skipped, so the valid block is still released
  // and the file still goes.
  const std::string text = "return {[" + std::to_string(engine::block_key({1, 0, 2})) +
                           "] = true, [-5] = true, [1.5] = true, [\"x\"] = 1}";
  ASSERT_TRUE(engine::write_file_atomic(folder.path("ulvaric_forceloaded"), text));
  auto s = start_with_keeper(folder);
  engine::World& w = s->world();
  EXPECT_FALSE(kept(w, {1, 0, 2}));
  EXPECT_TRUE(kept(w, {-3, 1, 0})) << "a block the file does not name";
  EXPECT_FALSE(engine::read_file(folder.path("ulvaric_forceloaded")));
  size_t errors = 0;
  for (const engine::LogEntry& e : w.log().captured())
    errors += e.level == engine::LogLevel::error &&
              e.text.find("ulvaric_forceloaded") != std::string::npos;
  EXPECT_EQ(errors, 3u) << "one per key that names no block";
}

TEST(Forceload, AnUnreadableFileIsReportedAndKept) {
  ulvaric::test::WorldFolder folder;
  // The text is well formed but yields a number instead of a table, which takes the early return
  // before the loop and the deletion.
  ASSERT_TRUE(engine::write_file_atomic(folder.path("ulvaric_forceloaded"), "return 7"));
  auto s = start_with_keeper(folder);
  EXPECT_TRUE(s->world().log().captured_contains(engine::LogLevel::error, "ulvaric_forceloaded"));
  EXPECT_EQ(engine::read_file(folder.path("ulvaric_forceloaded")),
            std::optional<std::string>("return 7"));
  EXPECT_TRUE(kept(s->world(), {1, 0, 2}));
}

TEST(Forceload, NoFileNoMessage) {
  ulvaric::test::WorldFolder folder;
  auto s = start_with_keeper(folder);
  EXPECT_FALSE(s->world().log().captured_contains(engine::LogLevel::error, ""));
  EXPECT_TRUE(kept(s->world(), {1, 0, 2}));
}

}  // namespace
