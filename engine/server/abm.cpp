#include "engine/server/abm.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <map>

#include "engine/content/registry.h"
#include "engine/core/random.h"
#include "engine/map/block.h"
#include "engine/map/map.h"
#include "engine/map/node_rows.h"
#include "engine/objects/objects.h"
#include "engine/server/callbacks.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

std::string what_ran(std::string_view kind, const std::string& label, Pos p) {
  std::string s(kind);
  s += " \"";
  s += label;
  s += "\" at ";
  s += pos_to_string(p);
  return s;
}

// The chance of one catch-up run standing for `intervals` missed ones.
int scaled_chance(int chance, double intervals) {
  if (chance <= 1 || intervals <= 1) return std::max(chance, 1);
  double c = double(chance) / intervals;
  return c < 1 ? 1 : int(c);
}

// The matching cells passed over before the next one an action with this chance runs on:
// geometric, so that each cell still comes up with 1 in `chance` on its own, with one draw
// per hit instead of one per cell.
int64_t draw_skip(Random& rng, int chance) {
  if (chance <= 1) return 0;
  double u = 1.0 - rng.next_double();  // (0, 1]
  double k = std::floor(std::log(u) / std::log1p(-1.0 / double(chance)));
  return k < 1e15 ? int64_t(k) : int64_t(1e15);
}

// A block's turn within every interval, spread evenly over the block positions.
uint32_t turn_of(Pos bp) {
  uint64_t h = uint64_t(block_key(bp)) + 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
  return uint32_t((h ^ (h >> 31)) >> 32);
}

int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// How many turns at offset + n * interval (n >= 0) lie in (from, to].
int64_t turns_in(int64_t from, int64_t to, uint32_t offset, int64_t interval) {
  auto upto = [&](int64_t t) {  // turns at or before t
    return t < int64_t(offset) ? 0 : floor_div(t - int64_t(offset), interval) + 1;
  };
  return upto(to) - upto(from);
}

}  // namespace

// ---- ContentSet ----

void ContentSet::clear() {
  for (content_t c : ids_) member_[c] = 0;
  ids_.clear();
}

void ContentSet::add(content_t c) {
  if (c >= member_.size()) member_.resize(size_t(c) + 1, 0);
  if (member_[c]) return;
  member_[c] = 1;
  ids_.insert(std::lower_bound(ids_.begin(), ids_.end(), c), c);
}

void ContentSet::resolve(const Registry& reg, const std::vector<std::string>& names) {
  member_.assign(reg.node_count(), 0);
  ids_.clear();
  for (const std::string& name : names) {
    if (name.rfind("group:", 0) == 0) {
      std::string_view group = std::string_view(name).substr(6);
      for (size_t i = 0; i < reg.node_count(); ++i)
        if (group_of(reg.node(content_t(i)).groups, group) != 0) add(content_t(i));
      continue;
    }
    content_t c = reg.id(name);
    if (c == CONTENT_UNKNOWN && name != reg.name(CONTENT_UNKNOWN)) continue;  // not a node
    add(c);
  }
}

// ---- AbmRunner ----

