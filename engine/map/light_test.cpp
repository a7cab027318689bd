/*
 * Checks the lighting rules in two ways: on small maps where the expected level can be counted in
 * steps from a source, and on random maps where two ways of reaching the light must agree. Most
 * tests build on LightFixture, edit its map, bring the light up to date and then read single cells
 * or a whole snapshot. A full relight overwrites the light bytes in place, so an incremental
 * result has to be copied out before it is called. Snapshots are flat lists with x running
 * fastest, and diff relies on that order to turn an index back into a position.
 */
#include "engine/map/light.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/map/map.h"
#include "engine/map/map_test_util.h"

namespace engine {
namespace {

using maptest::MapFixture;

TEST(DayNightRatio, FullDayDarkNightSmoothRamps) {
  struct Case {
    double t, want;
  };
  // The last three times lie on or past the ends of the day: 1.5 and -0.5 wrap round to noon, and
  // 1.0 is midnight again.
  std::vector<Case> cases = {{0.5, 1.0}, {0.25, 1.0}, {0.75, 1.0}, {0.0, 0.0},
                             {0.1, 0.0}, {0.2, 0.0},  {0.8, 0.0},  {0.95, 0.0},
                             {1.5, 1.0}, {-0.5, 1.0}, {1.0, 0.0}};
  for (auto c : cases) EXPECT_DOUBLE_EQ(day_night_ratio(c.t), c.want) << c.t;
  // The ramps climb steadily at dawn and fall at dusk.
  double prev = 0;
  for (double t = 0.2; t <= 0.25; t += 0.005) {
    double r = day_night_ratio(t);
    EXPECT_GE(r, prev);
    prev = r;
  }
  EXPECT_GT(day_night_ratio(0.225), 0.1);
  EXPECT_LT(day_night_ratio(0.225), 0.9);
  // 0.225 and 0.775 are equally far from noon, so this holds dusk to being the mirror image of
  // dawn.
  EXPECT_NEAR(day_night_ratio(0.225), day_night_ratio(0.775), 1e-9);
}

TEST(BlendLight, MaxOfNightAndScaledDay) {
  struct Case {
    uint8_t light;
    double ratio;
    int want;
  };
  // For 0x5c at 0.5 the day nibble 12 scales to 6 and beats night 5; for 0x0d, 13 * 0.5 = 6.5
  // rounds up to 7. The last two cases show that a ratio outside 0..1 still gives a level in
  // 0..15.
  std::vector<Case> cases = {{0x0f, 1.0, 15}, {0x0f, 0.0, 0},  {0x3f, 0.0, 3},  {0x5c, 0.5, 6},
                             {0x0d, 0.5, 7},  {0xe0, 1.0, 14}, {0x0f, 7.0, 15}, {0x0f, -1.0, 0}};
  for (auto c : cases) EXPECT_EQ(blend_light(c.light, c.ratio), c.want) << int(c.light);
}

// A 3x3x3-block map: stone up to y = -1, air above; lit fully.
struct LightFixture : MapFixture {
  LightFixture() {
    // Blocks -1 to 1 on each axis cover nodes -16 to 31, the bounds used by the loops here and in
    // the tests.
    make_blocks({-1, -1, -1}, {1, 1, 1}, CONTENT_AIR);
    for (int32_t z = -16; z < 32; ++z)
      for (int32_t x = -16; x < 32; ++x)
        for (int32_t y = -16; y < 0; ++y) put({x, y, z}, n.stone);
    relight_all();
  }
  void relight_all() { map.compute_light({-16, -16, -16}, {31, 31, 31}); }
  // value() throws when the position is not loaded, so day, night and snapshot suit only tests
  // that keep every block.
  uint8_t day(Pos p) const { return map.light_byte(p).value() & 0x0f; }
  uint8_t night(Pos p) const { return map.light_byte(p).value() >> 4; }
  std::vector<uint8_t> snapshot() const {
    std::vector<uint8_t> out;
    for (int32_t z = -16; z < 32; ++z)
      for (int32_t y = -16; y < 32; ++y)
        for (int32_t x = -16; x < 32; ++x) out.push_back(map.light_byte({x, y, z}).value());
    return out;
  }
  // The first differing cells of two snapshots ("" when equal), for readable failures.
  static std::string diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::string out;
    int shown = 0;
    for (size_t i = 0; i < a.size() && i < b.size() && shown < 5; ++i) {
      if (a[i] == b[i]) continue;
      // Undoes the snapshot order for a side of 48 cells, with 2304 = 48 * 48 per z layer. Index
      // 37648 gives x = 16 - 16, y = 784 % 48 - 16 and z = 16 - 16, which is (0,0,0).
      Pos p{int32_t(i % 48) - 16, int32_t(i / 48 % 48) - 16, int32_t(i / 2304) - 16};
      out += pos_to_string(p) + ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]) + "; ";
      ++shown;
    }
    return out;
  }
  // A closed stone room with an air inside from lo to hi.
  void room(Pos lo, Pos hi) {
    // The loops run one cell past lo and hi on each side, and that outer shell becomes the stone
    // walls, floor and roof. Whatever stood there before is overwritten, so holes must be cut
    // after this call.
    for (int32_t z = lo.z - 1; z <= hi.z + 1; ++z)
      for (int32_t y = lo.y - 1; y <= hi.y + 1; ++y)
        for (int32_t x = lo.x - 1; x <= hi.x + 1; ++x) {
          bool inside = x >= lo.x && x <= hi.x && y >= lo.y && y <= hi.y && z >= lo.z && z <= hi.z;
          put({x, y, z}, inside ? CONTENT_AIR : n.stone);
        }
  }
};

