// Bulk buffers and full light computation of the Map.
#include "engine/map/map_buffer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/map/map.h"
#include "engine/map/node_rows.h"

namespace engine {

namespace {

// Larger reads are refused (an empty buffer): 2^27 cells already take half a gigabyte.
constexpr size_t kMaxBufferCells = size_t(1) << 27;
// Content count changes of one block, gathered while its rows are written and applied once:
// a handful of contents change in a write, and a linear search over them costs less than
// keeping the block's sorted counts exact cell by cell. Consecutive rows mostly change from
// and to the same contents, so each side keeps a run that reaches the table only when its
// content changes.
class CountDelta {
 public:
  // counted_again: skip the gathering and count the block again at the end.
  explicit CountDelta(bool counted_again) : overflow_(counted_again) {}
  bool counted_again() const { return overflow_; }
  // A row's changed cells (bits of `mask`), old and new.
  void add_row(const void* old_row, const Node* new_row, uint32_t mask) {
    // Past this many rows, counting the whole block again at the end costs less.
    if (overflow_ || ++rows_ > kMaxRows) {
      overflow_ = true;
      return;
    }
    add_side(runs_[0], old_row, mask);
    add_side(runs_[1], new_row, mask);
  }
  void add_cell(content_t old_c, content_t new_c) {
    if (overflow_) return;
    add_to_run(runs_[0], old_c, 1);
    add_to_run(runs_[1], new_c, 1);
  }
  void apply(MapBlock& b) {
    flush(runs_[0]);
    flush(runs_[1]);
    if (overflow_) {
      // Counted when next asked for: a write that changes this much is often followed by
      // another before anything looks.
      b.mark_counts_stale();
      return;
    }
    for (int k = 0; k < size_; ++k) b.adjust_count(c_[k], d_[k]);
  }

 private:
  struct Run {
    int sign;  // -1: cells that held c, 1: cells that now hold it
    content_t c = 0;
    int n = 0;
  };
  void add(content_t c, int n) {
    for (int k = 0; k < size_; ++k)
      if (c_[k] == c) {
        d_[k] += n;
        return;
      }
    if (size_ == kSlots) {
      overflow_ = true;  // too varied: the block is counted again instead
      return;
    }
    c_[size_] = c;
    d_[size_++] = n;
  }
  void flush(Run& r) {
    if (r.n) add(r.c, r.sign * r.n);
    r.n = 0;
  }
  void add_to_run(Run& r, content_t c, int n) {
    if (r.c != c) {
      flush(r);
      r.c = c;
    }
    r.n += n;
  }
  // Each content the masked cells hold takes one pass, whatever its number of cells.
  void add_side(Run& r, const void* row, uint32_t mask) {
    const auto* bytes = static_cast<const unsigned char*>(row);
    while (mask) {
      Node n;
      std::memcpy(&n, bytes + 4 * std::countr_zero(mask), sizeof n);
      const uint32_t same = rows::content_bits(row, n.content) & mask;
      add_to_run(r, n.content, rows::popcount16(same));
      mask &= ~same;
    }
  }

