#include "engine/server/abm.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/content/registry.h"
#include "engine/core/random.h"
#include "engine/map/block.h"
#include "engine/map/map.h"
#include "engine/objects/objects.h"
#include "engine/server/callbacks.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

// Steps of 0.05 s add up to a little less than a whole interval; this much short still counts.
constexpr double kClockSlack = 1e-9;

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
  resolved_ = true;
}

void AbmRunner::run(World& w, double dtime, const std::vector<Pos>& blocks) {
  if (!resolved_) resolve(*w.impl().registry);
  if (!std::isfinite(dtime) || dtime < 0) dtime = 0;
  due_.clear();
  chances_.clear();
  due_wanted_.clear();
  for (size_t i = 0; i < defs_.size(); ++i) {
    Entry& e = defs_[i];
    if (!e.def.action || e.wanted.empty()) continue;
    double interval = std::isfinite(e.def.interval) && e.def.interval > 0 ? e.def.interval : 0;
    double intervals = 1;
    if (interval > 0) {
      e.accumulated += dtime;
      if (e.accumulated + kClockSlack < interval) continue;
      intervals = std::floor((e.accumulated + kClockSlack) / interval);
      e.accumulated = std::max(0.0, e.accumulated - intervals * interval);
    }
    // A step longer than the interval counts as the runs it stood for when catching up.
    due_.push_back(i);
    chances_.push_back(e.def.catch_up ? scaled_chance(e.def.chance, intervals)
                                      : std::max(e.def.chance, 1));
    for (content_t c : e.wanted.ids()) due_wanted_.add(c);
  }
  if (due_.empty()) return;
  Map& map = *w.impl().map;
  for (Pos bp : blocks) {
    const MapBlock* b = map.get_block(bp);
    if (!b) continue;
    bool any = false;
    for (size_t k = 0, n = b->content_kinds(); k < n && !any; ++k)
      any = due_wanted_.contains(b->content_at(k));
    if (any) scan_block(w, bp);
  }
}

void AbmRunner::catch_up(World& w, Pos blockpos, double dtime_unloaded) {
  if (!resolved_) resolve(*w.impl().registry);
  if (!std::isfinite(dtime_unloaded) || dtime_unloaded <= 0) return;
  due_.clear();
  chances_.clear();
  due_wanted_.clear();
  for (size_t i = 0; i < defs_.size(); ++i) {
    Entry& e = defs_[i];
    if (!e.def.catch_up || !e.def.action || e.wanted.empty()) continue;
    if (!std::isfinite(e.def.interval) || e.def.interval <= 0) continue;
    double intervals = std::floor(dtime_unloaded / e.def.interval);
    if (intervals < 1) continue;
    due_.push_back(i);
    chances_.push_back(scaled_chance(e.def.chance, intervals));
    for (content_t c : e.wanted.ids()) due_wanted_.add(c);
  }
  if (due_.empty()) return;
  const MapBlock* b = w.impl().map->get_block(blockpos);
  if (!b) return;
  for (size_t k = 0, n = b->content_kinds(); k < n; ++k)
    if (due_wanted_.contains(b->content_at(k))) {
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

void AbmRunner::scan_block(World& w, Pos blockpos) {
  Map& map = *w.impl().map;
  Random& rng = *w.impl().random;
  const ObjectManager* objects = w.impl().objects.get();
  const MapBlock* b = map.get_block(blockpos);
  if (!b) return;
  Pos origin = block_origin(blockpos);
  int count = -1, wider = -1;
  for (int i = 0; i < BLOCK_VOLUME; ++i) {
    auto idx = uint16_t(i);
    if (!due_wanted_.contains(b->node(idx).content)) continue;
    for (size_t k = 0; k < due_.size(); ++k) {
      Entry& e = defs_[due_[k]];
      // Read again for every action: an earlier one may have changed the node.
      Node n = b->node(idx);
      if (!e.wanted.contains(n.content)) continue;
      if (!e.neighbors.empty() && !has_neighbor(w, *b, idx, e.neighbors)) continue;
      if (!rng.one_in(chances_[k])) continue;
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
    }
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