TEST(Light, OpenSkyIsFullDayAndDarkNight) {
  LightFixture f;
  EXPECT_EQ(f.day({0, 0, 0}), 15);
  EXPECT_EQ(f.day({5, 30, -3}), 15);
  EXPECT_EQ(f.night({0, 0, 0}), 0);
  EXPECT_EQ(f.day({0, -1, 0}), 0);  // stone holds no light
  EXPECT_EQ(f.map.light_at({0, 0, 0}, 1.0), 15);
  EXPECT_EQ(f.map.light_at({0, 0, 0}, 0.0), 0);
  // y = 100 is above the highest loaded node, 31, so there is no light value at all, which differs
  // from level 0.
  EXPECT_EQ(f.map.light_at({0, 100, 0}, 1.0), std::nullopt);
}

TEST(Light, SunlightShaftFallsWithoutLossAndSpreadsWithLoss) {
  LightFixture f;
  // A stone roof at y = 10 over a room below it, with one hole at (4,10,4).
  f.room({0, 0, 0}, {8, 9, 8});
  f.put({4, 10, 4}, CONTENT_AIR);
  f.relight_all();
  for (int32_t y = 0; y <= 10; ++y) EXPECT_EQ(f.day({4, y, 4}), 15) << y;
  EXPECT_EQ(f.day({5, 3, 4}), 14);
  EXPECT_EQ(f.day({6, 3, 4}), 13);
  // Two steps in x and two in z from the shaft at (4,3,4): 15 - 4 = 11.
  EXPECT_EQ(f.day({6, 3, 6}), 11);
  EXPECT_EQ(f.day({0, 0, 0}), 7);  // 4 + 4 steps from the shaft
  EXPECT_EQ(f.night({4, 5, 4}), 0);
}

TEST(Light, SunThroughGlassButNotLeaves) {
  LightFixture f;
  f.put({2, 20, 2}, f.n.glass);
  f.put({6, 20, 6}, f.n.leaves);
  f.relight_all();
  EXPECT_EQ(f.day({2, 19, 2}), 15);
  // Sunlight may not enter leaves, so they take ordinary spread from a neighbour at 15, losing
  // one.
  EXPECT_EQ(f.day({6, 20, 6}), 14);  // keeps light, but not sunlight
  EXPECT_EQ(f.day({6, 19, 6}), 14);  // lit sideways by its sunlit neighbours
}

