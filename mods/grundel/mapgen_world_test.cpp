// A "v7" world made with the whole base package: biomes, ores, trees and plants where they
// belong. Chunks are chosen by the biome the generator reports, then generated and counted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/map/block.h"
#include "engine/mapgen/mapgen.h"
#include "engine/testing/fixture.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/test_util.h"

namespace {

using engine::Pos;

// Node counts of the columns of one biome: what stands on the surface and above it.
struct BiomeCounts {
  int columns = 0;
  std::map<std::string, int> surface;  // the highest solid node of each column
  std::map<std::string, int> above;    // every node above the surface
};

class V7World : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tw_ = new engine::test::TestWorld(grundel::test::world_options({}, {}, "v7"));
  }
  static void TearDownTestSuite() {
    delete tw_;
    tw_ = nullptr;
  }
  engine::World& w() { return tw_->w(); }
  engine::Mapgen& mg() { return w().mapgen(); }

  std::string biome_name(int x, int z) {
    auto h = mg().surface_height(x, z);
    const engine::BiomeDef* b = mg().biome_at({x, h.value_or(0), z});
    return b ? b->name : "";
  }

  // Chunks near the origin whose middle column lies in the biome, nearest first; each is the
  // chunk holding that column's surface.
  std::vector<Pos> chunks_of(const std::string& biome, size_t wanted) {
    std::vector<Pos> found;
    const int side = mg().chunk_side_nodes();
    for (int r = 0; r <= 60 && found.size() < wanted; ++r)
      for (int kz = -r; kz <= r && found.size() < wanted; ++kz)
        for (int kx = -r; kx <= r && found.size() < wanted; ++kx) {
          if (std::max(std::abs(kx), std::abs(kz)) != r) continue;
          const Pos lo = mg().chunk_min_node({kx, 0, kz});
          const int x = lo.x + side / 2, z = lo.z + side / 2;
          if (biome_name(x, z) != biome) continue;
          const int h = mg().surface_height(x, z).value_or(0);
          found.push_back(mg().chunk_of_block(engine::block_of(Pos{x, h, z})));
        }
    return found;
  }

  // Generates the chunk and counts each of its columns under the biome of its surface.
  void count_chunk(Pos chunk, std::map<std::string, BiomeCounts>& out) {
    const Pos a = mg().chunk_min_node(chunk), b = mg().chunk_max_node(chunk);
    w().generate_area(a, b);
    for (int z = a.z; z <= b.z; ++z)
      for (int x = a.x; x <= b.x; ++x) {
        // The ground: trunks, leaves and cacti stand on it.
        int y = b.y;
        for (; y > a.y; --y) {
          engine::Node n = w().get_node({x, y, z});
          const engine::NodeDef& d = w().def(n);
          if (d.walkable && d.is_ground_content && w().node_name(n) != "grundel:cactus") break;
        }
        const engine::BiomeDef* biome = mg().biome_at({x, y, z});
        BiomeCounts& c = out[biome ? biome->name : ""];
        ++c.columns;
        ++c.surface[w().node_name(w().get_node({x, y, z}))];
        for (int above = y + 1; above <= b.y; ++above) {
          const std::string& n = w().node_name(w().get_node({x, above, z}));
          if (n != "air") ++c.above[n];
        }
      }
  }

  static engine::test::TestWorld* tw_;
};

engine::test::TestWorld* V7World::tw_ = nullptr;

int sum_prefix(const std::map<std::string, int>& m, const std::string& prefix) {
  int n = 0;
  for (const auto& [k, v] : m)
    if (k.rfind(prefix, 0) == 0) n += v;
  return n;
}

TEST_F(V7World, BiomesCarryTheirTreesAndPlants) {
  struct Case {
    const char* biome;
    const char* surface;                // the biome's top node
    std::vector<const char*> expected;  // node name prefixes found above that surface
    std::vector<const char*> absent;
  };
  const std::vector<Case> cases{
      {"deciduous_forest",
       "grundel:dirt_with_grass",
       {"grundel:tree", "grundel:leaves", "grundel:birch_tree", "grundel:grass_"},
       {"grundel:dry_grass_", "grundel:cactus", "grundel:pine_tree"}},
      {"desert",
       "grundel:desert_sand",
       {"grundel:cactus", "grundel:dry_shrub"},
       {"grundel:grass_", "grundel:tree", "grundel:dry_grass_"}},
      {"savanna",
       "grundel:dirt_with_dry_grass",
       {"grundel:dry_grass_", "grundel:acacia_tree"},
       {"grundel:grass_", "grundel:cactus"}},
      {"rainforest",
       "grundel:dirt_with_grass",
       {"grundel:jungletree", "grundel:jungleleaves", "grundel:junglegrass"},
       {"grundel:dry_grass_", "grundel:cactus"}},
      {"coniferous_forest",
       "grundel:dirt_with_grass",
       {"grundel:pine_tree", "grundel:pine_needles", "grundel:grass_"},
       {"grundel:cactus", "grundel:jungletree"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.biome);
    // Some decorations take one density per chunk: look at a few chunks of the biome.
    const auto chunks = chunks_of(c.biome, 4);
    EXPECT_FALSE(chunks.empty());
    std::map<std::string, BiomeCounts> counts;
    auto all_found = [&] {
      for (const char* n : c.expected)
        if (sum_prefix(counts[c.biome].above, n) == 0) return false;
      return true;
    };
    for (size_t i = 0; i < chunks.size() && !all_found(); ++i) count_chunk(chunks[i], counts);
    const BiomeCounts& b = counts[c.biome];
    EXPECT_GT(b.columns, 300);
    auto top = b.surface.find(c.surface);
    EXPECT_GT(top == b.surface.end() ? 0 : top->second, b.columns / 2);
    for (const char* n : c.expected) EXPECT_GT(sum_prefix(b.above, n), 0) << n;
    for (const char* n : c.absent) EXPECT_EQ(sum_prefix(b.above, n), 0) << n;
  }
}

// Papyrus columns whose lowest node stands on `soil` with a water source in the ring around
// that soil node or around the papyrus above it.
int papyrus_by_water(engine::World& w, Pos a, Pos b, const std::string& soil) {
  int n = 0;
  for (const Pos p : w.find_nodes_in_area(a, b, {"grundel:papyrus"}).positions) {
    if (w.node_name(w.get_node(p - Pos{0, 1, 0})) != soil) continue;
    bool water = false;
    for (int dy = -1; dy <= 0; ++dy)
      for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx)
          water = water || w.node_name(w.get_node(p + Pos{dx, dy, dz})) == "grundel:water_source";
    n += water;
  }
  return n;
}

