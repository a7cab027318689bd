/*
 * Checks the aliases, ores and drevins that the package sets up. Alias, ore and callback tests
 * start a test world and inspect what loading left in it. The drevin draws are tested without a
 * world, by a scripted source that records every range asked for, while placement and seeded
 * generation are checked on real nodes.
 */
#include "engine/mapgen/mapgen.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/content/registry.h"
#include "engine/server/callbacks.h"
#include "engine/server/world_impl.h"
#include "engine/testing/fixture.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/test_util.h"

namespace {

using engine::Pos;

// Walks all registered aliases but looks only at the generator ones, then checks a few targets by
// name.
TEST(GrundelMapgenAliases, NameNodesOfTheGame) {
  engine::test::TestWorld tw{grundel::test::world_options()};
  const engine::Registry& reg = tw.w().registry();
  int aliases = 0;
  for (const auto& [from, to] : reg.aliases()) {
    // With a start position of 0, rfind matches only at the beginning, so this skips names that
    // lack the prefix.
    if (from.rfind("mapgen_", 0) != 0) continue;
    ++aliases;
    SCOPED_TRACE(from);
    // The stairs come from a package that loads later.
    if (to == "air" || to.rfind("vormish:", 0) == 0) continue;
    EXPECT_NE(reg.node(to), nullptr) << to;
  }
  // One for each row of the alias table; adding a row there means raising this number.
  EXPECT_EQ(aliases, 29);
  EXPECT_EQ(reg.resolve("mapgen_river_water_source"), "air");
  EXPECT_EQ(reg.resolve("mapgen_stair_cobble"), "vormish:stair_cobble");
  EXPECT_EQ(reg.resolve("mapgen_apple"), "grundel:leaves_with_apple");
  EXPECT_EQ(reg.resolve("mapgen_stone"), "grundel:stone");
}

// Pins the registration order as well as the values, so inserting an ore in the middle shifts the
// indices used here.
TEST(GrundelMapgenOres, BlobsFirstThenScatterEachInItsHost) {
  engine::test::TestWorld tw{grundel::test::world_options()};
  const auto& ores = tw.w().mapgen().ores();
  // Stops the test on a wrong size, since fixed indices are read below. The 19 are four blobs and
  // fifteen scatter ores.
  ASSERT_EQ(ores.size(), 19u);
  const std::vector<std::pair<const char*, int32_t>> blobs{{"grundel:clay", -316},
                                                           {"grundel:sand", 2316},
                                                           {"grundel:dirt", 17676},
                                                           {"grundel:gravel", 766}};
  for (size_t i = 0; i < ores.size(); ++i) {
    const engine::OreDef& o = ores[i];
    SCOPED_TRACE(o.ore);
    EXPECT_NE(tw.w().registry().node(o.ore), nullptr);
    // Has to be an ASSERT, because the next line reads the first element.
    ASSERT_EQ(o.wherein.size(), 1u);
    EXPECT_NE(tw.w().registry().node(o.wherein[0]), nullptr);
    EXPECT_LE(o.y_min, o.y_max);
    if (i < blobs.size()) {
      EXPECT_EQ(o.ore_type, "blob");
      EXPECT_EQ(o.ore, blobs[i].first);
      // The noise parameters are optional, and the checks after this dereference them.
      ASSERT_TRUE(o.noise_params.has_value());
      EXPECT_EQ(o.noise_params->seed, blobs[i].second);
      EXPECT_EQ(o.noise_params->offset, 0.5);
      EXPECT_EQ(o.noise_params->scale, 0.2);
      EXPECT_EQ(o.noise_params->spread, (engine::Vec3{5, 5, 5}));
      EXPECT_EQ(o.noise_params->octaves, 1);
      EXPECT_EQ(o.clust_scarcity, 4096);
      EXPECT_EQ(o.clust_size, 5);
    } else {
      EXPECT_EQ(o.ore_type, "scatter");
      EXPECT_EQ(o.wherein[0], "grundel:stone");
      EXPECT_FALSE(o.noise_params.has_value());
      // A cluster cannot hold more ores than its cube has cells.
      EXPECT_LE(o.clust_num_ores, o.clust_size * o.clust_size * o.clust_size);
    }
  }
  EXPECT_EQ(ores[0].wherein[0], "grundel:sand");  // clay lies in sand only
  // Index 12 follows the four blobs and eight scatter rows: two coal, four iron and two
  // mese-bearing stone.
  EXPECT_EQ(ores[12].ore, "grundel:mese");
  EXPECT_EQ(ores[12].y_max, -1024);
}

// A source that answers scripted values (then the low bound) and keeps every range asked.
struct CountingSource {
  // Answers by call number: the first call gets the first value.
  std::vector<int64_t> script;
  std::vector<std::pair<int64_t, int64_t>> asked;
  int64_t operator()(int64_t lo, int64_t hi) {
    asked.emplace_back(lo, hi);
    size_t i = asked.size() - 1;
    // Past the script, the hit roll over 0 to 1000 gets 1, a miss, since its low bound 0 would
    // count as a hit. An empty script therefore makes every try miss.
    return i < script.size() ? script[i] : lo + (lo == 0 && hi == 1000 ? 1 : 0);
  }
};

struct Made {
  Pos pos;
  int facing, length;
};

// Since every try misses, each costs exactly one draw and the number of ranges asked equals the
// number of tries. The case reaching below the bottom keeps 40 of its 80 layers: 80 * 40 * 80 /
// 4096 = 62.5, cut to 62.
TEST(GrundelDrevins, TriesFollowTheBandPartOfTheChunk) {
  struct Case {
    const char* label;
    Pos minp, maxp;
    size_t tries;
  };
  const std::vector<Case> cases{
      {"above the band", {0, -31, 0}, {79, 48, 79}, 0},
      {"lowest layer only", {-32, -32, -32}, {47, 47, 47}, 1},
      {"inside the band", {0, -1000, 0}, {79, -921, 79}, 125},
      {"reaching below the bottom", {0, -31040, 0}, {79, -30961, 79}, 62},
      {"wholly below the bottom", {0, -31200, 0}, {79, -31121, 79}, 0},
      {"a narrow chunk", {0, -200, 0}, {15, -185, 15}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CountingSource src;
    std::vector<Made> made;
    grundel::drevin_draws(
        c.minp, c.maxp, [&](int64_t lo, int64_t hi) { return src(lo, hi); },
        [&](Pos p, int f, int l) {
          made.push_back({p, f, l});
        });
    EXPECT_EQ(src.asked.size(), c.tries);
    for (const auto& a : src.asked) EXPECT_EQ(a, (std::pair<int64_t, int64_t>{0, 1000}));
    EXPECT_TRUE(made.empty());
  }
}

// Only the layer at -32 lies in the band, so 6400 / 4096 allows a single try. It asks for six
// ranges, and the last scripted value stays unread.
TEST(GrundelDrevins, AHitDrawsPositionFacingAndLengthInOrder) {
  CountingSource src;
  src.script = {0, 10, -32, -5, 3, 15, 7};  // a hit, its five draws, then a miss
  std::vector<Made> made;
  const Pos minp{-32, -32, -32}, maxp{47, 47, 47};
  grundel::drevin_draws(
      minp, maxp, [&](int64_t lo, int64_t hi) { return src(lo, hi); },
      [&](Pos p, int f, int l) {
        made.push_back({p, f, l});
      });
  // The second pair is x, and the third is the height range, clipped from -32..47 to the single
  // value -32.
  const std::vector<std::pair<int64_t, int64_t>> expected{{0, 1000}, {-32, 47}, {-32, -32},
                                                          {-32, 47}, {0, 3},    {3, 15}};
  EXPECT_EQ(src.asked, expected);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].pos, (Pos{10, -32, -5}));
  EXPECT_EQ(made[0].facing, 3);
  EXPECT_EQ(made[0].length, 15);
}