void AbmRunner::resolve(const Registry& reg) {
  any_wanted_.clear();
  for (Entry& e : defs_) {
    e.wanted.resolve(reg, e.def.nodenames);
    e.neighbors.resolve(reg, e.def.neighbors);
    for (content_t c : e.wanted.ids()) any_wanted_.add(c);
  }
  // Contents wanted (or wanted around) by the same actions share a bit of the block table's
  // masks, one bit for each such set, so that an action's mask test lets no block through
  // that holds none of its contents (with the ids' own bits, blocks of common terrain passed
  // the tests of most actions) and the blocks around are tested by their masks alone. The
  // contents no action wants share the bits left.
  std::map<std::vector<size_t>, unsigned> bit_of_set;
  std::vector<unsigned> set_of(reg.node_count(), ~0u);
  std::vector<size_t> wanting;
  for (size_t c = 0; c < set_of.size(); ++c) {
    wanting.clear();
    for (size_t i = 0; i < defs_.size(); ++i) {
      if (defs_[i].wanted.contains(content_t(c))) wanting.push_back(2 * i);
      if (defs_[i].neighbors.contains(content_t(c))) wanting.push_back(2 * i + 1);
    }
    if (wanting.empty()) continue;
    auto [it, added] = bit_of_set.try_emplace(wanting, unsigned(bit_of_set.size()));
    set_of[c] = it->second;
  }
  // Past 56 sets they share bits, which only lets more blocks through.
  const unsigned set_bits = std::clamp(unsigned(bit_of_set.size()), 1u, 56u);
  std::vector<uint8_t> bits(set_of.size());
  for (size_t c = 0; c < bits.size(); ++c)
    bits[c] = uint8_t(set_of[c] != ~0u ? set_of[c] % set_bits : set_bits + c % (64 - set_bits));
  content_bits_ = ContentBits(std::move(bits), set_bits);
  for (Entry& e : defs_) {
    e.wanted_bits = e.neighbor_bits = 0;
    for (content_t c : e.wanted.ids()) e.wanted_bits |= content_bits_.bit(c);
    for (content_t c : e.neighbors.ids()) e.neighbor_bits |= content_bits_.bit(c);
  }
  bits_given_ = false;
  resolved_ = true;
}

void AbmRunner::ready(World& w) {
  if (!resolved_) resolve(*w.impl().registry);
  // The masks the actions test are made in these bits from now on.
  if (!bits_given_) {
    w.impl().map->set_content_bits(content_bits_);
    bits_given_ = true;
  }
}

void AbmRunner::order_blocks(const std::vector<Pos>& blocks, uint64_t version) {
  if (version == turns_version_ && blocks.size() == turns_size_) return;
  turns_version_ = version;
  turns_size_ = blocks.size();
  auto by_turn = [](const Turn& a, const Turn& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.block < b.block;
  };
  new_keys_.clear();
  for (Pos bp : blocks) new_keys_.push_back(block_key(bp));
  const bool strictly_ascending = std::adjacent_find(new_keys_.begin(), new_keys_.end(),
                                                     std::greater_equal<>()) == new_keys_.end();
  // The active set changes by a few blocks as a player crosses into another one: the turns of
  // the blocks that stay are kept in order and those that came are merged in, instead of
  // sorting the whole set again (1.5 ms at fifty players).
  if (strictly_ascending && ordered_) {
    came_.clear();
    went_.clear();
    std::set_difference(new_keys_.begin(), new_keys_.end(), keys_.begin(), keys_.end(),
                        std::back_inserter(came_));
    std::set_difference(keys_.begin(), keys_.end(), new_keys_.begin(), new_keys_.end(),
                        std::back_inserter(went_));
    if (!went_.empty())
      std::erase_if(turns_, [&](const Turn& t) {
        return std::binary_search(went_.begin(), went_.end(), block_key(t.block));
      });
    const size_t kept = turns_.size();
    for (int64_t key : came_) {
      Pos bp = block_from_key(key);
      turns_.push_back({turn_of(bp), bp});
    }
    std::sort(turns_.begin() + ptrdiff_t(kept), turns_.end(), by_turn);
    std::inplace_merge(turns_.begin(), turns_.begin() + ptrdiff_t(kept), turns_.end(), by_turn);
  } else {
    turns_.clear();
    turns_.reserve(blocks.size());
    for (Pos bp : blocks) turns_.push_back({turn_of(bp), bp});
    std::sort(turns_.begin(), turns_.end(), by_turn);
  }
  ordered_ = strictly_ascending;
  keys_.swap(new_keys_);
}

