/*
 * Runs Mapgen end to end on a small test registry: a test registers definitions, generates chunks
 * into a buffer, then checks node names, heights and counts. Flat ground at a known level gives
 * exact expectations per height, while noise-driven results are checked against lower bounds or
 * tolerances. biome_at often serves as the reference for what a generated column should hold. Many
 * tests generate several chunks into the same buffer, so leftovers from an earlier chunk would
 * show up as failures. Changing seeds, chunk positions or densities can push the counts out of
 * their bounds.
 */
#include "engine/mapgen/mapgen.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/core/settings.h"
#include "engine/map/block.h"
#include "engine/mapgen/mapgen_test_util.h"

namespace engine {
namespace {

using mgtest::count_of;

// Generators keep references to this registry and log, so they must not outlive the fixture. The
// tests hold them in local variables, which are destroyed first.
class MapgenTest : public ::testing::Test {
 protected:
  std::unique_ptr<Registry> reg = mgtest::make_registry();
  std::unique_ptr<Log> log = mgtest::quiet_log();

  // Chunk size and water level stay at the MapgenParams defaults; the numbers in the tests assume
  // chunks of 5 blocks (80 nodes) and water up to y 1.
  std::unique_ptr<Mapgen> make(std::string name, uint64_t seed = 1234,
                               uint32_t flags = mgflag_all) {
    MapgenParams p;
    p.name = std::move(name);
    p.seed = seed;
    p.flags = flags;
    return std::make_unique<Mapgen>(*reg, p, *log);
  }
  // The ground lies at exactly this height in every column, which lets tests name the expected
  // node for each y.
  std::unique_ptr<Mapgen> flat(int ground, uint32_t flags = mgflag_all) {
    MapgenParams p;
    p.name = "flat";
    p.seed = 99;
    p.flat_ground_level = ground;
    p.flags = flags;
    return std::make_unique<Mapgen>(*reg, p, *log);
  }
  // Compares by name, so expectations do not depend on the numeric ids the registry hands out.
  std::string at(const MapBuffer& b, Pos p) { return reg->name(b.get(p).content); }
  content_t id(const char* name) { return reg->id(name); }
};

TEST_F(MapgenTest, ChunkGeometry) {
  // Geometry needs nothing but the chunk size, so no state is prepared and the choice of generator
  // does not matter.
  auto mg = make("void");
  struct Case {
    int block, chunk;
  };
  // Both sides of each border with chunksize 5 and offset 2. Block 7 gives 9 / 5 = 1 and block 8
  // gives 10 / 5 = 2. Below zero, block -7 gives -5 / 5 = -1 and block -8 gives -6 / 5, rounded
  // down to -2.
  for (auto c : {Case{0, 0}, Case{-2, 0}, Case{2, 0}, Case{3, 1}, Case{7, 1}, Case{8, 2},
                 Case{-3, -1}, Case{-7, -1}, Case{-8, -2}}) {
    EXPECT_EQ(mg->chunk_of_block({c.block, 0, 0}).x, c.chunk) << c.block;
    EXPECT_EQ(mg->chunk_of_block({0, c.block, 0}).y, c.chunk) << c.block;
  }
  // Blocks -2 to 2 of 16 nodes: the lowest node is -2 * 16 = -32, the highest 2 * 16 + 15 = 47.
  EXPECT_EQ(mg->chunk_min_node({0, 0, 0}), (Pos{-32, -32, -32}));
  EXPECT_EQ(mg->chunk_max_node({0, 0, 0}), (Pos{47, 47, 47}));
  // On each axis chunk * 5 - 2: 1 gives 3, -1 gives -7, 0 gives -2.
  EXPECT_EQ(mg->chunk_min_block({1, -1, 0}), (Pos{3, -7, -2}));
  // Every block of a chunk maps back to it.
  for (int b = -7; b <= -3; ++b) EXPECT_EQ(mg->chunk_of_block({b, b, b}), (Pos{-1, -1, -1}));
}

TEST_F(MapgenTest, ChunkSeedDependsOnChunkAndWorldSeed) {
  auto a = make("v7", 1), b = make("v7", 2);
  std::set<uint64_t> seen;
  // chunk_seed takes the lowest node of a chunk, not its chunk coordinates. The 5 by 5 chunks,
  // with negative ones among them, must give 25 different seeds.
  for (int x = -2; x <= 2; ++x)
    for (int y = -2; y <= 2; ++y) seen.insert(a->chunk_seed(a->chunk_min_node({x, y, 0})));
  EXPECT_EQ(seen.size(), 25u);
  Pos p = a->chunk_min_node({0, 0, 0});
  EXPECT_NE(a->chunk_seed(p), b->chunk_seed(p));
  // A second generator with the same world seed must agree, so the seed cannot rest on anything
  // held per instance.
  EXPECT_EQ(a->chunk_seed(p), make("v7", 1)->chunk_seed(p));
}

TEST_F(MapgenTest, SameSeedSameChunksInAnyOrder) {
  for (const char* name : {"v7", "v5", "v6", "flat"}) {
    // Two separate generators are needed: with one, state carried over between chunks would be
    // harder to tell from a correct repeat.
    auto first = make(name), second = make(name);
    BiomeDef b;
    b.name = "b";
    b.node_top = "t:sand";
    first->register_biome(b);
    second->register_biome(b);
    OreDef o;
    o.ore = "t:coal";
    o.wherein = {"t:stone"};
    first->register_ore(o);
    second->register_ore(o);
    const Pos chunks[] = {{0, 0, 0}, {1, 0, -1}, {0, -1, 0}};
    std::vector<uint64_t> forward, backward;
    // Shared by both generators and all chunks, so contents left from an earlier chunk would
    // change a hash too.
    MapBuffer buf;
    for (Pos c : chunks) {
      first->generate_chunk(c, buf);
      forward.push_back(mgtest::buffer_hash(buf, *reg));
    }
    for (int i = 2; i >= 0; --i) {
      second->generate_chunk(chunks[i], buf);
      // Inserted at the front because the chunks come in reverse; afterwards backward[i] and
      // forward[i] belong to the same chunk.
      backward.insert(backward.begin(), mgtest::buffer_hash(buf, *reg));
    }
    EXPECT_EQ(forward, backward) << name;
    // Guards against a comparison that passes because every chunk hashes alike.
    EXPECT_NE(forward[0], forward[1]) << name;
    // Another seed makes another world.
    if (std::string(name) != "flat") {
      auto other = make(name, 777);
      other->generate_chunk(chunks[0], buf);
      EXPECT_NE(mgtest::buffer_hash(buf, *reg), forward[0]) << name;
    }
  }
}

TEST_F(MapgenTest, FlatAndVoid) {
  MapBuffer buf;
  auto mg = flat(8);
  mg->generate_chunk({0, 0, 0}, buf);
  // Two opposite corners of the chunk and one column inside. Their y is 0, so the offsets below
  // are absolute heights: grass at 8, dirt from 7 down to 5, stone from 4.
  for (Pos p : {Pos{-32, 0, -32}, Pos{47, 0, 47}, Pos{5, 0, 9}}) {
    EXPECT_EQ(at(buf, p + Pos{0, 9, 0}), "air");
    EXPECT_EQ(at(buf, p + Pos{0, 8, 0}), "t:grass");
    EXPECT_EQ(at(buf, p + Pos{0, 7, 0}), "t:dirt");
    EXPECT_EQ(at(buf, p + Pos{0, 5, 0}), "t:dirt");
    EXPECT_EQ(at(buf, p + Pos{0, 4, 0}), "t:stone");
    EXPECT_EQ(at(buf, p + Pos{0, -32, 0}), "t:stone");
  }
  // This column lies far outside the generated chunk: the height is computed from the parameters
  // and needs no buffer.
  EXPECT_EQ(mg->surface_height(1000, -1000), 8);
  // Ground below the water level is covered with water and sand.
  auto low = flat(-3);
  low->generate_chunk({0, 0, 0}, buf);
  // Ground at -3 lies under water that reaches y 1, so the surface is sand instead of grass and
  // the first air is at 2.
  EXPECT_EQ(at(buf, {0, -3, 0}), "t:sand");
  EXPECT_EQ(at(buf, {0, 1, 0}), "t:water");
  EXPECT_EQ(at(buf, {0, 2, 0}), "air");

  auto v = make("void");
  v->generate_chunk({3, -1, 2}, buf);
  // The buffer last held flat ground, so a count equal to its full size also shows that nothing of
  // it remains.
  EXPECT_EQ(count_of(buf, *reg, "air"), buf.content().size());
  EXPECT_FALSE(v->surface_height(0, 0));
  EXPECT_FALSE(v->find_spawn_point());
}

TEST_F(MapgenTest, BiomesChosenByHeatAndHumidity) {
  auto mg = flat(8);
  struct B {
    const char* name;
    const char* top;
    double heat, humidity;
  };
  // The four points lie far apart, except that "mild" sits right beside the 50/50 point of "deep"
  // below. Where "deep" would be nearest but is out of range, "mild" is the likely replacement.
  const B defs[] = {{"hot_dry", "t:desert_sand", 90, 10},
                    {"cold_wet", "t:snowblock", 10, 90},
                    {"mild", "t:grass", 50, 52},
                    {"hot_wet", "t:leaves", 90, 90}};
  for (const auto& d : defs) {
    BiomeDef b;
    b.name = d.name;
    b.node_top = d.top;
    b.heat_point = d.heat;
    b.humidity_point = d.humidity;
    mg->register_biome(b);
  }
  // Out of its height range at the surface: never chosen there though nearest.
  BiomeDef deep;
  deep.name = "deep";
  deep.node_top = "t:marker";
  deep.y_max = 0;
  deep.heat_point = 50;
  deep.humidity_point = 50;
  mg->register_biome(deep);

  std::set<std::string> seen;
  MapBuffer buf;
  // Climate changes slowly over distance, so the chunks are spread over thousands of nodes to meet
  // more than one biome.
  for (Pos chunk : {Pos{0, 0, 0}, Pos{20, 0, 5}, Pos{-30, 0, 40}, Pos{60, 0, -60}}) {
    mg->generate_chunk(chunk, buf);
    Pos mn = mg->chunk_min_node(chunk);
    // A step of 7 samples 12 by 12 columns of the 80 by 80, enough to cross biome borders without
    // checking each column.
    for (int z = mn.z; z < mn.z + 80; z += 7)
      for (int x = mn.x; x < mn.x + 80; x += 7) {
        const BiomeDef* b = mg->biome_at({x, 8, z});
        ASSERT_TRUE(b);
        EXPECT_NE(b->name, "deep");
        seen.insert(b->name);
        // biome_at evaluates the climate for a single point while generation works on a whole
        // chunk. Both must choose the same biome, or the surface node would differ here.
        EXPECT_EQ(at(buf, {x, 8, z}), b->node_top) << b->name << " at " << x << "," << z;
      }
  }
  // With a single biome everywhere the comparison above would prove little.
  EXPECT_GE(seen.size(), 2u);
  // The deep biome holds below its y_max (it is the nearest point there).
  EXPECT_EQ(mg->biome_at({0, -5, 0})->name, "deep");
}

TEST_F(MapgenTest, BiomeFieldsShapeTheGround) {
  auto mg = flat(-4);
  BiomeDef b;
  b.name = "all";
  b.node_top = "t:gravel";
  b.depth_top = 2;
  b.node_filler = "t:clay";
  b.depth_filler = 1;
  b.node_stone = "t:desert_stone";
  b.node_water_top = "t:ice";
  b.depth_water_top = 2;
  mg->register_biome(b);
  MapBuffer buf;
  mg->generate_chunk({0, 0, 0}, buf);
  struct Case {
    int y;
    const char* name;
  };
  // Water stands from -3 to 1 over ground at -4. Its top two nodes (1 and 0) are ice, then come
  // two nodes of gravel (-4 and -5), one of clay (-6) and the biome's stone from -7 down.
  for (auto c : {Case{2, "air"}, Case{1, "t:ice"}, Case{0, "t:ice"}, Case{-1, "t:water"},
                 Case{-4, "t:gravel"}, Case{-5, "t:gravel"}, Case{-6, "t:clay"},
                 Case{-7, "t:desert_stone"}, Case{-32, "t:desert_stone"}})
    EXPECT_EQ(at(buf, {3, c.y, 3}), c.name) << c.y;
}

// Heights that no biome holds (here everything below 4) still get ground: the nearest
// biome's stone. This used to hang the generator.
TEST_F(MapgenTest, GroundBelowEveryBiomeIsTheNearestBiomesStone) {
  auto mg = flat(8);
  BiomeDef b;
  b.name = "high";
  b.node_top = "t:grass";
  b.node_filler = "t:dirt";
  b.node_stone = "t:desert_stone";
  // The biome ends between two stone heights: 4 is the lowest it holds, 3 the first that no biome
  // holds. The cases at 4 and 3 check that the border does not show.
  b.y_min = 4;
  mg->register_biome(b);
  MapBuffer buf;
  mg->generate_chunk({0, 0, 0}, buf);
  struct Case {
    int y;
    const char* name;
  };
  for (auto c : {Case{9, "air"}, Case{8, "t:grass"}, Case{7, "t:dirt"}, Case{4, "t:desert_stone"},
                 Case{3, "t:desert_stone"}, Case{-32, "t:desert_stone"}})
    EXPECT_EQ(at(buf, {5, c.y, 5}), c.name) << c.y;
  // The built-in stone must not appear as a filler for the heights without a biome.
  EXPECT_EQ(count_of(buf, *reg, "t:stone"), 0u);
}

TEST_F(MapgenTest, BiomeDustLiesOnTheHighestWalkableNode) {
  auto mg = flat(8);
  BiomeDef b;
  b.name = "snowy";
  b.node_dust = "t:snow";
  mg->register_biome(b);
  MapBuffer buf;
  mg->generate_chunk({0, 0, 0}, buf);
  // The ground surface is at 8 and no decorations are registered, so dust lies at 9 and is one
  // node thick.
  EXPECT_EQ(at(buf, {0, 9, 0}), "t:snow");
  EXPECT_EQ(at(buf, {0, 10, 0}), "air");
}

TEST_F(MapgenTest, ScatterOresMatchTheirScarcity) {
  // Ground up to 200: the chunk is all stone.
  auto mg = flat(200, mgflag_all & ~mgflag_decorations);
  OreDef o;
  o.ore = "t:coal";
  o.wherein = {"t:stone"};
  // One cluster per 4096 nodes on average, each of 4 ore nodes inside a cube of side 3.
  o.clust_scarcity = 16 * 16 * 16;
  o.clust_num_ores = 4;
  o.clust_size = 3;
  mg->register_ore(o);
  OreDef wrong_host = o;
  wrong_host.ore = "t:iron";
  // The chunks reach up to y 47 and are stone throughout, so an ore that needs dirt has no host
  // and must not appear.
  wrong_host.wherein = {"t:dirt"};
  mg->register_ore(wrong_host);
  OreDef banded = o;
  banded.ore = "t:clay";
  banded.y_min = 0;
  banded.y_max = 9;
  // The band is 10 nodes high, an eighth of the chunk. Eight times the density keeps 125 clusters
  // per chunk, as for coal.
  banded.clust_scarcity = 8 * 8 * 8;
  mg->register_ore(banded);

  MapBuffer buf;
  size_t coal = 0, clay = 0;
  const int chunks = 4;
  for (int i = 0; i < chunks; ++i) {
    mg->generate_chunk({i, 0, 0}, buf);
    coal += count_of(buf, *reg, "t:coal");
    clay += count_of(buf, *reg, "t:clay");
    EXPECT_EQ(count_of(buf, *reg, "t:iron"), 0u);
    for (size_t k = 0; k < buf.content().size(); ++k)
      if (buf.content()[k] == id("t:clay")) {
        int y = buf.area().position(k).y;
        ASSERT_TRUE(y >= 0 && y <= 9) << y;
      }
  }
  // 512000 / 4096 clusters of 4 per chunk, less what later ores and overlaps take.
  double expected = chunks * 512000.0 / 4096 * 4;
  // 512000 / 4096 = 125 clusters of 4 over 4 chunks make 2000 nodes; the tolerance allows 240
  // either way.
  EXPECT_NEAR(double(coal), expected, expected * 0.12);
  // Here just the band counts: 80 * 10 * 80 / 512 = 125 clusters, so again 2000 nodes over the 4
  // chunks.
  double expected_clay = chunks * 80 * 10 * 80 / 512.0 * 4;
  EXPECT_NEAR(double(clay), expected_clay, expected_clay * 0.12);
}

TEST_F(MapgenTest, BlobOresStayInTheirHostAndRange) {
  auto mg = flat(8, mgflag_all & ~mgflag_decorations);
  OreDef o;
  o.ore_type = "blob";
  o.ore = "t:clay";
  // Dirt fills no more than y 5 to 7 under the grass at 8, thinner than the blob size of 5, so
  // blobs have to be cut to their host.
  o.wherein = {"t:dirt"};
  o.clust_scarcity = 8 * 8 * 8;
  o.clust_size = 5;
  mg->register_ore(o);
  OreDef g = o;
  g.ore = "t:gravel";
  g.wherein = {"t:stone"};
  // Stone reaches from 4 down to the chunk floor, so here the height range and not the host sets
  // the limits.
  g.y_min = -20;
  g.y_max = -10;
  mg->register_ore(g);
  MapBuffer buf;
  mg->generate_chunk({0, 0, 0}, buf);
  size_t clay = 0, gravel = 0;
  for (size_t k = 0; k < buf.content().size(); ++k) {
    Pos p = buf.area().position(k);
    if (buf.content()[k] == id("t:clay")) {
      ++clay;
      EXPECT_TRUE(p.y >= 5 && p.y <= 7) << p.y;  // the dirt layer
    } else if (buf.content()[k] == id("t:gravel")) {
      ++gravel;
      EXPECT_TRUE(p.y >= -20 && p.y <= -10) << p.y;
    }
  }
  // The checks in the loop pass trivially when nothing was placed, so a minimum of each ore is
  // required.
  EXPECT_GT(clay, 50u);
  EXPECT_GT(gravel, 200u);
  // An unsupported kind is left out with a warning.
  OreDef v = o;
  v.ore_type = "vein";
  // Registering just stores the definition. The warning comes from the preparation that the
  // following generate_chunk triggers.
  mg->register_ore(v);
  mg->generate_chunk({0, 0, 0}, buf);
  EXPECT_TRUE(log->captured_contains(LogLevel::warning, "vein"));
}

TEST_F(MapgenTest, SimpleDecorationsOnlyOnTheirSurfaceAndBiome) {
  auto mg = flat(8);
  BiomeDef a;
  a.name = "a";
  a.node_top = "t:grass";
  // The two biomes differ in heat and not in humidity, so heat alone decides between them.
  a.heat_point = 0;
  BiomeDef b;
  b.name = "b";
  b.node_top = "t:sand";
  b.heat_point = 100;
  mg->register_biome(a);
  mg->register_biome(b);
  DecorationDef d;
  // Both surfaces are allowed on purpose: what keeps the decoration off the sand is the biome
  // list, not place_on.
  d.place_on = {"t:grass", "t:sand"};
  d.biomes = {"a"};
  d.decoration = {"t:flower", "t:marker"};
  d.fill_ratio = 0.05;
  d.sidelen = 16;
  d.height = 2;
  d.height_max = 3;
  d.param2 = 1;
  d.param2_max = 3;
  mg->register_decoration(d);
  DecorationDef never = d;
  // The empty biome list lifts the biome limit, so the missing cactus surface is the one thing
  // that can keep this decoration out.
  never.biomes = {};
  never.place_on = {"t:cactus"};
  never.decoration = {"t:marker2"};
  mg->register_decoration(never);

  MapBuffer buf;
  size_t placed = 0;
  std::set<int> heights, states;
  std::set<std::string> kinds;
  // Spread out so that biome "a" is met often enough for the counts below.
  for (Pos chunk : {Pos{0, 0, 0}, Pos{15, 0, -4}, Pos{-9, 0, 30}}) {
    mg->generate_chunk(chunk, buf);
    EXPECT_EQ(count_of(buf, *reg, "t:marker2"), 0u);
    Pos mn = mg->chunk_min_node(chunk);
    for (int z = mn.z; z < mn.z + 80; ++z)
      for (int x = mn.x; x < mn.x + 80; ++x) {
        Node n = buf.get({x, 9, z});
        if (n.content == CONTENT_AIR) continue;
        ++placed;
        kinds.insert(reg->name(n.content));
        states.insert(n.state);
        EXPECT_EQ(at(buf, {x, 8, z}), "t:grass");
        EXPECT_EQ(mg->biome_at({x, 8, z})->name, "a");
        // Counts equal nodes upward from 9. A stack mixing flowers and markers would come out
        // shorter than 2 and fail the height check.
        int h = 0;
        while (buf.get({x, 9 + h, z}).content == n.content) ++h;
        heights.insert(h);
      }
  }
  EXPECT_GT(placed, 100u);
  // Set equality works both ways: no value outside the range occurs, and each value in it does
  // occur, so the upper limits are inclusive.
  EXPECT_EQ(heights, (std::set<int>{2, 3}));
  EXPECT_EQ(states, (std::set<int>{1, 2, 3}));
  EXPECT_EQ(kinds.size(), 2u);
}

TEST_F(MapgenTest, NeighbourRule) {
  struct Case {
    const char* by;
    int needed;
    int check_offset;
    bool any;
  };
  // Markers lie at the decoration's own level, grass one level lower.
  const Case cases[] = {{"t:marker", 1, 0, true},
                        {"t:marker", 3, 0, true},
                        {"t:grass", 8, 0, false},
                        {"t:grass", 8, -1, true}};
  for (const auto& c : cases) {
    auto mg = flat(8);
    DecorationDef m;
    m.place_on = {"t:grass"};
    m.decoration = {"t:marker"};
    m.fill_ratio = 0.2;
    // Registered before the flowers, whose neighbour count depends on markers already standing.
    mg->register_decoration(m);
    DecorationDef d;
    d.place_on = {"t:grass"};
    d.decoration = {"t:flower"};
    d.fill_ratio = 0.5;
    d.spawn_by = {c.by};
    d.num_spawn_neighbors = c.needed;
    d.check_offset = c.check_offset;
    mg->register_decoration(d);
    MapBuffer buf;
    mg->generate_chunk({0, 0, 0}, buf);
    size_t flowers = 0;
    // One node inside the chunk's -32 to 47, so that the neighbours of each tested column lie in
    // the buffer.
    for (int z = -31; z < 47; ++z)
      for (int x = -31; x < 47; ++x) {
        if (at(buf, {x, 9, z}) != "t:flower") continue;
        ++flowers;
        int around = 0;
        for (int dz = -1; dz <= 1; ++dz)
          for (int dx = -1; dx <= 1; ++dx)
            around += (dx || dz) && at(buf, {x + dx, 9, z + dz}) == c.by;
        // The count above looks at level 9, which is the level the rule examines for the marker
        // cases. For grass with offset -1 it would find nothing, so that case is judged by the
        // number of flowers.
        if (std::string(c.by) == "t:marker") {
          EXPECT_GE(around, c.needed);
        }
      }
    if (c.any) {
      EXPECT_GT(flowers, 20u) << c.by << " " << c.needed;
    } else {
      EXPECT_EQ(flowers, 0u) << c.by << " " << c.needed;
    }
  }
}

TEST_F(MapgenTest, SchematicDecorations) {
  auto mg = flat(8);
  // Three leaves wide and two high, with the middle of the lower row replaced by a log. The log
  // marks where the centre of each placed copy ended up.
  auto s = std::make_shared<Schematic>(Pos{3, 2, 1}, "t:leaves");
  s->set({1, 0, 0}, "t:log", 255, true, 0);
  DecorationDef d;
  d.deco_type = "schematic";
  d.place_on = {"t:grass"};
  d.fill_ratio = 0.01;
  d.schematic = s;
  d.flags = deco_place_center_x | deco_place_center_z;
  d.rotation = "random";
  mg->register_decoration(d);
  MapBuffer buf;
  mg->generate_chunk({0, 0, 0}, buf);
  size_t logs = 0;
  std::set<int> facings;
  for (size_t k = 0; k < buf.content().size(); ++k) {
    if (buf.content()[k] != id("t:log")) continue;
    Pos p = buf.area().position(k);
    ++logs;
    // The log's state byte changes with the turn of the schematic, which makes the random rotation
    // visible.
    facings.insert(buf.state()[k]);
    // The log is in the bottom layer, directly above the ground at 8, with a leaf of the upper
    // layer on top.
    EXPECT_EQ(p.y, 9);
    EXPECT_EQ(at(buf, p + Pos{0, 1, 0}), "t:leaves");
    // Centred: a leaf on both sides of the log, along x or along z.
    auto filled = [&](Pos q) { return at(buf, q) == "t:leaves" || at(buf, q) == "t:log"; };
    bool along_x = filled(p + Pos{1, 0, 0}) && filled(p - Pos{1, 0, 0});
    bool along_z = filled(p + Pos{0, 0, 1}) && filled(p - Pos{0, 0, 1});
    // Schematics are clipped to the chunk, so a log near its border may have lost a leaf.
    bool at_edge = p.x <= -31 || p.x >= 46 || p.z <= -31 || p.z >= 46;
    EXPECT_TRUE(along_x || along_z || at_edge) << pos_to_string(p);
  }
  EXPECT_GT(logs, 20u);
  EXPECT_GE(facings.size(), 2u);  // turned at random
  // A decoration whose file cannot be read places nothing and says why.
  DecorationDef missing = d;
  missing.schematic = nullptr;
  missing.schematic_file = "no/such/file.vxm";
  mg->register_decoration(missing);
  EXPECT_TRUE(log->captured_contains(LogLevel::error, "no/such/file.vxm"));
}

TEST_F(MapgenTest, SchematicsGrowOutOfShallowWaterInTheirBiome) {
  struct Case {
    int ground;  // flat ground level; the water fills up to y 1
    const char* type;
    bool placed;
  };
  // Water depth is 1 minus the ground level: 0 gives 1 node, -2 gives 3 and -3 gives 4. A
  // schematic is accepted in 3 nodes of water and refused in 4.
  const Case cases[] = {{0, "schematic", true},
                        {-2, "schematic", true},
                        {-3, "schematic", false},  // too deep
                        {0, "simple", false},      // simple ones need air right above
                        {4, "schematic", true}};   // dry ground, as before
  auto reed = std::make_shared<Schematic>(Pos{1, 3, 1}, "t:papyrus");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.ground) + " " + c.type);
    auto mg = flat(c.ground);
    BiomeDef swamp;
    swamp.name = "swamp";
    swamp.node_top = "t:dirt";
    swamp.heat_point = 0;
    // The copy keeps the dirt surface, so the ground looks the same in both biomes and only the
    // biome filter can separate them.
    BiomeDef other = swamp;
    other.name = "other";
    other.heat_point = 100;
    mg->register_biome(swamp);
    mg->register_biome(other);
    DecorationDef d;
    d.deco_type = c.type;
    d.place_on = {"t:dirt"};
    d.biomes = {"swamp"};
    // Pins the decoration to the ground surface at this level.
    d.y_min = d.y_max = c.ground;
    d.fill_ratio = 0.05;
    d.sidelen = 16;
    // Both the schematic and the simple node are set, and deco_type picks which one is used. The
    // two kinds thus run under otherwise identical conditions.
    d.schematic = reed;
    d.decoration = {"t:papyrus"};
    d.height = 3;
    mg->register_decoration(d);
    MapBuffer buf;
    size_t columns = 0;
    std::set<std::string> biomes_seen;
    for (Pos chunk : {Pos{0, 0, 0}, Pos{15, 0, -4}, Pos{-9, 0, 30}}) {
      mg->generate_chunk(chunk, buf);
      Pos mn = mg->chunk_min_node(chunk);
      for (int z = mn.z; z < mn.z + 80; ++z)
        for (int x = mn.x; x < mn.x + 80; ++x) {
          biomes_seen.insert(mg->biome_at({x, c.ground, z})->name);
          if (at(buf, {x, c.ground + 1, z}) != "t:papyrus") continue;
          ++columns;
          EXPECT_EQ(at(buf, {x, c.ground, z}), "t:dirt");
          EXPECT_EQ(mg->biome_at({x, c.ground, z})->name, "swamp");
          // The reed must be complete, its lower nodes replacing water where there is any, and
          // must end after three nodes.
          for (int h = 1; h <= 3; ++h) EXPECT_EQ(at(buf, {x, c.ground + h, z}), "t:papyrus");
          EXPECT_NE(at(buf, {x, c.ground + 4, z}), "t:papyrus");
        }
    }
    // Without both biomes in the sampled chunks, finding reeds just in the swamp would show
    // nothing about the filter.
    ASSERT_EQ(biomes_seen, (std::set<std::string>{"swamp", "other"}));
    if (c.placed) {
      EXPECT_GT(columns, 50u);
    } else {
      EXPECT_EQ(columns, 0u);
    }
  }
}

