/*
 * Computes seeded gradient noise: an octave hashes the corners of the lattice cell around a point,
 * turns the hashes into gradients, blends their dot products and adds the result to a sum, which
 * offset and scale then map to the output. noise2d and noise3d do this for one point; NoiseMap
 * does it for a box and hashes a lattice point once per octave instead of once per output point.
 * Both ways use the same helpers with the same order of arithmetic, since a map must equal the
 * single-point values exactly. An evaluation overwrites the map's working vectors, so one map
 * can't run two evaluations at once.
 */
#include "engine/core/noise.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr double s = 0.70710678118654752440;  // 1 / sqrt(2)

// Unit gradients, so one octave stays within a known bound.
constexpr double grad2[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                {s, s}, {-s, s}, {s, -s}, {-s, -s}};
// The 12 distinct directions are filled up to 16 with four repeats, so that a four-bit mask gives
// a valid index without a division.
constexpr double grad3[16][3] = {
    {s, s, 0}, {-s, s, 0}, {s, -s, 0}, {-s, -s, 0}, {s, 0, s}, {-s, 0, s}, {s, 0, -s}, {-s, 0, -s},
    {0, s, s}, {0, -s, s}, {0, s, -s}, {0, -s, -s}, {s, s, 0}, {-s, s, 0}, {0, -s, s}, {0, -s, -s}};
// Gradient noise with unit gradients peaks at sqrt(n) / 2; these bring the peak to 1.
constexpr double norm2 = 1.41421356237309504880;
// 2 / sqrt(3), as the factor above is 2 / sqrt(2).
constexpr double norm3 = 1.15470053837925152902;

// Unsigned arithmetic makes negative coordinates and overflow wrap in a defined way. The shifts
// bring high bits down before the low byte is taken, and the gradient lookups use just the lowest
// 3 or 4 bits of it. Any change here changes all generated noise.
uint8_t lattice_hash(int64_t x, int64_t y, int64_t z, uint64_t seed) {
  uint64_t h = seed * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<uint64_t>(x) * 0xC2B2AE3D27D4EB4Full;
  h ^= static_cast<uint64_t>(y) * 0x165667B19E3779F9ull;
  h ^= static_cast<uint64_t>(z) * 0xD6E8FEB86659FD93ull;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return static_cast<uint8_t>(h);
}

double fade(double t, bool eased) {
  // The quintic has zero slope and curvature at 0 and 1, so neighbouring cells join smoothly. It
  // gives 0.5 for 0.5 and about 0.104 for 0.25.
  return eased ? t * t * t * (t * (t * 6 - 15) + 10) : t;
}
double lerp(double a, double b, double t) {
  return a + t * (b - a);
}

double dot2(uint8_t g, double dx, double dy) {
  // The mask makes any hash byte a valid index: 13 & 7 picks entry 5.
  const double* v = grad2[g & 7];
  return v[0] * dx + v[1] * dy;
}
double dot3(uint8_t g, double dx, double dy, double dz) {
  const double* v = grad3[g & 15];
  return v[0] * dx + v[1] * dy + v[2] * dz;
}

double clamp1(double n) {
  // Rounding could carry a normalised peak slightly past 1, and max_amplitude counts on 1 as the
  // limit.
  return std::clamp(n, -1.0, 1.0);
}

// One octave at one point; g[] are the corner hashes in x-fastest order. Shared by the
// single-point functions and the maps, so that both give the same bits.
double kernel2(const uint8_t g[4], double fx, double fy, double u, double v) {
  // The dot products take the raw offset from the corner concerned, hence the - 1 for the far
  // ones; u and v are the possibly eased weights and serve for blending alone.
  double a = lerp(dot2(g[0], fx, fy), dot2(g[1], fx - 1, fy), u);
  double b = lerp(dot2(g[2], fx, fy - 1), dot2(g[3], fx - 1, fy - 1), u);
  return clamp1(lerp(a, b, v) * norm2);
}

double kernel3(const uint8_t g[8], double fx, double fy, double fz, double u, double v, double w) {
  // In the index of g, bit 0 is the step along x, bit 1 along y and bit 2 along z, so a and b lie
  // on the near z face, c and d on the far one.
  double a = lerp(dot3(g[0], fx, fy, fz), dot3(g[1], fx - 1, fy, fz), u);
  double b = lerp(dot3(g[2], fx, fy - 1, fz), dot3(g[3], fx - 1, fy - 1, fz), u);
  double c = lerp(dot3(g[4], fx, fy, fz - 1), dot3(g[5], fx - 1, fy, fz - 1), u);
  double d = lerp(dot3(g[6], fx, fy - 1, fz - 1), dot3(g[7], fx - 1, fy - 1, fz - 1), u);
  return clamp1(lerp(lerp(a, b, v), lerp(c, d, v), w) * norm3);
}

