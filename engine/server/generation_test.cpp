// Map generation on worker threads: the same chunks whatever the thread count, the nearest
// first, synchronous areas at once, and nothing lost when the server stops meanwhile.
#include "engine/server/generation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/map/block_codec.h"
#include "engine/map/database.h"
#include "engine/map/map.h"
#include "engine/map/persistence.h"
#include "engine/mapgen/chunk_workers.h"
#include "engine/mapgen/mapgen.h"
#include "engine/server/sim.h"
#include "engine/server/world_impl.h"
#include "engine/testing/fixture.h"

namespace engine {
namespace {

using test::TestWorld;

// Generator and seed are fixed, so two worlds from here differ only in thread count, extra package
// and database, and their maps can be compared. With 0 threads the chunks are made inside the
// step.
std::unique_ptr<TestWorld> world(int threads, std::function<void(Loader&)> extra = {},
                                 bool database = false) {
  test::TestWorldOptions o;
  o.packages = {test::fixture_package()};
  if (extra) o.packages.push_back({"gent", extra, {"test"}, {}, ""});
  o.mapgen = "v7";
  o.seed = 99;
  o.generator_threads = threads;
  o.use_database = database;
  return std::make_unique<TestWorld>(std::move(o));
}

// Steps until every wanted block is there and the workers have nothing left.
void settle(TestWorld& tw) {
  // The short sleeps give the workers time: 20000 rounds wait at least four seconds in all before
  // the test fails.
  for (int i = 0; i < 20000; ++i) {
    tw.step();
    if (sim_state(tw.w()).active.missing() == 0 && generation_idle(tw.w())) return;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // FAIL leaves only this function; the calling test runs on with the failure recorded.
  FAIL() << "the active area never became complete";
}

// Contents and state bytes of every loaded block, in block order.
uint64_t map_hash(World& w, size_t* blocks) {
  std::vector<Pos> all = w.map().block_positions();
  // The hash depends on order, so the blocks are sorted to make it the same however the map lists
  // them.
  std::sort(all.begin(), all.end());
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  for (Pos bp : all) {
    const MapBlock* b = w.map().get_block(bp);
    // The key goes in too, so equal blocks at different places do not pass for each other.
    mix(uint64_t(block_key(bp)));
    for (int i = 0; i < BLOCK_VOLUME; ++i) {
      const Node& n = b->node(uint16_t(i));
      // The state byte fills the low 8 bits and the content id lies above it, so they cannot
      // overlap: content 5 with state 3 gives 1283.
      mix(uint64_t(n.content) << 8 | n.state);
    }
  }
  *blocks = all.size();
  return h;
}

TEST(Generation, OneThreadOrEightMakeTheSameChunks) {
  uint64_t want = 0;
  size_t want_blocks = 0;
  // The run with 0 threads comes first because it supplies the hash and block count the others are
  // held to.
  for (int threads : {0, 1, 8}) {
    SCOPED_TRACE(threads);
    auto tw = world(threads);
    tw->w().log().set_stderr_level(LogLevel::error);  // steps that generate are slow
    ObjectHandle p = tw->add_player("sam", {0, 10, 0});
    // Both places are completed before going on, so the set of blocks does not hang on how fast
    // the workers are.
    settle(*tw);
    EXPECT_EQ(tw->name_at({0, 10, 0}) == "ignore", false);
    p.set_pos({230, 10, -90});
    settle(*tw);
    size_t blocks = 0;
    uint64_t h = map_hash(tw->w(), &blocks);
    if (threads == 0) {
      want = h;
      want_blocks = blocks;
      EXPECT_GT(blocks, 1000u);
    } else {
      EXPECT_EQ(blocks, want_blocks);
      EXPECT_EQ(h, want);
    }
  }
}

TEST(Generation, TheNearestMissingChunkComesFirst) {
  // Declared before the world, so it outlives the callback that writes to it by reference.
  std::vector<Pos> placed;
  auto tw = world(1, [&](Loader& l) {
    l.register_on_generated([&](World&, Pos minp, Pos, uint64_t) { placed.push_back(minp); });
  });
  World& w = tw->w();
  const Pos at{500, 10, 500};
  tw->add_player("sam", Vec3(at));
  tw->step();
  EXPECT_TRUE(placed.empty()) << "made on the workers, not in the step";
  EXPECT_EQ(tw->name_at(at), "ignore") << "reads as ignore until it is there";
  ASSERT_NE(w.impl().chunk_workers, nullptr);
  // One worker makes the chunks in the order wanted; once one is finished, the next step can place
  // it, as a step takes at least one finished chunk whatever its budget.
  w.impl().chunk_workers->wait_for_finished();
  tw->step();
  ASSERT_FALSE(placed.empty());
  EXPECT_EQ(placed.front(), w.mapgen().chunk_min_node(w.mapgen().chunk_of_block(block_of(at))));
  settle(*tw);
  EXPECT_GT(placed.size(), 1u);
}

TEST(Generation, AnAreaAskedForIsMadeAtOnceAndOnlyOnce) {
  std::vector<Pos> placed;
  auto tw = world(2, [&](Loader& l) {
    l.register_on_generated([&](World&, Pos minp, Pos, uint64_t) { placed.push_back(minp); });
  });
  World& w = tw->w();
  const Pos at{-300, 0, 40};
  tw->add_player("sam", Vec3(at));
  tw->step();  // the player's chunks are wanted from the workers now
  // The same chunk may be under way on a worker by now. When that copy arrives its blocks are
  // already in the map, so place_generated_chunk returns before the callbacks, and the position is
  // recorded once.
  w.generate_area(at, at);
  EXPECT_NE(tw->name_at(at), "ignore");
  settle(*tw);
  Pos mine = w.mapgen().chunk_min_node(w.mapgen().chunk_of_block(block_of(at)));
  EXPECT_EQ(std::count(placed.begin(), placed.end(), mine), 1) << "made twice";
  std::vector<Pos> sorted = placed;
  // Equal positions lie side by side only after sorting, which adjacent_find needs to see a
  // repeat.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a chunk twice";
}

TEST(Generation, BlocksOfOneNodeKeepNoNodeArray) {
  auto tw = world(0);
  World& w = tw->w();
  w.generate_area({0, 0, 0}, {0, 0, 0});
  const MapBlock* sky = w.map().get_block({0, 2, 0});  // nodes 32..47 up: air in daylight
  ASSERT_NE(sky, nullptr);
  EXPECT_TRUE(sky->flat());
  EXPECT_EQ(sky->flat_node().content, CONTENT_AIR);
  EXPECT_EQ(w.light_at({5, 40, 5}, 0.5), 15);
  size_t flat = 0, all = 0;
  for (Pos bp : w.map().block_positions()) {
    ++all;
    flat += w.map().get_block(bp)->flat();
  }
  EXPECT_GT(flat, 0u);
  EXPECT_LT(flat, all) << "the ground holds more than one node";
}

TEST(Generation, SavedBlocksComeBackWithinAStepBudget) {
  test::TestWorldOptions o;
  o.packages = {test::fixture_package()};
  o.mapgen = "v7";
  o.seed = 99;
  o.generator_threads = 2;
  o.use_database = true;
  o.settings = {{"unload_timeout", "1"}};
  TestWorld tw(std::move(o));
  World& w = tw.w();
  ActiveBlocks& active = sim_state(w).active;
  // Radius 1 around block (0, 0, 0), which holds (8, 8, 8), gives 3 x 3 x 3 = 27 blocks.
  w.activate_area({8, 8, 8}, 1);
  settle(tw);
  ASSERT_EQ(active.blocks().size(), 27u);
  // Let go, saved and out of the map.
  auto let_go = [&] {
    w.deactivate_all_areas();
    for (int i = 0; i < 2000 && w.map().get_block({0, 0, 0}); ++i) tw.step();
    EXPECT_EQ(w.map().get_block({0, 0, 0}), nullptr);
    // Waits until the writes are done, so that the blocks really come back from the database.
    EXPECT_TRUE(tw.w().impl().persistence->wait_idle());
  };
  let_go();

  // With no time to spare, one block comes in per step at most and the others wait (their
  // rows read meanwhile on the reader thread).
  active.set_load_budget(0);
  w.activate_area({8, 8, 8}, 1);
  tw.step();
  EXPECT_EQ(active.blocks().size(), 1u);
  EXPECT_EQ(active.missing(), 26u);
  for (int i = 0; i < 20000 && active.blocks().size() < 27; ++i) {
    // A step may bring in one block or none, if no row has been read yet; active and missing
    // together stay 27.
    size_t before = active.blocks().size();
    tw.step();
    EXPECT_LE(active.blocks().size(), before + 1);
    EXPECT_EQ(active.blocks().size() + active.missing(), 27u);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_EQ(active.blocks().size(), 27u);
  EXPECT_NE(w.map().get_block({0, 0, 0}), nullptr);

  // With time enough, all of them in one step.
  let_go();
  active.set_load_budget(60);
  w.activate_area({8, 8, 8}, 1);
  tw.step();
  EXPECT_EQ(active.blocks().size(), 27u);
  EXPECT_EQ(active.missing(), 0u);
}

TEST(Generation, StoppingWhileWorkersRunLosesNothing) {
  auto tw = world(4, {}, true);
  World& w = tw->w();
  ObjectHandle p = tw->add_player("sam", {0, 10, 0});
  // The first chunks in, then off at speed, so that the workers have plenty left to make.
  for (int i = 0; i < 20000 && w.map().block_count() == 0; ++i) {
    tw->step();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // Ten jumps of 200 nodes with one step each want new chunks far faster than they can be placed.
  for (int i = 1; i <= 10; ++i) {
    p.set_pos({double(i * 200), 10, 0});
    tw->step();
  }
  ASSERT_FALSE(generation_idle(w)) << "the workers should still be busy";
  // Taken before the shutdown; these are the blocks that must be found in the database afterwards.
  std::vector<Pos> loaded = w.map().block_positions();
  ASSERT_FALSE(loaded.empty());
  tw->server().shutdown();
  Database db;
  ASSERT_TRUE(db.open(tw->dir() + "/world.db"));
  std::optional<std::vector<int64_t>> keys = db.list_block_keys();
  ASSERT_TRUE(keys.has_value());
  BlockCodec codec(*w.impl().registry);
  for (int64_t k : *keys) {
    std::optional<std::string> row = db.load_block(k);
    ASSERT_TRUE(row.has_value());
    // A row cut short or half written would fail to decode.
    EXPECT_NE(codec.decode(*row, block_from_key(k)), nullptr) << pos_to_string(block_from_key(k));
  }
  for (Pos bp : loaded) {
    // binary_search needs the keys in ascending order, so this relies on list_block_keys returning
    // them sorted.
    EXPECT_TRUE(std::binary_search(keys->begin(), keys->end(), block_key(bp)))
        << "not saved: " << pos_to_string(bp);
  }
}

}  // namespace
}  // namespace engine