TEST(Light, ClosedCaveIsDarkAndSourcesLightIt) {
  LightFixture f;
  f.room({0, 0, 0}, {10, 4, 10});
  f.relight_all();
  EXPECT_EQ(*f.map.light_byte({5, 2, 5}), 0);

  struct Source {
    content_t c;
    int level;
  };
  for (Source s : {Source{f.n.torch, 14}, Source{f.n.lamp, 10}}) {
    // No relight follows, so the levels below come from the incremental update that set_node_raw
    // triggers.
    EXPECT_TRUE(f.map.set_node_raw({5, 2, 5}, Node{s.c, 0, 0}));
    EXPECT_EQ(f.day({5, 2, 5}), s.level);
    EXPECT_EQ(f.night({5, 2, 5}), s.level);
    EXPECT_EQ(f.day({6, 2, 5}), s.level - 1);
    // Distance counts steps along the axes: two in x and one in y make three, so the torch leaves
    // 11 here and the lamp 7.
    EXPECT_EQ(f.night({7, 3, 5}), s.level - 3);
    EXPECT_EQ(f.night({5, 2, 8}), s.level - 3);
    EXPECT_EQ(f.day({5, 5, 5}), 0);  // the roof
    // Removing the source must return the room to darkness, which also gives the next source a
    // clean start.
    EXPECT_TRUE(f.map.set_node_raw({5, 2, 5}, Node{CONTENT_AIR, 0, 0}));
    EXPECT_EQ(*f.map.light_byte({6, 2, 5}), 0);
    EXPECT_EQ(*f.map.light_byte({5, 2, 5}), 0);
  }
}

TEST(Light, ChangeAndUndoRestoresEveryLightByte) {
  LightFixture f;
  f.room({0, 0, 0}, {8, 9, 8});
  f.put({4, 10, 4}, CONTENT_AIR);
  f.put({1, 1, 1}, f.n.torch);
  f.relight_all();
  const std::vector<uint8_t> before = f.snapshot();
  struct Change {
    Pos p;
    content_t c;
  };
  // The list covers closing the shaft, blocking it halfway, removing the torch, placing plain
  // obstacles and adding a source in the floor. Leaves in the hole are the subtle case: the hole
  // drops to 14 and the cell below it to 13, since the lossless fall is broken.
  std::vector<Change> changes = {{{4, 10, 4}, 0}, {{4, 5, 4}, 0}, {{1, 1, 1}, 0}, {{3, 3, 3}, 0},
                                 {{4, 10, 4}, 1}, {{8, 0, 8}, 0}, {{0, -1, 0}, 2}};
  // 0: stone, 1: leaves, 2: torch; each change is undone by writing the old content back.
  for (auto ch : changes) {
    content_t c = ch.c == 0 ? f.n.stone : ch.c == 1 ? f.n.leaves : f.n.torch;
    content_t old = f.at(ch.p);
    ASSERT_TRUE(f.map.set_node_raw(ch.p, Node{c, 0, 0}));
    // Proves the change really altered some light; without it the undo check could pass on a
    // change that did nothing.
    EXPECT_NE(LightFixture::diff(f.snapshot(), before), "") << pos_to_string(ch.p);
    ASSERT_TRUE(f.map.set_node_raw(ch.p, Node{old, 0, 0}));
    EXPECT_EQ(LightFixture::diff(f.snapshot(), before), "") << pos_to_string(ch.p);
  }
}

