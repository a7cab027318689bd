// Biome and decoration sets of the generator-specific units (v5/v7 and v6).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/mapgen/mapgen.h"
#include "engine/testing/fixture.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/test_util.h"

namespace {

// A package that registers one biome, ore and decoration of its own, tagged by its name.
engine::PackageInfo tagging_package(const std::string& name, std::vector<std::string> depends) {
  // The loader runs this function after tagging_package has returned, so it captures a copy of
  // name rather than a reference.
  return {name,
          [name](engine::Loader& l) {
            engine::BiomeDef b;
            b.name = name + "_biome";
            l.register_biome(b);
            engine::OreDef o;
            // With the name "early" this gives "early:ore", wanted in a node of a package that is
            // listed after it.
            o.ore = name + ":ore";
            o.wherein = {"grundel:stone"};
            l.register_ore(o);
            engine::DecorationDef d;
            d.decoration = {name + ":plant"};
            l.register_decoration(d);
          },
          std::move(depends),
          {},
          ""};
}

// Builds a world with the base package between two tagging packages. What the base package clears
// can thus only be early's entries; late depends on grundel, so it registers after the clearing is
// done.
std::unique_ptr<engine::test::TestWorld> world_between(const std::string& mapgen) {
  engine::test::TestWorldOptions o;
  o.packages = {tagging_package("early", {}), grundel::test::package(),
                tagging_package("late", {"grundel"})};
  o.mapgen = mapgen;
  return std::make_unique<engine::test::TestWorld>(std::move(o));
}

// Compares the whole name, so "late_biome" is not found by a part of it.
bool has_biome(const engine::Mapgen& mg, const std::string& name) {
  const auto& b = mg.biomes();
  return std::any_of(b.begin(), b.end(), [&](const auto& d) { return d.name == name; });
}

// Searches the full node list of each decoration, whereas find_deco below looks only at the first
// entry of the list.
bool has_decoration(const engine::Mapgen& mg, const std::string& node) {
  const auto& ds = mg.decorations();
  return std::any_of(ds.begin(), ds.end(), [&](const auto& d) {
    return std::find(d.decoration.begin(), d.decoration.end(), node) != d.decoration.end();
  });
}

// Each row loads the same three packages under another generator and checks which of early's
// entries outlive the base package's clearing, while late's must be there in every row.
TEST(GrundelMapgenSets, ClearingKeepsWhatLaterPackagesRegister) {
  struct Case {
    const char* mapgen;
    size_t biomes, decorations;  // those of the base package
    // Whether the early package's biome and decoration are still registered once all packages have
    // loaded.
    bool early_biome, early_decoration;
  };
  // v6 keeps early's biome because load_mapgenv6 clears decorations only. Its 9 decorations are
  // papyrus, cactus, five grasses, dry shrub and birch. Under flat the base package adds nothing
  // and clears nothing, so both early entries stay.
  const std::vector<Case> cases{
      {"v7", 25, 20, false, false},
      {"v5", 25, 20, false, false},
      {"v6", 0, 9, true, false},
      {"flat", 0, 0, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mapgen);
    auto tw = world_between(c.mapgen);
    const engine::Mapgen& mg = tw->w().mapgen();
    // The + 1 below is late's own entry. For v6 this gives 0 + 1 + 1 = 2 biomes and 9 + 0 + 1 = 10
    // decorations; for v7 it gives 26 and 21.
    const size_t early_b = c.early_biome ? 1 : 0, early_d = c.early_decoration ? 1 : 0;
    EXPECT_EQ(mg.biomes().size(), c.biomes + early_b + 1);
    EXPECT_EQ(mg.decorations().size(), c.decorations + early_d + 1);
    EXPECT_EQ(has_biome(mg, "early_biome"), c.early_biome);
    EXPECT_EQ(has_decoration(mg, "early:plant"), c.early_decoration);
    EXPECT_TRUE(has_biome(mg, "late_biome"));
    EXPECT_TRUE(has_decoration(mg, "late:plant"));
    // Ores are never cleared.
    ASSERT_EQ(mg.ores().size(), 21u);
    // First and last place show that ores keep the order of registration, with the other 19
    // between them. The assertion on the size also keeps front() and back() off an empty list.
    EXPECT_EQ(mg.ores().front().ore, "early:ore");
    EXPECT_EQ(mg.ores().back().ore, "late:ore");
  }
}

TEST(GrundelMapgenSets, BiomeNodesAreTheGamesAndRangesDoNotLeaveGaps) {
  engine::test::TestWorld tw{grundel::test::world_options({}, {}, "v7")};
  const auto& biomes = tw.w().mapgen().biomes();
  // Fatal on purpose, since front() and back() below need a list that is not empty.
  ASSERT_EQ(biomes.size(), 25u);
  EXPECT_EQ(biomes.front().name, "glacier");
  EXPECT_EQ(biomes.back().name, "underground");
  for (const auto& b : biomes) {
    SCOPED_TRACE(b.name);
    // A biome may leave some of these names empty, and those are skipped. A name that is set must
    // belong to a registered node. The list holds pointers so that the strings are not copied.
    for (const std::string* n : {&b.node_dust, &b.node_top, &b.node_filler, &b.node_stone,
                                 &b.node_water_top, &b.node_river_water})
      if (!n->empty()) {
        EXPECT_NE(tw.w().node_def(*n), nullptr) << *n;
      }
    // Equal bounds are allowed: such a biome covers a single height.
    EXPECT_LE(b.y_min, b.y_max);
  }
  // Each climate point with an ocean reaches from the ocean floor to the sky without a gap.
  for (const auto& land : biomes) {
    // The pair is found by name alone: a land biome called x belongs to x_ocean. The equal heat
    // and humidity points are then checked, as the walk upwards relies on them to pick the biomes
    // of the same column.
    auto ocean = std::find_if(biomes.begin(), biomes.end(),
                              [&](const auto& o) { return o.name == land.name + "_ocean"; });
    // A biome without a partner of that name has no column to follow.
    if (ocean == biomes.end()) continue;
    SCOPED_TRACE(land.name);
    EXPECT_EQ(ocean->y_min, -112);
    EXPECT_EQ(ocean->heat_point, land.heat_point);
    EXPECT_EQ(ocean->humidity_point, land.humidity_point);
    // Highest y covered so far without a gap, starting from the top of the ocean biome.
    int covered_to = ocean->y_max;
    // The biomes are not assumed to be sorted by height, so passes are repeated until one finds
    // nothing to add. If the ocean ended at 4, a biome of the same climate from 5 to 31000 would
    // move covered_to from 4 to 31000, and the next pass would end the loop. Each step climbs
    // because y_min is not above y_max.
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& b : biomes)
        if (b.heat_point == land.heat_point && b.humidity_point == land.humidity_point &&
            b.y_min == covered_to + 1) {
          covered_to = b.y_max;
          grew = true;
        }
    }
    // A gap stops the walk below this height. So does an overlap, because the next biome has to
    // start exactly at covered_to + 1.
    EXPECT_EQ(covered_to, 31000);
  }
}