void AbmRunner::run(World& w, double dtime, const std::vector<Pos>& blocks,
                    uint64_t blocks_version) {
  ready(w);
  if (!std::isfinite(dtime) || dtime < 0) dtime = 0;
  group_count_ = 0;
  for (size_t i = 0; i < defs_.size(); ++i) {
    Entry& e = defs_[i];
    if (!e.def.action || e.wanted.empty()) continue;
    double interval = std::isfinite(e.def.interval) && e.def.interval > 0 ? e.def.interval : 0;
    bool every_step = interval == 0;
    int64_t from = 0, to = 0;
    if (!every_step) {
      // Far more than any step stands for; keeps the clock clear of overflow.
      double span = std::min(dtime / interval, 1e6) * double(kInterval);
      from = e.phase;
      to = from + int64_t(std::llround(span));
      e.phase = to;
      if (to < 0 || to == from) continue;
    }
    Group* g = nullptr;
    for (size_t k = 0; k < group_count_ && !g; ++k)
      if (groups_[k].every_step == every_step && groups_[k].from == from && groups_[k].to == to)
        g = &groups_[k];
    if (!g) {
      if (group_count_ == groups_.size()) groups_.emplace_back();
      g = &groups_[group_count_++];
      g->from = from;
      g->to = to;
      g->every_step = every_step;
      g->actions.clear();
      g->wanted.clear();
      g->mask = 0;
    }
    g->actions.push_back(i);
    for (content_t c : e.wanted.ids()) g->wanted.add(c);
    g->mask |= e.wanted_bits;
  }
  if (group_count_ == 0) return;
  order_blocks(blocks, blocks_version);
  for (size_t k = 0; k < group_count_; ++k) run_group(w, groups_[k]);
}

void AbmRunner::run_group(World& w, Group& g) {
  if (turns_.empty()) return;
  if (g.every_step || g.to - g.from >= kInterval) {
    // The step spans a whole interval: every block, the long ones standing for more turns.
    for (const Turn& t : turns_) {
      int64_t n = g.every_step ? 1 : turns_in(g.from, g.to, t.offset, kInterval);
      visit(w, t.block, g, std::max<int64_t>(n, 1));
    }
    return;
  }
  // The turns in (from, to], at most one per block: one or two ranges of offsets.
  int64_t first = std::max<int64_t>(g.from + 1, 0), last = g.to;
  if (first > last) return;
  auto range = [&](uint32_t lo, uint32_t hi) {
    auto it = std::lower_bound(turns_.begin(), turns_.end(), lo,
                               [](const Turn& t, uint32_t v) { return t.offset < v; });
    for (; it != turns_.end() && it->offset <= hi; ++it) visit(w, it->block, g, 1);
  };
  auto lo = uint32_t(first & (kInterval - 1)), hi = uint32_t(last & (kInterval - 1));
  if (floor_div(first, kInterval) == floor_div(last, kInterval)) {
    range(lo, hi);
  } else {
    range(lo, uint32_t(kInterval - 1));
    range(0, hi);
  }
}

bool AbmRunner::neighbours_may_hold(const World& w, Pos blockpos, const Entry& e) {
  if (!around_known_) {
    // The masks in the table's slots: the blocks themselves are not read.
    const Map& map = *w.impl().map;
    int k = 0;
    around_loaded_ = 0;
    for (int dz = -1; dz <= 1; ++dz)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx, ++k)
          if (map.table_mask(blockpos + Pos{dx, dy, dz}, around_[k])) around_loaded_ |= 1u << k;
    around_known_ = true;
  }
  const bool wants_ignore = e.neighbors.contains(CONTENT_IGNORE);
  for (int k = 0; k < 27; ++k) {
    if (!(around_loaded_ >> k & 1)) {
      if (wants_ignore) return true;  // unloaded cells read "ignore"
      continue;
    }
    if (around_[k] & e.neighbor_bits) return true;
  }
  return false;
}