  static constexpr int kSlots = 16;
  static constexpr int kMaxRows = 96;
  int rows_ = 0;
  Run runs_[2] = {{-1}, {1}};
  content_t c_[kSlots];
  int d_[kSlots];
  int size_ = 0;
  bool overflow_;
};

struct BlockRange {
  Pos min, max;
};
BlockRange blocks_covering(const VoxelArea& a) {
  return {block_of(a.min), block_of(a.max)};
}

// Every cell of the block's part of the buffer to one node.
void fill_block_cells(Pos bp, Node n, MapBuffer& buf) {
  const VoxelArea& a = buf.area();
  const Pos o = block_origin(bp);
  for (int z = 0; z < BLOCK_SIZE; ++z)
    for (int y = 0; y < BLOCK_SIZE; ++y) {
      size_t i = a.index(o.x, o.y + y, o.z + z);
      std::fill_n(buf.content().data() + i, BLOCK_SIZE, n.content);
      std::fill_n(buf.light().data() + i, BLOCK_SIZE, n.light);
      std::fill_n(buf.state().data() + i, BLOCK_SIZE, n.state);
    }
}

// Copies one block into the buffer (the block lies fully inside the area).
void copy_in(const MapBlock& b, MapBuffer& buf) {
  if (b.flat()) {
    fill_block_cells(b.pos(), b.flat_node(), buf);
    return;
  }
  const VoxelArea& a = buf.area();
  const Node* src = b.nodes();
  content_t* c = buf.content().data();
  uint8_t* l = buf.light().data();
  uint8_t* s = buf.state().data();
  const Pos o = b.origin();
  const size_t ys = a.ystride(), zs = a.zstride();
  const size_t base = a.index(o);
  for (int z = 0; z < BLOCK_SIZE; ++z)
    for (int y = 0; y < BLOCK_SIZE; ++y) {
      size_t i = base + size_t(y) * ys + size_t(z) * zs;
      rows::split(src + local_index(0, y, z), c + i, l + i, s + i);
    }
}

// Cells of a block that exists nowhere read "ignore".
void fill_ignore(Pos bp, MapBuffer& buf) {
  fill_block_cells(bp, Node{CONTENT_IGNORE, 0, 0}, buf);
}

// Whether writing the buffer's part [lo, hi] over a flat block would change any cell.
bool changes_flat(const MapBlock& b, const MapBuffer& buf, Pos lo, Pos hi, bool keep_light) {
  const VoxelArea& a = buf.area();
  const Node f = b.flat_node();
  const content_t* c = buf.content().data();
  const uint8_t* l = buf.light().data();
  const uint8_t* s = buf.state().data();
  for (int32_t z = lo.z; z <= hi.z; ++z)
    for (int32_t y = lo.y; y <= hi.y; ++y) {
      size_t i = a.index(lo.x, y, z);
      for (int32_t x = lo.x; x <= hi.x; ++x, ++i) {
        if (c[i] == CONTENT_IGNORE) continue;
        if (c[i] != f.content || s[i] != f.state || (!keep_light && l[i] != f.light)) return true;
      }
    }
  return false;
}

}  // namespace

MapBuffer Map::read_buffer(Pos a, Pos b, bool create_missing) {
  MapBuffer buf;
  read_buffer_into(buf, a, b, create_missing);
  return buf;
}

void Map::read_buffer_into(MapBuffer& buf, Pos a, Pos b, bool create_missing) {
  VoxelArea req(a, b);
  Pos bmin = block_of(req.min), bmax = block_of(req.max);
  VoxelArea area(block_origin(bmin), block_origin(bmax) + Pos{15, 15, 15});
  if (area.volume() > kMaxBufferCells) {
    buf.reshape(VoxelArea());
    return;
  }
  buf.reshape(area);
  for (int32_t bz = bmin.z; bz <= bmax.z; ++bz)
    for (int32_t by = bmin.y; by <= bmax.y; ++by)
      for (int32_t bx = bmin.x; bx <= bmax.x; ++bx) {
        Pos bp{bx, by, bz};
        MapBlock* blk = load_block(bp);
        if (!blk && create_missing) blk = create_block(bp);
        if (blk)
          copy_in(*blk, buf);
        else
          fill_ignore(bp, buf);
      }
}

size_t Map::write_buffer(const MapBuffer& buf, const BufferWriteOptions& opt) {
  const VoxelArea& a = buf.area();
  if (a.empty() || buf.content().size() != a.volume() || buf.light().size() != a.volume() ||
      buf.state().size() != a.volume())
    return 0;
  const content_t* c = buf.content().data();
  const uint8_t* l = buf.light().data();
  const uint8_t* s = buf.state().data();
  std::vector<LightChange> relight;
  std::vector<std::pair<Pos, Node>> told;  // position and old node of changed cells
  size_t changed = 0;
  bool recount_next = false;
  const size_t ystride = a.ystride(), cells = a.volume();
  BlockRange br = blocks_covering(a);
  for (int32_t bz = br.min.z; bz <= br.max.z; ++bz)
    for (int32_t by = br.min.y; by <= br.max.y; ++by)
      for (int32_t bx = br.min.x; bx <= br.max.x; ++bx) {
        MapBlock* blk = get_block({bx, by, bz});
        if (!blk) continue;  // unloaded since the read: its cells cannot be written
        const Pos o = blk->origin();
        // The part of the block inside the area.
        Pos lo{std::max(o.x, a.min.x), std::max(o.y, a.min.y), std::max(o.z, a.min.z)};
        Pos hi{std::min(o.x + 15, a.max.x), std::min(o.y + 15, a.max.y),
               std::min(o.z + 15, a.max.z)};
        // A flat block keeps no node array unless the buffer really changes it.
        if (blk->flat() && !changes_flat(*blk, buf, lo, hi, opt.update_light)) continue;
        Node* nodes = blk->nodes_mut();
        bool any = false;
        CountDelta delta(recount_next);
        const bool full_rows = lo.x == o.x && hi.x == o.x + 15;
        const bool per_cell = (opt.notify && !sinks_.empty()) || opt.update_light;
        for (int32_t z = lo.z; z <= hi.z; ++z) {
          size_t row_i = a.index(lo.x, lo.y, z);
          auto row_li = uint16_t(local_index(Pos{lo.x, lo.y, z}));
          for (int32_t y = lo.y; y <= hi.y; ++y, row_i += ystride, row_li += BLOCK_SIZE) {
            size_t i = row_i;
            uint16_t li = row_li;
            if (full_rows) {
              // A whole row at once unless it holds "ignore"; single cells only where
              // something must be told. The buffer's rows of one block lie a buffer row
              // apart, too far for the hardware to fetch them ahead.
              if (const size_t ahead = i + 2 * ystride; ahead < cells) {
                __builtin_prefetch(c + ahead);
                __builtin_prefetch(l + ahead);
                __builtin_prefetch(s + ahead);
              }
              Node* cur = nodes + li;
              rows::RowBuf old;
              rows::RowChange ch =
                  rows::store_row(c + i, l + i, s + i, cur, opt.update_light, old.bytes);
              if (!ch.ignore) {
                if (!ch.any) continue;
                changed += size_t(rows::popcount16(ch.cs));
                if (ch.content) delta.add_row(old.bytes, cur, ch.content);
                if (per_cell && ch.cs) {
                  for (uint32_t m = ch.cs; m; m &= m - 1) {
                    const int x = std::countr_zero(m);
                    Pos p{o.x + x, y, z};
                    Node was = old.get(x);
                    if (opt.notify && !sinks_.empty()) told.push_back({p, was});
                    if (opt.update_light && (ch.content >> x & 1)) {
                      uint8_t was_bits = features_.light_bits(was.content);
                      if (features_.light_bits(cur[x].content) != was_bits)
                        relight.push_back({p, was_bits});
                    }
                  }
                }
                any = true;
                continue;
              }
            }
            for (int32_t x = lo.x; x <= hi.x; ++x, ++i, ++li) {
              if (c[i] == CONTENT_IGNORE) continue;
              Node& cur = nodes[li];
              Node nn{c[i], opt.update_light ? cur.light : l[i], s[i]};
              if (nn == cur) continue;
              any = true;
              if (nn.content != cur.content || nn.state != cur.state) {
                Pos p{x, y, z};
                ++changed;
                if (opt.notify && !sinks_.empty()) told.push_back({p, cur});
                if (nn.content != cur.content) {
                  delta.add_cell(cur.content, nn.content);
                  if (opt.update_light) {
                    uint8_t was_bits = features_.light_bits(cur.content);
                    if (features_.light_bits(nn.content) != was_bits)
                      relight.push_back({p, was_bits});
                  }
                }
              }
              cur = nn;
            }
          }
        }
        delta.apply(*blk);
        // Neighbouring blocks of one write tend to change alike: when this one was counted
        // again, the next one is too, without gathering first.
        recount_next = delta.counted_again();
        if (any) blk->mark_modified(opt.reason);
      }
  if (!relight.empty()) light_->update(relight);
  if (!told.empty()) {
    auto sinks = sinks_;
    for (auto& [p, old] : told) {
      Node now = get_node_or_ignore(p);
      for (MapChangeSink* sk : sinks) sk->node_changed(p, old, now);
    }
  }
  return changed;
}

void Map::read_cells_into(MapBuffer& buf, Pos a, Pos b) {
  VoxelArea area(a, b);
  if (area.volume() > kMaxBufferCells) {
    buf.reshape(VoxelArea());
    return;
  }
  buf.reshape(area);
  content_t* c = buf.content().data();
  uint8_t* l = buf.light().data();
  uint8_t* s = buf.state().data();
  const size_t ys = area.ystride();
  BlockRange br = blocks_covering(area);
  for (int32_t bz = br.min.z; bz <= br.max.z; ++bz)
    for (int32_t by = br.min.y; by <= br.max.y; ++by)
      for (int32_t bx = br.min.x; bx <= br.max.x; ++bx) {
        const MapBlock* blk = load_block({bx, by, bz});
        const Pos o = block_origin({bx, by, bz});
        Pos lo{std::max(o.x, area.min.x), std::max(o.y, area.min.y), std::max(o.z, area.min.z)};
        Pos hi{std::min(o.x + 15, area.max.x), std::min(o.y + 15, area.max.y),
               std::min(o.z + 15, area.max.z)};
        const int32_t n = hi.x - lo.x + 1;
        for (int32_t z = lo.z; z <= hi.z; ++z) {
          size_t i = area.index(lo.x, lo.y, z);
          for (int32_t y = lo.y; y <= hi.y; ++y, i += ys) {
            if (!blk || blk->flat()) {
              const Node f = blk ? blk->flat_node() : Node{CONTENT_IGNORE, 0, 0};
              std::fill_n(c + i, n, f.content);
              std::fill_n(l + i, n, f.light);
              std::fill_n(s + i, n, f.state);
              continue;
            }
            const Node* src = blk->nodes() + local_index(Pos{lo.x, y, z});
            if (n == BLOCK_SIZE) {
              rows::split(src, c + i, l + i, s + i);
              continue;
            }
            for (int32_t x = 0; x < n; ++x) {
              c[i + size_t(x)] = src[x].content;
              l[i + size_t(x)] = src[x].light;
              s[i + size_t(x)] = src[x].state;
            }
          }
        }
      }
}

void Map::compute_light(Pos a, Pos b, bool sky_above) {
  VoxelArea box(a, b);
  // The box and the one-node shell around it, all the computation reads, into a buffer kept
  // for the next computation.
  Pos lo = box.min - Pos{1, 1, 1}, hi = box.max + Pos{1, 1, 1};
  MapBuffer& buf = light_buffer_;
  read_cells_into(buf, lo, hi);
  if (buf.area().empty()) return;
  compute_buffer_light(buf, box, features_, sky_above, light_->scratch());

  // Write the box's light into its blocks.
  std::vector<Pos> faces;
  Pos bmin = block_of(box.min), bmax = block_of(box.max);
  const VoxelArea& ba = buf.area();
  for (int32_t bz = bmin.z; bz <= bmax.z; ++bz)
    for (int32_t by = bmin.y; by <= bmax.y; ++by)
      for (int32_t bx = bmin.x; bx <= bmax.x; ++bx) {
        MapBlock* blk = get_block({bx, by, bz});
        if (!blk) continue;
        const Pos o = blk->origin();
        Pos l{std::max(o.x, box.min.x), std::max(o.y, box.min.y), std::max(o.z, box.min.z)};
        Pos h{std::min(o.x + 15, box.max.x), std::min(o.y + 15, box.max.y),
              std::min(o.z + 15, box.max.z)};
        const bool whole = l == o && h == o + Pos{15, 15, 15};
        bool any = false;
        if (whole && blk->flat()) {
          // A flat block lit alike everywhere stays flat.
          const uint8_t first = buf.light()[ba.index(l)];
          bool same = true;
          for (int32_t z = l.z; z <= h.z && same; ++z)
            for (int32_t y = l.y; y <= h.y && same; ++y) {
              const uint8_t* row = buf.light().data() + ba.index(l.x, y, z);
              same = std::all_of(row, row + BLOCK_SIZE, [first](uint8_t v) { return v == first; });
            }
          if (same) {
            Node f = blk->flat_node();
            if (f.light != first) {
              f.light = first;
              blk->fill_all(f);
              blk->mark_modified(MOD_LIGHT);
            }
            blk->light_computed = true;
            continue;
          }
        }
        for (int32_t z = l.z; z <= h.z; ++z)
          for (int32_t y = l.y; y <= h.y; ++y) {
            size_t i = ba.index(l.x, y, z);
            for (int32_t x = l.x; x <= h.x; ++x, ++i) {
              uint16_t li = local_index(Pos{x, y, z});
              uint8_t nl = buf.light()[i];
              if (blk->node(li).light != nl) {
                blk->set_light(li, nl);
                any = true;
              }
            }
          }
        if (any) blk->mark_modified(MOD_LIGHT);
        if (whole) blk->light_computed = true;
      }
  // Light leaving the box brightens loaded cells around it.
  for (int32_t z = box.min.z; z <= box.max.z; ++z)
    for (int32_t y = box.min.y; y <= box.max.y; ++y)
      for (int32_t x = box.min.x; x <= box.max.x; ++x) {
        bool face = x == box.min.x || x == box.max.x || y == box.min.y || y == box.max.y ||
                    z == box.min.z || z == box.max.z;
        if (!face) {
          x = box.max.x - 1;  // jump to the far face of this row
          continue;
        }
        uint8_t lv = buf.light()[ba.index(x, y, z)];
        if ((lv & 0x0f) > 1 || (lv >> 4) > 1) faces.push_back({x, y, z});
      }
  light_->spread_from(faces);
}

}  // namespace engine
