// Worm caves: tunnels where two independent 3D noises are both near zero.
#include <algorithm>
#include <cmath>

#include "engine/mapgen/internal.h"

namespace engine {

namespace {
const NoiseParams np_cave_a{0, 1, {56, 28, 56}, 52534, 3, 0.5, 2.0, noise_defaults};
const NoiseParams np_cave_b{0, 1, {56, 28, 56}, 10325, 3, 0.5, 2.0, noise_defaults};
constexpr float tunnel_radius2 = 0.012f;
constexpr int lattice_step = 4;
// Columns whose ground is at most this high keep a roof of this many cells, so that caves
// never open under the sea or a river.
constexpr int wet_roof = 6;
}  // namespace

Caves::Caves(int64_t seed, int sx, int sy, int sz)
    : a_(np_cave_a, seed, sx, sy + kOvertop, sz, lattice_step),
      b_(np_cave_b, seed, sx, sy + kOvertop, sz, lattice_step) {}

void Caves::noises_only(Pos min) {
  a_.eval(min);
  b_.eval(min);
}

void Caves::carve(ChunkContext& ctx) {
  const int layers = ctx.sy + kOvertop;
  const size_t ystride = size_t(ctx.sx);
  // The highest cell of each column that may become cave: below the generator's ground
  // height, keeping a roof where water lies above or close by.
  limit_.assign(size_t(ctx.sx) * size_t(ctx.sz), -1);
  int highest = -1;
  for (size_t ci = 0; ci < limit_.size(); ++ci) {
    int top = ctx.surface[ci];
    int limit = std::min(top - ctx.min.y, layers - 1);
    if (top <= ctx.water_level + 1) limit = top - wet_roof - ctx.min.y;
    limit_[ci] = limit;
    highest = std::max(highest, limit);
  }
  if (highest < 0) return;
  a_.eval(ctx.min);
  b_.eval(ctx.min);
  // Lattice cells where either noise stays away from zero hold no tunnel.
  const float r = std::sqrt(tunnel_radius2);
  const int st = a_.step();
  va_.resize(size_t(st * st * st));
  vb_.resize(size_t(st * st * st));
  tunnel_.resize(size_t(st * st * st));
  // The highest limit of the columns of each lattice column: cells above it carve nothing
  // and are passed before their noise is looked at (most of the open air).
  const int lnx = (ctx.sx + st - 1) / st, lnz = (ctx.sz + st - 1) / st;
  cell_limit_.assign(size_t(lnx) * size_t(lnz), -1);
  for (int lz = 0; lz < ctx.sz; ++lz)
    for (int lx = 0; lx < ctx.sx; ++lx) {
      int& l = cell_limit_[size_t(lx / st) + size_t(lz / st) * size_t(lnx)];
      l = std::max(l, limit_[ctx.col(lx, lz)]);
    }
  for (int iz = 0; iz * st < ctx.sz; ++iz)
    for (int iy = 0; iy * st <= highest && iy * st < layers; ++iy)
      for (int ix = 0; ix * st < ctx.sx; ++ix) {
        if (iy * st > cell_limit_[size_t(ix) + size_t(iz) * size_t(lnx)]) continue;
        float lo, hi;
        a_.cell_range(ix, iy, iz, lo, hi);
        if (lo > r || hi < -r) continue;
        b_.cell_range(ix, iy, iz, lo, hi);
        if (lo > r || hi < -r) continue;
        a_.cell_values(ix, iy, iz, va_.data());
        if (std::none_of(va_.begin(), va_.end(), [](float v) { return v * v < tunnel_radius2; }))
          continue;
        b_.cell_values(ix, iy, iz, vb_.data());
        // The tunnel test for the whole cell at once; the classes are looked at only where
        // it holds.
        const size_t cell_n = va_.size();
        uint8_t any = 0;
        for (size_t k = 0; k < cell_n; ++k) {
          const uint8_t t = va_[k] * va_[k] + vb_[k] * vb_[k] < tunnel_radius2;
          tunnel_[k] = t;
          any |= t;
        }
        if (!any) continue;
        for (int dz = 0; dz < st && iz * st + dz < ctx.sz; ++dz)
          for (int dx = 0; dx < st && ix * st + dx < ctx.sx; ++dx) {
            int lx = ix * st + dx, lz = iz * st + dz;
            int limit = limit_[ctx.col(lx, lz)];
            uint8_t* cl = &ctx.cls[ctx.cls_index(lx, 0, lz)];
            for (int dy = 0; dy < st; ++dy) {
              int ly = iy * st + dy;
              if (ly > limit || ly >= layers) break;
              size_t k = size_t((dz * st + dy) * st + dx);
              if (!tunnel_[k]) continue;
              uint8_t& c = cl[size_t(ly) * ystride];
              if (c == cls_solid) c = cls_cave;
            }
          }
      }
}

}  // namespace engine