int octave_count(const NoiseParams& np) {
  // A negative count means no octaves, which leaves the plain offset; the upper limit bounds the
  // work per point.
  return std::clamp(np.octaves, 0, 32);
}

// Magnitudes only, so lattice cells never decrease along an axis of a map.
double safe_spread(double v) {
  // Zero, NaN and infinity become 1, because the spread is a divisor; -30 becomes 30.
  return v != 0 && std::isfinite(v) ? std::fabs(v) : 1.0;
}
double lacunarity(const NoiseParams& np) {
  // Zero is kept: later octaves then sample lattice point 0, where gradient noise is 0.
  return std::isfinite(np.lacunarity) ? std::fabs(np.lacunarity) : 1.0;
}

// The lattice coordinate of a point in one octave, kept finite and inside int64.
double lattice_coord(double p, double spread, double freq) {
  double c = p / spread * freq;
  // The limit of 1e15 leaves room in int64 for the neighbouring cell + 1 and is below 2^53, so a
  // double still holds a coarse fraction there. NaN and infinity become 0, since casting them to
  // an integer is undefined.
  return std::isfinite(c) ? std::clamp(c, -1e15, 1e15) : 0.0;
}

uint64_t octave_seed(const NoiseParams& np, int64_t world_seed, int octave) {
  // Just the sum of the two seeds counts: world seed 10 with parameter seed 5 gives the same noise
  // as 15 with 0. The parameter seed is sign-extended first, so -1 subtracts one. The octave term
  // keeps octaves from repeating one pattern.
  return static_cast<uint64_t>(world_seed) + static_cast<uint64_t>(static_cast<int64_t>(np.seed)) +
         static_cast<uint64_t>(octave) * 0x632BE59BD9B4E019ull;
}

bool is_eased(const NoiseParams& np, bool two_d) {
  // noise_eased wins in both dimensions; with neither it nor noise_defaults set, 2D is linear too.
  return (np.flags & noise_eased) || ((np.flags & noise_defaults) && two_d);
}

double finish(const NoiseParams& np, double n) {
  // Applied per octave before summing: 0.5 and -0.5 at equal amplitude add up to 1, not 0.
  return (np.flags & noise_absvalue) ? std::fabs(n) : n;
}

}  // namespace

double NoiseParams::max_amplitude() const {
  double sum = 0, a = 1;
  for (int i = 0; i < octave_count(*this); ++i) {
    sum += a;
    // The magnitude is used because a negative persistence flips the sign of octaves but not their
    // reach. With scale 25, persistence 0.6 and 3 octaves the result is 25 * (1 + 0.6 + 0.36) =
    // 49.
    a *= std::fabs(persistence);
  }
  return std::fabs(scale) * sum;
}

double noise2d(const NoiseParams& np, double x, double y, int64_t world_seed) {
  bool eased = is_eased(np, true);
  double sx = safe_spread(np.spread.x), sy = safe_spread(np.spread.y);
  double sum = 0, freq = 1, amp = 1;
  for (int o = 0; o < octave_count(np); ++o) {
    uint64_t seed = octave_seed(np, world_seed, o);
    double cx = lattice_coord(x, sx, freq), cy = lattice_coord(y, sy, freq);
    // Rounding must go down, not toward zero: -0.25 belongs to cell -1 with fraction 0.75, which
    // keeps fractions at 0 or above on the negative side.
    double fx0 = std::floor(cx), fy0 = std::floor(cy);
    int64_t ix = static_cast<int64_t>(fx0), iy = static_cast<int64_t>(fy0);
    double fx = cx - fx0, fy = cy - fy0;
    uint8_t g[4] = {lattice_hash(ix, iy, 0, seed), lattice_hash(ix + 1, iy, 0, seed),
                    lattice_hash(ix, iy + 1, 0, seed), lattice_hash(ix + 1, iy + 1, 0, seed)};
    sum += amp * finish(np, kernel2(g, fx, fy, fade(fx, eased), fade(fy, eased)));
    // A spread of 250 with lacunarity 2 gives lattice distances of 250, 125, 62.5 and so on.
    freq *= lacunarity(np);
    amp *= np.persistence;
  }
  return np.offset + np.scale * sum;
}