// The decorations of a generator that place a node (simple) or a file (schematic).
const engine::DecorationDef* find_deco(const engine::Mapgen& mg, const std::string& what) {
  // Returns the first match in order of registration, so a second decoration with the same node or
  // file stays unseen. The pointer refers into the generator's own list and is valid only as long
  // as the world is.
  for (const auto& d : mg.decorations()) {
    if (!d.decoration.empty() && d.decoration[0] == what) return &d;
    // Compares the end of the path, because the stored file name carries a directory in front.
    // "schematics/papyrus.vxm" has 22 characters, so a path of 40 is compared from position 18.
    // The size check must come first, or the subtraction would wrap around for a shorter path.
    if (!d.schematic_file.empty() && d.schematic_file.size() >= what.size() &&
        d.schematic_file.compare(d.schematic_file.size() - what.size(), what.size(), what) == 0)
      return &d;
  }
  // Callers assert on this null before they read any field.
  return nullptr;
}

TEST(GrundelMapgenSets, V57DecorationsPlaceWhereTheGameSays) {
  engine::test::TestWorld tw{grundel::test::world_options({}, {}, "v7")};
  const engine::Mapgen& mg = tw.w().mapgen();
  // The base package is the only one asked for here, so this is its own count, without the extra
  // entries of the test above.
  ASSERT_EQ(mg.decorations().size(), 20u);
  for (const auto& d : mg.decorations()) {
    // Decorations refer to nodes and biomes by name, so a misspelt name shows up only when it is
    // looked up, as here.
    for (const auto& n : d.place_on) EXPECT_NE(tw.w().node_def(n), nullptr) << n;
    for (const auto& n : d.decoration) EXPECT_NE(tw.w().node_def(n), nullptr) << n;
    for (const auto& b : d.biomes) EXPECT_TRUE(has_biome(mg, b)) << b;
    if (d.deco_type == "schematic") {
      // The definition must carry the schematic itself and not just the path to its file.
      EXPECT_NE(d.schematic, nullptr) << d.schematic_file;
    }
  }

  const auto* papyrus = find_deco(mg, "schematics/papyrus.vxm");
  ASSERT_NE(papyrus, nullptr);
  // Equal bounds limit papyrus to the single height 0. The fixed rotation and the empty flags mean
  // that the schematic is neither turned nor centred.
  EXPECT_EQ(papyrus->y_min, 0);
  EXPECT_EQ(papyrus->y_max, 0);
  EXPECT_EQ(papyrus->flags, 0u);
  EXPECT_EQ(papyrus->rotation, "0");
  EXPECT_EQ(papyrus->biomes, std::vector<std::string>{"savanna_swamp"});
  EXPECT_EQ(papyrus->place_on, std::vector<std::string>{"grundel:dirt"});

  const auto* cactus = find_deco(mg, "grundel:cactus");
  const auto* large = find_deco(mg, "schematics/large_cactus.vxm");
  ASSERT_NE(cactus, nullptr);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(cactus->height, 2);
  EXPECT_EQ(cactus->height_max, 5);
  // Both optionals have to be filled before the seeds are read through them.
  ASSERT_TRUE(cactus->noise_params && large->noise_params);
  // Only the seeds are compared; the other noise values of the two cactus decorations may differ.
  EXPECT_EQ(cactus->noise_params->seed, large->noise_params->seed);
  // Centred along x alone, unlike the v6 birch, which is centred along x and z. The comparison is
  // exact, so any further flag would fail.
  EXPECT_EQ(large->flags, uint32_t(engine::deco_place_center_x));
  EXPECT_EQ(large->rotation, "random");

  struct Grass {
    const char* node;
    const char* on;
    const char* biome;
  };
  // Samples from the grass lengths, each with one node it grows on and one biome. The lookups
  // below ask whether these are among the listed ones and do not compare the full lists.
  const std::vector<Grass> grasses{
      {"grundel:grass_1", "grundel:dirt_with_grass", "deciduous_forest"},
      {"grundel:grass_5", "grundel:sand", "coniferous_forest_dunes"},
      {"grundel:dry_grass_1", "grundel:dirt_with_dry_grass", "savanna"},
      {"grundel:dry_grass_5", "grundel:dirt_with_dry_grass", "savanna"},
  };
  for (const auto& g : grasses) {
    SCOPED_TRACE(g.node);
    const auto* d = find_deco(mg, g.node);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(std::find(d->place_on.begin(), d->place_on.end(), g.on), d->place_on.end());
    EXPECT_NE(std::find(d->biomes.begin(), d->biomes.end(), g.biome), d->biomes.end());
    ASSERT_TRUE(d->noise_params.has_value());
    // load_mapgenv6 uses the same seed for its grasses.
    EXPECT_EQ(d->noise_params->seed, 329);
  }
  // Dry grass never grows in the green grasslands, nor green grass in the savanna.
  const auto* dry = find_deco(mg, "grundel:dry_grass_3");
  // Length 3 stands in for the other lengths of both kinds.
  const auto* green = find_deco(mg, "grundel:grass_3");
  ASSERT_NE(dry, nullptr);
  ASSERT_NE(green, nullptr);
  EXPECT_EQ(std::count(dry->biomes.begin(), dry->biomes.end(), "deciduous_forest"), 0);
  EXPECT_EQ(std::count(green->biomes.begin(), green->biomes.end(), "savanna"), 0);
}

