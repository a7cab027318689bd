/*
 * Lets unsupported nodes fall or drop, driven by a queue rather than by the map change itself. The
 * simulation hears of changes as a map sink and only notes cells; run later takes them in batches,
 * and check decides from the map as it is then, so a stale entry does no harm. A falling node
 * lives on as an entity, which carries name, state and metadata until it touches ground and land
 * puts them back or turns them into drops.
 */
#include "engine/server/falling.h"

#include <algorithm>

#include "engine/content/registry.h"
#include "engine/core/facing.h"
#include "engine/core/value.h"
#include "engine/map/block.h"
#include "engine/objects/objects.h"
#include "engine/server/callbacks.h"
#include "engine/server/services.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

constexpr Pos kUp{0, 1, 0};
constexpr Pos kAround[6] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
constexpr double kGravity = -9.81;

bool wallmounted_state(StateUse u) {
  return u == StateUse::wallmounted || u == StateUse::colorwallmounted;
}

void give_drops(World& w, Pos p, const std::vector<ItemStack>& drops) {
  Services* s = w.impl().services.get();
  if (drops.empty() || !s || !s->node_drop) return;
  s->node_drop(w, p, drops, ObjectHandle{});
}

}  // namespace

FallingSim::FallingSim(Map& map, const Registry& reg) : map_(map), reg_(reg) {
  refresh();
  map_.add_sink(this);
}

FallingSim::~FallingSim() {
  map_.remove_sink(this);
}

// Group falling_node wins when a node has both groups. An attached node with value 1 and a
// wall-mounted state byte hangs on its facing; value 2 with the same state byte, or value 1
// without it, rests on the node below.
void FallingSim::refresh() {
  size_t n = reg_.node_count();
  kinds_.assign(n, none);
  for (size_t i = 0; i < n; ++i) {
    const NodeDef& d = reg_.node(content_t(i));
    if (group_of(d.groups, "falling_node") != 0) {
      kinds_[i] = falls;
    } else if (int a = group_of(d.groups, "attached_node"); a != 0) {
      kinds_[i] = (a == 1 && wallmounted_state(d.paramtype2)) ? attached_wall : attached_below;
    }
  }
  built_frozen_ = reg_.frozen();
}

void FallingSim::ensure_table(content_t c) {
  // A table built before the registry froze is rebuilt once after it, as nodes may have been
  // registered since; an id past the end also forces a rebuild.
  if (c >= kinds_.size() || (!built_frozen_ && reg_.frozen())) refresh();
}

void FallingSim::node_changed(Pos p, Node old_node, Node new_node) {
  // Freshly generated terrain is taken as settled.
  if (old_node.content == CONTENT_IGNORE) return;
  ensure_table(new_node.content);
  if (kind(new_node.content) != none) pending_.push_back(p);
  for (Pos d : kAround) {
    Pos q = p + d;
    if (kind(map_.get_node_or_ignore(q).content) != none) pending_.push_back(q);
  }
}

void FallingSim::enqueue_around(Pos p) {
  pending_.push_back(p);
  for (Pos d : kAround) pending_.push_back(p + d);
}

void FallingSim::run(World& w, int budget) {
  if (!built_frozen_ && reg_.frozen()) refresh();
  long left = budget;
  while (left > 0) {
    // work_ is the batch under way and work_pos_ the next cell in it; both outlive the call, so a
    // batch cut off by the budget goes on in the next run.
    if (work_pos_ >= work_.size()) {
      work_.clear();
      work_pos_ = 0;
      if (pending_.empty()) break;
      work_.swap(pending_);
      // Several changes near one cell queue it more than once; sorting brings equal cells
      // together, which unique needs, and makes the order independent of the queueing order.
      std::sort(work_.begin(), work_.end());
      work_.erase(std::unique(work_.begin(), work_.end()), work_.end());
    }
    // Cells queued by the checks below wait for the next batch: a column falls one node
    // per batch rather than recursing.
    check(w, work_[work_pos_++]);
    --left;
  }
}