double noise3d(const NoiseParams& np, double x, double y, double z, int64_t world_seed) {
  bool eased = is_eased(np, false);
  double sx = safe_spread(np.spread.x), sy = safe_spread(np.spread.y),
         sz = safe_spread(np.spread.z);
  double sum = 0, freq = 1, amp = 1;
  for (int o = 0; o < octave_count(np); ++o) {
    uint64_t seed = octave_seed(np, world_seed, o);
    double cx = lattice_coord(x, sx, freq), cy = lattice_coord(y, sy, freq),
           cz = lattice_coord(z, sz, freq);
    double fx0 = std::floor(cx), fy0 = std::floor(cy), fz0 = std::floor(cz);
    int64_t ix = static_cast<int64_t>(fx0), iy = static_cast<int64_t>(fy0),
            iz = static_cast<int64_t>(fz0);
    double fx = cx - fx0, fy = cy - fy0, fz = cz - fz0;
    uint8_t g[8];
    for (int k = 0; k < 8; ++k) {
      // The bits of k choose the corner in the order kernel3 expects: k = 5 is +1 in x and z, +0
      // in y.
      g[k] = lattice_hash(ix + (k & 1), iy + (k >> 1 & 1), iz + (k >> 2 & 1), seed);
    }
    sum +=
        amp * finish(np, kernel3(g, fx, fy, fz, fade(fx, eased), fade(fy, eased), fade(fz, eased)));
    freq *= lacunarity(np);
    amp *= np.persistence;
  }
  return np.offset + np.scale * sum;
}

NoiseMap::NoiseMap(const NoiseParams& np, int64_t seed, int sx, int sy, int sz)
    : np_(np), seed_(seed), sx_(std::max(sx, 0)), sy_(std::max(sy, 0)), sz_(std::max(sz, 1)) {
  // The cast comes first so that the product is formed in size_t and not in int.
  size_t n = static_cast<size_t>(sx_) * sy_ * sz_;
  result_.resize(n);
  sum_.resize(n);
  int sizes[3] = {sx_, sy_, sz_};
  for (int a = 0; a < 3; ++a) {
    cell_[a].resize(sizes[a]);
    frac_[a].resize(sizes[a]);
    weight_[a].resize(sizes[a]);
    // Enough while neighbouring columns are at most one cell apart; finer lattices can need two
    // entries per column, and the vector then grows.
    lattice_[a].reserve(sizes[a] + 1);
  }
}

// Fills one axis for one octave. Columns in cells 3, 3, 4, 7 give the lattice list 3, 4, 5, 7, 8
// and the indices 0, 0, 1, 3. The entry after a column's index is always its cell + 1, which lets
// the evaluations read the far corner at the next index.
void NoiseMap::prepare_axis(int axis, double origin, double spread, double freq, bool eased) {
  std::vector<int64_t>& lattice = lattice_[axis];
  lattice.clear();
  for (size_t i = 0; i < frac_[axis].size(); ++i) {
    // The column is added to the origin before the division, as a caller of noise2d would do;
    // another order could round differently.
    double c = lattice_coord(origin + static_cast<double>(i), spread, freq);
    double f0 = std::floor(c);
    int64_t cell = static_cast<int64_t>(f0);
    frac_[axis][i] = c - f0;
    weight_[axis][i] = fade(c - f0, eased);
    // Cells never decrease with i: each column uses its cell and the next, kept once each
    // in order, so the column's cell is always the last but one.
    if (lattice.empty() || cell > lattice.back()) {
      lattice.push_back(cell);
      lattice.push_back(cell + 1);
    } else if (cell == lattice.back()) {
      lattice.push_back(cell + 1);
    }
    cell_[axis][i] = static_cast<uint32_t>(lattice.size() - 2);
  }
}

