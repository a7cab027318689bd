#include "engine/map/light.h"

#include <algorithm>
#include <cmath>

#include "engine/map/map.h"

namespace engine {

double day_night_ratio(double t) {
  if (!std::isfinite(t)) return 1.0;
  t -= std::floor(t);
  double d = std::abs(t - 0.5);  // distance from noon
  constexpr double full = 0.25, dark = 0.30;
  if (d <= full) return 1.0;
  if (d >= dark) return 0.0;
  double u = (dark - d) / (dark - full);
  return u * u * (3 - 2 * u);  // smoothstep
}

int blend_light(uint8_t light, double ratio) {
  ratio = std::clamp(std::isfinite(ratio) ? ratio : 1.0, 0.0, 1.0);
  int day = light & 0x0f, night = light >> 4;
  int blended = int(std::lround(day * ratio));
  return std::max(night, blended);
}

// ---------------------------------------------------------------------------------------
// Full computation inside a buffer.

namespace {

// Cells are queued as packed coordinates relative to the buffer's low corner (21 bits each),
// so that a neighbour's position is known without dividing the index.
struct Packer {
  VoxelArea area;
  size_t ys, zs;
  static uint64_t pack(uint32_t x, uint32_t y, uint32_t z) {
    return uint64_t(x) | (uint64_t(y) << 21) | (uint64_t(z) << 42);
  }
};

struct BufferBfs {
  MapBuffer& buf;
  const VoxelArea& box;
  const FeatureTable& ft;
  std::vector<uint64_t> q[16];
  int32_t bx0, by0, bz0, bx1, by1, bz1;  // box relative to the buffer's low corner

  BufferBfs(MapBuffer& b, const VoxelArea& bx, const FeatureTable& f) : buf(b), box(bx), ft(f) {
    const Pos o = buf.area().min;
    bx0 = box.min.x - o.x, by0 = box.min.y - o.y, bz0 = box.min.z - o.z;
    bx1 = box.max.x - o.x, by1 = box.max.y - o.y, bz1 = box.max.z - o.z;
  }

