#pragma once
// Gradient noise with octaves, single points and whole boxes. Deterministic: the same
// parameters, seed and coordinates give the same value on every run and platform.
#include <cstdint>
#include <vector>

#include "engine/core/vec.h"

namespace engine {

enum NoiseFlags : uint32_t {
  // Eased (smooth) interpolation for 2D noise, plain linear for 3D, unless eased is given.
  noise_defaults = 1,
  noise_eased = 2,     // quintic fade between lattice points instead of linear
  noise_absvalue = 4,  // each octave's absolute value (ridges)
};

struct NoiseParams {
  double offset = 0;
  double scale = 1;
  Vec3 spread{250, 250, 250};  // lattice distance of the first octave, per axis
  int32_t seed = 0;            // added to the world seed
  int octaves = 3;             // clamped to 0..32
  double persistence = 0.6;    // amplitude factor per octave
  double lacunarity = 2.0;     // frequency factor per octave
  uint32_t flags = noise_defaults;

  // The largest |value - offset| the noise can reach: |scale| * sum of |persistence|^i.
  double max_amplitude() const;
};

double noise2d(const NoiseParams& np, double x, double y, int64_t world_seed);
double noise3d(const NoiseParams& np, double x, double y, double z, int64_t world_seed);

// Noise over a box of sx * sy (* sz) points one unit apart. Buffers are made once; the
// answer points into this object and stays valid until the next eval. Indices:
// 2D [y * sx + x], 3D [(z * sy + y) * sx + x]. Each value equals, as float, the single-point
// function at the same coordinates.
class NoiseMap {
 public:
  NoiseMap(const NoiseParams& np, int64_t seed, int sx, int sy, int sz = 1);
  const float* eval_2d(double x0, double y0);
  const float* eval_3d(double x0, double y0, double z0);
  const float* result() const { return result_.data(); }
  int sx() const { return sx_; }
  int sy() const { return sy_; }
  int sz() const { return sz_; }
  const NoiseParams& params() const { return np_; }

 private:
  void prepare_axis(int axis, double origin, double spread, double freq, bool eased);

  NoiseParams np_;
  int64_t seed_;
  int sx_, sy_, sz_;
  std::vector<float> result_;
  std::vector<double> sum_;
  // Per axis and octave: each column's lattice cell (an index into lattice_), its fraction
  // and interpolation weight; then the hashes of the lattice points in use.
  std::vector<uint32_t> cell_[3];
  std::vector<double> frac_[3], weight_[3];
  std::vector<int64_t> lattice_[3];
  std::vector<uint8_t> grad_;
};

}  // namespace engine
