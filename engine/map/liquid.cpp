#include "engine/map/liquid.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "engine/content/registry.h"
#include "engine/core/log.h"

namespace engine {

namespace {

constexpr Pos kUp{0, 1, 0};
constexpr Pos kSides[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
constexpr Pos kAround[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// A small clock error must not push a run into the next step.
constexpr double kRunEpsilon = 1e-9;

// Slots of the filter against queuing a cell twice.
constexpr int kRecentBits = 12;
constexpr uint64_t kNoKey = ~uint64_t(0);  // no position hashes to it

}  // namespace

LiquidSim::LiquidSim(Map& map, const Registry& reg, World& world) : LiquidSim(map, reg) {
  world_ = &world;
}

LiquidSim::LiquidSim(Map& map, const Registry& reg)
    : map_(map), reg_(reg), recent_(size_t(1) << kRecentBits, kNoKey) {
  refresh();
  map_.add_sink(this);
}

LiquidSim::~LiquidSim() {
  map_.remove_sink(this);
}

void LiquidSim::refresh() {
  size_t n = reg_.node_count();
  table_.assign(n, Liquid{});
  flowable_.assign(n, 0);
  auto twin = [&](const std::string& name, LiquidType want) -> content_t {
    if (name.empty()) return CONTENT_IGNORE;
    const NodeDef* d = reg_.node(name);
    if (!d || d->liquidtype != want) return CONTENT_IGNORE;
    return reg_.id(name);
  };
  for (size_t i = 0; i < n; ++i) {
    auto c = content_t(i);
    const NodeDef& d = reg_.node(c);
    flowable_[i] = c == CONTENT_AIR || (d.floodable && d.liquidtype == LiquidType::none);
    Liquid& l = table_[i];
    if (d.liquidtype == LiquidType::source) {
      l.kind = 1;
      l.source = c;
      l.flowing = twin(d.liquid_alternative_flowing, LiquidType::flowing);
    } else if (d.liquidtype == LiquidType::flowing) {
      l.kind = 2;
      l.flowing = c;
      l.source = twin(d.liquid_alternative_source, LiquidType::source);
    } else {
      continue;
    }
    const NodeDef& g = l.source != CONTENT_IGNORE ? reg_.node(l.source) : d;
    int range = std::clamp(g.liquid_range, 0, 8);
    l.min_level = uint8_t(8 - range);
    l.period = uint8_t(1 + std::clamp(g.liquid_viscosity, 0, 254));
    l.renewable = g.liquid_renewable && l.source != CONTENT_IGNORE;
  }
  built_frozen_ = reg_.frozen();
}

void LiquidSim::ensure_table(content_t c) {
  if (c >= table_.size()) refresh();
}

inline void LiquidSim::queue(Pos p) {
  const uint64_t key = uint64_t(node_hash(p));
  uint64_t& slot = recent_[(key * 0x9e3779b97f4a7c15ull) >> (64 - kRecentBits)];
  if (slot == key) return;
  slot = key;
  pending_.push_back(key);
}

void LiquidSim::enqueue(Pos p) {
  queue(p);
}

void LiquidSim::node_changed(Pos p, Node old_node, Node new_node) {
  // Freshly generated terrain is taken as settled.
  if (old_node.content == CONTENT_IGNORE) return;
  ensure_table(std::max(old_node.content, new_node.content));
  bool relevant = info(old_node.content).kind != 0 || info(new_node.content).kind != 0;
  for (int i = 0; i < 6 && !relevant; ++i)
    relevant = info(map_.get_node_or_ignore(p + kAround[i]).content).kind != 0;
  if (!relevant) return;
  // Every cell whose rule reads p: p, its six neighbours, and the cells beside the one above
  // (they read p as the support of their neighbour).
  queue(p);
  for (Pos d : kAround) queue(p + d);
  for (Pos d : kSides) queue(p + kUp + d);
}

void LiquidSim::start_run() {
  ++runs_;
  // Scan order is the order of the position hashes: sorted as keys, 16 bits a pass (a run
  // may hold millions of queued cells, most of them repeated).
  keys_.swap(pending_);
  pending_.clear();
  std::fill(recent_.begin(), recent_.end(), kNoKey);
  if (keys_.size() < kRadixFrom) {
    // A few keys: the radix passes' table alone would cost more than sorting them.
    std::sort(keys_.begin(), keys_.end());
  } else {
    scratch_.resize(keys_.size());
    radix_count_.resize(size_t(1) << 16);
    for (int shift = 0; shift < 48; shift += 16) {
      std::fill(radix_count_.begin(), radix_count_.end(), 0u);
      for (uint64_t k : keys_) ++radix_count_[(k >> shift) & 0xffff];
      uint32_t at = 0;
      for (uint32_t& c : radix_count_) {
        uint32_t n = c;
        c = at;
        at += n;
      }
      for (uint64_t k : keys_) scratch_[radix_count_[(k >> shift) & 0xffff]++] = k;
      keys_.swap(scratch_);
    }
  }
  keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
  work_.resize(keys_.size());
  for (size_t i = 0; i < keys_.size(); ++i) work_[i] = node_unhash(int64_t(keys_[i]));
  work_pos_ = 0;
}

void LiquidSim::step(double dtime, int budget) {
  if (std::isfinite(dtime) && dtime > 0) clock_ += dtime;
  if (!built_frozen_ && reg_.frozen()) refresh();
  long left = budget;
  while (left > 0) {
    if (work_pos_ >= work_.size()) {
      if (clock_ < 1.0 - kRunEpsilon) break;
      // After a long pause at most one more run waits; liquids do not race to catch up.
      clock_ = std::min(clock_ - 1.0, 1.0);
      start_run();
      if (work_.empty()) continue;
    }
    size_t end = std::min(work_.size(), work_pos_ + size_t(left));
    changes_.clear();
    read_valid_ = false;  // the map may have changed since the last chunk
    for (size_t i = work_pos_; i < end; ++i) compute(work_[i]);
    left -= long(end - work_pos_);
    work_pos_ = end;
    // Computed from the state before the chunk, applied together: flow does not depend on
    // the order cells are visited in. Their light is updated once for all of them.
    struct HeldLight {
      Map& m;
      explicit HeldLight(Map& map) : m(map) { m.hold_light_updates(); }
      ~HeldLight() { m.release_light_updates(); }
    } held(map_);
    for (const Change& ch : changes_) apply(ch);
  }
  if (work_pos_ >= work_.size()) {
    work_.clear();
    work_pos_ = 0;
  }
}

inline Node LiquidSim::read(Pos p) {
  const Pos bp = block_of(p);
  if (!read_valid_ || bp != read_pos_) {
    read_block_ = map_.get_block(bp);
    read_pos_ = bp;
    read_valid_ = true;
  }
  return read_block_ ? read_block_->node(local_index(p)) : Node{CONTENT_IGNORE, 0, 0};
}

void LiquidSim::compute(Pos p) {
  Node cur = read(p);
  if (cur.content == CONTENT_IGNORE) return;
  const Liquid& cl = info(cur.content);
  if (cl.kind == 1) return;
  bool cur_flowing = cl.kind == 2;
  if (!cur_flowing && !flowable(cur.content)) return;
  content_t fam = cur_flowing ? cl.flowing : CONTENT_IGNORE;

  int best = -1;
  content_t best_fam = CONTENT_IGNORE;
  bool falling = false;
  int sources = 0;

  Node above = read(p + kUp);
  const Liquid& al = info(above.content);
  if (al.kind != 0 && al.flowing != CONTENT_IGNORE &&
      (fam == CONTENT_IGNORE || al.flowing == fam)) {
    best = 7;
    best_fam = al.flowing;
    falling = true;
  }
  for (Pos d : kSides) {
    Node n = read(p + d);
    const Liquid& nl = info(n.content);
    if (nl.kind == 0 || nl.flowing == CONTENT_IGNORE) continue;
    if (fam != CONTENT_IGNORE && nl.flowing != fam) continue;
    int feed;
    if (nl.kind == 1) {
      feed = 8;
      if (nl.flowing == fam) ++sources;
    } else {
      // A flowing cell that can fall goes down instead of sideways.
      Node under = read(p + d - kUp);
      if (flowable_for(under.content, nl.flowing)) continue;
      feed = (n.state & LIQUID_FALLING) ? 7 : (n.state & LIQUID_LEVEL_MASK);
    }
    if (falling) continue;
    int level = feed - 1;
    if (level < nl.min_level) continue;
    if (level > best || (level == best && nl.flowing < best_fam)) {
      best = level;
      best_fam = nl.flowing;
    }
  }

  Node out = cur;
  bool renew = false;
  if (cur_flowing && cl.renewable && sources >= 2) {
    Node below = read(p - kUp);
    const Liquid& bl = info(below.content);
    bool holds = (bl.kind == 1 && bl.flowing == fam) ||
                 (below.content != CONTENT_IGNORE && !flowable_for(below.content, fam));
    renew = holds;
  }
  content_t period_of = cur_flowing ? fam : best_fam;
  if (renew) {
    out = Node{cl.source, 0, 0};
  } else if (best >= 0) {
    out = Node{best_fam, 0, uint8_t(best | (falling ? LIQUID_FALLING : 0))};
  } else if (cur_flowing) {
    out = Node{CONTENT_AIR, 0, 0};
  } else {
    return;
  }
  if (out.content == cur.content && (out.state & 0x0f) == (cur.state & 0x0f)) return;
  uint8_t period = info(period_of).period;
  if (period > 1 && runs_ % period != 0) {
    queue(p);  // a slow liquid waits for its turn
    return;
  }
  changes_.push_back({p, cur, out});
}

bool LiquidSim::flood_allows(Pos p, Node old_node, Node liquid) {
  const NodeDef& def = reg_.node(old_node.content);
  if (!def.on_flood || !world_) return true;
  try {
    return !def.on_flood(*world_, p, old_node, liquid);
  } catch (const std::exception& e) {
    if (log_)
      log_->error("on_flood of " + reg_.name(old_node.content) + " at " + pos_to_string(p) +
                  " failed: " + e.what());
  } catch (...) {
    if (log_)
      log_->error("on_flood of " + reg_.name(old_node.content) + " at " + pos_to_string(p) +
                  " failed");
  }
  return false;  // a failing callback keeps its node
}

void LiquidSim::apply(const Change& ch) {
  Node now = map_.get_node_or_ignore(ch.p);
  if (now.content != ch.old_node.content || now.state != ch.old_node.state) {
    // Something else (a flood callback) changed the cell meanwhile: look again next run.
    queue(ch.p);
    return;
  }
  bool floods = now.content != CONTENT_AIR && info(now.content).kind == 0;
  if (floods) {
    if (!flood_allows(ch.p, now, ch.new_node)) return;
    Node again = map_.get_node_or_ignore(ch.p);
    if (again.content != now.content || again.state != now.state) {
      queue(ch.p);
      return;
    }
    map_.remove_meta(ch.p);
    map_.timer_stop(ch.p);
  }
  map_.set_node_raw(ch.p, ch.new_node);
}

}  // namespace engine