  void run(int shift) {
    const VoxelArea& a = buf.area();
    const size_t ys = a.ystride(), zs = a.zstride();
    auto& light = buf.light();
    const auto& content = buf.content();
    const uint8_t mask = uint8_t(0x0f << shift);
    for (int v = 15; v >= 2; --v) {
      auto& bucket = q[v];
      const uint8_t nv = uint8_t(v - 1);
      for (size_t k = 0; k < bucket.size(); ++k) {
        uint64_t e = bucket[k];
        int32_t x = int32_t(e & 0x1fffff), y = int32_t((e >> 21) & 0x1fffff), z = int32_t(e >> 42);
        size_t i = size_t(x) + ys * size_t(y) + zs * size_t(z);
        if (((light[i] & mask) >> shift) != v) continue;  // improved since it was queued
        auto visit = [&](int32_t nx, int32_t ny, int32_t nz, size_t j) {
          if (nx < bx0 || nx > bx1 || ny < by0 || ny > by1 || nz < bz0 || nz > bz1) return;
          if (!(ft.light_bits(content[j]) & LIGHT_PASSES)) return;
          if (((light[j] & mask) >> shift) >= nv) return;
          light[j] = uint8_t((light[j] & ~mask) | (nv << shift));
          q[nv].push_back(Packer::pack(uint32_t(nx), uint32_t(ny), uint32_t(nz)));
        };
        visit(x - 1, y, z, i - 1);
        visit(x + 1, y, z, i + 1);
        visit(x, y - 1, z, i - ys);
        visit(x, y + 1, z, i + ys);
        visit(x, y, z - 1, i - zs);
        visit(x, y, z + 1, i + zs);
      }
      bucket.clear();
    }
    q[1].clear();
    q[0].clear();
  }
};

}  // namespace

void compute_buffer_light(MapBuffer& buf, const VoxelArea& box_in, const FeatureTable& ft,
                          bool sky_above, LightScratch& scratch) {
  const VoxelArea& a = buf.area();
  VoxelArea box(Pos{std::max(box_in.min.x, a.min.x), std::max(box_in.min.y, a.min.y),
                    std::max(box_in.min.z, a.min.z)},
                Pos{std::min(box_in.max.x, a.max.x), std::min(box_in.max.y, a.max.y),
                    std::min(box_in.max.z, a.max.z)});
  if (box_in.empty() || box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z)
    return;
  auto& content = buf.content();
  auto& light = buf.light();
  const size_t ys = a.ystride(), zs = a.zstride();
  const Pos o = a.min;

  BufferBfs bfs(buf, box, ft);
  for (int v = 0; v < 16; ++v) bfs.q[v].swap(scratch.buckets[v]), bfs.q[v].clear();

  // 1. Every cell starts with its own source level in both banks.
  for (int32_t z = box.min.z; z <= box.max.z; ++z)
    for (int32_t y = box.min.y; y <= box.max.y; ++y) {
      size_t i = a.index(box.min.x, y, z);
      for (int32_t x = box.min.x; x <= box.max.x; ++x, ++i) {
        uint8_t s = ft.light_bits(content[i]) & LIGHT_SOURCE_MASK;
        light[i] = uint8_t(s | (s << 4));
        if (s > 1)
          bfs.q[s].push_back(Packer::pack(uint32_t(x - o.x), uint32_t(y - o.y), uint32_t(z - o.z)));
      }
    }

  // 2. Sunlight falls down each column; remember where each column's sunlight ends.
  const int32_t w = box.xsize(), d = box.zsize();
  std::vector<int32_t> sun_bottom(size_t(w) * size_t(d));
  std::vector<uint64_t> extra_sun;  // sunlit cells below "ignore" cells: all seed
  for (int32_t z = box.min.z; z <= box.max.z; ++z)
    for (int32_t x = box.min.x; x <= box.max.x; ++x) {
      bool lit;
      Pos above{x, box.max.y + 1, z};
      if (a.contains(above)) {
        size_t ia = a.index(above);
        lit = content[ia] == CONTENT_IGNORE ? sky_above : (light[ia] & 0x0f) == LIGHT_SUN;
      } else {
        lit = sky_above;
      }
      // An "ignore" cell is unloaded map: below it the sky starts again (when sky_above).
      // Sun seeding below needs the lowest sunlit cell of a contiguous top run only; lower
      // runs under "ignore" seed themselves through their own bottoms.
      int32_t bottom = box.max.y + 1;
      size_t i = a.index(x, box.max.y, z);
      bool top_run = true;
      for (int32_t y = box.max.y; y >= box.min.y; --y, i -= ys) {
        content_t c = content[i];
        if (c == CONTENT_IGNORE) {
          lit = sky_above;
          top_run = false;
          continue;
        }
        if (!lit) continue;
        if (ft.light_bits(c) & SUN_PASSES) {
          light[i] = uint8_t((light[i] & 0xf0) | LIGHT_SUN);
          if (top_run)
            bottom = y;
          else
            extra_sun.push_back(
                Packer::pack(uint32_t(x - o.x), uint32_t(y - o.y), uint32_t(z - o.z)));
        } else {
          lit = false;
          top_run = false;
        }
      }
      sun_bottom[size_t(x - box.min.x) + size_t(w) * size_t(z - box.min.z)] = bottom;
    }

  // 3. Sunlit cells seed the spread only where a neighbour column is not sunlit at that
  // height, and at the bottom of their column.
  for (int32_t z = box.min.z; z <= box.max.z; ++z)
    for (int32_t x = box.min.x; x <= box.max.x; ++x) {
      size_t ci = size_t(x - box.min.x) + size_t(w) * size_t(z - box.min.z);
      int32_t bot = sun_bottom[ci];
      if (bot > box.max.y) continue;
      int32_t top = bot;  // highest cell that needs seeding
      auto nb = [&](int32_t nx, int32_t nz) {
        if (nx < box.min.x || nx > box.max.x || nz < box.min.z || nz > box.max.z) return;
        int32_t nbot = sun_bottom[size_t(nx - box.min.x) + size_t(w) * size_t(nz - box.min.z)];
        top = std::max(top, std::min(nbot - 1, box.max.y));
      };
      nb(x - 1, z);
      nb(x + 1, z);
      nb(x, z - 1);
      nb(x, z + 1);
      for (int32_t y = bot; y <= top; ++y)
        bfs.q[LIGHT_SUN].push_back(
            Packer::pack(uint32_t(x - o.x), uint32_t(y - o.y), uint32_t(z - o.z)));
    }
  (void)d;
  bfs.q[LIGHT_SUN].insert(bfs.q[LIGHT_SUN].end(), extra_sun.begin(), extra_sun.end());

  // 4. Light of the cells around the box (inside the buffer) spreads in.
  std::vector<uint64_t> outer;
  auto shell = [&](int32_t x, int32_t y, int32_t z) {
    if (!a.contains(Pos{x, y, z})) return;
    size_t i = a.index(x, y, z);
    if (content[i] == CONTENT_IGNORE || light[i] == 0) return;
    outer.push_back(Packer::pack(uint32_t(x - o.x), uint32_t(y - o.y), uint32_t(z - o.z)));
  };
  for (int32_t z = box.min.z; z <= box.max.z; ++z)
    for (int32_t y = box.min.y; y <= box.max.y; ++y) {
      shell(box.min.x - 1, y, z);
      shell(box.max.x + 1, y, z);
    }
  for (int32_t z = box.min.z; z <= box.max.z; ++z)
    for (int32_t x = box.min.x; x <= box.max.x; ++x) {
      shell(x, box.min.y - 1, z);
      shell(x, box.max.y + 1, z);
    }
  for (int32_t y = box.min.y; y <= box.max.y; ++y)
    for (int32_t x = box.min.x; x <= box.max.x; ++x) {
      shell(x, y, box.min.z - 1);
      shell(x, y, box.max.z + 1);
    }

  // Day bank: sources, sunlight and the shell's day light.
  auto push_shell = [&](int shift) {
    for (uint64_t e : outer) {
      size_t i = size_t(e & 0x1fffff) + ys * size_t((e >> 21) & 0x1fffff) + zs * size_t(e >> 42);
      int v = (light[i] >> shift) & 0x0f;
      if (v > 1) bfs.q[v].push_back(e);
    }
  };
  // The source seeds of step 1 serve both banks: keep a copy for the night pass (sun seeds
  // are in q[15] only, where no source reaches).
  std::vector<uint64_t> sources[16];
  for (int v = 2; v <= LIGHT_MAX_SOURCE; ++v) sources[v] = bfs.q[v];
  push_shell(0);
  bfs.run(0);
  for (int v = 2; v <= LIGHT_MAX_SOURCE; ++v) bfs.q[v].swap(sources[v]);
  push_shell(4);
  bfs.run(4);
  for (int v = 0; v < 16; ++v) scratch.buckets[v].swap(bfs.q[v]);
}

// ---------------------------------------------------------------------------------------
// Incremental light on the map. Cells are (block, local index) pairs, so a step inside a
// block is index arithmetic; only steps across a block face look the neighbour block up.

LightUpdater::Cells::Cells(Map& m) : map_(m) {}

void LightUpdater::Cells::reset() {
  for (Entry& e : cache_) e.valid = false;
}

MapBlock* LightUpdater::Cells::block_at(Pos bp) {
  Entry& e = cache_[(bp.x & 3) | ((bp.y & 3) << 2) | ((bp.z & 3) << 4)];
  if (e.valid && e.pos == bp) return e.block;
  e.valid = true;
  e.pos = bp;
  e.block = map_.get_block(bp);
  return e.block;
}

namespace {

constexpr Pos kDirs[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
constexpr int kDown = 2, kUp = 3;
// How many queued cells ahead the passes fetch the cell below.
constexpr size_t kAhead = 8;

}  // namespace

// The neighbour of r in direction d; false where it is not loaded.
inline bool LightUpdater::step(Ref r, int d, Ref& out) {
  const uint16_t i = r.i;
  // Per direction: the local coordinate bits, the in-block step and the wrap to the far face.
  static constexpr uint16_t kMask[6] = {0x00f, 0x00f, 0x0f0, 0x0f0, 0xf00, 0xf00};
  static constexpr bool kLow[6] = {true, false, true, false, true, false};
  static constexpr int kStep[6] = {-1, 1, -16, 16, -256, 256};
  const uint16_t bits = i & kMask[d];
  const bool at_face = kLow[d] ? bits == 0 : bits == kMask[d];
  if (!at_face) {
    out = {r.b, uint16_t(i + kStep[d])};
    return true;
  }
  MapBlock* nb = cells_.block_at(r.b->pos() + kDirs[d]);
  if (!nb) return false;
  out = {nb, uint16_t(i - kStep[d] * 15)};
  return true;
}

template <class Fn>
inline void LightUpdater::around(Ref r, Fn&& fn) {
  const uint16_t i = r.i;
  auto across = [&](int d, int wrap) {
    if (MapBlock* nb = cells_.block_at(r.b->pos() + kDirs[d])) fn(Ref{nb, uint16_t(i + wrap)}, d);
  };
  // One axis: its local coordinate bits, the in-block step and its low direction.
  auto axis = [&](uint16_t bits, int step, int d) {
    if (i & bits)
      fn(Ref{r.b, uint16_t(i - step)}, d);
    else
      across(d, 15 * step);
    if ((i & bits) != bits)
      fn(Ref{r.b, uint16_t(i + step)}, d + 1);
    else
      across(d + 1, -15 * step);
  };
  axis(0x00f, 1, 0);
  axis(0x0f0, 16, 2);
  axis(0xf00, 256, 4);
}

LightUpdater::LightUpdater(Map& map) : map_(map), cells_(map) {}

void LightUpdater::update(const std::vector<Pos>& changed) {
  cells_.reset();
  changed_.clear();
  for (Pos p : changed)
    if (MapBlock* b = cells_.block_at(block_of(p)))
      changed_.push_back({{b, local_index(p)}, 0, false, true});
  run_bank(true);
  run_bank(false);
}

void LightUpdater::update(const std::vector<LightChange>& changed) {
  cells_.reset();
  changed_.clear();
  for (const LightChange& c : changed)
    if (MapBlock* b = cells_.block_at(block_of(c.p)))
      changed_.push_back({{b, local_index(c.p)}, c.old_bits, true, true});
  run_bank(true);
  run_bank(false);
}

namespace {

// Whether a cell whose light bits went from `was` to `now` may lower any light of the bank:
// it stops passing light, gives off less, or stops passing sunlight while it holds sunlight
// (only then can a sunlit column below it depend on it).
bool may_darken(uint8_t was, uint8_t now, bool sunlit) {
  if ((was & LIGHT_PASSES) && !(now & LIGHT_PASSES)) return true;
  if ((now & LIGHT_SOURCE_MASK) < (was & LIGHT_SOURCE_MASK)) return true;
  return sunlit && (was & SUN_PASSES) && !(now & SUN_PASSES);
}

}  // namespace

void LightUpdater::run_bank(bool day) {
  const FeatureTable& ft = map_.features();
  const int shift = day ? 0 : 4;
  const uint8_t mask = uint8_t(0x0f << shift);
  auto get = [&](Ref r) { return (r.b->node(r.i).light & mask) >> shift; };
  auto put = [&](Ref r, int v) {
    uint8_t l = r.b->node(r.i).light;
    uint8_t nl = uint8_t((l & ~mask) | (v << shift));
    if (nl != l) {
      r.b->set_light(r.i, nl);
      r.b->mark_modified(MOD_LIGHT);
    }
  };
  auto bits_of = [&](Ref r) { return ft.light_bits(r.b->node(r.i).content); };

  unlit_.clear();
  seeds_.clear();
  // Unlight: clear the changed cells that may darken and everything that took its light from
  // them. Every other light stays a lower bound of the new light.
  for (Changed& c : changed_) {
    int old = get(c.r);
    c.dark = !c.known || may_darken(c.old_bits, bits_of(c.r), day && old == LIGHT_SUN);
    if (!c.dark) continue;
    put(c.r, 0);
    if (old > 0) unlit_.push_back({c.r, uint8_t(old)});
  }
  for (size_t k = 0; k < unlit_.size(); ++k) {
    if (k + kAhead < unlit_.size()) {
      const Ref a = unlit_[k + kAhead].r;
      if (a.i & 0x0f0) __builtin_prefetch(&a.b->node(uint16_t(a.i - 16)));
    }
    const Item it = unlit_[k];
    around(it.r, [&](Ref q, int d) {
      int lq = get(q);
      if (lq == 0) return;
      uint8_t bits = bits_of(q);
      if (!(bits & LIGHT_PASSES)) {
        seeds_.push_back(q);  // holds only its own source
        return;
      }
      bool dependent =
          lq < it.level || (day && d == kDown && it.level == LIGHT_SUN && lq == LIGHT_SUN);
      if (dependent) {
        put(q, 0);
        unlit_.push_back({q, uint8_t(lq)});
      } else {
        seeds_.push_back(q);
      }
    });
  }
  // Sources and sunlight of the cleared cells come back first.
  auto restore = [&](Ref r) {
    uint8_t bits = bits_of(r);
    int base = bits & LIGHT_SOURCE_MASK;
    if (day && (bits & SUN_PASSES)) {
      Ref up;
      // Above an unloaded cell (or "ignore") is open sky.
      if (!step(r, kUp, up) || up.b->node(up.i).content == CONTENT_IGNORE || get(up) == LIGHT_SUN)
        base = LIGHT_SUN;
    }
    if (base > get(r)) put(r, base);
    seeds_.push_back(r);
  };
  for (const Changed& c : changed_) {
    restore(c.r);
    // A cell that now lets light in takes it from its neighbours (a cell that kept its light
    // and already passed light has theirs).
    if (!c.dark && (c.old_bits & LIGHT_PASSES)) continue;
    around(c.r, [&](Ref q, int) { seeds_.push_back(q); });
  }
  for (const Item& it : unlit_)
    if (bits_of(it.r) & LIGHT_SOURCE_MASK) restore(it.r);
  relight(day);
}

void LightUpdater::spread_from(const std::vector<Pos>& cells) {
  cells_.reset();
  for (bool day : {true, false}) {
    seeds_.clear();
    for (Pos p : cells)
      if (MapBlock* b = cells_.block_at(block_of(p))) seeds_.push_back({b, local_index(p)});
    relight(day);
  }
}

void LightUpdater::relight(bool day) {
  const FeatureTable& ft = map_.features();
  const int shift = day ? 0 : 4;
  const uint8_t mask = uint8_t(0x0f << shift);
  auto get = [&](Ref r) { return (r.b->node(r.i).light & mask) >> shift; };

  for (auto& q : relit_queues_) q.clear();
  for (Ref r : seeds_) {
    int v = get(r);
    if (v > 1) relit_queues_[v].push_back(r);
  }
  for (int v = 15; v >= 2; --v) {
    auto& bucket = relit_queues_[v];
    const bool sun = day && v == LIGHT_SUN;
    for (size_t k = 0; k < bucket.size(); ++k) {
      // Light mostly runs downwards into cells not touched yet: fetch those ahead.
      if (k + kAhead < bucket.size()) {
        const Ref a = bucket[k + kAhead];
        if (a.i & 0x0f0) __builtin_prefetch(&a.b->node(uint16_t(a.i - 16)));
      }
      const Ref c = bucket[k];
      if (get(c) != v) continue;
      around(c, [&](Ref q, int d) {
        const Node& n = q.b->node(q.i);
        uint8_t bits = ft.light_bits(n.content);
        if (!(bits & LIGHT_PASSES)) return;
        int cand = (sun && d == kDown && (bits & SUN_PASSES)) ? LIGHT_SUN : v - 1;
        if (((n.light & mask) >> shift) >= cand) return;
        q.b->set_light(q.i, uint8_t((n.light & ~mask) | (cand << shift)));
        q.b->mark_modified(MOD_LIGHT);
        relit_queues_[cand].push_back(q);
      });
    }
    bucket.clear();
  }
  seeds_.clear();
}

}  // namespace engine