const float* NoiseMap::eval_2d(double x0, double y0) {
  bool eased = is_eased(np_, true);
  double spx = safe_spread(np_.spread.x), spy = safe_spread(np_.spread.y);
  std::fill(sum_.begin(), sum_.end(), 0.0);
  // A 2D evaluation writes the first plane of the result; further planes of a deeper map keep
  // their old contents.
  size_t plane = static_cast<size_t>(sx_) * sy_;
  double freq = 1, amp = 1;
  for (int o = 0; o < octave_count(np_); ++o) {
    uint64_t seed = octave_seed(np_, seed_, o);
    prepare_axis(0, x0, spx, freq, eased);
    prepare_axis(1, y0, spy, freq, eased);
    size_t nx = lattice_[0].size(), ny = lattice_[1].size();
    // The lattice size changes with the octave, so the strides nx and ny must be taken afresh
    // after prepare_axis.
    grad_.resize(nx * ny);
    for (size_t j = 0; j < ny; ++j) {
      for (size_t i = 0; i < nx; ++i) {
        grad_[j * nx + i] = lattice_hash(lattice_[0][i], lattice_[1][j], 0, seed);
      }
    }
    for (int y = 0; y < sy_; ++y) {
      size_t row = static_cast<size_t>(cell_[1][y]) * nx;
      double fy = frac_[1][y], v = weight_[1][y];
      for (int x = 0; x < sx_; ++x) {
        // The corner with the lowest x and y; + 1 steps along x and + nx along y.
        size_t at = row + static_cast<size_t>(cell_[0][x]);
        uint8_t g[4] = {grad_[at], grad_[at + 1], grad_[at + nx], grad_[at + nx + 1]};
        double n = finish(np_, kernel2(g, frac_[0][x], fy, weight_[0][x], v));
        sum_[static_cast<size_t>(y) * sx_ + x] += amp * n;
      }
    }
    freq *= lacunarity(np_);
    amp *= np_.persistence;
  }
  // Narrowing to float comes last, after summing in double, so the value equals the cast result of
  // noise2d.
  for (size_t i = 0; i < plane; ++i)
    result_[i] = static_cast<float>(np_.offset + np_.scale * sum_[i]);
  return result_.data();
}

const float* NoiseMap::eval_3d(double x0, double y0, double z0) {
  bool eased = is_eased(np_, false);
  double spx = safe_spread(np_.spread.x), spy = safe_spread(np_.spread.y),
         spz = safe_spread(np_.spread.z);
  std::fill(sum_.begin(), sum_.end(), 0.0);
  double freq = 1, amp = 1;
  for (int o = 0; o < octave_count(np_); ++o) {
    uint64_t seed = octave_seed(np_, seed_, o);
    prepare_axis(0, x0, spx, freq, eased);
    prepare_axis(1, y0, spy, freq, eased);
    prepare_axis(2, z0, spz, freq, eased);
    size_t nx = lattice_[0].size(), ny = lattice_[1].size(), nz = lattice_[2].size();
    grad_.resize(nx * ny * nz);
    for (size_t k = 0; k < nz; ++k) {
      for (size_t j = 0; j < ny; ++j) {
        for (size_t i = 0; i < nx; ++i) {
          grad_[(k * ny + j) * nx + i] =
              lattice_hash(lattice_[0][i], lattice_[1][j], lattice_[2][k], seed);
        }
      }
    }
    // The distance in grad_ between lattice planes along z, matching the fill order above.
    size_t slab = nx * ny;
    for (int z = 0; z < sz_; ++z) {
      double fz = frac_[2][z], w = weight_[2][z];
      for (int y = 0; y < sy_; ++y) {
        size_t base =
            static_cast<size_t>(cell_[2][z]) * slab + static_cast<size_t>(cell_[1][y]) * nx;
        double fy = frac_[1][y], v = weight_[1][y];
        double* out = &sum_[(static_cast<size_t>(z) * sy_ + y) * sx_];
        for (int x = 0; x < sx_; ++x) {
          size_t at = base + static_cast<size_t>(cell_[0][x]);
          uint8_t g[8] = {grad_[at],
                          grad_[at + 1],
                          grad_[at + nx],
                          grad_[at + nx + 1],
                          grad_[at + slab],
                          grad_[at + slab + 1],
                          grad_[at + slab + nx],
                          grad_[at + slab + nx + 1]};
          out[x] += amp * finish(np_, kernel3(g, frac_[0][x], fy, fz, weight_[0][x], v, w));
        }
      }
    }
    freq *= lacunarity(np_);
    amp *= np_.persistence;
  }
  for (size_t i = 0; i < sum_.size(); ++i) {
    result_[i] = static_cast<float>(np_.offset + np_.scale * sum_[i]);
  }
  return result_.data();
}

}  // namespace engine
