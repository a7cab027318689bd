#include "engine/map/map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "engine/inventory/metadata.h"
#include "engine/map/block_table.h"
#include "engine/map/map_test_util.h"

namespace engine {
namespace {

using maptest::MapFixture;

struct Recorder : MapChangeSink {
  struct Change {
    Pos p;
    Node old_node, new_node;
  };
  std::vector<Change> changes;
  void node_changed(Pos p, Node o, Node n) override { changes.push_back({p, o, n}); }
};

TEST(MapNodes, LoadedAndUnloadedPositions) {
  MapFixture f;
  f.make_blocks({0, 0, 0}, {0, 0, 0}, CONTENT_AIR);
  struct Case {
    Pos p;
    bool loaded;
  };
  std::vector<Case> cases = {{{0, 0, 0}, true},   {{15, 15, 15}, true}, {{16, 0, 0}, false},
                             {{-1, 0, 0}, false}, {{0, -1, 0}, false},  {{0, 0, 16}, false}};
  for (auto c : cases) {
    EXPECT_EQ(f.map.is_loaded(c.p), c.loaded) << pos_to_string(c.p);
    EXPECT_EQ(f.map.get_node(c.p).has_value(), c.loaded);
    EXPECT_EQ(f.map.get_node_or_ignore(c.p).content, c.loaded ? CONTENT_AIR : CONTENT_IGNORE);
    EXPECT_EQ(f.map.set_node_raw(c.p, Node{f.n.stone, 0, 0}), c.loaded);
    EXPECT_EQ(f.at(c.p), c.loaded ? f.n.stone : CONTENT_IGNORE);
  }
}

TEST(MapNodes, RawWriteKeepsMetaMarksBlockAndTellsSinks) {
  MapFixture f;
  f.make_blocks({0, 0, 0}, {0, 0, 0}, CONTENT_AIR);
  Recorder rec;
  f.map.add_sink(&rec);
  Pos p{3, 4, 5};
  f.map.meta(p, true)->set_string("k", "v");
  f.map.timer_set(p, 2.0);
  f.map.get_block({0, 0, 0})->clear_modified();

  EXPECT_TRUE(f.map.set_node_raw(p, Node{f.n.dirt, 0, 7}));
  MapBlock* b = f.map.get_block({0, 0, 0});
  EXPECT_TRUE(b->modified() & MOD_NODE);
  EXPECT_TRUE(b->holds(f.n.dirt));
  EXPECT_EQ(f.map.get_node(p)->state, 7);
  ASSERT_NE(f.map.find_meta(p), nullptr);
  EXPECT_EQ(f.map.find_meta(p)->get_string("k"), "v");
  EXPECT_NE(f.map.timer(p), nullptr);
  ASSERT_EQ(rec.changes.size(), 1u);
  EXPECT_EQ(rec.changes[0].p, p);
  EXPECT_EQ(rec.changes[0].old_node.content, CONTENT_AIR);
  EXPECT_EQ(rec.changes[0].new_node.content, f.n.dirt);

  // The same node again is no change: nobody is told.
  EXPECT_TRUE(f.map.set_node_raw(p, Node{f.n.dirt, 0, 7}));
  EXPECT_EQ(rec.changes.size(), 1u);
  // "ignore" is never written.
  EXPECT_FALSE(f.map.set_node_raw(p, Node{CONTENT_IGNORE, 0, 0}));
  EXPECT_EQ(f.at(p), f.n.dirt);
  f.map.remove_sink(&rec);
  f.map.set_node_raw(p, Node{CONTENT_AIR, 0, 0});
  EXPECT_EQ(rec.changes.size(), 1u);
}

TEST(MapMeta, CreateFindRemove) {
  MapFixture f;
  f.make_blocks({0, 0, 0}, {0, 0, 0}, CONTENT_AIR);
  Pos p{1, 1, 1};
  EXPECT_EQ(f.map.meta(p, false), nullptr);
  EXPECT_EQ(f.map.meta({100, 0, 0}, true), nullptr);  // not loaded
  NodeMeta* m = f.map.meta(p, true);
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(f.map.get_block({0, 0, 0})->is_modified()) << "empty metadata is no change";
  m->set_int("n", 4);
  EXPECT_TRUE(f.map.get_block({0, 0, 0})->modified() & MOD_META);
  EXPECT_EQ(f.map.meta(p, true), m);  // the same one, not a new one
  f.map.meta({2, 0, 0}, true);
  EXPECT_EQ(f.map.meta_positions({0, 0, 0}, {15, 15, 15}), (std::vector<Pos>{{2, 0, 0}, p}));
  EXPECT_TRUE(f.map.remove_meta(p));
  EXPECT_FALSE(f.map.remove_meta(p));
  EXPECT_EQ(f.map.find_meta(p), nullptr);
}

TEST(MapTimers, SetStopAndBadValues) {
  MapFixture f;
  f.make_blocks({0, 0, 0}, {0, 0, 0}, CONTENT_AIR);
  Pos p{0, 0, 0};
  struct Case {
    double timeout, elapsed;
    bool running;
    double want_elapsed;
  };
  std::vector<Case> cases = {{2.0, 0.5, true, 0.5},
                             {0.0, 0.0, true, 0.0},
                             {3.0, -1.0, true, 0.0},
                             {-1.0, 0.0, false, 0},
                             {std::nan(""), 0.0, false, 0}};
  for (auto c : cases) {
    f.map.timer_set(p, 1.0);
    f.map.timer_set(p, c.timeout, c.elapsed);
    const NodeTimer* t = f.map.timer(p);
    EXPECT_EQ(t != nullptr, c.running) << c.timeout;
    if (t) {
      EXPECT_EQ(t->timeout, c.timeout);
      EXPECT_EQ(t->elapsed, c.want_elapsed);
    }
  }
  EXPECT_FALSE(f.map.timer_set({99, 0, 0}, 1.0));
  f.map.timer_set(p, 1.0);
  EXPECT_TRUE(f.map.timer_stop(p));
  EXPECT_FALSE(f.map.timer_stop(p));
}

TEST(MapBlocks, BlockSourceAndKeepLoaded) {
  MapFixture f;
  std::vector<Pos> asked;
  f.map.block_source = [&](Pos bp) -> std::unique_ptr<MapBlock> {
    asked.push_back(bp);
    if (bp.y < 0) return std::make_unique<MapBlock>(bp, Node{f.n.stone, 0, 0});
    if (bp.y == 5) return std::make_unique<MapBlock>(Pos{0, 0, 0});  // wrong position
    return nullptr;
  };
  EXPECT_NE(f.map.load_block({0, -1, 0}), nullptr);
  EXPECT_EQ(f.at({0, -1, 0}), f.n.stone);
  EXPECT_EQ(f.map.load_block({0, 0, 0}), nullptr);
  EXPECT_EQ(f.map.load_block({0, 5, 0}), nullptr);
  EXPECT_EQ(f.map.block_count(), 1u);
  f.map.load_block({0, -1, 0});  // in memory now: the source is not asked again
  EXPECT_EQ(asked.size(), 3u);

  EXPECT_TRUE(f.map.keep_loaded({2, -3, 1}));
  EXPECT_FALSE(f.map.keep_loaded({0, 1, 0}));  // kept, though nothing exists there yet
  EXPECT_FALSE(f.map.keep_loaded({BLOCK_MAX + 1, 0, 0}));
  f.map.keep_loaded({2, -3, 1});
  EXPECT_EQ(f.map.kept_loaded_blocks(), (std::vector<Pos>{{0, 1, 0}, {2, -3, 1}}));
  EXPECT_TRUE(f.map.is_kept_loaded({0, 1, 0}));
  f.map.release_loaded({0, 1, 0});
  f.map.release_loaded({7, 7, 7});
  EXPECT_EQ(f.map.kept_loaded_blocks(), (std::vector<Pos>{{2, -3, 1}}));
}

TEST(MapBlocks, InsertReplacesAndTakeRemoves) {
  MapFixture f;
  f.map.create_block({1, 1, 1}, Node{CONTENT_AIR, 0, 0});
  EXPECT_EQ(f.map.create_block({1, 1, 1}, Node{f.n.stone, 0, 0})->node(0).content, CONTENT_AIR);
  f.map.insert_block(std::make_unique<MapBlock>(Pos{1, 1, 1}, Node{f.n.dirt, 0, 0}));
  EXPECT_EQ(f.at({16, 16, 16}), f.n.dirt);
  EXPECT_EQ(f.map.create_block({BLOCK_MIN - 1, 0, 0}), nullptr);
  auto b = f.map.take_block({1, 1, 1});
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->pos(), (Pos{1, 1, 1}));
  EXPECT_FALSE(f.map.is_loaded({16, 16, 16}));
  EXPECT_FALSE(f.map.remove_block({1, 1, 1}));
}

// Saving reads the changed blocks from this list: whatever way a block changes, it is on it.
TEST(MapBlocks, EveryWayOfChangingABlockListsIt) {
  MapFixture f;
  f.make_blocks({0, 0, 0}, {5, 0, 0}, CONTENT_AIR);
  std::vector<int64_t> keys;
  f.map.take_changed(keys);
  for (int x = 0; x <= 5; ++x) f.map.get_block({x, 0, 0})->clear_modified();
  auto keys_of = [](std::vector<int> xs) {
    std::vector<int64_t> out;
    for (int x : xs) out.push_back(block_key({x, 0, 0}));
    std::sort(out.begin(), out.end());
    return out;
  };
  f.map.take_changed(keys);
  EXPECT_TRUE(keys.empty());

  f.map.set_node_raw({0, 0, 0}, Node{f.n.stone, 0, 0});
  f.map.meta({16, 0, 0}, true)->set_string("k", "v");
  f.map.timer_set({32, 0, 0}, 1.0);
  f.map.get_block({3, 0, 0})->mark_modified(MOD_OBJECTS);
  f.map.take_changed(keys);
  EXPECT_EQ(keys, keys_of({0, 1, 2, 3}));

  // A node inventory changed after its block was saved (flag cleared, list taken).
  NodeMeta* m = f.map.meta({64, 0, 0}, true);
  m->inventory().set_size("main", 1);
  f.map.get_block({4, 0, 0})->clear_modified();
  f.map.take_changed(keys);
  m->inventory().set_size("main", 2);
  // Changed, then taken out of the map and put back.
  f.map.get_block({5, 0, 0})->mark_modified(MOD_NODE);
  auto b = f.map.take_block({5, 0, 0});
  f.map.take_changed(keys);
  EXPECT_EQ(keys, keys_of({4, 5}));
  f.map.insert_block(std::move(b));
  f.map.take_changed(keys);
  EXPECT_EQ(keys, keys_of({5}));
  f.map.get_block({5, 0, 0})->mark_modified(MOD_NODE);  // still modified: not listed twice
  f.map.take_changed(keys);
  EXPECT_TRUE(keys.empty());
}

// What left the map is told by key after a given count, and refused once it is forgotten.
TEST(MapBlocks, RemovedBlocksAreToldAfterACount) {
  MapFixture f;
  std::vector<int64_t> keys;
  EXPECT_TRUE(f.map.removed_since(0, keys));
  EXPECT_TRUE(keys.empty());
  for (int x = 0; x < 3; ++x) f.map.create_block({x, 0, 0});
  f.map.remove_block({1, 0, 0});
  EXPECT_FALSE(f.map.remove_block({1, 0, 0}));  // not there: nothing counted
  uint64_t one = f.map.removals();
  EXPECT_EQ(one, 1u);
  f.map.remove_block({0, 0, 0});
  f.map.remove_block({2, 0, 0});
  ASSERT_TRUE(f.map.removed_since(one, keys));
  EXPECT_EQ(keys, (std::vector<int64_t>{block_key({0, 0, 0}), block_key({2, 0, 0})}));
  ASSERT_TRUE(f.map.removed_since(0, keys));
  EXPECT_EQ(keys.size(), 3u);
  EXPECT_FALSE(f.map.removed_since(f.map.removals() + 1, keys));
  // Far more removals than are remembered: the oldest count can no longer be answered.
  for (int i = 0; i < 20000; ++i) {
    f.map.create_block({i % 100, 1, i / 100});
    f.map.remove_block({i % 100, 1, i / 100});
  }
  EXPECT_FALSE(f.map.removed_since(one, keys));
  ASSERT_TRUE(f.map.removed_since(f.map.removals() - 2, keys));
  EXPECT_EQ(keys, (std::vector<int64_t>{block_key({98, 1, 199}), block_key({99, 1, 199})}));
}

// The open-addressing table against a reference map, through growth and many deletions.
TEST(BlockTableTest, MatchesReferenceUnderChurn) {
  BlockTable t;
  std::map<int64_t, MapBlock*> ref;
  std::mt19937 rng(11);
  for (int k = 0; k < 20000; ++k) {
    Pos bp{int32_t(rng() % 24) - 12, int32_t(rng() % 8) - 4, int32_t(rng() % 24) - 12};
    int64_t key = block_key(bp);
    if (rng() % 3 == 0) {
      auto got = t.take(key);
      EXPECT_EQ(got.get(), ref.count(key) ? ref[key] : nullptr);
      ref.erase(key);
    } else {
      ref[key] = t.put(std::make_unique<MapBlock>(bp));
    }
    if (k % 1000 == 0) {
      for (auto& [rk, blk] : ref) ASSERT_EQ(t.find(rk), blk);
    }
  }
  EXPECT_EQ(t.size(), ref.size());
  size_t seen = 0;
  t.for_each([&](MapBlock& b) {
    ++seen;
    EXPECT_EQ(ref.at(block_key(b.pos())), &b);
  });
  EXPECT_EQ(seen, ref.size());
}

// Scans read the content masks the table keeps beside the blocks: they follow every content
// change, and survive growth, replacement, the shifts of deletion and a change of the table's
// bits (after which every loaded block is masked in the new bits, ids past the table too).
TEST(BlockTableTest, MaskCopiesFollowTheBlocks) {
  BlockTable t;
  std::map<int64_t, MapBlock*> ref;
  std::mt19937 rng(12);
  // Contents 3 and 40 share a bit, 69 (which shares 3's bit by id) has one of its own, the
  // rest of the ids below 100 share eight bits, and ids from 100 the bits from 50 on.
  std::vector<uint8_t> own(100);
  for (size_t c = 0; c < own.size(); ++c) own[c] = uint8_t(30 + c % 8);
  own[3] = own[40] = 5;
  own[69] = 20;
  const ContentBits custom(own, 50);
  auto check = [&](int step) {
    const ContentBits& bits = t.content_bits();
    for (content_t c : {content_t(3), content_t(40), content_t(69), content_t(100), content_t(107)}) {
      std::set<const MapBlock*> want, seen;
      for (auto& [k, b] : ref)
        for (content_t x : b->contents())
          if (bits.bit(x) & bits.bit(c)) want.insert(b);
      t.for_each_matching(bits.bit(c), [&](int64_t key, const MapBlock& b) {
        EXPECT_EQ(key, block_key(b.pos()));
        seen.insert(&b);
      });
      ASSERT_EQ(seen, want) << "content " << c << " at step " << step;
    }
  };
  for (int k = 0; k < 6000; ++k) {
    if (k == 3000) {
      check(k);
      t.set_content_bits(custom);
    }
    Pos bp{int32_t(rng() % 16) - 8, int32_t(rng() % 4) - 2, int32_t(rng() % 16) - 8};
    int64_t key = block_key(bp);
    switch (rng() % 4) {
      case 0:
        ref.erase(key);
        t.take(key);
        break;
      case 1:
        if (ref.count(key)) {
          // A write that adds a content, then one that removes the last cell of another.
          MapBlock* b = ref[key];
          b->set_node(uint16_t(rng() % BLOCK_VOLUME), Node{content_t(rng() % 110), 0, 0});
          b->fill_all(Node{content_t(rng() % 110), 0, 0});
        }
        break;
      default:
        ref[key] = t.put(std::make_unique<MapBlock>(bp, Node{content_t(rng() % 110), 0, 0}));
    }
    if (k % 500 == 0) check(k);
  }
  check(-1);
  // A copy of a block belongs to no table: its changes leave the table's masks alone.
  ASSERT_FALSE(ref.empty());
  MapBlock copy(*ref.begin()->second);
  copy.fill_all(Node{content_t(63), 0, 0});
  check(-2);
}

// With bits of its own, a content's test lets through no block that holds only a content
// sharing its id's bit; a block whose counts are stale passes every test.
TEST(BlockTableTest, OwnBitsLetNoOtherContentThrough) {
  for (bool own_bits : {false, true}) {
    BlockTable t;
    if (own_bits) {
      std::vector<uint8_t> bits(80, 1);
      bits[69] = 2;
      t.set_content_bits(ContentBits(bits, 3));
    }
    const uint64_t asked = t.content_bits().bit(69);
    MapBlock* b = t.put(std::make_unique<MapBlock>(Pos{0, 0, 0}, Node{content_t(5), 0, 0}));
    EXPECT_EQ(t.find_masked(block_key({0, 0, 0}), asked) != nullptr, !own_bits) << own_bits;
    b->set_node(7, Node{content_t(69), 0, 0});
    EXPECT_NE(t.find_masked(block_key({0, 0, 0}), asked), nullptr) << own_bits;
    b->set_node(7, Node{content_t(5), 0, 0});
    EXPECT_EQ(t.find_masked(block_key({0, 0, 0}), asked) != nullptr, !own_bits) << own_bits;
    b->mark_counts_stale();
    EXPECT_NE(t.find_masked(block_key({0, 0, 0}), asked), nullptr) << own_bits;
    EXPECT_EQ(b->count_of(5), BLOCK_VOLUME);  // counted again on first use
  }
}

}  // namespace
}  // namespace engine
