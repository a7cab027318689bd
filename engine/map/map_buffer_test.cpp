#include "engine/map/map_buffer.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "engine/inventory/metadata.h"
#include "engine/map/map.h"
#include "engine/map/map_test_util.h"

namespace engine {
namespace {

using maptest::MapFixture;

TEST(VoxelAreaTest, IndexInScanOrder) {
  VoxelArea a({2, 3, 4}, {-1, 0, 1});  // corners in any order
  EXPECT_EQ(a.min, (Pos{-1, 0, 1}));
  EXPECT_EQ(a.volume(), 4u * 4u * 4u);
  EXPECT_EQ(a.ystride(), 4u);
  EXPECT_EQ(a.zstride(), 16u);
  size_t i = 0;
  for (int32_t z = a.min.z; z <= a.max.z; ++z)
    for (int32_t y = a.min.y; y <= a.max.y; ++y)
      for (int32_t x = a.min.x; x <= a.max.x; ++x, ++i) {
        EXPECT_EQ(a.index(x, y, z), i);
        EXPECT_EQ(a.position(i), (Pos{x, y, z}));
      }
  EXPECT_TRUE(a.contains(Pos{2, 3, 4}));
  EXPECT_FALSE(a.contains(Pos{3, 3, 4}));
  EXPECT_TRUE(VoxelArea().empty());
  EXPECT_EQ(VoxelArea().volume(), 0u);
}

struct Recorder : MapChangeSink {
  std::vector<Pos> seen;
  void node_changed(Pos p, Node, Node) override { seen.push_back(p); }
};

struct BufferFixture : MapFixture {
  std::vector<Pos> asked;
  BufferFixture() {
    make_blocks({0, 0, 0}, {1, 0, 0}, CONTENT_AIR);
    // The "database" holds block (0,1,0); nothing else exists.
    map.block_source = [this](Pos bp) -> std::unique_ptr<MapBlock> {
      asked.push_back(bp);
      if (bp == Pos{0, 1, 0}) return std::make_unique<MapBlock>(bp, Node{n.stone, 0, 0});
      return nullptr;
    };
  }
};

TEST(MapBufferRead, SinglePositionCoversItsBlock) {
  BufferFixture f;
  MapBuffer b = f.map.read_buffer({20, 3, 7}, {20, 3, 7});
  EXPECT_EQ(b.area(), VoxelArea({16, 0, 0}, {31, 15, 15}));
  MapBuffer neg = f.map.read_buffer({-1, -1, -1}, {-1, -1, -1});
  EXPECT_EQ(neg.area(), VoxelArea({-16, -16, -16}, {-1, -1, -1}));
}

TEST(MapBufferRead, LoadsFromSourceNeverGenerates) {
  BufferFixture f;
  f.put({3, 4, 5}, f.n.dirt, 9);
  MapBuffer b = f.map.read_buffer({0, 0, 0}, {16, 16, 0});
  EXPECT_EQ(b.area(), VoxelArea({0, 0, 0}, {31, 31, 15}));
  EXPECT_EQ(b.get({3, 4, 5}), (Node{f.n.dirt, 0, 9}));
  EXPECT_EQ(b.get({0, 16, 0}).content, f.n.stone);        // brought by the source
  EXPECT_EQ(b.get({16, 16, 0}).content, CONTENT_IGNORE);  // exists nowhere
  EXPECT_TRUE(f.map.is_loaded({0, 16, 0}));
  EXPECT_FALSE(f.map.is_loaded({16, 16, 0}));
  EXPECT_EQ(f.asked, (std::vector<Pos>{{0, 1, 0}, {1, 1, 0}}));

  MapBuffer c = f.map.read_buffer({16, 16, 0}, {16, 16, 0}, true);
  EXPECT_TRUE(f.map.is_loaded({16, 16, 0}));
  EXPECT_EQ(c.get({16, 16, 0}).content, CONTENT_IGNORE);  // made, but not generated
  EXPECT_FALSE(f.map.get_block({1, 1, 0})->generated);
}

TEST(MapBufferWrite, KeepsMetaSkipsIgnoreAndMarksOnlyChangedBlocks) {
  BufferFixture f;
  Pos p{3, 4, 5};
  f.map.meta(p, true)->set_string("owner", "x");
  f.map.timer_set(p, 5.0);
  f.map.get_block({0, 0, 0})->clear_modified();
  Recorder rec;
  f.map.add_sink(&rec);

  MapBuffer b = f.map.read_buffer({0, 0, 0}, {31, 15, 15});
  const VoxelArea& a = b.area();
  b.content()[a.index(p)] = f.n.dirt;
  b.state()[a.index(p)] = 3;
  b.content()[a.index(1, 1, 1)] = f.n.tree;
  b.content()[a.index(2, 2, 2)] = CONTENT_IGNORE;  // must not be written
  EXPECT_EQ(f.map.write_buffer(b), 2u);

  EXPECT_EQ(f.map.get_node(p)->content, f.n.dirt);
  EXPECT_EQ(f.map.get_node(p)->state, 3);
  EXPECT_EQ(f.at({1, 1, 1}), f.n.tree);
  EXPECT_EQ(f.at({2, 2, 2}), CONTENT_AIR);
  ASSERT_NE(f.map.find_meta(p), nullptr);
  EXPECT_EQ(f.map.find_meta(p)->get_string("owner"), "x");
  EXPECT_NE(f.map.timer(p), nullptr);
  EXPECT_TRUE(f.map.get_block({0, 0, 0})->is_modified());
  EXPECT_FALSE(f.map.get_block({1, 0, 0})->is_modified());
  EXPECT_TRUE(f.map.get_block({0, 0, 0})->holds(f.n.tree));
  std::sort(rec.seen.begin(), rec.seen.end());
  EXPECT_EQ(rec.seen, (std::vector<Pos>{{1, 1, 1}, p}));

  // Writing the same buffer again changes nothing.
  f.map.get_block({0, 0, 0})->clear_modified();
  EXPECT_EQ(f.map.write_buffer(b), 0u);
  EXPECT_FALSE(f.map.get_block({0, 0, 0})->is_modified());
  f.map.remove_sink(&rec);
}

TEST(MapBufferWrite, LightUpdatedOrTakenFromBuffer) {
  BufferFixture f;
  f.map.compute_light({0, 0, 0}, {31, 15, 15});
  MapBuffer b = f.map.read_buffer({0, 0, 0}, {0, 0, 0});
  b.content()[b.area().index(4, 4, 4)] = f.n.torch;
  f.map.write_buffer(b);
  // The stone block above (brought in by the source) keeps the sun out.
  EXPECT_EQ(f.map.light_byte({4, 4, 4}), 0xee);
  EXPECT_EQ(f.map.light_byte({6, 4, 4}), 0xcc);
  EXPECT_EQ(f.map.light_byte({4, 13, 4}), 0x55);

  // A generator that lit the buffer itself has its light bytes written as they are.
  MapBuffer g = f.map.read_buffer({16, 0, 0}, {16, 0, 0});
  g.light()[g.area().index(20, 0, 0)] = 0x37;
  BufferWriteOptions opt;
  opt.update_light = false;
  opt.notify = false;
  f.map.write_buffer(g, opt);
  EXPECT_EQ(f.map.light_byte({20, 0, 0}), 0x37);
}

TEST(MapBufferWrite, BlockUnloadedSinceReadIsSkipped) {
  BufferFixture f;
  MapBuffer b = f.map.read_buffer({0, 0, 0}, {31, 0, 0});
  b.content()[b.area().index(20, 0, 0)] = f.n.stone;
  b.content()[b.area().index(2, 0, 0)] = f.n.stone;
  f.map.remove_block({1, 0, 0});
  EXPECT_EQ(f.map.write_buffer(b), 1u);
  EXPECT_FALSE(f.map.is_loaded({20, 0, 0}));
  EXPECT_EQ(f.at({2, 0, 0}), f.n.stone);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Few changed cells are counted one by one, many make a recount: both keep the content set.
TEST(MapBufferWrite, ContentSetsStayExact) {
  struct Case {
    int every;  // every n-th cell of block (0,0,0) becomes a tree
  };
  for (Case c : {Case{1}, Case{3}, Case{97}, Case{4096}}) {
    maptest::MapFixture f;
    f.make_blocks({0, 0, 0}, {0, 0, 0}, CONTENT_AIR);
    MapBuffer b = f.map.read_buffer({0, 0, 0}, {0, 0, 0});
    int n = 0;
    for (size_t i = 0; i < b.content().size(); i += size_t(c.every), ++n) b.content()[i] = f.n.tree;
    BufferWriteOptions opt;
    opt.update_light = false;
    EXPECT_EQ(f.map.write_buffer(b, opt), size_t(n));
    const MapBlock* blk = f.map.get_block({0, 0, 0});
    EXPECT_EQ(blk->count_of(f.n.tree), n) << c.every;
    EXPECT_EQ(blk->count_of(CONTENT_AIR), BLOCK_VOLUME - n);
    EXPECT_EQ(blk->holds(CONTENT_AIR), n < BLOCK_VOLUME);
  }
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// However a write changes contents (few or all cells, rows of one content or of many, more
// contents than a block's change table holds, whole rows or parts of them, a lightly changed
// block right after a heavily changed one), every block's content set and counts match its
// nodes afterwards.
TEST(MapBufferWrite, ContentCountsMatchTheNodesAfterAnyWrite) {
  struct Case {
    const char* what;
    int kinds;   // distinct contents written
    int every;   // every n-th cell changes in the even blocks, every 211th in the odd ones
    bool inset;  // the buffer leaves one node out on each side: rows are written in part
  };
  const std::vector<Case> cases = {
      {"few cells, few contents", 3, 97, false},   {"every cell, two contents", 2, 1, false},
      {"every cell, many contents", 24, 1, false}, {"few cells, many contents", 24, 53, false},
      {"rows of one content", 1, 1, false},        {"parts of rows", 24, 2, true},
  };
  for (const Case& c : cases) {
    maptest::MapFixture f;
    std::vector<content_t> kinds;
    for (int k = 0; k < c.kinds; ++k) {
      f.reg.register_node("test:kind" + std::to_string(k), NodeDef{});
      kinds.push_back(f.reg.id("test:kind" + std::to_string(k)));
    }
    f.map.refresh_features();
    f.make_blocks({0, 0, 0}, {2, 0, 1}, CONTENT_AIR);
    for (int z = 0; z < 32; z += 3) f.put({z, 5, z}, f.n.stone);  // a few other contents
    Pos lo{0, 0, 0}, hi{47, 15, 31};
    if (c.inset) lo = lo + Pos{1, 1, 1}, hi = hi - Pos{1, 1, 1};
    MapBuffer b = f.map.read_buffer(lo, hi);
    std::mt19937 rng(uint32_t(c.kinds * 1000 + c.every));
    const VoxelArea& area = b.area();
    for (size_t i = 0; i < b.content().size(); ++i) {
      Pos p = area.position(i);
      if (!VoxelArea(lo, hi).contains(p)) {
        b.content()[i] = CONTENT_IGNORE;
        continue;
      }
      Pos bp = block_of(p);
      const int every = (bp.x + bp.z) % 2 == 0 ? c.every : 211;
      if (local_index(p) % every != 0) continue;
      // Rows of one content where kinds is 1; otherwise runs of a random length.
      b.content()[i] = kinds[(i / (1 + rng() % 9)) % kinds.size()];
    }
    BufferWriteOptions opt;
    opt.update_light = false;
    f.map.write_buffer(b, opt);
    for (int32_t bz = 0; bz <= 1; ++bz)
      for (int32_t bx = 0; bx <= 2; ++bx) {
        const MapBlock* blk = f.map.get_block({bx, 0, bz});
        std::map<content_t, int> truth;
        for (int i = 0; i < BLOCK_VOLUME; ++i) ++truth[blk->node(uint16_t(i)).content];
        std::vector<content_t> held;
        uint64_t mask = 0;
        for (auto [id, count] : truth) {
          held.push_back(id);
          mask |= MapBlock::content_bit(id);
          EXPECT_EQ(blk->count_of(id), count) << c.what << " block " << bx << "," << bz;
        }
        EXPECT_EQ(blk->contents(), held) << c.what << " block " << bx << "," << bz;
        EXPECT_EQ(blk->content_mask(), mask) << c.what;
      }
  }
}

// A buffer made by hand over any box (not whole blocks) writes exactly its cells.
TEST(MapBufferWrite, HandMadeBufferOverPartOfABlock) {
  maptest::MapFixture f;
  f.make_blocks({-1, 0, 0}, {0, 0, 0}, CONTENT_AIR);
  MapBuffer b(VoxelArea({-2, 0, 0}, {5, 1, 0}), f.n.stone);
  EXPECT_EQ(f.map.write_buffer(b), 16u);
  EXPECT_EQ(f.at({-3, 0, 0}), CONTENT_AIR);
  EXPECT_EQ(f.at({-2, 0, 0}), f.n.stone);
  EXPECT_EQ(f.at({5, 1, 0}), f.n.stone);
  EXPECT_EQ(f.at({6, 1, 0}), CONTENT_AIR);
  EXPECT_EQ(f.at({5, 2, 0}), CONTENT_AIR);
  EXPECT_EQ(f.map.get_block({-1, 0, 0})->count_of(f.n.stone), 4);
  // A malformed buffer (arrays shorter than the area) writes nothing.
  MapBuffer broken(VoxelArea({0, 0, 0}, {3, 3, 3}), f.n.dirt);
  broken.content().pop_back();
  EXPECT_EQ(f.map.write_buffer(broken), 0u);
  EXPECT_EQ(f.at({0, 0, 0}), f.n.stone);
}

}  // namespace
}  // namespace engine