// Facings 5 and -1 cover the fallback to 0, and length 0 covers a head without a trail.
TEST(GrundelDrevins, MakeLaysTheTrailBehindTheHead) {
  engine::test::TestWorld tw{grundel::test::world_options()};
  engine::World& w = tw.w();
  struct Case {
    int facing, length;
    Pos dir;
    uint8_t state;
  };
  const std::vector<Case> cases{
      {0, 3, {0, 0, 1}, 0}, {1, 4, {1, 0, 0}, 1},  {2, 15, {0, 0, -1}, 2}, {3, 5, {-1, 0, 0}, 3},
      {5, 3, {0, 0, 1}, 0}, {-1, 2, {0, 0, 1}, 0}, {1, 0, {1, 0, 0}, 1},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.facing) + "/" + std::to_string(c.length));
    // Heads stand 40 apart along x, more than the longest trail of 15, so cases do not touch.
    const Pos head{n++ * 40, -100, 0};
    // Stone where the trail runs, and one cell more at each end.
    tw.fill(head - c.dir, head + c.dir * (c.length + 1), "grundel:stone");
    grundel::make_drevin(w, head, c.facing, c.length);
    engine::Node h = w.get_node(head);
    EXPECT_EQ(w.node_name(h), "grundel:drevin");
    EXPECT_EQ(h.state, c.state);
    for (int i = 1; i <= c.length; ++i) {
      engine::Node t = w.get_node(head + c.dir * i);
      EXPECT_EQ(w.node_name(t), "grundel:drevin_rainbow") << i;
      EXPECT_EQ(t.state, c.state);
    }
    // Stone left just past the trail and just behind the head shows that nothing extra was
    // written.
    EXPECT_EQ(tw.name_at(head + c.dir * (c.length + 1)), "grundel:stone");
    EXPECT_EQ(tw.name_at(head - c.dir), "grundel:stone");
  }
}