void AbmRunner::visit(World& w, Pos bp, const Group& g, int64_t turns) {
  const MapBlock* b = w.impl().map->get_block_holding(bp, g.mask);
  if (!b) return;
  bool any = false;
  for (size_t k = 0, n = b->content_kinds(); k < n && !any; ++k)
    any = g.wanted.contains(b->content_at(k));
  if (!any) return;
  due_.clear();
  chances_.clear();
  near_.clear();
  around_known_ = false;
  // Nothing can fire when every action wants neighbours that none of the 27 blocks around
  // holds: the block is left at once.
  bool can_fire = false;
  for (size_t i : g.actions) {
    Entry& e = defs_[i];
    due_.push_back(i);
    // A step longer than the interval counts as the runs it stood for when catching up.
    chances_.push_back(e.def.catch_up ? scaled_chance(e.def.chance, double(turns))
                                      : std::max(e.def.chance, 1));
    int8_t near = -1;
    if (!can_fire) {
      near = e.neighbors.empty() || neighbours_may_hold(w, bp, e) ? 1 : 0;
      can_fire = near == 1;
    }
    near_.push_back(near);
  }
  if (!can_fire) return;
  // Each action carries its skip from block to block; a scaled chance draws one of its own.
  Random& rng = *w.impl().random;
  skips_.resize(due_.size());
  for (size_t k = 0; k < due_.size(); ++k) {
    Entry& e = defs_[due_[k]];
    if (chances_[k] != std::max(e.def.chance, 1)) {
      skips_[k] = draw_skip(rng, chances_[k]);
      continue;
    }
    if (e.skip < 0) e.skip = draw_skip(rng, chances_[k]);
    skips_[k] = e.skip;
  }
  scan_block(w, bp);
  for (size_t k = 0; k < due_.size(); ++k) {
    Entry& e = defs_[due_[k]];
    if (chances_[k] == std::max(e.def.chance, 1)) e.skip = skips_[k];
  }
}

void AbmRunner::catch_up(World& w, Pos blockpos, double dtime_unloaded) {
  ready(w);
  if (!std::isfinite(dtime_unloaded) || dtime_unloaded <= 0) return;
  due_.clear();
  chances_.clear();
  near_.clear();
  due_wanted_.clear();
  around_known_ = false;
  for (size_t i = 0; i < defs_.size(); ++i) {
    Entry& e = defs_[i];
    if (!e.def.catch_up || !e.def.action || e.wanted.empty()) continue;
    if (!std::isfinite(e.def.interval) || e.def.interval <= 0) continue;
    double intervals = std::floor(dtime_unloaded / e.def.interval);
    if (intervals < 1) continue;
    due_.push_back(i);
    chances_.push_back(scaled_chance(e.def.chance, intervals));
    near_.push_back(-1);
    for (content_t c : e.wanted.ids()) due_wanted_.add(c);
  }
  if (due_.empty()) return;
  const MapBlock* b = w.impl().map->get_block(blockpos);
  if (!b) return;
  for (size_t k = 0, n = b->content_kinds(); k < n; ++k)
    if (due_wanted_.contains(b->content_at(k))) {
      Random& rng = *w.impl().random;
      skips_.resize(due_.size());
      for (size_t i = 0; i < due_.size(); ++i) skips_[i] = draw_skip(rng, chances_[i]);
      scan_block(w, blockpos);
      return;
    }
}

bool AbmRunner::has_neighbor(const World& w, const MapBlock& b, uint16_t index,
                             const ContentSet& set) const {
  Pos l = local_pos(index);
  bool inside = l.x > 0 && l.x < BLOCK_SIZE - 1 && l.y > 0 && l.y < BLOCK_SIZE - 1 && l.z > 0 &&
                l.z < BLOCK_SIZE - 1;
  Pos p = b.origin() + l;
  const Map& map = *w.impl().map;
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dy == 0 && dz == 0) continue;
        content_t c = inside ? b.node(local_index(l.x + dx, l.y + dy, l.z + dz)).content
                             : map.get_node_or_ignore(p + Pos{dx, dy, dz}).content;
        if (set.contains(c)) return true;
      }
  return false;
}

