// Searches and line of sight on the Map.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/content/registry.h"
#include "engine/map/map.h"

namespace engine {

// Compiles the names into tables indexed by content id, so a scan tests a node with one lookup:
// each[k] marks what names[k] matches, any is their union. A name matching nothing keeps its
// all-zero row, so row numbers stay equal to the positions in names.
Map::ContentFilter Map::make_filter(const std::vector<std::string>& names) const {
  ContentFilter f;
  size_t n = reg_.node_count();
  f.any.assign(n, 0);
  f.each.assign(names.size(), std::vector<uint8_t>(n, 0));
  for (size_t k = 0; k < names.size(); ++k) {
    const std::string& name = names[k];
    auto& mark = f.each[k];
    if (name.rfind("group:", 0) == 0) {
      std::string_view g = std::string_view(name).substr(6);
      for (size_t id = 0; id < n; ++id)
        if (!reg_.is_unknown(content_t(id)) && group_of(reg_.node(content_t(id)).groups, g) > 0)
          mark[id] = 1;
    } else {
      content_t id = reg_.id(name);
      // A name that resolves to CONTENT_UNKNOWN is dropped unless it is that content's own name;
      // otherwise a name nobody registered would match every unknown node.
      if ((id != CONTENT_UNKNOWN || name == reg_.name(CONTENT_UNKNOWN)) && id < n) mark[id] = 1;
    }
    for (size_t id = 0; id < n; ++id) f.any[id] |= mark[id];
  }
  for (size_t id = 0; id < n; ++id)
    if (f.any[id]) {
      // Contents may share a bit, so both masks can only rule a block out; the exact answer comes
      // from the any table.
      f.mask |= MapBlock::content_bit(content_t(id));
      f.table_mask |= table_bit(content_t(id));
    }
  return f;
}

void Map::set_content_bits(ContentBits bits) {
  blocks_.set_content_bits(std::move(bits));
  filters_.clear();  // their table masks were made in the old bits
}

const Map::ContentFilter& Map::filter_for(const std::vector<std::string>& names) const {
  // The tables have one entry per registered id, so a changed node count drops them all: old ones
  // would be too short for the new ids.
  if (filters_ids_ != reg_.node_count()) {
    filters_.clear();
    filters_ids_ = reg_.node_count();
  }
  // The order of names is part of the key, because each[] and the counts follow it: the same two
  // names swapped make a second entry.
  for (auto& [key, f] : filters_)
    if (key == names) return f;
  // New entries go to the back, so the front is the oldest made, however recently it was used. The
  // returned reference points into this cache, so don't hold it across another call.
  if (filters_.size() >= 64) filters_.erase(filters_.begin());
  filters_.emplace_back(names, make_filter(names));
  return filters_.back().second;
}

namespace {

// Limits of a search: a cube of radius 1024 is already two million block lookups.
constexpr int kMaxSearchRadius = 1024;
// 2097152 blocks, which is 128 blocks a side for a cube; 129 a side is already refused.
constexpr size_t kMaxSearchBlocks = size_t(1) << 21;

// Positions this close to the map can be searched without overflowing coordinates.
bool near_map(Pos p) {
  constexpr int32_t lim = MAP_MAX + 4096;
  return std::abs(p.x) <= lim && std::abs(p.y) <= lim && std::abs(p.z) <= lim;
}

// The mask test settles most misses cheaply; a hit may come from another content sharing the bit,
// so the block's own list of contents confirms it.
bool block_holds_any(const MapBlock& b, const Map::ContentFilter& f) {
  if (!(b.content_mask() & f.mask)) return false;
  for (size_t k = 0, n = b.content_kinds(); k < n; ++k)
    if (f.wants(b.content_at(k))) return true;
  return false;
}

// The differences are taken in 32 bits before widening, so both positions must have stayed within
// reach of near_map.
int64_t dist2(Pos a, Pos b) {
  int64_t dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// Squared distance from p to the nearest point of the box.
int64_t box_dist2(Pos p, Pos lo, Pos hi) {
  // Gap along one axis, 0 inside the range: for the range 16..31, v = 13 gives 3, v = 20 gives 0
  // and v = 40 gives 9.
  auto axis = [](int32_t v, int32_t l, int32_t h) -> int64_t {
    return v < l ? int64_t(l) - v : (v > h ? int64_t(v) - h : 0);
  };
  int64_t dx = axis(p.x, lo.x, hi.x), dy = axis(p.y, lo.y, hi.y), dz = axis(p.z, lo.z, hi.z);
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// The radius spans a cube, while nearness is straight-line distance: radius 3 reaches (-3, -3, -3)
// at squared distance 27 but not (0, -4, 0) at 16, which wins once the radius is 4.
std::optional<Pos> Map::find_node_near(Pos center, int radius,
                                       const std::vector<std::string>& names,
                                       bool include_center) const {
  if (radius < 0) return std::nullopt;
  // Searches stay within reach of the map: far positions and huge radii find nothing.
  if (radius > kMaxSearchRadius || !near_map(center)) return std::nullopt;
  const ContentFilter& f = filter_for(names);
  Pos lo = center - Pos{radius, radius, radius}, hi = center + Pos{radius, radius, radius};
  Pos bmin = block_of(lo), bmax = block_of(hi);
  std::optional<Pos> best;
  int64_t best_d = std::numeric_limits<int64_t>::max();
  auto consider = [&](Pos p) {
    if (!include_center && p == center) return;
    int64_t d = dist2(p, center);
    // Nodes arrive block by block, not in position order, so ties need the explicit comparison:
    // lowest z first, then y, then x.
    if (d < best_d || (d == best_d && p < *best)) {
      best_d = d;
      best = p;
    }
  };
  const bool want_ignore = f.wants(CONTENT_IGNORE);
  for (int32_t bz = bmin.z; bz <= bmax.z; ++bz)
    for (int32_t by = bmin.y; by <= bmax.y; ++by)
      for (int32_t bx = bmin.x; bx <= bmax.x; ++bx) {
        Pos bp{bx, by, bz};
        Pos o = block_origin(bp);
        Pos l{std::max(o.x, lo.x), std::max(o.y, lo.y), std::max(o.z, lo.z)};
        Pos h{std::min(o.x + 15, hi.x), std::min(o.y + 15, hi.y), std::min(o.z + 15, hi.z)};
        // Only strictly farther blocks are skipped; one at exactly best_d may still hold a tie
        // that sorts earlier.
        if (box_dist2(center, l, h) > best_d) continue;
        const MapBlock* blk = get_block(bp);
        // An unloaded block counts as full of "ignore", so it is scanned only when that is wanted.
        if (blk ? !block_holds_any(*blk, f) : !want_ignore) continue;
        for (int32_t z = l.z; z <= h.z; ++z)
          for (int32_t y = l.y; y <= h.y; ++y)
            for (int32_t x = l.x; x <= h.x; ++x) {
              content_t c =
                  blk ? blk->node(local_index(x & 15, y & 15, z & 15)).content : CONTENT_IGNORE;
              if (f.wants(c)) consider({x, y, z});
            }
      }
  return best;
}

NodeSearchResult Map::find_nodes_in_area(Pos a, Pos b,
                                         const std::vector<std::string>& names) const {
  return find_in_area(a, b, names, false);
}

NodeSearchResult Map::find_nodes_in_area_under_air(Pos a, Pos b,
                                                   const std::vector<std::string>& names) const {
  return find_in_area(a, b, names, true);
}

// The corners may come in any order. Positions come out sorted by z, y, x, and counts has one
// entry per name, left at zero when the search is refused.
NodeSearchResult Map::find_in_area(Pos a, Pos b, const std::vector<std::string>& names,
                                   bool under_air) const {
  NodeSearchResult out;
  out.counts.assign(names.size(), 0);
  if (!near_map(a) || !near_map(b)) return out;
  const ContentFilter& f = filter_for(names);
  NodeBox box = make_box(a, b);
  Pos bmin = block_of(box.min), bmax = block_of(box.max);
  const size_t nbx = size_t(bmax.x - bmin.x + 1), nby = size_t(bmax.y - bmin.y + 1),
               nbz = size_t(bmax.z - bmin.z + 1);
  if (nbx * nby * nbz > kMaxSearchBlocks) return out;
  const bool want_ignore = f.wants(CONTENT_IGNORE);
  // The shortcut can't serve "ignore", whose matches lie in blocks absent from the table. It is
  // taken while the table is at most twice the box: for 27 block positions, up to 54 loaded
  // blocks.
  if (!want_ignore && blocks_.size() <= 2 * nbx * nby * nbz) {
    // Most searches find no block worth scanning: walking the loaded blocks settles that
    // without a lookup per block position.
    NodeBox bbox{bmin, bmax};
    bool any = false;
    blocks_.for_each_matching(f.table_mask, [&](int64_t key, const MapBlock& blk) {
      any = any || (bbox.contains(block_from_key(key)) && block_holds_any(blk, f));
    });
    if (!any) return out;
  }
  // One pass over the blocks decides which to scan; a block without a wanted content is
  // never looked into.
  struct Entry {
    // Null with scan set stands for an unloaded block whose cells all match "ignore".
    const MapBlock* block;
    bool scan;
  };
  std::vector<Entry> blocks(nbx * nby * nbz);
  bool any = false;
  // x runs fastest here, and the row index below relies on it: with nbx = 3 and nby = 2, block
  // offset (1, 1, 1) is entry (1 * 2 + 1) * 3 + 1 = 10.
  for (size_t k = 0, bz = 0; bz < nbz; ++bz)
    for (size_t by = 0; by < nby; ++by)
      for (size_t bx = 0; bx < nbx; ++bx, ++k) {
        const MapBlock* blk =
            get_block({bmin.x + int32_t(bx), bmin.y + int32_t(by), bmin.z + int32_t(bz)});
        bool scan = blk ? block_holds_any(*blk, f) : want_ignore;
        blocks[k] = {blk, scan};
        any |= scan;
      }
  if (!any) return out;

  // Walking whole rows across blocks, rather than block after block, yields the positions already
  // sorted.
  for (int32_t z = box.min.z; z <= box.max.z; ++z)
    for (int32_t y = box.min.y; y <= box.max.y; ++y) {
      size_t row = (size_t(block_coord(z) - bmin.z) * nby + size_t(block_coord(y) - bmin.y)) * nbx;
      for (int32_t x = box.min.x; x <= box.max.x;) {
        size_t bxi = size_t(block_coord(x) - bmin.x);
        // Last x of the row inside this block: for x from 14 to 17 the segments are 14..15 and
        // 16..17.
        int32_t seg_end = std::min(box.max.x, block_origin({block_coord(x), 0, 0}).x + 15);
        const Entry& e = blocks[row + bxi];
        if (!e.scan) {
          x = seg_end + 1;
          continue;
        }
        for (; x <= seg_end; ++x) {
          content_t c =
              e.block ? e.block->node(local_index(x & 15, y & 15, z & 15)).content : CONTENT_IGNORE;
          if (!f.wants(c)) continue;
          if (under_air) {
            Pos up{x, y + 1, z};
            // Only the top layer needs another block: y = -1 has -1 & 15 = 15, so its upper
            // neighbour y = 0 lies in the next block. If that block is unloaded, the node doesn't
            // count as under air.
            const MapBlock* ub = (y & 15) != 15 ? e.block : get_block(block_of(up));
            if (!ub || ub->node(local_index(up)).content != CONTENT_AIR) continue;
          }
          out.positions.push_back({x, y, z});
          // A node matching several names is listed once but counted under each, so the counts can
          // add up to more than the positions.
          for (size_t k = 0; k < names.size(); ++k) out.counts[k] += f.each[k][c];
        }
      }
    }
  return out;
}

namespace {

// Must be tested before far_outside, whose comparisons are all false for NaN.
bool finite_vec(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Far outside the map everything is unloaded: blocked, at no position worth naming.
bool far_outside(Vec3 v) {
  constexpr double lim = MAP_MAX + 1000.0;
  return std::abs(v.x) > lim || std::abs(v.y) > lim || std::abs(v.z) > lim;
}

// Positions off the map or in unloaded blocks block sight; non-walkable nodes such as water don't.
bool blocks_sight(const Map& map, Pos p) {
  if (!in_map(p)) return true;
  const MapBlock* blk = map.get_block(block_of(p));
  if (!blk) return true;
  content_t c = blk->node(local_index(p)).content;
  return c != CONTENT_AIR && map.features()[c].walkable;
}

}  // namespace

// Tests points step nodes apart, so thin walls can be missed. The negated comparison also sends a
// NaN step to the exact walk.
std::pair<bool, std::optional<Pos>> Map::line_of_sight(Vec3 a, Vec3 b, double step) const {
  // Finer than a quarter node the samples would cost more than walking the cells.
  if (!(step >= 0.25)) return line_of_sight(a, b);
  if (!finite_vec(a) || !finite_vec(b)) return {false, std::nullopt};
  if (far_outside(a) || far_outside(b)) return {false, std::nullopt};
  const Vec3 d = b - a;
  const double len = d.length();
  const Vec3 unit = d.normalized();
  // t is a length in nodes and stops short of len, so b gets its own test below: length 10 with
  // step 2 samples 0, 2, 4, 6 and 8, then the end.
  for (double t = 0; t < len; t += step) {
    Pos p = round_to_node(a + unit * t);
    if (blocks_sight(*this, p)) return {false, p};
  }
  Pos end = round_to_node(b);
  if (blocks_sight(*this, end)) return {false, end};
  return {true, std::nullopt};
}

// Steps from cell to cell, crossing the nearest cell border each time. t runs from 0 at a to 1 at
// b; t_max holds the next crossing per axis, t_delta the distance between crossings.
std::pair<bool, std::optional<Pos>> Map::line_of_sight(Vec3 a, Vec3 b) const {
  if (!finite_vec(a) || !finite_vec(b)) return {false, std::nullopt};
  if (far_outside(a) || far_outside(b)) return {false, std::nullopt};
  auto blocks = [&](Pos p) { return blocks_sight(*this, p); };
  // Walk every cell the segment passes through (cells span n-0.5 .. n+0.5).
  Pos cell = round_to_node(a), end = round_to_node(b);
  if (blocks(cell)) return {false, cell};
  Vec3 d = b - a;
  int step[3];
  double t_max[3], t_delta[3];
  // The half-node shift puts cell borders on whole numbers: x = 2 becomes 2.5, and with dir 8 the
  // first crossing is at 0.5 / 8 = 0.0625, the next 0.125 later.
  const double start[3] = {a.x + 0.5, a.y + 0.5, a.z + 0.5};
  const double dir[3] = {d.x, d.y, d.z};
  int32_t* c[3] = {&cell.x, &cell.y, &cell.z};
  for (int k = 0; k < 3; ++k) {
    if (dir[k] > 0) {
      step[k] = 1;
      t_delta[k] = 1.0 / dir[k];
      t_max[k] = (std::floor(start[k]) + 1 - start[k]) / dir[k];
    } else if (dir[k] < 0) {
      step[k] = -1;
      t_delta[k] = -1.0 / dir[k];
      t_max[k] = (start[k] - std::floor(start[k])) / -dir[k];
    } else {
      // An axis without movement never has the smallest crossing, and the division by zero is
      // avoided.
      step[k] = 0;
      t_delta[k] = t_max[k] = std::numeric_limits<double>::infinity();
    }
  }
  // The exact number of steps plus 3 spare: 13 for ten cells along x. It ends the walk should
  // rounding carry it past the end cell.
  int64_t budget =
      int64_t(std::abs(end.x - cell.x)) + std::abs(end.y - cell.y) + std::abs(end.z - cell.z) + 3;
  while (cell != end && budget-- > 0) {
    // Ties go to the later axis, so an exact diagonal moves one axis at a time, z, then y, then x,
    // and tests the cells between.
    int k = t_max[0] < t_max[1] ? (t_max[0] < t_max[2] ? 0 : 2) : (t_max[1] < t_max[2] ? 1 : 2);
    if (t_max[k] > 1.0) break;
    *c[k] += step[k];
    t_max[k] += t_delta[k];
    if (blocks(cell)) return {false, cell};
  }
  // The walk can stop beside the end cell through rounding; the end is tested regardless.
  if (cell != end && blocks(end)) return {false, end};
  return {true, std::nullopt};
}

}  // namespace engine