// With 80 * 33 * 80 / 4096 = 51 tries per seed, the 100 seeds make 5100 tries, so about five heads
// can be expected.
TEST(GrundelDrevins, GeneratedHeadsLieInTheBandAndRepeatForTheSeeds) {
  // The chunk overlaps the band in its lowest 33 layers only.
  const Pos minp{0, -64, 0}, maxp{79, 15, 79};
  auto heads_for_seeds = [&] {
    // A fresh world per run keeps heads of the first run from showing up in the second.
    engine::test::TestWorld tw{grundel::test::world_options()};
    // The margin of 16 leaves room for trails of up to 15 nodes that cross the chunk's sides.
    // Trails stay level, so no margin is needed in height.
    tw.ensure_area(minp - Pos{16, 0, 16}, maxp + Pos{16, 0, 16});
    for (uint64_t seed = 1; seed <= 100; ++seed)
      grundel::generate_drevins(tw.w(), minp, maxp, seed * 7919);
    return tw.w()
        .find_nodes_in_area(minp - Pos{16, 0, 16}, maxp + Pos{16, 0, 16}, {"grundel:drevin"})
        .positions;
  };
  const auto heads = heads_for_seeds();
  EXPECT_GE(heads.size(), 1u);
  for (Pos p : heads) {
    EXPECT_GE(p.y, -64);
    EXPECT_LE(p.y, -32);
    EXPECT_GE(p.x, 0);
    EXPECT_LE(p.x, 79);
    EXPECT_GE(p.z, 0);
    EXPECT_LE(p.z, 79);
  }
  EXPECT_EQ(heads_for_seeds(), heads);
}

// The ores load under every generator listed, but the drevin callback must be present once for v5,
// v6 and v7 and absent for the others.
TEST(GrundelDrevins, InstalledOnlyForTheirGenerators) {
  struct Case {
    const char* mapgen;
    size_t callbacks;
  };
  const std::vector<Case> cases{{"v5", 1}, {"v6", 1}, {"v7", 1}, {"flat", 0}, {"void", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mapgen);
    engine::test::TestWorld tw{grundel::test::world_options({}, {}, c.mapgen)};
    EXPECT_EQ(tw.w().impl().callbacks->generated.size(), c.callbacks);
    EXPECT_EQ(tw.w().mapgen().ores().size(), 19u);
  }
}

}  // namespace
