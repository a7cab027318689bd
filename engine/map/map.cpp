/*
 * Keeps the loaded map blocks in one table keyed by block position and reaches nodes, metadata and
 * timers by splitting a cell position into its block and an index inside it. Blocks enter through
 * adopt and leave through take_block, which hook them to and unhook them from the shared list of
 * changed keys. A raw node write passes from the block to light and then to the sinks, so a sink
 * sees the cell after its light was handled, unless light updates are being held. Sorted key lists
 * beside the table record kept blocks and blocks with timers, and may name blocks that are not
 * loaded.
 */
#include "engine/map/map.h"

#include <algorithm>
#include <cmath>

#include "engine/content/registry.h"
#include "engine/inventory/metadata.h"

namespace engine {

// one_change_ starts with one element because set_node_raw overwrites slot 0 instead of building a
// new list for each write.
Map::Map(const Registry& reg)
    : reg_(reg), light_(std::make_unique<LightUpdater>(*this)), one_change_(1) {
  refresh_features();
}

Map::~Map() = default;

void Map::refresh_features() {
  features_.build(reg_);
}

// ---- blocks ----

MapBlock* Map::get_block(Pos bp) {
  return block_in_map(bp) ? blocks_.find(block_key(bp)) : nullptr;
}
const MapBlock* Map::get_block(Pos bp) const {
  return block_in_map(bp) ? blocks_.find(block_key(bp)) : nullptr;
}

MapBlock* Map::create_block(Pos bp, Node fill) {
  if (!block_in_map(bp)) return nullptr;
  // A block that is already loaded comes back as it is; fill applies only to a newly made one.
  if (MapBlock* b = blocks_.find(block_key(bp))) return b;
  auto b = std::make_unique<MapBlock>(bp, fill);
  b->last_used = clock_;
  return adopt(std::move(b));
}

MapBlock* Map::adopt(std::unique_ptr<MapBlock> b) {
  b->set_change_list(&changed_);
  if (b->is_modified()) changed_.push_back(block_key(b->pos()));
  // Listed again after each save that cleared it: duplicates and blocks gone pile up where
  // nothing takes the list (a map without saving).
  if (changed_.size() > 2 * blocks_.size() + 4096) {
    std::sort(changed_.begin(), changed_.end());
    changed_.erase(std::unique(changed_.begin(), changed_.end()), changed_.end());
    std::erase_if(changed_, [this](int64_t key) {
      const MapBlock* m = blocks_.find(key);
      return !m || !m->is_modified();
    });
  }
  return blocks_.put(std::move(b));
}

void Map::take_changed(std::vector<int64_t>& keys) {
  keys.clear();
  // The swap empties changed_ and hands it the caller's old storage, so passing the same vector
  // each time reuses both allocations.
  keys.swap(changed_);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

MapBlock* Map::insert_block(std::unique_ptr<MapBlock> block) {
  if (!block || !block_in_map(block->pos())) return nullptr;
  // A last_used later than the map's clock is kept; an earlier one is raised, so the block counts
  // as used now.
  block->last_used = std::max(block->last_used, clock_);
  // Timers are noted before adopt, because the move leaves block empty.
  note_timers(*block);
  return adopt(std::move(block));
}

std::unique_ptr<MapBlock> Map::take_block(Pos bp) {
  if (!block_in_map(bp)) return nullptr;
  std::unique_ptr<MapBlock> b = blocks_.take(block_key(bp));
  if (!b) return b;
  // Once out, the block must no longer hold a pointer to this map's changed_, since its new owner
  // may outlive the map.
  b->set_change_list(nullptr);
  ++removals_;
  // A bounded memory of what left: those who look now and then see the keys, not just a count.
  constexpr size_t kRemembered = 8192;
  // Trimming keeps removed_base_ + removed_.size() equal to removals_. At 8192 entries with base
  // 0, the oldest 4096 go and the base becomes 4096; the push then makes 4097 entries, matching
  // removal count 8193.
  if (removed_.size() >= kRemembered) {
    removed_.erase(removed_.begin(), removed_.begin() + kRemembered / 2);
    removed_base_ += kRemembered / 2;
  }
  removed_.push_back(block_key(bp));
  return b;
}

bool Map::removed_since(uint64_t removals, std::vector<int64_t>& keys) const {
  keys.clear();
  // A count equal to removals_ passes and yields an empty list, meaning nothing left since. With a
  // base of 4096, asking from 5000 starts at index 904, while asking from 4000 fails and the
  // caller has to assume that any block may have gone.
  if (removals > removals_ || removals < removed_base_) return false;
  keys.assign(removed_.begin() + ptrdiff_t(removals - removed_base_), removed_.end());
  return true;
}

MapBlock* Map::load_block(Pos bp) {
  if (!block_in_map(bp)) return nullptr;
  if (MapBlock* b = blocks_.find(block_key(bp))) return b;
  if (!block_source) return nullptr;
  std::unique_ptr<MapBlock> b = block_source(bp);
  // A source answering some other block is a fault of the source: refuse it.
  if (!b || b->pos() != bp) return nullptr;
  note_timers(*b);
  return adopt(std::move(b));
}

std::vector<Pos> Map::block_positions() const {
  std::vector<Pos> out;
  out.reserve(blocks_.size());
  blocks_.for_each([&](const MapBlock& b) { out.push_back(b.pos()); });
  return out;
}

// ---- nodes ----

std::optional<Node> Map::get_node(Pos p) const {
  const MapBlock* b = get_block(block_of(p));
  if (!b) return std::nullopt;
  return b->node(local_index(p));
}

Node Map::get_node_or_ignore(Pos p) const {
  const MapBlock* b = get_block(block_of(p));
  return b ? b->node(local_index(p)) : Node{CONTENT_IGNORE, 0, 0};
}

bool Map::set_node_raw(Pos p, Node n) {
  if (n.content == CONTENT_IGNORE) return false;
  MapBlock* b = get_block(block_of(p));
  if (!b) return false;
  uint16_t i = local_index(p);
  Node old = b->node(i);
  // Writing the same content and state counts as success but marks nothing and tells no sink, so
  // rewriting a cell does not requeue work.
  if (old.content == n.content && old.state == n.state) return true;
  b->set_node(i, Node{n.content, old.light, n.state});
  b->mark_modified(MOD_NODE);
  // Light is recomputed only when the two contents differ in their light bits; a change of state
  // alone never gets here with a difference. While updates are held, the position is just
  // collected for release_light_updates.
  if (features_.light_bits(old.content) != features_.light_bits(n.content)) {
    if (light_held_ > 0) {
      held_light_.push_back(p);
    } else {
      one_change_[0] = p;
      light_->update(one_change_);
    }
  }
  if (!sinks_.empty()) {
    // A sink may remove itself while being told; iterate over a copy.
    Node now = b->node(i);
    auto sinks = sinks_;
    for (MapChangeSink* s : sinks) s->node_changed(p, old, now);
  }
  return true;
}

// ---- metadata and timers ----

NodeMeta* Map::meta(Pos p, bool create) {
  MapBlock* b = get_block(block_of(p));
  if (!b) return nullptr;
  uint16_t i = local_index(p);
  // Asking without creating makes no room for metadata in a block that has none.
  if (!create && !b->meta().count(i)) return nullptr;
  BlockMeta& m = b->meta_mut();
  auto it = m.find(i);
  if (it != m.end()) return &it->second;
  // Empty metadata is no change; what is stored in it later marks the block.
  return &m.emplace(i, NodeMeta(&reg_)).first->second;
}

const NodeMeta* Map::find_meta(Pos p) const {
  const MapBlock* b = get_block(block_of(p));
  if (!b) return nullptr;
  auto it = b->meta().find(local_index(p));
  return it == b->meta().end() ? nullptr : &it->second;
}

bool Map::remove_meta(Pos p) {
  MapBlock* b = get_block(block_of(p));
  // The metadata marks the block itself when something stored goes.
  return b && b->meta().count(local_index(p)) && b->meta_mut().erase(local_index(p)) != 0;
}

// Both ways of collecting give the same answer because the result is sorted at the end. A box over
// 3 x 2 x 3 blocks spans 18 positions: with 10 blocks loaded the blocks are walked, with 500 the
// positions are looked up.
std::vector<Pos> Map::meta_positions(Pos a, Pos b) const {
  NodeBox box = make_box(a, b);
  std::vector<Pos> out;
  auto collect = [&](const MapBlock& blk) {
    for (auto& [i, m] : blk.meta()) {
      Pos p = blk.origin() + local_pos(i);
      if (box.contains(p)) out.push_back(p);
    }
  };
  Pos bmin = block_of(box.min), bmax = block_of(box.max);
  int64_t span = int64_t(bmax.x - bmin.x + 1) * (bmax.y - bmin.y + 1) * (bmax.z - bmin.z + 1);
  if (span > int64_t(blocks_.size())) {
    // A box larger than the loaded map: walk the loaded blocks instead of the positions.
    blocks_.for_each([&](const MapBlock& blk) { collect(blk); });
  } else {
    for (int32_t bz = bmin.z; bz <= bmax.z; ++bz)
      for (int32_t by = bmin.y; by <= bmax.y; ++by)
        for (int32_t bx = bmin.x; bx <= bmax.x; ++bx)
          if (const MapBlock* blk = get_block({bx, by, bz})) collect(*blk);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void Map::mark_modified(Pos p, uint32_t reason) {
  if (MapBlock* b = get_block(block_of(p))) b->mark_modified(reason);
}

NodeTimer* Map::timer(Pos p) {
  MapBlock* b = get_block(block_of(p));
  if (!b) return nullptr;
  // The read-only view is checked first, so the find below always has an entry to dereference and
  // a miss never asks for mutable timers.
  if (!b->timers().count(local_index(p))) return nullptr;
  return &b->timers_mut().find(local_index(p))->second;
}

const NodeTimer* Map::timer(Pos p) const {
  const MapBlock* b = get_block(block_of(p));
  if (!b) return nullptr;
  auto it = b->timers().find(local_index(p));
  return it == b->timers().end() ? nullptr : &it->second;
}

// The timeout test is written as a negated >= so that NaN also lands in the stop branch. The
// answer is then that of timer_stop: false when no timer was running.
bool Map::timer_set(Pos p, double timeout, double elapsed) {
  MapBlock* b = get_block(block_of(p));
  if (!b) return false;
  // A negative or non-finite timeout stops the timer.
  if (!(timeout >= 0) || !std::isfinite(timeout)) return timer_stop(p);
  if (!std::isfinite(elapsed) || elapsed < 0) elapsed = 0;
  b->timers_mut()[local_index(p)] = NodeTimer{timeout, elapsed};
  b->mark_modified(MOD_TIMER);
  note_timers(*b);
  return true;
}

bool Map::timer_stop(Pos p) {
  MapBlock* b = get_block(block_of(p));
  if (!b || !b->timers().count(local_index(p))) return false;
  b->timers_mut().erase(local_index(p));
  b->mark_modified(MOD_TIMER);
  return true;
}

// Inserts the key at its sorted place unless it is there already. timer_stop and take_block leave
// the key behind; blocks_with_timers drops it on its next pass.
void Map::note_timers(const MapBlock& b) {
  if (b.timers().empty()) return;
  int64_t k = block_key(b.pos());
  auto it = std::lower_bound(timer_blocks_.begin(), timer_blocks_.end(), k);
  if (it == timer_blocks_.end() || *it != k) timer_blocks_.insert(it, k);
}

void Map::blocks_with_timers(std::vector<MapBlock*>& out) {
  out.clear();
  size_t keep = 0;
  for (int64_t k : timer_blocks_) {
    MapBlock* b = blocks_.find(k);
    if (!b || b->timers().empty()) continue;
    // Compacts the list in place: keep never passes the read position, and order is preserved.
    // With keys 3, 7, 9 and no timers left in 7, the list becomes 3, 9.
    timer_blocks_[keep++] = k;
    out.push_back(b);
  }
  timer_blocks_.resize(keep);
}

// ---- kept-loaded blocks ----

bool Map::keep_loaded(Pos bp) {
  if (!block_in_map(bp)) return false;
  int64_t k = block_key(bp);
  auto it = std::lower_bound(kept_.begin(), kept_.end(), k);
  // The key is recorded before loading, so the request stands even if no block comes. Asking again
  // leaves the version alone but still retries the load.
  if (it == kept_.end() || *it != k) {
    kept_.insert(it, k);
    ++kept_version_;
  }
  return load_block(bp) != nullptr;
}

void Map::release_loaded(Pos bp) {
  if (!block_in_map(bp)) return;
  int64_t k = block_key(bp);
  auto it = std::lower_bound(kept_.begin(), kept_.end(), k);
  if (it != kept_.end() && *it == k) {
    kept_.erase(it);
    ++kept_version_;
    // Its timeout starts when it is let go.
    if (MapBlock* b = blocks_.find(k)) b->last_used = std::max(b->last_used, clock_);
  }
}

bool Map::is_kept_loaded(Pos bp) const {
  return block_in_map(bp) && std::binary_search(kept_.begin(), kept_.end(), block_key(bp));
}

std::vector<Pos> Map::kept_loaded_blocks() const {
  std::vector<Pos> out;
  out.reserve(kept_.size());
  for (int64_t k : kept_) out.push_back(block_from_key(k));
  return out;
}

// ---- sinks ----

void Map::add_sink(MapChangeSink* sink) {
  // Null and repeated sinks are ignored, so a sink added twice is still told once per write.
  if (sink && std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
}

void Map::remove_sink(MapChangeSink* sink) {
  sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

// ---- light ----

std::optional<uint8_t> Map::light_byte(Pos p) const {
  const MapBlock* b = get_block(block_of(p));
  if (!b) return std::nullopt;
  return b->node(local_index(p)).light;
}

std::optional<int> Map::light_at(Pos p, double ratio) const {
  auto l = light_byte(p);
  if (!l) return std::nullopt;
  return blend_light(*l, ratio);
}

// Runs at once even while updates are held; only set_node_raw defers its light.
void Map::update_light(const std::vector<Pos>& changed) {
  if (!changed.empty()) light_->update(changed);
}

void Map::hold_light_updates() {
  ++light_held_;
}

void Map::release_light_updates() {
  // Holds nest: after two holds the first release only lowers the count to 1, and the second does
  // the update. A release without a hold does nothing and cannot push the count below zero.
  if (light_held_ == 0 || --light_held_ > 0) return;
  if (held_light_.empty()) return;
  std::vector<Pos> cells;
  // The list is moved out first, so held_light_ is already empty for new entries when the update
  // runs.
  cells.swap(held_light_);
  light_->update(cells);
}

}  // namespace engine