std::optional<Pos> FallingSim::attached_support(Pos p, Node n) {
  ensure_table(n.content);
  Kind k = kind(n.content);
  // Only the low three bits hold the direction, so a state of 10 hangs the same way as 2.
  if (k == attached_wall) return p + wallmounted_to_dir(n.state & 7);
  if (k == attached_below) return p - kUp;
  return std::nullopt;
}

bool FallingSim::check(World& w, Pos p) {
  Node n = map_.get_node_or_ignore(p);
  if (n.content == CONTENT_IGNORE) return false;
  ensure_table(n.content);
  Kind k = kind(n.content);
  if (k == none) return false;
  Pos support = k == falls ? p - kUp : *attached_support(p, n);
  Node s = map_.get_node_or_ignore(support);
  // A support that is not loaded counts as holding, so nothing falls at the edge of the loaded
  // map.
  if (s.content == CONTENT_IGNORE || map_.features()[s.content].walkable) return false;
  if (k == falls) return w.spawn_falling_node(p);
  return drop_attached(w, p, n);
}

bool FallingSim::drop_attached(World& w, Pos p, Node n) {
  std::vector<ItemStack> drops = drops_of(reg_, reg_.node(n.content), "", w.random());
  if (!w.remove_node(p)) return false;
  give_drops(w, p, drops);
  return true;
}

// ---- the falling-node object ----

std::string falling_node_saved(std::string_view name, uint8_t state, std::string_view meta_text) {
  Value v = Value::table();
  v["name"] = Value(name);
  v["state"] = Value(int(state));
  if (!meta_text.empty()) v["meta"] = Value(meta_text);
  return serialize(v);
}

void FallingNodeEntity::set_node(std::string name, uint8_t state, std::string meta_text) {
  name_ = std::move(name);
  state_ = state;
  meta_ = std::move(meta_text);
}

void FallingNodeEntity::on_activate(std::string_view saved, double dtime_unloaded) {
  (void)dtime_unloaded;
  self().set_acceleration({0, kGravity, 0});
  if (saved.empty()) return;
  std::optional<Value> v = deserialize(saved);
  if (!v || !v->is_table()) return;  // carries nothing: removed on its first step
  // Read through a const table: missing fields are not added as nil entries.
  const Value& t = *v;
  const Value& name = t["name"];
  const Value& state = t["state"];
  const Value& meta = t["meta"];
  if (!name.is_string()) return;
  double s = state.is_number() ? state.as_number() : 0;
  name_ = name.as_string();
  // A double such as 300 or -1 has no defined cast to uint8_t, so it gives 0; 2.7 is cut to 2.
  state_ = (s >= 0 && s <= 255) ? uint8_t(s) : 0;
  meta_ = meta.is_string() ? meta.as_string() : "";
}

std::string FallingNodeEntity::on_save() {
  return falling_node_saved(name_, state_, meta_);
}

void FallingNodeEntity::on_step(double dtime, const MoveResult& moves) {
  (void)dtime;
  if (name_.empty()) {
    self().remove();
    return;
  }
  if (!moves.touching_ground) return;
  land(world());
}

void FallingNodeEntity::land(World& w) {
  ObjectHandle me = self();
  Pos p = round_to_node(me.get_pos());
  Map& map = *w.impl().map;
  const Registry& reg = *w.impl().registry;
  std::optional<Node> here = map.get_node(p);
  if (!here) return;  // wait until the map around it is there
  // Past this point the object is gone whatever follows: an unknown node name leaves neither a
  // node nor drops.
  me.remove();
  const NodeDef* def = reg.node(name_);
  if (reg.node(here->content).buildable_to && def) {
    w.set_node(p, name_, state_);
    // Parsed into a separate object first, so text that fails to parse leaves the placed node's
    // own metadata untouched.
    NodeMeta parsed(&reg);
    if (!meta_.empty() && NodeMeta::parse(meta_, parsed)) {
      if (NodeMeta* m = w.meta(p)) *m = parsed;
    }
    w.check_for_falling(p);
    return;
  }
  if (def) give_drops(w, p, drops_of(reg, *def, "", w.random()));
}

}  // namespace engine
