/*
 * Checks the text forms of positions in both directions, and the rounding of vec_floor. The parser
 * tests run tables that pair each text with the expected verdict and value, and print the text
 * when a row fails. Number limits, odd spacing, missing or extra parts and non-finite numbers are
 * covered.
 */
#include "engine/core/vec.h"

#include <gtest/gtest.h>

#include <limits>

namespace engine {
namespace {

TEST(PosText, WritesShortestExactNumbers) {
  EXPECT_EQ(pos_to_string(Pos{1, -2, 30000}), "(1,-2,30000)");
  EXPECT_EQ(pos_to_string(Vec3{1, -0.5, 0.1}), "(1,-0.5,0.1)");
  EXPECT_EQ(pos_to_string(Vec3{1e21, 0, -3}), "(1e+21,0,-3)");
}

// Compares with == and no tolerance, since the text must give back the same double. The cases
// reach from the largest double down to 5e-324, the smallest positive one.
TEST(PosText, VecRoundTripsExactly) {
  const Vec3 cases[] = {{0.1, 0.2, 0.3},
                        {1.0 / 3, -2.0 / 3, 1e-300},
                        {std::numeric_limits<double>::max(), -1e308, 5e-324},
                        {123456.789, -0.000123, 42}};
  for (const Vec3& v : cases) {
    Vec3 back;
    ASSERT_TRUE(parse_vec(pos_to_string(v), back)) << pos_to_string(v);
    EXPECT_EQ(back, v) << pos_to_string(v);
  }
}

TEST(PosText, ParsePos) {
  struct Case {
    const char* text;
    bool ok;
    Pos want;
  };
  const Case cases[] = {
      {"(1,2,3)", true, {1, 2, 3}},
      {"1,2,3", true, {1, 2, 3}},
      {" ( -4 , 5 ,+6 ) ", true, {-4, 5, 6}},
      {"(1,2)", false, {}},
      {"(1,2,3,4)", false, {}},
      {"(1,2,3", false, {}},
      {"1,2,3)", false, {}},
      {"(1.5,2,3)", false, {}},
      {"(a,2,3)", false, {}},
      {"(,2,3)", false, {}},
      {"", false, {}},
      {"(99999999999,0,0)", false, {}},
  };
  for (const Case& c : cases) {
    // Starts from 7s, not from the default zeros, so a parser that cleared its output on failure
    // would be caught.
    Pos p{7, 7, 7};
    EXPECT_EQ(parse_pos(c.text, p), c.ok) << c.text;
    Pos want = c.ok ? c.want : Pos{7, 7, 7};  // a failed parse leaves the output alone
    EXPECT_EQ(p, want) << c.text;
  }
}

TEST(PosText, ParseVec) {
  struct Case {
    const char* text;
    bool ok;
    Vec3 want;
  };
  const Case cases[] = {
      {"(1.5,-2,3e2)", true, {1.5, -2, 300}},
      {"0.25, 0.5, 1", true, {0.25, 0.5, 1}},
      {"(inf,0,0)", false, {}},
      {"(nan,0,0)", false, {}},
      {"(1,,2)", false, {}},
      {"(1 2 3)", false, {}},
      {"(0x10,0,0)", false, {}},
  };
  for (const Case& c : cases) {
    Vec3 v;
    EXPECT_EQ(parse_vec(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.want) << c.text;
    }
  }
}

}  // namespace
}  // namespace engine

// The negative values tell rounding down from cutting off the fraction: -0.5 must become -1, while
// the whole number -2.0 stays.
TEST(VecFloor, RoundsEachComponentDown) {
  EXPECT_EQ(engine::vec_floor({5.6, -0.5, -2.0}), (engine::Vec3{5, -1, -2}));
  EXPECT_EQ(engine::vec_floor({0.999, 3, -0.001}), (engine::Vec3{0, 3, -1}));
}