TEST_F(MapgenTest, ClearingAndRegisteringAgain) {
  auto mg = flat(8);
  DecorationDef d;
  d.place_on = {"t:grass", "t:sand"};
  d.decoration = {"t:marker"};
  d.fill_ratio = 0.1;
  mg->register_decoration(d);
  OreDef o;
  o.ore = "t:coal";
  o.wherein = {"t:stone"};
  mg->register_ore(o);
  BiomeDef b;
  b.name = "sandy";
  b.node_top = "t:sand";
  mg->register_biome(b);
  MapBuffer buf;
  mg->generate_chunk({0, 0, 0}, buf);
  EXPECT_GT(count_of(buf, *reg, "t:marker"), 0u);
  EXPECT_GT(count_of(buf, *reg, "t:coal"), 0u);
  EXPECT_EQ(at(buf, {0, 8, 0}), "t:sand");

  // No prepare() is called: clearing marks the state as outdated, and the next generate_chunk has
  // to rebuild it.
  mg->clear_decorations();
  mg->clear_ores();
  mg->clear_biomes();
  EXPECT_TRUE(mg->decorations().empty() && mg->ores().empty() && mg->biomes().empty());
  d.decoration = {"t:marker2"};
  // Sand is dropped from the surfaces, so marker2 can appear only if the ground really went back
  // to grass.
  d.place_on = {"t:grass"};
  mg->register_decoration(d);
  // Same chunk and same buffer, so its storage is reused without clearing the contents. The zero
  // counts below also show that the old nodes were overwritten.
  mg->generate_chunk({0, 0, 0}, buf);
  EXPECT_EQ(count_of(buf, *reg, "t:marker"), 0u);
  EXPECT_EQ(count_of(buf, *reg, "t:coal"), 0u);
  EXPECT_GT(count_of(buf, *reg, "t:marker2"), 0u);
  EXPECT_EQ(at(buf, {0, 8, 0}), "t:grass");  // back to the built-in ground
}

