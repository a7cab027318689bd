/*
 * Checks the schematic text format, the rotation arithmetic and placement into a buffer. The
 * parser tests share one small tree text, which the random-input test also mutates. The placement
 * tests run on a fixture that resolves and places in one step, with its own registry, an
 * air-filled buffer and a generator of fixed seed. Each test gets a new fixture, but calls within
 * one test share its buffer and continue its random sequence, so some tests swap in a new buffer
 * between cases.
 */
#include "engine/mapgen/schematic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/mapgen/mapgen_test_util.h"
#include "engine/mapgen/schematic_place.h"

namespace engine {
namespace {

// Rows run along z and cells along x, so the T in layer 0 is cell (1,0,0). The text mixes palette
// defaults with per-cell changes: T:90 sets a chance, L@7 a state and L! the force flag.
const char* kTree = R"(schematic 1
# a small tree
size 3 3 2
palette . air
palette T t:tree force
palette L t:leaves chance=200
layer 0
. T .
. . .
layer 1 chance=128
L T:90 L
. . .
layer 2
L L@7 L!
. L .
)";

TEST(SchematicText, ParsesPaletteCellsAndModifiers) {
  std::string err;
  auto s = parse_schematic(kTree, &err);
  ASSERT_TRUE(s) << err;
  EXPECT_EQ(s->size, (Pos{3, 3, 2}));
  ASSERT_TRUE(s->valid());
  EXPECT_EQ(s->name_at({1, 0, 0}), "t:tree");
  EXPECT_TRUE(s->cell(1, 0, 0).force);
  // With no chance given, in the palette or the cell, the value is 255, which placement treats as
  // certain.
  EXPECT_EQ(s->cell(1, 0, 0).chance, 255);
  // Palette default chance, a cell's own chance, state and force.
  EXPECT_EQ(s->cell(0, 1, 0).chance, 200);
  EXPECT_EQ(s->cell(1, 1, 0).chance, 90);
  // T:90 changes only the chance; the force flag still comes from the palette line.
  EXPECT_TRUE(s->cell(1, 1, 0).force);
  EXPECT_EQ(s->cell(1, 2, 0).state, 7);
  EXPECT_TRUE(s->cell(2, 2, 0).force);
  // The ! on one cell does not leak into other cells using the same palette key.
  EXPECT_FALSE(s->cell(0, 2, 0).force);
  EXPECT_EQ(s->name_at({1, 2, 1}), "t:leaves");
  EXPECT_EQ(s->layer_chance[1], 128);
  EXPECT_EQ(s->layer_chance[0], 255);
}

TEST(SchematicText, RoundTripsThroughText) {
  auto s = parse_schematic(kTree);
  ASSERT_TRUE(s);
  std::string err;
  // kTree carries chances, a state, force flags and a layer chance, so the writer has to deal with
  // each of them for the text to parse back to an equal schematic.
  auto back = parse_schematic(schematic_to_text(*s), &err);
  ASSERT_TRUE(back) << err;
  EXPECT_EQ(*back, *s);
}

TEST(SchematicText, RejectsMalformedInput) {
  struct Case {
    const char* text;
    const char* error_part;
  };
  // Each text is paired with a fragment of its expected message, not the full wording, so messages
  // can be reworded around the fragment.
  const Case cases[] = {
      {"", "empty"},
      {"schematic 2\n", "schematic 1"},
      {"schematic 1\nsize 0 1 1\n", "size"},
      {"schematic 1\nsize 1 1 1\nsize 1 1 1\n", "size"},
      {"schematic 1\nsize 999 1 1\n", "size"},
      {"schematic 1\nsize 1 1 1\npalette a t:x\nlayer 0\nb\n", "unknown palette key"},
      {"schematic 1\nsize 2 1 1\npalette a t:x\nlayer 0\na\n", "expected 2"},
      {"schematic 1\nsize 1 1 2\npalette a t:x\nlayer 0\na\n", "missing layers or rows"},
      {"schematic 1\nsize 1 2 1\npalette a t:x\nlayer 1\na\n", "expected \"layer 0"},
      {"schematic 1\nsize 1 1 1\npalette a t:x\nlayer 0\na\na\n", "too many rows"},
      {"schematic 1\nsize 1 1 1\npalette a t:x\nlayer 0\na:300\n", "bad cell"},
      {"schematic 1\nsize 1 1 1\npalette a t:x\nlayer 0\na%\n", "unknown palette key"},
      {"schematic 1\nsize 1 1 1\npalette a t:x\npalette a t:y\n", "given twice"},
      {"schematic 1\nsize 1 1 1\npalette a t:x chance=x\n", "attribute"},
      {"schematic 1\nsize 1 1 1\npalette a t:x\nlayer 0\na\npalette b t:y\n", "before layers"},
      {"schematic 1\nsize 1 1 1\nlayer 0\n", "before the layers"},
      {"schematic 1\nsize 1 1 1\npalette a t:x\nlayer 0 chance=256\na\n", "layer attribute"},
      {"schematic 1\nhello\n", "unexpected"},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_FALSE(parse_schematic(c.text, &err)) << c.text;
    EXPECT_NE(err.find(c.error_part), std::string::npos) << c.text << " -> " << err;
    // Each message must also mention a line, even the one for empty input.
    EXPECT_NE(err.find("line"), std::string::npos) << err;
  }
}

TEST(SchematicText, RandomBytesNeverCrash) {
  // The fixed seed yields the same 3000 texts on each run, so a failure can be reproduced.
  std::mt19937 rng(1234);
  const std::string alphabet =
      "schematic 1\nsize 2 3palettelayer .:@!#=chance force\t\r0123456789ab";
  std::string base = kTree;
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    // Odd rounds overwrite four characters of a good text, which gets past the first checks more
    // often; even rounds use up to 199 arbitrary bytes, zero bytes included.
    if (i % 2) {
      text = base;
      for (int k = 0; k < 4; ++k) text[rng() % text.size()] = alphabet[rng() % alphabet.size()];
    } else {
      size_t n = rng() % 200;
      for (size_t k = 0; k < n; ++k) text.push_back(char(rng() % 256));
    }
    auto s = parse_schematic(text);
    // Either outcome is accepted, but a schematic that is returned must be valid.
    if (s) {
      EXPECT_TRUE(s->valid());
    }
  }
}