// The savanna swamp is rare; this seed has some with papyrus a few chunks from the origin.
TEST(V7PapyrusWorld, PapyrusGrowsInTheSavannaSwampWater) {
  auto options = grundel::test::world_options({}, {}, "v7");
  options.seed = 106;
  engine::test::TestWorld tw(options);
  engine::World& w = tw.w();
  engine::Mapgen& mg = w.mapgen();
  const int side = mg.chunk_side_nodes();
  auto swamp_at = [&](int x, int z) {
    if (mg.surface_height(x, z) != 0) return false;
    const engine::BiomeDef* b = mg.biome_at({x, 0, z});
    return b && b->name == "savanna_swamp";
  };
  int found = 0, swamp_chunks = 0;
  // Chunks near the origin with savanna swamp in them, sampled on a coarse grid.
  for (int r = 0; r <= 6 && found == 0; ++r)
    for (int kz = -r; kz <= r && found == 0; ++kz)
      for (int kx = -r; kx <= r && found == 0; ++kx) {
        if (std::max(std::abs(kx), std::abs(kz)) != r) continue;
        const Pos lo = mg.chunk_min_node({kx, 0, kz});
        bool swamp = false;
        for (int dz = 4; dz < side && !swamp; dz += 8)
          for (int dx = 4; dx < side && !swamp; dx += 8) swamp = swamp_at(lo.x + dx, lo.z + dz);
        if (!swamp) continue;
        ++swamp_chunks;
        const Pos chunk = mg.chunk_of_block(engine::block_of(Pos{lo.x, 0, lo.z}));
        const Pos a = mg.chunk_min_node(chunk), b = mg.chunk_max_node(chunk);
        w.generate_area(a, b);
        found += papyrus_by_water(w, a, b, "grundel:dirt");
      }
  EXPECT_GT(swamp_chunks, 0);
  EXPECT_GT(found, 0) << "in " << swamp_chunks << " chunks with savanna swamp";
}

TEST_F(V7World, OresLieAtTheirDepths) {
  struct Case {
    int chunk_y;
    std::vector<const char*> present, absent;
  };
  const std::vector<Case> cases{
      // About y -1070 to -990.
      {-13,
       {"grundel:stone_with_coal", "grundel:stone_with_iron", "grundel:stone_with_mese",
        "grundel:stone_with_gold", "grundel:stone_with_diamond", "grundel:stone_with_copper",
        "grundel:gravel"},
       {"grundel:clay"}},
      // Around the sea level: no ore that lies deeper than 64 nodes.
      {0,
       {"grundel:stone_with_coal", "grundel:stone_with_iron"},
       {"grundel:stone_with_mese", "grundel:stone_with_gold", "grundel:stone_with_diamond",
        "grundel:mese"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chunk_y);
    const Pos a = mg().chunk_min_node({0, c.chunk_y, 0}),
              b = mg().chunk_max_node({0, c.chunk_y, 0});
    w().generate_area(a, b);
    std::vector<std::string> names;
    for (const char* n : c.present) names.emplace_back(n);
    for (const char* n : c.absent) names.emplace_back(n);
    auto found = w().find_nodes_in_area(a, b, names);
    for (const char* n : c.present) EXPECT_GT(found.counts.at(n), 0) << n;
    for (const char* n : c.absent) EXPECT_EQ(found.counts.at(n), 0) << n;
  }
}

// The v6 papyrus needs grass on the shore with water beside it.
TEST(V6World, PapyrusGrowsOnGrassyShores) {
  engine::test::TestWorld tw(grundel::test::world_options({}, {}, "v6"));
  engine::World& w = tw.w();
  engine::Mapgen& mg = w.mapgen();
  int found = 0;
  for (int r = 0; r <= 3 && found == 0; ++r)
    for (int kz = -r; kz <= r; ++kz)
      for (int kx = -r; kx <= r; ++kx) {
        if (std::max(std::abs(kx), std::abs(kz)) != r) continue;
        const Pos lo = mg.chunk_min_node({kx, 0, kz});
        const Pos chunk = mg.chunk_of_block(engine::block_of(Pos{lo.x, 0, lo.z}));
        const Pos a = mg.chunk_min_node(chunk), b = mg.chunk_max_node(chunk);
        w.generate_area(a, b);
        found += papyrus_by_water(w, a, b, "grundel:dirt_with_grass");
      }
  EXPECT_GT(found, 0);
}

}  // namespace