TEST(GrundelMapgenSets, V6DecorationsHaveNoBiomeLimits) {
  engine::test::TestWorld tw{grundel::test::world_options({}, {}, "v6")};
  const engine::Mapgen& mg = tw.w().mapgen();
  ASSERT_EQ(mg.decorations().size(), 9u);
  // An empty list puts no limit on the biome. The v6 generator brings biomes of its own, which a
  // registered name could not refer to.
  for (const auto& d : mg.decorations()) EXPECT_TRUE(d.biomes.empty());

  const auto* papyrus = find_deco(mg, "grundel:papyrus");
  ASSERT_NE(papyrus, nullptr);
  // Here papyrus is a simple decoration that asks for one water source beside it, where v7 uses a
  // schematic bound to a swamp biome.
  EXPECT_EQ(papyrus->spawn_by, std::vector<std::string>{"grundel:water_source"});
  EXPECT_EQ(papyrus->num_spawn_neighbors, 1);
  EXPECT_EQ(papyrus->height, 2);
  EXPECT_EQ(papyrus->height_max, 4);
  const auto* cactus = find_deco(mg, "grundel:cactus");
  ASSERT_NE(cactus, nullptr);
  // Heights 3 to 4 here against 2 to 5 under v7: the two sets are separate and a change in one
  // does not carry over.
  EXPECT_EQ(cactus->height, 3);
  EXPECT_EQ(cactus->height_max, 4);
  const auto* birch = find_deco(mg, "schematics/birch_tree.vxm");
  ASSERT_NE(birch, nullptr);
  EXPECT_NE(birch->schematic, nullptr);
  EXPECT_EQ(birch->rotation, "0");
}

}  // namespace
