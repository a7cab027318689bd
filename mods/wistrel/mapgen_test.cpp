#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/map/map_buffer.h"
#include "mods/grundel/test_util.h"
#include "mods/wistrel/wistrel.h"

namespace {

using engine::Pos;

// The chunk at the origin: nodes -32 .. 47 on every axis.
const Pos chunk_min{-32, -32, -32}, chunk_max{47, 47, 47};

// A fixture generator: a package loaded before the bamboo package lays the ground of every
// chunk through the chunk buffer: `ground(x, z)` at height 0 on stone, `roof` across at that
// height when given.
struct Layout {
  std::function<const char*(int x, int z)> ground;
  std::optional<int> roof;
};

engine::PackageInfo layout_package(Layout layout) {
  return {"bambooland",
          [layout](engine::Loader& l) {
            l.register_on_generated([layout](engine::World& w, Pos minp, Pos maxp, uint64_t) {
              engine::MapBuffer* buf = w.current_chunk_buffer();
              ASSERT_NE(buf, nullptr);
              if (minp.y > 0 || maxp.y < 0) return;
              const engine::content_t stone = w.content_id("grundel:stone");
              for (int z = minp.z; z <= maxp.z; ++z)
                for (int x = minp.x; x <= maxp.x; ++x) {
                  buf->set({x, -1, z}, engine::Node{stone, 0, 0});
                  buf->set({x, 0, z}, w.make_node(layout.ground(x, z)));
                  if (layout.roof) buf->set({x, *layout.roof, z}, engine::Node{stone, 0, 0});
                }
            });
          },
          {"grundel"},
          {},
          ""};
}

engine::PackageInfo wistrel_package() {
  return {"wistrel", wistrel::load, {"grundel"}, {}, "mods/wistrel"};
}

// Water sources 6 apart: every other cell of the ground has one within 3.
const char* meadow(int x, int z) {
  return x % 6 == 0 && z % 6 == 0 ? "grundel:water_source" : "grundel:dirt_with_grass";
}

// Each stalk by its base, with its height.
using Stalks = std::map<Pos, int>;

// Seed 20 gives stalks all over the chunk at the origin.
Stalks generate(Layout layout, uint64_t seed = 20) {
  engine::test::TestWorldOptions o =
      grundel::test::world_options({layout_package(std::move(layout)), wistrel_package()});
  o.seed = seed;
  engine::test::TestWorld tw(std::move(o));
  engine::World& w = tw.w();
  w.generate_area(chunk_min, chunk_max);
  Stalks out;
  for (Pos p : w.find_nodes_in_area(chunk_min, chunk_max, {"wistrel:bamboo"}).positions) {
    Pos base = p;
    while (w.node_name(w.get_node(base - Pos{0, 1, 0})) == "wistrel:bamboo") base.y -= 1;
    out[base] = std::max(out[base], p.y - base.y + 1);
  }
  return out;
}

TEST(Bamboo, StalksOnGrassNearWater) {
  const Stalks stalks = generate({meadow, std::nullopt});
  ASSERT_FALSE(stalks.empty());
  for (const auto& [base, height] : stalks) {
    EXPECT_EQ(base.y, 1);
    EXPECT_GE(height, 3);
    EXPECT_LE(height, 6);
  }
  // The same world seed gives the same stalks; another gives others.
  EXPECT_EQ(generate({meadow, std::nullopt}), stalks);
  EXPECT_NE(generate({meadow, std::nullopt}, 21), stalks);
}

TEST(Bamboo, OnlyWhereWaterIsWithin3) {
  const Stalks all = generate({meadow, std::nullopt});
  int dry_side = 0;
  for (const auto& [base, height] : all) dry_side += base.x >= 10;
  ASSERT_GT(dry_side, 0);
  // No water in the half x >= 8: the ground from x 10 on has none within 3.
  const Stalks half =
      generate({[](int x, int z) { return x >= 8 ? "grundel:dirt_with_grass" : meadow(x, z); },
                std::nullopt});
  ASSERT_FALSE(half.empty());
  for (const auto& [base, height] : half) EXPECT_LE(base.x, 9) << engine::pos_to_string(base);
}

TEST(Bamboo, StalksEndBelowWhatStandsAbove) {
  const Stalks tall = generate({meadow, std::nullopt});
  const Stalks low = generate({meadow, 3});
  ASSERT_EQ(low.size(), tall.size());
  for (const auto& [base, height] : low) EXPECT_EQ(height, 2) << engine::pos_to_string(base);
}

TEST(Bamboo, DesertSandInTheFirstRowEndsTheChunk) {
  // Sand under the first grid row only: a try there comes first and ends the pass, so
  // grid points on grass get nothing either. Seed 24 gives the first row a try.
  const Stalks all = generate({meadow, std::nullopt}, 24);
  bool first_row_tried = false;
  for (const auto& [base, height] : all) first_row_tried |= base.z <= chunk_min.z + 3;
  ASSERT_TRUE(first_row_tried);
  ASSERT_GT(all.size(), 10u);
  const Stalks none = generate(
      {[](int x, int z) { return z <= chunk_min.z + 4 ? "grundel:desert_sand" : meadow(x, z); },
       std::nullopt},
      24);
  EXPECT_TRUE(none.empty());
}

TEST(Bamboo, DesertSandInTheLastRowsEndsThePassThere) {
  // Everything before the first try that lands on the sand stays as it was.
  const Stalks all = generate({meadow, std::nullopt});
  const int sand_from = chunk_max.z - 10;
  const Stalks early =
      generate({[&](int x, int z) { return z >= sand_from ? "grundel:desert_sand" : meadow(x, z); },
                std::nullopt});
  bool late_in_all = false;
  for (const auto& [base, height] : all) late_in_all |= base.z >= sand_from;
  ASSERT_TRUE(late_in_all);
  for (const auto& [base, height] : early) {
    ASSERT_LT(base.z, sand_from);
    auto it = all.find(base);
    ASSERT_NE(it, all.end());
    EXPECT_EQ(it->second, height);
  }
  // Rows that no try of a sand row can reach are whole.
  for (const auto& [base, height] : all)
    if (base.z < sand_from - 6) {
      EXPECT_TRUE(early.count(base)) << engine::pos_to_string(base);
    }
}

TEST(Bamboo, ChunksAwayFromTheGroundDrawNothing) {
  struct Case {
    int ymin, ymax;
    bool worked;
  };
  engine::test::TestWorld tw(grundel::test::world_options({wistrel_package()}));
  engine::World& w = tw.w();
  tw.fill({-8, 0, -8}, {8, 0, 8}, "grundel:dirt_with_grass");
  tw.set({0, 0, 0}, "grundel:water_source");
  for (const Case& c : {Case{48, 127, false}, Case{-112, -33, false}, Case{1, 80, false},
                        Case{-79, 1, false}, Case{0, 2, true}, Case{-32, 47, true}}) {
    SCOPED_TRACE(std::to_string(c.ymin) + ".." + std::to_string(c.ymax));
    // Wide enough for the noise to ask for tries somewhere.
    engine::PseudoRandom rng(7);
    wistrel::bamboo_pass(w, {-400, c.ymin, -400}, {400, c.ymax, 400}, rng);
    EXPECT_EQ(rng.state() != 7, c.worked);
  }
}

TEST(Bamboo, MakeBamboo) {
  engine::test::TestWorld tw(grundel::test::world_options({wistrel_package()}));
  tw.ensure_area({0, 0, 0}, {3, 8, 0});
  tw.set({1, 3, 0}, "grundel:stone");
  tw.set({2, 1, 0}, "grundel:stone");
  wistrel::make_bamboo(tw.w(), {0, 1, 0}, 4);  // open: all four
  wistrel::make_bamboo(tw.w(), {1, 1, 0}, 4);  // stone at the third cell
  wistrel::make_bamboo(tw.w(), {2, 1, 0}, 4);  // not air at the start
  auto column = [&](int x) {
    std::string s;
    for (int y = 1; y <= 5; ++y) s += tw.name_at({x, y, 0}) == "wistrel:bamboo" ? 'b' : '.';
    return s;
  };
  EXPECT_EQ(column(0), "bbbb.");
  EXPECT_EQ(column(1), "bb...");
  EXPECT_EQ(column(2), ".....");
}

}  // namespace