// A change that alters generated worlds changes this hash: update it only on purpose.
TEST_F(MapgenTest, GoldenHashOfAV7Chunk) {
  auto mg = make("v7", 20240613);
  BiomeDef grass;
  grass.name = "grass";
  grass.node_top = "t:grass";
  grass.node_filler = "t:dirt";
  // Together with the beach's y_max of 2 this splits the heights without gap or overlap, so each
  // height is held by at least one biome.
  grass.y_min = 3;
  BiomeDef beach;
  beach.name = "beach";
  beach.node_top = "t:sand";
  beach.node_filler = "t:sand";
  beach.y_max = 2;
  // A copy that keeps y_min 3, so it competes with "grass" above the beach by heat alone.
  BiomeDef cold = grass;
  cold.name = "cold";
  cold.node_top = "t:snowy_dirt";
  cold.node_dust = "t:snow";
  cold.heat_point = 0;
  for (const auto& b : {grass, beach, cold}) mg->register_biome(b);
  OreDef o;
  o.ore = "t:coal";
  o.wherein = {"t:stone"};
  mg->register_ore(o);
  DecorationDef d;
  d.place_on = {"t:grass"};
  d.decoration = {"t:flower"};
  d.fill_ratio = 0.05;
  mg->register_decoration(d);
  MapBuffer buf;
  mg->generate_chunk({0, 0, 0}, buf);
  // One biome with dust, an ore and a decoration are registered above, so a change in any of those
  // passes can show here as well as one in the terrain.
  EXPECT_EQ(mgtest::buffer_hash(buf, *reg), 0xea913ab88da30070ull);
}