TEST(SchematicText, LoadsFilesAndNamesTheFileInErrors) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("mapgen-schematic-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string good = (dir / "tree.vxm").string(), bad = (dir / "bad.vxm").string();
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(good) << kTree;
  // The text stops after the size, with no palette or layers, so loading has to fail.
  std::ofstream(bad) << "schematic 1\nsize 1 1 1\n";
  std::string err;
  auto s = load_schematic_file(good, &err);
  ASSERT_TRUE(s) << err;
  EXPECT_EQ(s->size, (Pos{3, 3, 2}));
  EXPECT_FALSE(load_schematic_file(bad, &err));
  EXPECT_NE(err.find("bad.vxm"), std::string::npos);
  EXPECT_FALSE(load_schematic_file((dir / "missing.vxm").string(), &err));
  EXPECT_NE(err.find("cannot open"), std::string::npos);
  fs::remove_all(dir);
}

TEST(SchematicGeometry, QuarterTurnTakesZToX) {
  // A 3 x 1 x 2 box: local +z turns into +x, +x into -z.
  Pos size{3, 1, 2};
  struct Case {
    Rotation r;
    Pos local, expected;
  };
  // For r90 the new x is the old z and the new z is size.x - 1 - x, so (0,0,0) goes to (0,0,2).
  // For r270 the new x is size.z - 1 - z and the new z is the old x, so (2,0,1) goes to (0,0,2).
  const Case cases[] = {
      {Rotation::r0, {2, 0, 1}, {2, 0, 1}},   {Rotation::r90, {0, 0, 0}, {0, 0, 2}},
      {Rotation::r90, {0, 0, 1}, {1, 0, 2}},  {Rotation::r90, {2, 0, 0}, {0, 0, 0}},
      {Rotation::r180, {0, 0, 0}, {2, 0, 1}}, {Rotation::r270, {0, 0, 0}, {1, 0, 0}},
      {Rotation::r270, {2, 0, 1}, {0, 0, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rotate_local(c.local, size, c.r), c.expected) << int(c.r);
    Pos ts = rotated_size(size, c.r);
    Pos got = rotate_local(c.local, size, c.r);
    // Turned cells must stay within the turned size and never go negative, since placement adds
    // them to the lowest corner of the box.
    EXPECT_TRUE(got.x >= 0 && got.x < ts.x && got.z >= 0 && got.z < ts.z);
  }
  EXPECT_EQ(rotated_size(size, Rotation::r90), (Pos{2, 1, 3}));
  EXPECT_EQ(parse_rotation("270"), Rotation::r270);
  EXPECT_EQ(parse_rotation("random"), Rotation::random);
  EXPECT_FALSE(parse_rotation("45"));
}

// Base for the placement tests; the seed of 7 makes the chance-based results repeatable.
class SchematicPlace : public ::testing::Test {
 protected:
  std::unique_ptr<Registry> reg = mgtest::make_registry();
  MapBuffer buf{VoxelArea({-8, -8, -8}, {8, 8, 8}), CONTENT_AIR};
  PcgRandom rng{7};

  std::string at(Pos p) { return reg->name(buf.get(p).content); }
  // Resolves on each call, so the replacements in pl take effect, and clips to the whole buffer.
  Pos place(const Schematic& s, Pos p, SchematicPlacement pl = {}) {
    ResolvedSchematic rs = resolve_schematic(s, *reg, pl.replacements);
    return place_schematic(buf, buf.area(), p, rs, pl, rng);
  }
};

TEST_F(SchematicPlace, TurnsMoveCellsAndFacings) {
  // A log at local (0,0,0) and a marker one step along +z.
  Schematic s({1, 1, 2}, "");
  // State 0 is the unturned facing, so after the turn the state equals the number of quarters.
  s.set({0, 0, 0}, "t:log", 255, false, 0);
  s.set({0, 0, 1}, "t:marker");
  for (auto [rot, marker, facing] :
       {std::tuple{Rotation::r0, Pos{0, 0, 1}, 0}, std::tuple{Rotation::r90, Pos{1, 0, 0}, 1},
        std::tuple{Rotation::r180, Pos{0, 0, -1}, 2},
        std::tuple{Rotation::r270, Pos{-1, 0, 0}, 3}}) {
    // A new buffer, so that nodes left by the previous rotation cannot satisfy the checks.
    buf = MapBuffer(buf.area(), CONTENT_AIR);
    SchematicPlacement pl;
    pl.rotation = rot;
    // The origin is the lowest corner, not the log's cell: at r180 the log lies at origin +
    // (0,0,1) and the marker at the origin itself.
    Pos origin = place(s, {0, 0, 0}, pl);
    // The log cell sits at the turned position of local (0,0,0).
    Pos log = origin + rotate_local({0, 0, 0}, s.size, rot);
    EXPECT_EQ(at(log), "t:log");
    EXPECT_EQ(at(log + marker), "t:marker") << int(rot);
    EXPECT_EQ(buf.get(log).state, facing) << int(rot);
  }
}

TEST_F(SchematicPlace, WallMountedStatesTurn) {
  Schematic s({1, 1, 1}, "");
  s.set({0, 0, 0}, "t:torch", 255, false, 4);  // on the +z wall
  SchematicPlacement pl;
  pl.rotation = Rotation::r90;
  place(s, {0, 0, 0}, pl);
  EXPECT_EQ(buf.get({0, 0, 0}).state, 2);  // now on the +x wall
}

TEST_F(SchematicPlace, ChanceZeroAndForceRules) {
  // Cells 0 and 1 start as stone and cell 3 as ignore, while cell 2 stays air, so each cell meets
  // a different rule.
  buf.set({0, 0, 0}, Node{reg->id("t:stone"), 0, 0});
  buf.set({1, 0, 0}, Node{reg->id("t:stone"), 0, 0});
  buf.set({3, 0, 0}, Node{CONTENT_IGNORE, 0, 0});
  Schematic s({4, 1, 1}, "");
  s.set({0, 0, 0}, "t:marker");             // not forced: stone stays
  s.set({1, 0, 0}, "t:marker", 255, true);  // forced: replaces stone
  s.set({2, 0, 0}, "t:marker", 0, true);    // chance 0: never
  s.set({3, 0, 0}, "t:marker");             // "ignore" counts as empty
  place(s, {0, 0, 0});
  EXPECT_EQ(at({0, 0, 0}), "t:stone");
  EXPECT_EQ(at({1, 0, 0}), "t:marker");
  EXPECT_EQ(at({2, 0, 0}), "air");
  EXPECT_EQ(at({3, 0, 0}), "t:marker");
  // force_placement forces every cell.
  SchematicPlacement pl;
  // Runs over the result of the first placement: the stone in cell 0 now gives way, but force does
  // not override the zero chance of cell 2.
  pl.force_placement = true;
  place(s, {0, 0, 0}, pl);
  EXPECT_EQ(at({0, 0, 0}), "t:marker");
  EXPECT_EQ(at({2, 0, 0}), "air");
}

TEST_F(SchematicPlace, CentringFlags) {
  // Odd sizes have a middle cell, so the expected shifts are exact: 1 for a size of 3 and 2 for a
  // size of 5.
  Schematic s({3, 3, 5}, "t:marker");
  struct Case {
    bool cx, cy, cz;
    Pos origin;
  };
  const Case cases[] = {{false, false, false, {0, 0, 0}},
                        {true, false, false, {-1, 0, 0}},
                        {true, false, true, {-1, 0, -2}},
                        {false, true, false, {0, -1, 0}}};
  for (const auto& c : cases) {
    SchematicPlacement pl;
    pl.center_x = c.cx;
    pl.center_y = c.cy;
    pl.center_z = c.cz;
    EXPECT_EQ(place(s, {0, 0, 0}, pl), c.origin);
  }
}

TEST_F(SchematicPlace, ChancesLayersReplacementsAndClip) {
  Schematic s({8, 1, 8}, "t:marker");
  // 128 of 255 draws pass, so about 32 of the 64 cells are expected; the bounds below are wide
  // enough not to depend on the exact sequence.
  for (auto& c : s.cells) c.chance = 128;
  place(s, {-4, 0, -4});
  size_t placed = mgtest::count_of(buf, *reg, "t:marker");
  EXPECT_GT(placed, 10u);
  EXPECT_LT(placed, 54u);  // about half of 64

  buf = MapBuffer(buf.area(), CONTENT_AIR);
  Schematic layered({1, 2, 1}, "t:marker");
  // A layer chance of 0 drops the whole upper layer, whatever its cells say.
  layered.layer_chance[1] = 0;
  place(layered, {0, 0, 0});
  EXPECT_EQ(at({0, 0, 0}), "t:marker");
  EXPECT_EQ(at({0, 1, 0}), "air");

  SchematicPlacement pl;
  pl.replacements = {{"t:marker", "t:marker2"}};
  // Placed at x = 2, clear of the column already standing at x = 0.
  place(layered, {2, 0, 0}, pl);
  EXPECT_EQ(at({2, 0, 0}), "t:marker2");

  // Cells outside the clip box are left alone.
  buf = MapBuffer(buf.area(), CONTENT_AIR);
  ResolvedSchematic rs = resolve_schematic(Schematic({4, 1, 1}, "t:marker"), *reg, {});
  // A named object, because rs stores its address and place_schematic reads the cells through it.
  Schematic four({4, 1, 1}, "t:marker");
  rs = resolve_schematic(four, *reg, {});
  // The box spans x 0..3 but the clip ends at 1, inclusive, so the last two cells must not be
  // written.
  place_schematic(buf, VoxelArea({0, 0, 0}, {1, 0, 0}), {0, 0, 0}, rs, {}, rng);
  EXPECT_EQ(at({1, 0, 0}), "t:marker");
  EXPECT_EQ(at({2, 0, 0}), "air");
}

TEST_F(SchematicPlace, UnknownNamesPlaceNothing) {
  // The name is not registered, so it resolves to ignore and the cell is skipped.
  Schematic s({1, 1, 1}, "nobody:node");
  place(s, {0, 0, 0});
  EXPECT_EQ(at({0, 0, 0}), "air");
}

}  // namespace
}  // namespace engine
