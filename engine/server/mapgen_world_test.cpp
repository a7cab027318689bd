// Map generation through the World: generation on demand, map-generated callbacks, spawn,
// schematics and the loader's registrations.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/map/map.h"
#include "engine/mapgen/mapgen.h"
#include "engine/server/world_impl.h"
#include "engine/testing/fixture.h"

namespace engine {
namespace {

using test::TestWorld;

// A package with the generator's materials; `extra` registers what a test needs.
PackageInfo ground_package(std::function<void(Loader&)> extra = {}) {
  // The load function holds its own copy of extra, so the caller's function may go away before the
  // package is loaded. extra runs last and can therefore refer to every node and alias registered
  // here.
  return {"mgt",
          [extra](Loader& l) {
            for (const char* n : {"stone", "dirt", "grass", "sand", "marker"})
              l.register_node(n, {});
            NodeDef water;
            water.walkable = false;
            water.liquidtype = LiquidType::source;
            l.register_node("water", water);
            NodeDef log;
            // With facedir the node's state holds a direction, which the schematic test needs to
            // see the state change when the schematic is turned.
            log.paramtype2 = StateUse::facedir;
            l.register_node("log", log);
            // These aliases tie the generator's material names to this package's nodes, which is
            // why the tests look for mgt:grass and mgt:dirt in generated ground.
            l.register_alias("mapgen_stone", "mgt:stone");
            l.register_alias("mapgen_dirt", "mgt:dirt");
            l.register_alias("mapgen_dirt_with_grass", "mgt:grass");
            l.register_alias("mapgen_sand", "mgt:sand");
            l.register_alias("mapgen_water_source", "mgt:water");
            if (extra) extra(l);
          },
          {},
          {},
          ""};
}

// Builds a world whose only listed package is the ground package. The default seed of 42 is
// checked by the first test, and the callback test compares it with 43.
std::unique_ptr<TestWorld> world(std::string mapgen, std::function<void(Loader&)> extra = {},
                                 uint64_t seed = 42) {
  test::TestWorldOptions o;
  o.packages = {ground_package(std::move(extra))};
  o.mapgen = std::move(mapgen);
  o.seed = seed;
  return std::make_unique<TestWorld>(std::move(o));
}

// A request for one node must produce the full chunk around it. Chunks here are 80 nodes along
// each axis: the one holding the origin runs from -32 to 47, and the next starts at 48.
TEST(MapgenWorld, GeneratesWholeLitChunksOnDemand) {
  auto tw = world("flat");
  World& w = tw->w();
  EXPECT_EQ(w.mapgen_name(), "flat");
  EXPECT_EQ(w.seed(), 42u);
  EXPECT_EQ(w.water_level(), 1);
  EXPECT_FALSE(w.is_loaded({0, 0, 0}));
  w.generate_area({0, 0, 0}, {0, 0, 0});
  // The flat surface lies at y = 8, with dirt directly below and air from y = 9 up. Many later
  // positions in these tests rest on this height.
  EXPECT_EQ(tw->name_at({0, 8, 0}), "mgt:grass");
  EXPECT_EQ(tw->name_at({0, 7, 0}), "mgt:dirt");
  EXPECT_EQ(tw->name_at({0, 9, 0}), "air");
  // The whole chunk, and nothing more.
  EXPECT_TRUE(w.is_loaded({-32, -32, -32}));
  EXPECT_TRUE(w.is_loaded({47, 47, 47}));
  EXPECT_FALSE(w.is_loaded({48, 0, 0}));
  EXPECT_FALSE(w.is_loaded({0, -33, 0}));
  MapBlock* b = w.map().get_block({0, 0, 0});
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->generated);
  // Tests one bit of the mask, so other reasons for modification may be set as well.
  EXPECT_TRUE(b->modified() & MOD_GENERATED);
  // The second argument is the time of day, here the middle of the day. Open air at y = 20 has
  // full light 15, while y = 5 lies below the surface and has none.
  EXPECT_EQ(w.light_at({0, 20, 0}, 0.5), 15);
  EXPECT_EQ(w.light_at({0, 5, 0}, 0.5), 0);
  // The spawn point is the air node directly on top of the grass at y = 8.
  EXPECT_EQ(w.find_spawn_point(), (Pos{0, 9, 0}));
}

// Light covers the whole chunk written, not only the blocks near the one asked for: daylight
// on the surface of every column, darkness deep below it.
TEST(MapgenWorld, LightsEveryColumnOfTheChunk) {
  auto tw = world("flat");
  World& w = tw->w();
  w.generate_area({0, 0, 0}, {0, 0, 0});
  struct Case {
    int32_t x, z;
  };
  // The four corner columns of the chunk, where missing light would show first, and two columns
  // further in.
  for (Case c : std::vector<Case>{{-32, -32}, {47, -32}, {-32, 47}, {47, 47}, {0, 0}, {20, -9}}) {
    EXPECT_EQ(w.light_at({c.x, 9, c.z}, 0.5), 15) << c.x << "," << c.z;   // just above the grass
    EXPECT_EQ(w.light_at({c.x, 47, c.z}, 0.5), 15) << c.x << "," << c.z;  // top of the chunk
    EXPECT_EQ(w.light_at({c.x, -30, c.z}, 0.5), 0) << c.x << "," << c.z;  // deep in the ground
  }
}

TEST(MapgenWorld, LoadedBlocksAreNotGeneratedAgain) {
  auto tw = world("flat");
  World& w = tw->w();
  // A block made before its chunk is generated keeps what it holds.
  tw->ensure_area({100, 100, 100}, {100, 100, 100});
  // This area spans several chunks. The prepared block lies in the one covering 48 to 127 on each
  // axis, while (100, 8, 100) lies in the chunk below it, from -32 to 47 in y, and gets normal
  // ground.
  w.generate_area({0, 8, 0}, {100, 100, 100});
  EXPECT_EQ(tw->name_at({100, 100, 100}), "air");
  EXPECT_EQ(tw->name_at({100, 8, 100}), "mgt:grass");
  // Changes the surface of a chunk that is already generated. The second request covers the same
  // place and must not put the grass back.
  ASSERT_TRUE(w.set_node({0, 8, 0}, "mgt:marker"));
  w.generate_area({0, 0, 0}, {0, 16, 0});
  EXPECT_EQ(tw->name_at({0, 8, 0}), "mgt:marker");
}

// The area from -40 to 40 crosses a chunk border at -32 in x and z, while y from -20 to 20 stays
// within one layer, so 2 x 1 x 2 = 4 chunks are involved. One world makes them in one call, the
// other starts with two opposite corners and fills in the rest.
TEST(MapgenWorld, SameSeedSameWorldInAnyOrder) {
  auto a = world("v7", {}, 7), b = world("v7", {}, 7);
  a->w().generate_area({-40, -20, -40}, {40, 20, 40});
  b->w().generate_area({40, 20, 40}, {40, 20, 40});
  b->w().generate_area({-40, -20, -40}, {-40, -20, -40});
  b->w().generate_area({-40, -20, -40}, {40, 20, 40});
  // Each buffer covers 81 x 41 x 81 nodes, and both content and state must agree at every one of
  // them.
  MapBuffer ra = a->w().read_buffer({-40, -20, -40}, {40, 20, 40});
  MapBuffer rb = b->w().read_buffer({-40, -20, -40}, {40, 20, 40});
  EXPECT_EQ(ra.content(), rb.content());
  EXPECT_EQ(ra.state(), rb.state());
}

TEST(MapgenWorld, GeneratedCallbacksSeeTheirChunk) {
  struct Call {
    Pos minp, maxp;
    uint64_t seed;
    int which;
  };
  // Declared before the world, so the vector outlives the callbacks that hold it by reference.
  std::vector<Call> calls;
  bool buffer_outside = true;
  auto register_cbs = [&](Loader& l) {
    l.register_on_generated([&](World& w, Pos minp, Pos maxp, uint64_t seed) {
      calls.push_back({minp, maxp, seed, 1});
      // Single nodes: inside the chunk it works, in an unloaded place it does nothing.
      EXPECT_TRUE(w.set_node(minp + Pos{1, 40, 1}, "mgt:marker"));
      // For the first chunk this is x = 47 + 5 = 52, which belongs to the neighbour that has not
      // been generated yet.
      EXPECT_FALSE(w.set_node(maxp + Pos{5, 0, 0}, "mgt:marker"));
    });
    l.register_on_generated([&](World& w, Pos minp, Pos maxp, uint64_t seed) {
      calls.push_back({minp, maxp, seed, 2});
      MapBuffer* buf = w.current_chunk_buffer();
      // A failed ASSERT returns from this callback only, so the test body goes on and later checks
      // must stand on their own.
      ASSERT_TRUE(buf);
      EXPECT_TRUE(buf->area().contains(minp) && buf->area().contains(maxp));
      // The first callback's node is there already.
      EXPECT_EQ(buf->get(minp + Pos{1, 40, 1}).content, w.content_id("mgt:marker"));
      // Writes to the buffer, not to the map. For the first chunk the place is (-32 + 2, -32 + 40,
      // -32 + 2) = (-30, 8, -30), which is read back from the map at the end together with state
      // 3.
      buf->set(minp + Pos{2, 40, 2}, Node{w.content_id("mgt:log"), 0, 3});
    });
    // An exception from one callback must be logged and must not keep the next one from running.
    // This callback records nothing, so number 3 is missing from the calls.
    l.register_on_generated([](World&, Pos, Pos, uint64_t) { throw std::runtime_error("boom"); });
    l.register_on_generated([&](World& w, Pos, Pos, uint64_t) {
      buffer_outside = false;
      calls.push_back({{}, {}, 0, 4});
      (void)w;
    });
  };
  auto tw = world("flat", register_cbs);
  World& w = tw->w();
  tw->w().log().start_capture(true);
  w.generate_area({0, 0, 0}, {100, 0, 0});  // two chunks along x
  // Three recording callbacks run for each of two chunks. Entries 0 to 2 belong to the first chunk
  // and 3 to 5 to the second, so all callbacks of one chunk finish before the next chunk's begin.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].which, 1);
  EXPECT_EQ(calls[1].which, 2);
  EXPECT_EQ(calls[2].which, 4);
  EXPECT_EQ(calls[0].minp, (Pos{-32, -32, -32}));
  EXPECT_EQ(calls[0].maxp, (Pos{47, 47, 47}));
  EXPECT_EQ(calls[3].minp, (Pos{48, -32, -32}));
  // Callbacks of one chunk share a seed, and different chunks get different ones. The value equals
  // chunk_seed of the chunk's lowest corner.
  EXPECT_EQ(calls[0].seed, calls[1].seed);
  EXPECT_NE(calls[0].seed, calls[3].seed);
  EXPECT_EQ(calls[0].seed, w.mapgen().chunk_seed({-32, -32, -32}));
  EXPECT_FALSE(buffer_outside);
  EXPECT_TRUE(w.log().captured_contains(LogLevel::error, "boom"));
  // The bulk buffer was written back; outside callbacks there is none.
  EXPECT_EQ(tw->name_at({-30, 8, -30}), "mgt:log");
  EXPECT_EQ(w.get_node({-30, 8, -30}).state, 3);
  EXPECT_EQ(tw->name_at({-31, 8, -31}), "mgt:marker");
  EXPECT_EQ(w.current_chunk_buffer(), nullptr);
  // Another world seed gives other chunk seeds.
  auto other = world("flat", {}, 43);
  EXPECT_NE(other->w().mapgen().chunk_seed({-32, -32, -32}), calls[0].seed);
}

TEST(MapgenWorld, RegistrationsThroughTheLoader) {
  auto tw = world("flat", [](Loader& l) {
    BiomeDef b;
    b.name = "sandy";
    b.node_top = "mgt:sand";
    l.register_biome(b);
    DecorationDef d;
    d.place_on = {"mgt:sand"};
    d.decoration = {"mgt:log"};
    d.fill_ratio = 0.5;
    l.register_decoration(d);
    // Drops the log decoration registered just above. As registration takes its definition by
    // value, d can be changed and registered again without affecting what was stored earlier.
    l.clear_registered_decorations();
    d.decoration = {"mgt:marker"};
    l.register_decoration(d);
    OreDef o;
    o.ore = "mgt:dirt";
    o.wherein = {"mgt:stone"};
    l.register_ore(o);
    l.clear_registered_ores();
  });
  World& w = tw->w();
  // The counts show the net result of registering and clearing: the biome, the second decoration
  // and no ore.
  EXPECT_EQ(w.mapgen().biomes().size(), 1u);
  EXPECT_EQ(w.mapgen().decorations().size(), 1u);
  EXPECT_TRUE(w.mapgen().ores().empty());
  w.generate_area({0, 0, 0}, {0, 0, 0});
  // The only biome's top node takes the place of the usual grass at the surface.
  EXPECT_EQ(tw->name_at({0, 8, 0}), "mgt:sand");
  auto found = w.find_nodes_in_area({-32, 9, -32}, {47, 9, 47}, {"mgt:marker", "mgt:log"});
  // The searched layer holds 80 x 80 = 6400 nodes. With a fill ratio of 0.5 the bound of 100 is
  // far below the expected number, so the check doesn't depend on the exact pattern.
  EXPECT_GT(found.counts["mgt:marker"], 100);
  EXPECT_EQ(found.counts["mgt:log"], 0);
  // After load, registering is refused.
  Loader late(w, "mgt");
  BiomeDef late_biome;
  late_biome.name = "late";
  EXPECT_THROW(late.register_biome(late_biome), LoadError);
  // Clearing passes through the same loading check as registering, so it is refused too.
  EXPECT_THROW(late.clear_registered_ores(), LoadError);
}

TEST(MapgenWorld, PlacesSchematicsOnTheLoadedMap) {
  auto tw = world("flat");
  World& w = tw->w();
  w.generate_area({0, 0, 0}, {0, 0, 0});
  Schematic s({3, 2, 1}, "mgt:marker");
  // This one cell differs from the marker filling, so its final place reveals how the box was
  // turned.
  s.set({0, 0, 0}, "mgt:log", 255, true, 0);
  SchematicPlacement pl;
  pl.rotation = Rotation::r90;
  EXPECT_TRUE(w.place_schematic({0, 9, 0}, s, pl));
  // Turned: the box is 1 x 2 x 3 and local (0,0,0) lands at z + 2.
  EXPECT_EQ(tw->name_at({0, 9, 2}), "mgt:log");
  // The quarter turn also changes the facedir state of the log, from 0 to 1.
  EXPECT_EQ(w.get_node({0, 9, 2}).state, 1);
  EXPECT_EQ(tw->name_at({0, 10, 0}), "mgt:marker");
  // The unturned box would reach x = 2. After the turn it is one node wide in x, so this place
  // stays air.
  EXPECT_EQ(tw->name_at({1, 9, 0}), "air");
  // Not forced: the grass below stays when a cell lands on it.
  EXPECT_TRUE(w.place_schematic({5, 8, 5}, s, {}));
  EXPECT_EQ(tw->name_at({6, 8, 5}), "mgt:grass");
  EXPECT_EQ(tw->name_at({6, 9, 5}), "mgt:marker");
  // The log cell does replace the grass, unlike its marker neighbour at x = 6: it was set with
  // arguments of its own.
  EXPECT_EQ(tw->name_at({5, 8, 5}), "mgt:log");
  // Nothing was generated near x = 5000, and placement there reports failure.
  EXPECT_FALSE(w.place_schematic({5000, 8, 5000}, s, {}));
  w.log().start_capture(true);
  // A schematic that can't be loaded gives nullptr and a logged error, not an exception.
  EXPECT_EQ(w.schematic("no/such/file.vxm"), nullptr);
  EXPECT_TRUE(w.log().captured_contains(LogLevel::error, "no/such/file.vxm"));
}

}  // namespace
}  // namespace engine