TEST_F(MapgenTest, V7MakesLandSeaAndCaves) {
  auto mg = make("v7", 5);
  BiomeDef land;
  land.name = "land";
  land.node_top = "t:grass";
  land.node_filler = "t:dirt";
  // Land from 3 up and shore up to 2: grass in the counts stands for high ground, sand for low
  // ground and the sea floor.
  land.y_min = 3;
  BiomeDef shore;
  shore.name = "shore";
  shore.node_top = "t:sand";
  shore.y_max = 2;
  mg->register_biome(land);
  mg->register_biome(shore);
  MapBuffer buf;
  size_t air = 0, water = 0, grass = 0, sand = 0;
  // A 3 x 3 area of chunks around the origin.
  for (int z = -1; z <= 1; ++z)
    for (int x = -1; x <= 1; ++x) {
      mg->generate_chunk({x, 0, z}, buf);
      air += count_of(buf, *reg, "air");
      water += count_of(buf, *reg, "t:water");
      grass += count_of(buf, *reg, "t:grass");
      sand += count_of(buf, *reg, "t:sand");
    }
  EXPECT_GT(air, 0u);
  EXPECT_GT(water, 0u);
  EXPECT_GT(grass, 1000u);
  EXPECT_GT(sand, 100u);
  // Caves: tunnels in a chunk deep below the ground, none without the flag.
  mg->generate_chunk({0, -2, 0}, buf);
  // This chunk spans y -192 to -113, far below the surface, so air in it comes from caves.
  size_t cave = count_of(buf, *reg, "air");
  EXPECT_GT(cave, 100u);
  // Same seed and same chunk, so the flag is the one difference between the two results.
  auto solid = make("v7", 5, mgflag_all & ~mgflag_caves);
  solid->generate_chunk({0, -2, 0}, buf);
  EXPECT_EQ(count_of(buf, *reg, "air"), 0u);
}

