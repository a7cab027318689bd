// Worm caves: tunnels where two independent 3D noises are both near zero.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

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
// Marks the nodes of a cell inside a tunnel; answers whether there is any.
uint8_t tunnel_mask(const float* __restrict a, const float* __restrict b, size_t n,
                    uint8_t* __restrict out) {
  uint8_t any = 0;
  for (size_t k = 0; k < n; ++k) {
    const uint8_t t = a[k] * a[k] + b[k] * b[k] < tunnel_radius2;
    out[k] = t;
    any |= t;
  }
  return any;
}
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
  // Padded to whole words of eight, the padding never marked.
  tunnel_.assign((size_t(st * st * st) + 7) / 8 * 8, 0);
  offsets_.resize(size_t(st * st * st));
  for (int k = 0; k < st * st * st; ++k)
    offsets_[size_t(k)] = {uint8_t(k % st), uint8_t(k / st % st), uint8_t(k / (st * st))};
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
        if (!tunnel_mask(va_.data(), vb_.data(), va_.size(), tunnel_.data())) continue;
        // The marked nodes, found eight at a time (k = (dz * st + dy) * st + dx).
        for (size_t w = 0; w < tunnel_.size(); w += 8) {
          uint64_t bits;
          std::memcpy(&bits, tunnel_.data() + w, 8);
          while (bits) {
            const int k = int(w) + (std::countr_zero(bits) >> 3);
            bits &= bits - 1;
            const Offset& o = offsets_[size_t(k)];
            const int lx = ix * st + o.dx, ly = iy * st + o.dy, lz = iz * st + o.dz;
            if (lx >= ctx.sx || lz >= ctx.sz || ly >= layers) continue;
            if (ly > limit_[ctx.col(lx, lz)]) continue;
            uint8_t& c = ctx.cls[ctx.cls_index(lx, ly, lz)];
            if (c == cls_solid) c = cls_cave;
          }
        }
      }
}

}  // namespace engine
