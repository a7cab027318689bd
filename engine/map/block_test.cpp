/*
 * Checks block coordinate arithmetic and the bookkeeping a MapBlock keeps beside its nodes. The
 * first tests take positions to blocks, local indices, hashes and keys and back again, with the
 * edges of the map among them. The others write nodes, light, state or metadata and then look at
 * what must follow: the counts per content, whether the block is still held as one repeated node,
 * and the reasons it is marked modified.
 */
#include "engine/map/block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace engine {
namespace {

TEST(BlockCoords, BlockOfRoundsDown) {
  struct Case {
    int32_t node, block;
  };
  // Division must round down: -17 / 16 truncates to -1, but node -17 lies in block -2. MAP_MIN - 1
  // already falls in block -1933, so MAP_MIN is the first node of block -1932, which is -1932 * 16
  // = -30912.
  std::vector<Case> cases = {{0, 0},           {15, 0},         {16, 1},
                             {-1, -1},         {-16, -1},       {-17, -2},
                             {MAP_MIN, -1932}, {MAP_MAX, 1932}, {MAP_MIN - 1, -1933}};
  for (auto c : cases) {
    EXPECT_EQ(block_coord(c.node), c.block) << c.node;
    EXPECT_EQ(block_of({c.node, 0, 0}).x, c.block);
  }
  EXPECT_EQ(BLOCK_MIN, -1932);
  EXPECT_EQ(BLOCK_MAX, 1932);
  EXPECT_EQ(block_origin({-1, 2, 0}), (Pos{-16, 32, 0}));
}

TEST(BlockCoords, LocalIndexRoundTrip) {
  for (Pos p : {Pos{0, 0, 0}, Pos{-1, -1, -1}, Pos{17, -30, 5}, Pos{MAP_MIN, MAP_MAX, 3}}) {
    uint16_t i = local_index(p);
    EXPECT_LT(i, BLOCK_VOLUME);
    EXPECT_EQ(block_origin(block_of(p)) + local_pos(i), p);
  }
  // x runs fastest, then y, then z: 1 + 32 + 768 = 801.
  EXPECT_EQ(local_index(Pos{1, 2, 3}), 1 + 16 * 2 + 256 * 3);
}

// Every corner of the usable range, and the positions around zero.
std::vector<Pos> corner_positions() {
  // Seven values on three axes give 343 positions.
  std::vector<int32_t> vals = {MAP_MIN, MAP_MIN + 1, -1, 0, 1, MAP_MAX - 1, MAP_MAX};
  std::vector<Pos> out;
  for (int32_t x : vals)
    for (int32_t y : vals)
      for (int32_t z : vals) out.push_back({x, y, z});
  return out;
}

TEST(BlockCoords, NodeHashRoundTripsAtEveryCorner) {
  std::vector<Pos> ps = corner_positions();
  std::vector<int64_t> hashes;
  for (Pos p : ps) {
    int64_t h = node_hash(p);
    EXPECT_GE(h, 0);
    EXPECT_EQ(node_unhash(h), p) << pos_to_string(p);
    hashes.push_back(h);
  }
  // Distinct, and ordered like the positions in scan order.
  std::vector<size_t> order(ps.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts indices, not positions, so that each hash stays paired with its position; strictly
  // rising neighbours then prove order and distinctness together.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ps[a] < ps[b]; });
  for (size_t i = 1; i < order.size(); ++i) EXPECT_LT(hashes[order[i - 1]], hashes[order[i]]);
}

TEST(BlockCoords, BlockKeyRoundTripsAtEveryCorner) {
  for (Pos p : corner_positions()) {
    Pos bp = block_of(p);
    EXPECT_EQ(block_from_key(block_key(bp)), bp);
    EXPECT_TRUE(block_in_map(bp));
  }
  // Each axis has 16 bits and zero sits at 32768 in them, so negative coordinates still give a
  // hash that is not negative.
  EXPECT_EQ(node_hash({0, 0, 0}), (int64_t(32768) << 32) + (int64_t(32768) << 16) + 32768);
  EXPECT_FALSE(block_in_map({BLOCK_MAX + 1, 0, 0}));
  EXPECT_FALSE(in_map({0, MAP_MIN - 1, 0}));
}

TEST(MapBlockContents, KeptExactOnWrites) {
  MapBlock b({0, 0, 0}, Node{CONTENT_AIR, 0, 0});
  EXPECT_EQ(b.contents(), std::vector<content_t>{CONTENT_AIR});
  EXPECT_EQ(b.count_of(CONTENT_AIR), BLOCK_VOLUME);
  b.set_node(5, Node{7, 0, 0});
  b.set_node(6, Node{4, 0, 0});
  // 7 was written before 4, yet the list comes out sorted by id.
  EXPECT_EQ(b.contents(), (std::vector<content_t>{CONTENT_AIR, 4, 7}));
  EXPECT_TRUE(b.holds(7));
  // Overwriting the only 7 brings its count to 0, and the id must leave the list.
  b.set_node(5, Node{CONTENT_AIR, 0, 0});
  EXPECT_FALSE(b.holds(7));
  EXPECT_EQ(b.contents(), (std::vector<content_t>{CONTENT_AIR, 4}));
  b.set_node(6, Node{4, 3, 9});  // same content: only light and state change
  EXPECT_EQ(b.count_of(4), 1);
  EXPECT_EQ(b.node(6).state, 9);
  b.fill_all(Node{9, 0, 0});
  EXPECT_TRUE(b.is_uniform());
  EXPECT_EQ(b.count_of(9), BLOCK_VOLUME);
}

TEST(MapBlockContents, RecountMatchesRandomWrites) {
  std::mt19937 rng(7);
  MapBlock b({1, 2, 3}, Node{CONTENT_AIR, 0, 0});
  for (int k = 0; k < 20000; ++k)
    b.set_node(uint16_t(rng() % BLOCK_VOLUME), Node{content_t(rng() % 6), 0, 0});
  // Taken before recount_contents(), which counts the nodes afresh; equality shows that 20000
  // single writes left no drift.
  std::vector<content_t> tracked = b.contents();
  std::vector<int> counts;
  for (content_t c : tracked) counts.push_back(b.count_of(c));
  b.recount_contents();
  EXPECT_EQ(b.contents(), tracked);
  for (size_t k = 0; k < tracked.size(); ++k) EXPECT_EQ(b.count_of(tracked[k]), counts[k]);
  int total = 0;
  for (content_t c = 0; c < 6; ++c) total += b.count_of(c);
  EXPECT_EQ(total, BLOCK_VOLUME);
}

TEST(MapBlockNodes, OneNodeEverywhereKeepsNoArrayUntilACellDiffers) {
  const Node stone{7, 0, 0};
  MapBlock b({0, 0, 0}, stone);
  EXPECT_TRUE(b.flat());
  EXPECT_LT(sizeof(MapBlock), 512u) << "the node array is not part of the block";
  // Writes of what every cell holds already change nothing.
  b.set_node(5, stone);
  b.set_light(6, 0);
  b.set_state(7, 0);
  EXPECT_TRUE(b.flat());
  EXPECT_EQ(b.node(4095), stone);
  MapBlock copy(b);
  EXPECT_TRUE(copy.flat());
  struct Case {
    const char* what;
    std::function<void(MapBlock&)> write;
    uint16_t at;
    Node want;
  };
  const std::vector<Case> cases = {
      {"another content",
       [](MapBlock& m) {
         m.set_node(300, Node{9, 2, 1});
       },
       300,
       {9, 2, 1}},
      {"light", [](MapBlock& m) { m.set_light(12, 15); }, 12, {7, 15, 0}},
      {"state", [](MapBlock& m) { m.set_state(4000, 3); }, 4000, {7, 0, 3}},
      {"bulk access",
       [](MapBlock& m) {
         // Writes through nodes_mut() go past the counts, so recount_contents() has to follow
         // before count_of() is right.
         m.nodes_mut()[1] = Node{9, 0, 0};
         m.recount_contents();
       },
       1,
       {9, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from its own copy, so b stays flat for the read after the loop.
    MapBlock m(b);
    c.write(m);
    EXPECT_FALSE(m.flat());
    EXPECT_EQ(m.node(c.at), c.want);
    // Looks at cell 0, or at cell 1 if the case wrote cell 0.
    EXPECT_EQ(m.node(uint16_t(c.at == 0 ? 1 : 0)), stone) << "the other cells keep the node";
    EXPECT_EQ(m.nodes()[c.at], c.want);
    // Light and state writes keep content 7 in all 4096 cells; the other cases put content 9 in
    // just one.
    EXPECT_EQ(m.count_of(c.want.content), c.want.content == 7 ? BLOCK_VOLUME : 1);
    MapBlock again(m);
    EXPECT_EQ(again.node(c.at), c.want) << "a copy keeps the array";
    m.fill_all(Node{CONTENT_AIR, 15, 0});
    EXPECT_TRUE(m.flat());
    EXPECT_EQ(m.node(c.at), (Node{CONTENT_AIR, 15, 0}));
    EXPECT_TRUE(m.is_uniform());
  }
  // Reading all nodes at once of a flat block gives them, whatever the block keeps.
  const Node* all = b.nodes();
  EXPECT_TRUE(std::all_of(all, all + BLOCK_VOLUME, [&](const Node& n) { return n == stone; }));
}

TEST(MapBlockFlags, ModifiedReasonsAccumulate) {
  MapBlock b({0, 0, 0});
  EXPECT_FALSE(b.is_modified());
  b.mark_modified(MOD_NODE);
  b.mark_modified(MOD_META);
  EXPECT_EQ(b.modified(), uint32_t(MOD_NODE | MOD_META));
  b.clear_modified();
  EXPECT_FALSE(b.is_modified());
}

TEST(MapBlockFlags, MetadataMarksTheBlockItBelongsTo) {
  MapBlock b({0, 0, 0});
  // operator[] adds an empty entry, which holds nothing to save, so the block is not marked until
  // the entry gets content.
  NodeMeta& m = b.meta_mut()[7];  // empty: no change yet
  EXPECT_FALSE(b.is_modified());
  m.inventory().set_size("main", 2);
  EXPECT_EQ(b.modified(), uint32_t(MOD_META));
  b.clear_modified();

  // Added with content, it marks; an entry that moves in keeps telling this block.
  NodeMeta filled;
  // filled belongs to no block yet, so this change marks nothing; the mark comes from emplace().
  filled.set_string("owner", "ann");
  b.meta_mut().emplace(9, filled);
  EXPECT_EQ(b.modified(), uint32_t(MOD_META));
  b.clear_modified();
  b.meta_mut().find(9)->second.set_string("owner", "bob");
  EXPECT_EQ(b.modified(), uint32_t(MOD_META));
  b.clear_modified();

  // A copy of the block has its own: changing one never marks the other.
  MapBlock copy(b);
  // Cleared so that only the write below can mark the copy.
  copy.clear_modified();
  copy.meta_mut().find(9)->second.set_string("owner", "cy");
  EXPECT_FALSE(b.is_modified());
  EXPECT_TRUE(copy.is_modified());
  EXPECT_EQ(b.meta().at(9).get_string("owner"), "bob");
  // So does a copy of the metadata taken out.
  NodeMeta taken = b.meta().at(9);
  taken.set_string("owner", "dee");
  EXPECT_FALSE(b.is_modified());

  // Removing empty metadata changes nothing saved; removing stored metadata does.
  b.meta_mut()[11];
  // The return value 1 shows that the empty entry was there, so its removal is really tested.
  EXPECT_EQ(b.meta_mut().erase(11), 1u);
  EXPECT_FALSE(b.is_modified());
  EXPECT_EQ(b.meta_mut().erase(9), 1u);
  EXPECT_EQ(b.modified(), uint32_t(MOD_META));
}

}  // namespace
}  // namespace engine