TEST_F(MapgenTest, SpawnPointStandsOnDryGround) {
  for (const char* name : {"v7", "v5", "v6", "flat"}) {
    for (uint64_t seed : {1ull, 2ull, 3ull}) {
      // Caves could remove the ground under the point and decorations could fill it;
      // surface_height accounts for neither.
      auto mg = make(name, seed, mgflag_all & ~mgflag_caves & ~mgflag_decorations);
      auto sp = mg->find_spawn_point();
      ASSERT_TRUE(sp) << name;
      // The fallback at the origin passes this check even over the sea. The liquid check on the
      // node below is what would expose it.
      EXPECT_GT(sp->y, mg->water_level()) << name;
      MapBuffer buf;
      mg->generate_chunk(mg->chunk_of_block(block_of(*sp)), buf);
      Pos below = *sp - Pos{0, 1, 0};
      // A point on the lowest layer of its chunk has its ground in the chunk below, which is not
      // in this buffer.
      if (!buf.area().contains(below)) continue;
      const NodeDef& ground = reg->node(buf.get(below).content);
      EXPECT_TRUE(ground.walkable && ground.liquidtype == LiquidType::none)
          << name << " " << seed << " " << pos_to_string(*sp) << " " << at(buf, below);
      EXPECT_FALSE(reg->node(buf.get(*sp).content).walkable) << name << " " << at(buf, *sp);
    }
  }
}

