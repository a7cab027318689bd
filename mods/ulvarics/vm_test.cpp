// The map-block cache and the forced node access.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/log.h"
#include "engine/inventory/metadata.h"
#include "engine/map/block.h"
#include "engine/map/map.h"
#include "mods/ulvarics/fixture.h"
#include "mods/ulvarics/state.h"

namespace {

using engine::Pos;

// The area spans two map blocks along x, -16 to -1 and 0 to 15. The conductor at x = 1 has state 5
// and a metadata entry, so a swap that lost either one would show.
class Cache : public ::testing::Test {
 protected:
  engine::test::TestWorld tw{ulvaric::test::world_options()};
  engine::World& w() { return tw.w(); }
  void SetUp() override {
    tw.ensure_area({-16, 0, 0}, {15, 0, 0});
    tw.set({1, 0, 0}, "sigtest:conductor_off", 5);
    w().meta({1, 0, 0})->set_string("k", "v");
  }
};

TEST_F(Cache, CommitWritesTheNamesBackKeepingStateAndMetadata) {
  ulvaric::vm_begin(w());
  ulvaric::vm_swap_node(w(), {1, 0, 0}, "sigtest:conductor_on");
  EXPECT_EQ(w().node_name(*ulvaric::vm_get_node(w(), {1, 0, 0})), "sigtest:conductor_on");
  // With the transaction open, the forced read goes through the cache too, so it finds the new
  // name together with the old state.
  EXPECT_EQ(ulvaric::get_node_force(w(), {1, 0, 0})->state, 5);
  EXPECT_EQ(tw.name_at({1, 0, 0}), "sigtest:conductor_off") << "nothing written yet";
  ulvaric::vm_commit(w());
  EXPECT_FALSE(ulvaric::vm_open(w()));
  EXPECT_EQ(tw.name_at({1, 0, 0}), "sigtest:conductor_on");
  EXPECT_EQ(w().get_node({1, 0, 0}).state, 5);
  EXPECT_EQ(w().find_meta({1, 0, 0})->get_string("k"), "v");
}

// The inner scope ends the Transaction before the map is checked, so its destructor has also run
// after the explicit abort.
TEST_F(Cache, AbortLeavesTheMap) {
  {
    ulvaric::Transaction t(w());
    ulvaric::swap_node_force(w(), {1, 0, 0}, "sigtest:conductor_on");
    EXPECT_EQ(w().node_name(*ulvaric::get_node_force(w(), {1, 0, 0})), "sigtest:conductor_on");
    t.abort();
  }
  EXPECT_EQ(tw.name_at({1, 0, 0}), "sigtest:conductor_off");
}

// Nothing calls abort here: stack unwinding destroys the Transaction, and that alone has to close
// the cache without writing.
TEST_F(Cache, AThrowingWalkAbortsItsTransaction) {
  try {
    ulvaric::Transaction t(w());
    ulvaric::swap_node_force(w(), {1, 0, 0}, "sigtest:conductor_on");
    throw std::runtime_error("walk failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(ulvaric::vm_open(w()));
  EXPECT_EQ(tw.name_at({1, 0, 0}), "sigtest:conductor_off");
}

// Positions x = 1 and x = 2 share block 0, so the buffer read first still holds the old node at x
// = 2.
TEST_F(Cache, AReadOnlyTransactionWritesNothing) {
  ulvaric::vm_begin(w());
  ASSERT_TRUE(ulvaric::vm_get_node(w(), {1, 0, 0}));
  // Written behind the cache's back: a commit that wrote the read block would undo it.
  w().swap_node({2, 0, 0}, "test:stone");
  ulvaric::vm_commit(w());
  EXPECT_EQ(tw.name_at({2, 0, 0}), "test:stone");
}

TEST_F(Cache, OneEntryPerMapBlock) {
  // The cache's own counter is the only way to see how many blocks were read.
  ulvaric::State& st = w().package_state<ulvaric::State>();
  ulvaric::vm_begin(w());
  ulvaric::vm_get_node(w(), {0, 0, 0});
  // The opposite corner of block 0, so it must find the entry made for the origin.
  ulvaric::vm_get_node(w(), {15, 15, 15});
  EXPECT_EQ(st.cache.used, 1u);
  ulvaric::vm_get_node(w(), {-1, 0, 0});
  EXPECT_EQ(st.cache.used, 2u) << "x = -1 lies in block -1";
  ulvaric::vm_swap_node(w(), {-1, 0, 0}, "test:stone");
  ulvaric::vm_commit(w());
  EXPECT_EQ(tw.name_at({-1, 0, 0}), "test:stone");
  // The swap dirtied block -1 only, and block 0 keeps its air.
  EXPECT_EQ(tw.name_at({0, 0, 0}), "air");
}

TEST_F(Cache, UngeneratedMapReadsAsNothing) {
  // With 16 nodes to a block, z = 500 lies in block 31, far from the area made in SetUp.
  const Pos far{0, 0, 500};
  ulvaric::vm_begin(w());
  EXPECT_FALSE(ulvaric::vm_get_node(w(), far));
  ulvaric::vm_swap_node(w(), far, "test:stone");
  EXPECT_FALSE(ulvaric::vm_get_node(w(), {40000, 0, 0})) << "outside the map";
  ulvaric::vm_commit(w());
  EXPECT_FALSE(w().get_node_if_loaded(far)) << "nothing was generated or made";
  // With the transaction closed, this takes the direct path, which tries to load the block and
  // still finds nothing.
  EXPECT_FALSE(ulvaric::get_node_force(w(), far));
}

TEST_F(Cache, ABeginInsideATransactionDropsTheOpenOne) {
  w().log().start_capture();
  ulvaric::vm_begin(w());
  ulvaric::vm_swap_node(w(), {1, 0, 0}, "sigtest:conductor_on");
  ulvaric::vm_begin(w());
  EXPECT_TRUE(w().log().captured_contains(engine::LogLevel::error, "transaction"));
  // The second begin emptied the cache, so this read fetches the block from the map again and
  // shows the old name.
  EXPECT_EQ(w().node_name(*ulvaric::vm_get_node(w(), {1, 0, 0})), "sigtest:conductor_off");
  ulvaric::vm_commit(w());
  EXPECT_EQ(tw.name_at({1, 0, 0}), "sigtest:conductor_off");
}

// No transaction is open, so these swaps reach the map at once. An unknown name must leave the
// node as it was and log an error.
TEST_F(Cache, DirectSwapKeepsStateAndMetadata) {
  ulvaric::swap_node_force(w(), {1, 0, 0}, "sigtest:conductor_on");
  EXPECT_EQ(tw.name_at({1, 0, 0}), "sigtest:conductor_on");
  EXPECT_EQ(w().get_node({1, 0, 0}).state, 5);
  EXPECT_EQ(w().find_meta({1, 0, 0})->get_string("k"), "v");
  w().log().start_capture();
  ulvaric::swap_node_force(w(), {1, 0, 0}, "no:such_node");
  EXPECT_EQ(tw.name_at({1, 0, 0}), "sigtest:conductor_on");
  EXPECT_TRUE(w().log().captured_contains(engine::LogLevel::error, "no:such_node"));
}

// Needs a world with a database, which the fixture lacks: a block dropped from memory can then
// come back only from storage.
TEST(CacheLoading, DirectReadsLoadAMissingBlock) {
  engine::test::TestWorldOptions o = ulvaric::test::world_options();
  o.use_database = true;
  engine::test::TestWorld tw(o);
  engine::World& w = tw.w();
  const Pos p{40, 3, -20};
  tw.set(p, "sigtest:conductor_off", 2);
  ASSERT_TRUE(w.save());
  w.deactivate_all_areas();
  // Takes the saved block out of memory; the check after it proves that the node is really gone
  // before the forced read.
  ASSERT_TRUE(w.map().take_block(engine::block_of(p)));
  ASSERT_FALSE(w.get_node_if_loaded(p));

  std::optional<engine::Node> n = ulvaric::get_node_force(w, p);
  ASSERT_TRUE(n);
  EXPECT_EQ(w.node_name(*n), "sigtest:conductor_off");
  EXPECT_EQ(n->state, 2);
  EXPECT_TRUE(w.get_node_if_loaded(p)) << "the block stays loaded";

  // Second round through the cache: the block is missing again, and both the read and the commit
  // have to cope with that.
  ASSERT_TRUE(w.map().take_block(engine::block_of(p)));
  ulvaric::vm_begin(w);
  ASSERT_TRUE(ulvaric::vm_get_node(w, p));
  ulvaric::vm_swap_node(w, p, "sigtest:conductor_on");
  ulvaric::vm_commit(w);
  EXPECT_EQ(tw.name_at(p), "sigtest:conductor_on");
}

}  // namespace