// After any sequence of single changes the light equals a fresh full computation, also
// next to unloaded blocks (open sky above them) and "ignore"-filled blocks.
TEST(Light, IncrementalMatchesFullComputation) {
  struct Case {
    const char* name;
    std::vector<Pos> unloaded;  // blocks taken out before lighting
    std::vector<Pos> ignored;   // blocks refilled with "ignore"
  };
  std::vector<Case> cases = {{"all loaded", {}, {}},
                             {"hole above the middle", {{0, 1, 0}}, {}},
                             {"ignore in the middle", {}, {{0, 0, 0}}},
                             {"holes", {{1, 1, 1}, {-1, 0, 0}}, {{0, 1, 0}}}};
  for (const Case& c : cases) {
    LightFixture f;
    // A fixed seed repeats the same map and changes on each run, so a reported change number can
    // be reproduced.
    std::mt19937 rng(1234);
    std::vector<content_t> kinds = {CONTENT_AIR, CONTENT_AIR, f.n.stone, f.n.stone,
                                    f.n.glass,   f.n.leaves,  f.n.torch, f.n.lamp};
    for (int32_t z = -16; z < 32; ++z)
      for (int32_t y = -16; y < 32; ++y)
        for (int32_t x = -16; x < 32; ++x)
          if (rng() % 3 == 0) f.put({x, y, z}, kinds[rng() % kinds.size()]);
    for (Pos bp : c.unloaded) f.map.remove_block(bp);
    for (Pos bp : c.ignored) f.map.get_block(bp)->fill_all(Node{CONTENT_IGNORE, 0, 0});
    // Cells of removed blocks have no light byte and count as 0 here, where the fixture's own
    // snapshot would throw.
    auto snap = [&] {
      std::vector<uint8_t> out;
      for (int32_t z = -16; z < 32; ++z)
        for (int32_t y = -16; y < 32; ++y)
          for (int32_t x = -16; x < 32; ++x) out.push_back(f.map.light_byte({x, y, z}).value_or(0));
      return out;
    };
    f.relight_all();
    for (int k = 0; k < 96; ++k) {
      Pos p{int32_t(rng() % 48) - 16, int32_t(rng() % 48) - 16, int32_t(rng() % 48) - 16};
      // The result is not checked because p may fall in a block that was taken out.
      f.map.set_node_raw(p, Node{kinds[rng() % kinds.size()], 0, 0});
      // Compares after every twelfth change, at k = 11, 23 and so on up to 95. The relight below
      // also resets the light, so a mismatch stems from the latest twelve changes.
      if (k % 12 != 11) continue;
      std::vector<uint8_t> incremental = snap();
      f.relight_all();
      ASSERT_EQ(LightFixture::diff(incremental, snap()), "") << c.name << ", change " << k;
    }
  }
}

// Changes made together (held, as a liquid step makes them, or written by a buffer) reach the
// light that unlighting every changed cell reaches, and that of a full computation; changes
// that only brighten skip most of that work, so both kinds are mixed, and cells change twice.
TEST(Light, BatchedChangesMatchUnlightingEveryCell) {
  struct Case {
    const char* name;
    std::vector<Pos> unloaded;
    std::vector<Pos> ignored;
  };
  std::vector<Case> cases = {{"all loaded", {}, {}},
                             {"hole above the middle", {{0, 1, 0}}, {}},
                             {"holes", {{1, 1, 1}, {-1, 0, 0}}, {{0, 1, 0}}}};
  for (const Case& c : cases) {
    LightFixture fa, fb;  // fa takes the batches, fb unlights every changed cell
    std::vector<content_t> kinds = {CONTENT_AIR, CONTENT_AIR, fa.n.stone, fa.n.glass,
                                    fa.n.leaves, fa.n.torch,  fa.n.lamp};
    std::mt19937 rng(99);
    for (int32_t z = -16; z < 32; ++z)
      for (int32_t y = -16; y < 32; ++y)
        for (int32_t x = -16; x < 32; ++x)
          if (rng() % 4 == 0) {
            // Drawn once and written to both maps; a draw for each would make their contents
            // differ.
            content_t k = kinds[rng() % kinds.size()];
            fa.put({x, y, z}, k);
            fb.put({x, y, z}, k);
          }
    for (LightFixture* f : {&fa, &fb}) {
      for (Pos bp : c.unloaded) f->map.remove_block(bp);
      for (Pos bp : c.ignored) f->map.get_block(bp)->fill_all(Node{CONTENT_IGNORE, 0, 0});
      f->relight_all();
    }
    auto snap = [](const LightFixture& f) {
      std::vector<uint8_t> out;
      for (int32_t z = -16; z < 32; ++z)
        for (int32_t y = -16; y < 32; ++y)
          for (int32_t x = -16; x < 32; ++x) out.push_back(f.map.light_byte({x, y, z}).value_or(0));
      return out;
    };
    for (int round = 0; round < 12; ++round) {
      // A cluster of changes around one centre, some cells changed twice.
      Pos centre{int32_t(rng() % 40) - 12, int32_t(rng() % 40) - 12, int32_t(rng() % 40) - 12};
      std::vector<std::pair<Pos, content_t>> changes;
      for (int k = 0; k < 40; ++k) {
        // Every eighth pick reuses an earlier position, so one batch can change a cell twice.
        // Centres span -12..27 and offsets -4..4, which keeps each position within the fixture's
        // -16..31.
        Pos p = k % 8 == 7 && !changes.empty()
                    ? changes[rng() % changes.size()].first
                    : centre + Pos{int32_t(rng() % 9) - 4, int32_t(rng() % 9) - 4,
                                   int32_t(rng() % 9) - 4};
        if (!fa.map.is_loaded(p)) continue;
        changes.push_back({p, kinds[rng() % kinds.size()]});
      }
      // Even rounds change nodes one by one under a hold; odd rounds write the same kind of batch
      // through a buffer.
      if (round % 2 == 0) {
        fa.map.hold_light_updates();
        for (auto [p, k] : changes) fa.map.set_node_raw(p, Node{k, 0, 0});
        fa.map.release_light_updates();
      } else {
        // The buffer reaches four cells each way from the centre, exactly as far as the offsets
        // above, so each changed position has an index in it.
        MapBuffer buf = fa.map.read_buffer(centre - Pos{4, 4, 4}, centre + Pos{4, 4, 4});
        for (auto [p, k] : changes) buf.content()[buf.area().index(p)] = k;
        fa.map.write_buffer(buf);
      }
      std::vector<Pos> cells;
      for (auto [p, k] : changes) {
        fb.put(p, k);
        cells.push_back(p);
      }
      // Only positions are passed, without what the cells held, so no change can be recognised as
      // merely brightening. Since fb is not fully relit between rounds, its incremental light
      // carries on from one round to the next.
      fb.map.update_light(cells);
      std::vector<uint8_t> batched = snap(fa);
      ASSERT_EQ(LightFixture::diff(batched, snap(fb)), "") << c.name << ", round " << round;
      // Must come after the batched snapshot, as it replaces the light that is being tested.
      fa.relight_all();
      ASSERT_EQ(LightFixture::diff(batched, snap(fa)), "") << c.name << ", round " << round;
    }
  }
}

