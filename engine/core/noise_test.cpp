/*
 * Checks the single-point functions for fixed values, sensitivity to seeds and coordinates, their
 * bound and unusual parameters, and then holds NoiseMap to them. Map values are compared for exact
 * equality, so reordering the arithmetic on one side alone can fail a test even when the noise
 * looks the same.
 */
#include "engine/core/noise.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

NoiseParams terrain() {
  NoiseParams np;
  np.offset = 4;
  np.scale = 25;
  // Three different spreads, so that mixing up two axes changes the result.
  np.spread = {60, 40, 80};
  np.seed = 5900;
  np.octaves = 4;
  np.persistence = 0.6;
  np.lacunarity = 2.0;
  return np;
}

TEST(Noise, FixedValuesForFixedSeeds) {
  // Changing any of these changes every generated world: update only on purpose.
  NoiseParams np;
  np.spread = {100, 100, 100};
  np.octaves = 4;
  np.persistence = 0.5;
  EXPECT_DOUBLE_EQ(noise2d(np, 10.5, -20.25, 42), -0.39794684304523198);
  EXPECT_DOUBLE_EQ(noise3d(np, 10.5, -20.25, 3.75, 42), -0.12290927124955896);
}

TEST(Noise, SeedsAndCoordinatesMatter) {
  NoiseParams np = terrain();
  double a = noise2d(np, 100, 200, 1);
  EXPECT_EQ(a, noise2d(np, 100, 200, 1));
  EXPECT_NE(a, noise2d(np, 100, 200, 2));
  EXPECT_NE(a, noise2d(np, 101, 200, 1));
  NoiseParams other = np;
  // octave_seed adds both seeds, so this is the same noise as world seed 2 above: 5900 + 2 = 5901
  // + 1.
  other.seed += 1;
  EXPECT_NE(a, noise2d(other, 100, 200, 1));
  // Smooth: neighbours differ by much less than the full range.
  EXPECT_LT(std::fabs(noise2d(np, 100.5, 200, 1) - a), np.max_amplitude() * 0.1);
}

TEST(Noise, StaysWithinTheAmplitude) {
  struct Case {
    const char* name;
    uint32_t flags;
    int octaves;
    double persistence;
  };
  const Case cases[] = {
      {"defaults", noise_defaults, 3, 0.6},
      {"eased", noise_eased, 5, 0.7},
      {"linear", 0, 2, 0.5},
      {"absvalue", noise_absvalue | noise_eased, 4, 0.8},
      {"one octave", noise_defaults, 1, 1.0},
      {"negative persistence", noise_defaults, 3, -0.9},
  };
  for (const Case& c : cases) {
    NoiseParams np = terrain();
    np.flags = c.flags;
    np.octaves = c.octaves;
    np.persistence = c.persistence;
    // The margin covers rounding when the octaves and the offset are added.
    double bound = np.max_amplitude() + 1e-9;
    double lo = 1e9, hi = -1e9;
    for (int i = 0; i < 4000; ++i) {
      // Uneven steps spread the samples over many positions within the cells, and x and z run from
      // negative to positive.
      double x = i * 7.31 - 9000, y = i * 3.17 + 55, z = i * 1.93 - 700;
      double v2 = noise2d(np, x, y, 77), v3 = noise3d(np, x, y, z, 77);
      ASSERT_LE(std::fabs(v2 - np.offset), bound) << c.name;
      ASSERT_LE(std::fabs(v3 - np.offset), bound) << c.name;
      lo = std::min(lo, v2);
      hi = std::max(hi, v2);
      if (c.flags & noise_absvalue) {
        // With positive scale and persistence, a sum of absolute values can't go below the offset.
        ASSERT_GE(v2, np.offset - 1e-9) << c.name;
      }
    }
    // And actually varies over a good part of that range.
    EXPECT_GT(hi - lo, np.max_amplitude() * 0.4) << c.name;
  }
}

TEST(Noise, BadParametersStayFinite) {
  NoiseParams np = terrain();
  // The spreads become 1, 5 and 1, the octaves 32 and the lacunarity 3; in the first octave x is
  // clamped to 1e15 and the NaN z becomes 0.
  np.spread = {0, -5, std::nan("")};
  np.octaves = 1000;
  np.lacunarity = -3;
  double v = noise3d(np, 1e300, -1e300, std::nan(""), 1);
  EXPECT_TRUE(std::isfinite(v));
  np.octaves = -1;
  // No octaves leave an empty sum, so the offset comes back exactly.
  EXPECT_EQ(noise2d(np, 5, 5, 1), np.offset);
  EXPECT_EQ(np.max_amplitude(), 0);
}

TEST(NoiseMap, EqualsSinglePoints) {
  struct Case {
    const char* name;
    NoiseParams np;
    double x0, y0, z0;
  };
  NoiseParams eased = terrain();
  eased.flags = noise_eased | noise_absvalue;
  NoiseParams fine = terrain();
  // At 0.3 a step of one unit skips whole cells, so prepare_axis has to append separate pairs and
  // leave gaps in its list.
  fine.spread = {0.7, 0.3, 2.5};  // several lattice cells per map column
  NoiseParams negative = terrain();
  negative.spread = {-30, 20, -10};
  const Case cases[] = {
      {"terrain", terrain(), -48, 16, -1000},
      {"eased abs", eased, 1234.5, -77.25, 3},
      {"fine", fine, -3, 5, 0},
      {"negative spread", negative, 31000, -31000, 17},
  };
  for (const Case& c : cases) {
    // Unequal sizes make a swapped stride show up as wrong values.
    const int sx = 13, sy = 7, sz = 5;
    NoiseMap map2(c.np, 99, sx, sy);
    const float* m2 = map2.eval_2d(c.x0, c.y0);
    for (int y = 0; y < sy; ++y) {
      for (int x = 0; x < sx; ++x) {
        ASSERT_EQ(m2[y * sx + x], static_cast<float>(noise2d(c.np, c.x0 + x, c.y0 + y, 99)))
            << c.name << " " << x << "," << y;
      }
    }
    NoiseMap map3(c.np, 99, sx, sy, sz);
    const float* m3 = map3.eval_3d(c.x0, c.y0, c.z0);
    for (int z = 0; z < sz; ++z) {
      for (int y = 0; y < sy; ++y) {
        for (int x = 0; x < sx; ++x) {
          ASSERT_EQ(m3[(z * sy + y) * sx + x],
                    static_cast<float>(noise3d(c.np, c.x0 + x, c.y0 + y, c.z0 + z, 99)))
              << c.name << " " << x << "," << y << "," << z;
        }
      }
    }
    // A second evaluation elsewhere reuses the buffers and is still right.
    const float* again = map2.eval_2d(c.x0 + 500, c.y0);
    // Index 3 of the first row is x0 + 500 + 3. The new values replace those m2 pointed to.
    EXPECT_EQ(again[3], static_cast<float>(noise2d(c.np, c.x0 + 503, c.y0, 99))) << c.name;
  }
}

}  // namespace
}  // namespace engine
