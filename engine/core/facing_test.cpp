/*
 * Checks the conversions between directions, facings, wall-mounted values and yaw. Where a
 * conversion has an inverse, the tests go there and back as well as comparing against written-out
 * values. Ties, the zero vector and out-of-range values get cases of their own, because callers
 * get a defined answer for them.
 */
#include "engine/core/facing.h"

#include <gtest/gtest.h>

#include <numbers>

namespace engine {
namespace {

constexpr double pi = std::numbers::pi;

TEST(Facing, DirToFacedir) {
  struct Case {
    Vec3 dir;
    bool six;
    int want;
  };
  // Without six directions y is ignored, so {0.9, 5, 0.1} still gives 1. With them, y must be
  // strictly larger than both others: {1, 1, 0} is a tie and falls back to x.
  const Case cases[] = {
      {{0, 0, 1}, false, 0},       {{1, 0, 0}, false, 1},     {{0, 0, -1}, false, 2},
      {{-1, 0, 0}, false, 3},      {{0.9, 5, 0.1}, false, 1}, {{0.5, 0, 0.5}, false, 0},
      {{-0.5, 0, -0.5}, false, 2}, {{0, 0, 0}, false, 0},     {{0, 1, 0}, true, 8},
      {{0.1, -1, 0.2}, true, 4},   {{1, 1, 0}, true, 1},      {{0, 0, 0}, true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dir_to_facedir(c.dir, c.six), c.want)
        << pos_to_string(c.dir) << (c.six ? " six" : "");
  }
}

TEST(Facing, FacedirToDirCoversEveryValue) {
  // Indexed by facing: one row per axis, one column per quarter turn.
  const Pos want[24] = {
      {0, 0, 1},  {1, 0, 0},  {0, 0, -1}, {-1, 0, 0},  // top up
      {0, -1, 0}, {1, 0, 0},  {0, 1, 0},  {-1, 0, 0},  // top to +z
      {0, 1, 0},  {1, 0, 0},  {0, -1, 0}, {-1, 0, 0},  // top to -z
      {0, 0, 1},  {0, -1, 0}, {0, 0, -1}, {0, 1, 0},   // top to +x
      {0, 0, 1},  {0, 1, 0},  {0, 0, -1}, {0, -1, 0},  // top to -x
      {0, 0, 1},  {-1, 0, 0}, {0, 0, -1}, {1, 0, 0},   // upside down
  };
  const Pos top[6] = {{0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, -1, 0}};
  for (int f = 0; f < 24; ++f) {
    EXPECT_EQ(facedir_to_dir(f), want[f]) << f;
    EXPECT_EQ(rotate_by_facedir(f, Pos{0, 1, 0}), top[f / 4]) << f;
    // A rotation keeps the right-handed frame: front x top gives the left side.
    Pos front = facedir_to_dir(f), up = top[f / 4];
    // Front and top alone would not notice a mirrored x axis. The third axis must equal top cross
    // front, which for facing 0 is (0,1,0) x (0,0,1) = (1,0,0).
    Pos side = rotate_by_facedir(f, Pos{1, 0, 0});
    Pos cross{up.y * front.z - up.z * front.y, up.z * front.x - up.x * front.z,
              up.x * front.y - up.y * front.x};
    EXPECT_EQ(side, cross) << f;
  }
  // The four horizontal facings round-trip.
  for (int f = 0; f < 4; ++f) EXPECT_EQ(dir_to_facedir(Vec3(facedir_to_dir(f))), f);
  EXPECT_EQ(facedir_to_dir(24), (Pos{0, 0, 1}));
  EXPECT_EQ(facedir_to_dir(-1), (Pos{0, 0, 1}));
}

TEST(Facing, Turn) {
  EXPECT_EQ(facedir_turn(0, 1), 1);
  EXPECT_EQ(facedir_turn(3, 1), 0);
  // Facing 5 is axis 1 with turn 1; two quarters back gives -1, which wraps to 3, so the result is
  // 4 + 3 = 7.
  EXPECT_EQ(facedir_turn(5, -2), 7);
  EXPECT_EQ(facedir_turn(22, 4), 22);
}

TEST(Facing, Wallmounted) {
  struct Case {
    Vec3 dir;
    int want;
  };
  const Case cases[] = {
      {{0, 1, 0}, 0},  {{0, -1, 0}, 1},      {{1, 0, 0}, 2}, {{-1, 0, 0}, 3},     {{0, 0, 1}, 4},
      {{0, 0, -1}, 5}, {{0.5, 0.9, 0.2}, 0}, {{1, 1, 0}, 2}, {{0.5, 0, -0.5}, 5}, {{0, 0, 0}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(dir_to_wallmounted(c.dir), c.want) << pos_to_string(c.dir);
  // Each of the six values survives the round trip, so the two functions must number the surfaces
  // alike.
  for (int w = 0; w < 6; ++w) EXPECT_EQ(dir_to_wallmounted(Vec3(wallmounted_to_dir(w))), w);
  EXPECT_EQ(wallmounted_to_dir(9), (Pos{0, -1, 0}));
}

TEST(Facing, Yaw) {
  struct Case {
    Vec3 dir;
    double yaw;
  };
  const Case cases[] = {
      {{0, 0, 1}, 0},       {{-1, 0, 0}, pi / 2}, {{0, 0, -1}, pi}, {{1, 0, 0}, 3 * pi / 2},
      {{-1, 0, 1}, pi / 4}, {{0, 5, 0}, 0},       {{0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(dir_to_yaw(c.dir), c.yaw, 1e-12) << pos_to_string(c.dir);
    // A vertical or zero direction has yaw 0 by convention, so there is no heading to recover from
    // it.
    if (c.dir.x != 0 || c.dir.z != 0) {
      Vec3 back = yaw_to_dir(c.yaw);
      Vec3 unit = Vec3{c.dir.x, 0, c.dir.z}.normalized();
      EXPECT_NEAR(back.x, unit.x, 1e-12);
      EXPECT_NEAR(back.z, unit.z, 1e-12);
      EXPECT_EQ(back.y, 0);
    }
  }
  // The angle here is about -1e-300, and adding 2*pi rounds to exactly 2*pi, which the half-open
  // range excludes.
  double y = dir_to_yaw({1e-300, 0, 1});
  EXPECT_GE(y, 0);
  EXPECT_LT(y, 2 * pi);
}

}  // namespace
}  // namespace engine