void AbmRunner::block_ids(const MapBlock& b) {
  picks_.resize(due_.size());
  row_ids_.clear();
  row_counts_.clear();
  for (size_t k = 0; k < due_.size(); ++k) {
    picks_[k].clear();
    const ContentSet& want = defs_[due_[k]].wanted;
    for (size_t i = 0, n = b.content_kinds(); i < n; ++i) {
      content_t c = b.content_at(i);
      if (!want.contains(c)) continue;
      auto at = std::find(row_ids_.begin(), row_ids_.end(), c);
      picks_[k].push_back(uint16_t(at - row_ids_.begin()));
      if (at == row_ids_.end()) {
        row_ids_.push_back(c);
        row_counts_.push_back(b.count_at(i));
      }
    }
  }
  row_bits_.resize(row_ids_.size());
}

void AbmRunner::scan_block(World& w, Pos blockpos) {
  Map& map = *w.impl().map;
  Random& rng = *w.impl().random;
  const ObjectManager* objects = w.impl().objects.get();
  const MapBlock* b = map.get_block(blockpos);
  if (!b) return;
  Pos origin = block_origin(blockpos);
  int count = -1, wider = -1;
  const size_t nd = due_.size();
  row_masks_.resize(nd);
  block_ids(*b);
  // A block where no action's next hit falls is passed over whole, its matching cells (from
  // the block's content counts) counted off each action's skip.
  bool block_hit = false;
  block_cells_.assign(nd, 0);
  for (size_t k = 0; k < nd; ++k) {
    if (picks_[k].empty()) continue;
    const Entry& e = defs_[due_[k]];
    if (!e.neighbors.empty() && near_[k] < 0)
      near_[k] = neighbours_may_hold(w, blockpos, e) ? 1 : 0;
    if (!e.neighbors.empty() && near_[k] != 1) continue;
    for (uint16_t j : picks_[k]) block_cells_[k] += row_counts_[j];
    block_hit = block_hit || skips_[k] < block_cells_[k];
  }
  if (!block_hit) {
    for (size_t k = 0; k < nd; ++k) skips_[k] -= block_cells_[k];
    return;
  }
  // Row by row: a row where no action's next hit falls is passed over as a whole, its
  // matching cells counted off each action's skip; only a row holding a hit is walked cell
  // by cell, the actions in turn for each cell.
  for (int r = 0; r < BLOCK_VOLUME / 16; ++r) {
    // Each wanted content's cells in the row, once for all actions: a row without any leaves
    // every skip as it is.
    uint32_t any = 0;
    for (size_t j = 0; j < row_ids_.size(); ++j) {
      row_bits_[j] = b->flat() ? 0xffff : rows::content_bits(b->nodes() + 16 * r, row_ids_[j]);
      any |= row_bits_[j];
    }
    if (!any) continue;
    bool hit = false;
    for (size_t k = 0; k < nd; ++k) {
      const Entry& e = defs_[due_[k]];
      uint32_t m = 0;
      if (!picks_[k].empty()) {
        if (!e.neighbors.empty() && near_[k] < 0)
          near_[k] = neighbours_may_hold(w, blockpos, e) ? 1 : 0;
        if (e.neighbors.empty() || near_[k] == 1)
          for (uint16_t j : picks_[k]) m |= row_bits_[j];
      }
      row_masks_[k] = m;
      if (skips_[k] < rows::popcount16(m)) hit = true;
    }
    if (!hit) {
      for (size_t k = 0; k < nd; ++k) skips_[k] -= rows::popcount16(row_masks_[k]);
      continue;
    }
    // Only the actions whose next hit falls in this row walk it; the others pass it whole,
    // until an action runs: from then on any cell may hold other contents, and all walk.
    uint32_t cells = 0;
    walk_.assign(nd, 0);
    for (size_t k = 0; k < nd; ++k) {
      if (skips_[k] < rows::popcount16(row_masks_[k])) {
        walk_[k] = 1;
        cells |= row_masks_[k];
      } else {
        skips_[k] -= rows::popcount16(row_masks_[k]);
      }
    }
    bool ran = false;
    for (int x = 0; x < 16; ++x) {
      if (!ran && !(cells >> x & 1)) continue;
      auto idx = uint16_t(16 * r + x);
      for (size_t k = 0; k < nd; ++k) {
        if (!ran && !walk_[k]) continue;
        Entry& e = defs_[due_[k]];
        // Read again for every action: an earlier one may have changed the node.
        Node n = b->node(idx);
        if (!e.wanted.contains(n.content)) continue;
        if (!e.neighbors.empty()) {
          if (near_[k] < 0) near_[k] = neighbours_may_hold(w, blockpos, e) ? 1 : 0;
          if (near_[k] == 0) continue;
        }
        // The chance first: the neighbour test costs more than the draw.
        if (skips_[k] > 0) {
          --skips_[k];
          continue;
        }
        skips_[k] = draw_skip(rng, chances_[k]);
        if (!e.neighbors.empty() && !has_neighbor(w, *b, idx, e.neighbors)) continue;
        if (count < 0) {
          count = objects ? objects->count_in_block(blockpos) : 0;
          wider = objects ? objects->count_around_block(blockpos) : 0;
        }
        Pos p = origin + local_pos(idx);
        guarded_call(
            w, e.def.package, [&] { return what_ran("periodic action", e.def.label, p); },
            [&] { e.def.action(w, p, n, count, wider); });
        b = map.get_block(blockpos);  // an action may have unloaded it
        if (!b) return;
        // It may have changed what the blocks around hold, too.
        around_known_ = false;
        std::fill(near_.begin(), near_.end(), int8_t(-1));
        if (!ran) {
          // Those that passed the row whole take back the cells still ahead of them.
          for (size_t j = 0; j < nd; ++j) {
            if (walk_[j]) continue;
            uint32_t passed = (j < k ? 2u << x : 1u << x) - 1;
            skips_[j] += rows::popcount16(row_masks_[j] & ~passed & 0xffff);
          }
          ran = true;
        }
      }
    }
    if (ran) block_ids(*b);
  }
}