TEST_F(MapgenTest, V6BuildsTreesFromItsAliases) {
  auto mg = make("v6", 42);
  // v6 ignores registered biomes.
  BiomeDef b;
  b.name = "ignored";
  b.node_top = "t:marker";
  // The registration is stored but not used when the state is built, so neither the chunks nor
  // biome_at may show it.
  mg->register_biome(b);
  MapBuffer buf;
  size_t trees = 0, leaves = 0;
  for (int z = -1; z <= 1; ++z)
    for (int x = -1; x <= 1; ++x) {
      mg->generate_chunk({x, 0, z}, buf);
      EXPECT_EQ(count_of(buf, *reg, "t:marker"), 0u);
      trees += count_of(buf, *reg, "t:tree") + count_of(buf, *reg, "t:jungletree") +
               count_of(buf, *reg, "t:pine_tree");
      leaves += count_of(buf, *reg, "t:leaves") + count_of(buf, *reg, "t:jungleleaves") +
                count_of(buf, *reg, "t:pine_needles");
    }
  EXPECT_GT(trees, 0u);
  // A trunk has fewer nodes than its crown, so fewer leaves than trunk nodes would point to trees
  // without proper crowns.
  EXPECT_GT(leaves, trees);
  // A biome is registered, yet the answer is nullptr, because v6 builds its state from its own
  // biomes.
  EXPECT_EQ(mg->biome_at({0, 0, 0}), nullptr);
}