TEST(Light, BufferComputationWithoutSky) {
  MapFixture f;
  MapBuffer buf(VoxelArea({0, 0, 0}, {9, 9, 9}), CONTENT_AIR);
  buf.content()[buf.area().index(5, 5, 5)] = f.n.torch;
  LightScratch scratch;
  // With no row above the box and sky_above false, the torch is the only light. At (5,9,5), four
  // steps away, 14 - 4 = 10 in both banks gives 0xaa.
  compute_buffer_light(buf, buf.area(), f.map.features(), false, scratch);
  EXPECT_EQ(buf.get({5, 5, 5}).light, 0xee);
  EXPECT_EQ(buf.get({5, 9, 5}).light, 0xaa);
  EXPECT_EQ(buf.get({0, 0, 0}).light, 0);  // 15 steps away: dark
  // Runs on the buffer already lit by the first pass. Sunlight now fills the day bank, while night
  // one step above the torch stays 13, hence 0xdf.
  compute_buffer_light(buf, buf.area(), f.map.features(), true, scratch);
  EXPECT_EQ(buf.get({0, 0, 0}).light, 0x0f);
  EXPECT_EQ(buf.get({5, 6, 5}).light, 0xdf);
}

TEST(Light, ComputedBoxSpreadsIntoLoadedNeighbours) {
  LightFixture f;
  // The room runs to x = 20, across the block border between x = 15 and x = 16, so light can pass
  // into the next block.
  f.room({0, 0, 0}, {20, 4, 4});
  f.relight_all();
  // A torch written without any light update, then only its block lit.
  MapBlock* b = f.map.get_block({0, 0, 0});
  b->set_node(local_index(Pos{15, 2, 2}), Node{f.n.torch, 0, 0});
  f.map.compute_light({0, 0, 0}, {15, 15, 15});
  EXPECT_EQ(f.day({15, 2, 2}), 14);
  // Three steps from the torch, 14 - 3 = 11, in a block that was not part of the computed box.
  EXPECT_EQ(f.day({18, 2, 2}), 11);  // outside the computed box
  EXPECT_TRUE(b->light_computed);
}

}  // namespace
}  // namespace engine