// ---- LbmRunner ----

void LbmRunner::resolve(const Registry& reg) {
  for (Entry& e : defs_) e.wanted.resolve(reg, e.def.nodenames);
  resolved_ = true;
}

double LbmRunner::introduced_at(const std::string& label) const {
  for (auto& [l, t] : introduced_)
    if (l == label) return t;
  return std::numeric_limits<double>::infinity();
}

bool LbmRunner::introduce_new(double now) {
  bool added = false;
  for (const Entry& e : defs_) {
    if (std::isfinite(introduced_at(e.def.label))) continue;
    introduced_.emplace_back(e.def.label, now);
    added = true;
  }
  return added;
}

void LbmRunner::on_activate(World& w, Pos blockpos, double last_active, double dtime_s) {
  if (defs_.empty()) return;
  if (!resolved_) resolve(*w.impl().registry);
  Map& map = *w.impl().map;
  const MapBlock* b = map.get_block(blockpos);
  if (!b) return;
  std::vector<size_t> run;
  for (size_t i = 0; i < defs_.size(); ++i) {
    const Entry& e = defs_[i];
    if (!e.def.action || e.wanted.empty()) continue;
    bool due =
        e.def.run_at_every_load || last_active < 0 || last_active < introduced_at(e.def.label);
    if (!due) continue;
    bool present = false;
    for (size_t k = 0, n = b->content_kinds(); k < n && !present; ++k)
      present = e.wanted.contains(b->content_at(k));
    if (present) run.push_back(i);
  }
  if (run.empty()) return;
  Pos origin = block_origin(blockpos);
  for (int i = 0; i < BLOCK_VOLUME; ++i) {
    auto idx = uint16_t(i);
    for (size_t k : run) {
      Entry& e = defs_[k];
      Node n = b->node(idx);
      if (!e.wanted.contains(n.content)) continue;
      Pos p = origin + local_pos(idx);
      guarded_call(
          w, e.def.package, [&] { return what_ran("load-time action", e.def.label, p); },
          [&] { e.def.action(w, p, n, dtime_s); });
      b = map.get_block(blockpos);
      if (!b) return;
    }
  }
}

}  // namespace engine