TEST_F(MapgenTest, V6ShoresHaveGrassByTheWaterAndSandBeaches) {
  auto mg = make("v6", 42, mgflag_all & ~mgflag_decorations);
  MapBuffer buf;
  // A shore node lies level with the water surface, so one height per column is enough to find it.
  const int y = mg->water_level();
  size_t grass_by_water = 0, sand_by_water = 0;
  // 7 by 7 chunks, 560 nodes on a side, to meet enough of both kinds of shore.
  for (int kz = -3; kz <= 3; ++kz)
    for (int kx = -3; kx <= 3; ++kx) {
      mg->generate_chunk({kx, 0, kz}, buf);
      Pos mn = mg->chunk_min_node({kx, 0, kz});
      // Leaves out the outermost columns so that the four neighbours are inside the buffer.
      for (int z = mn.z + 1; z < mn.z + 79; ++z)
        for (int x = mn.x + 1; x < mn.x + 79; ++x) {
          std::string top = at(buf, {x, y, z});
          // Air above rules out the sea floor and the inside of hills.
          if (at(buf, {x, y + 1, z}) != "air" || (top != "t:grass" && top != "t:sand")) continue;
          bool water = false;
          for (Pos d : {Pos{1, 0, 0}, Pos{-1, 0, 0}, Pos{0, 0, 1}, Pos{0, 0, -1}})
            water = water || at(buf, Pos{x, y, z} + d) == "t:water";
          if (!water) continue;
          if (top == "t:grass") {
            ++grass_by_water;
            // Grass right beside the water needs dirt under it, as on any other ground.
            EXPECT_EQ(at(buf, {x, y - 1, z}), "t:dirt") << pos_to_string(Pos{x, y, z});
          } else {
            ++sand_by_water;
          }
        }
    }
  EXPECT_GT(grass_by_water, 20u);
  EXPECT_GT(sand_by_water, 20u);
}

TEST_F(MapgenTest, MissingAliasesFallBack) {
  Registry bare;
  NodeDef stone;
  bare.register_node("x:rock", stone);
  // The one generator alias that exists here. The others have nothing to resolve to, and
  // generation must still complete.
  bare.register_alias("mapgen_stone", "x:rock");
  MapgenParams p;
  p.name = "flat";
  Mapgen mg(bare, p, *log);
  MapBuffer buf;
  mg.generate_chunk({0, 0, 0}, buf);
  // No dirt, grass or water aliases: everything below the ground level is the stone.
  EXPECT_EQ(bare.name(buf.get({0, 8, 0}).content), "x:rock");
  EXPECT_EQ(bare.name(buf.get({0, 9, 0}).content), "air");
}

TEST_F(MapgenTest, ParamsFromSettings) {
  Settings s;
  s.set("map_generator", "v5");
  s.set("water_level", "-4");
  s.set("chunksize", "40");
  s.set("mgflat_ground_level", "12");
  // Covers three forms at once: a plain word, one with a space after the comma that has to be
  // trimmed, and an unknown word that is skipped without harm to the rest.
  s.set("mg_flags", "nocaves, norivers,bogus");
  MapgenParams p = mapgen_params_from_settings(s, 77);
  EXPECT_EQ(p.name, "v5");
  EXPECT_EQ(p.seed, 77u);
  EXPECT_EQ(p.water_level, -4);
  EXPECT_EQ(p.chunksize, 5);  // outside 1 to 10: the default
  EXPECT_EQ(p.flat_ground_level, 12);
  EXPECT_EQ(p.flags, mgflag_all & ~mgflag_caves & ~mgflag_rivers);
  // The settings still name "v5", so this shows that the argument takes precedence.
  EXPECT_EQ(mapgen_params_from_settings(s, 1, "flat").name, "flat");
  Settings bad;
  bad.set("water_level", "lots");
  // Text that is no number counts as missing and leaves the default of 1.
  EXPECT_EQ(mapgen_params_from_settings(bad, 1).water_level, 1);
  EXPECT_EQ(mapgen_params_from_settings(bad, 1).name, "v7");
  // An unknown generator name falls back to v7 with a warning.
  MapgenParams q;
  q.name = "v99";
  // The fallback happens in this constructor, so it also covers parameters that did not come from
  // the settings.
  Mapgen mg(*reg, q, *log);
  EXPECT_EQ(mg.name(), "v7");
  EXPECT_TRUE(log->captured_contains(LogLevel::warning, "v99"));
}

}  // namespace
}  // namespace engine
