#include "engine/server/active_blocks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>

#include "engine/core/settings.h"
#include "engine/map/block.h"
#include "engine/map/map.h"
#include "engine/map/persistence.h"
#include "engine/objects/objects.h"
#include "engine/server/generation.h"
#include "engine/server/sim.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

constexpr int kDefaultRadius = 3;
constexpr int kMaxRadius = 16;
// Wanted blocks that exist nowhere yet are looked for again this often (game seconds).
constexpr double kRetrySeconds = 1.0;

}  // namespace

bool ActiveBlocks::contains(Pos bp) const {
  if (!block_in_map(bp)) return false;
  int64_t key = block_key(bp);
  // Asked once per object and step, mostly of the same few blocks in a row: a small cache
  // saves the search through the whole set.
  Cached& c = cache_[(uint64_t(key) * 0x9E3779B97F4A7C15ull) >> (64 - kCacheBits)];
  if (c.version == version_ && c.key == key) return c.active;
  c = {key, version_, std::binary_search(keys_.begin(), keys_.end(), key)};
  return c.active;
}

void ActiveBlocks::add_area(Pos center, int radius_blocks) {
  areas_.push_back({block_of(center), std::clamp(radius_blocks, 0, kMaxRadius)});
  ++areas_version_;
}

void ActiveBlocks::clear_areas() {
  areas_.clear();
  ++areas_version_;
}

void ActiveBlocks::add_cube(Pos bp, int r) {
  for (int32_t z = bp.z - r; z <= bp.z + r; ++z)
    for (int32_t y = bp.y - r; y <= bp.y + r; ++y)
      for (int32_t x = bp.x - r; x <= bp.x + r; ++x) {
        Pos b{x, y, z};
        if (block_in_map(b)) wanted_.push_back(block_key(b));
      }
}

void ActiveBlocks::set_keys(std::vector<int64_t>& keys) {
  keys_.swap(keys);
  blocks_.clear();
  for (int64_t key : keys_) blocks_.push_back(block_from_key(key));
  ++version_;
}

bool ActiveBlocks::load_budget_left() {
  // Without workers a missing block is generated in the step, as asked for.
  if (!background_) return true;
  // One block an update at least, so that the set always gets there.
  if (loads_this_update_++ == 0) return true;
  double spent =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - update_start_).count();
  return spent < load_budget_;
}

void ActiveBlocks::update(World& w) {
  update_start_ = std::chrono::steady_clock::now();
  loads_this_update_ = 0;
  World::Impl& im = w.impl();
  Map& map = *im.map;
  // Blocks read in since the last step get their saved objects back before any timestamp
  // below is overwritten.
  if (im.persistence) im.persistence->run_after_load();
  double now = w.game_time();
  // Catch-up counts from the end of the last update: the timers of this step add its own
  // time themselves.
  double since = last_update_ < 0 ? now : std::min(last_update_, now);
  last_update_ = now;

  int radius = kDefaultRadius;
  if (im.settings)
    if (auto r = im.settings->get_int("active_radius"))
      radius = int(std::clamp<int64_t>(*r, 0, kMaxRadius));

  player_blocks_.clear();
  if (im.objects)
    im.objects->for_each_player([&](const Object& o) {
      if (std::isfinite(o.pos.x) && std::isfinite(o.pos.y) && std::isfinite(o.pos.z))
        player_blocks_.push_back(block_key(block_of(object_cell(o.pos))));
    });
  std::sort(player_blocks_.begin(), player_blocks_.end());
  player_blocks_.erase(std::unique(player_blocks_.begin(), player_blocks_.end()),
                       player_blocks_.end());

  background_ = generation_in_background(w);
  uint64_t removals = map.removals();
  if (radius != seen_radius_ || player_blocks_ != seen_player_blocks_ ||
      map.kept_version() != seen_kept_version_ || areas_version_ != seen_areas_version_) {
    seen_radius_ = radius;
    seen_player_blocks_ = player_blocks_;
    seen_kept_version_ = map.kept_version();
    seen_areas_version_ = areas_version_;
    const uint64_t checked_removals = seen_removals_;
    seen_removals_ = removals;
    rebuild(w, radius, now, since, checked_removals);
    if (background_) generation_want(w, missing_, player_blocks_);
  } else {
    if (removals != seen_removals_) {
      // Blocks leave the map all the time outside the set; only one of its own matters.
      bool mine = true;
      if (map.removed_since(seen_removals_, left_)) {
        mine = false;
        for (int64_t key : left_)
          if (std::binary_search(keys_.begin(), keys_.end(), key)) mine = true;
      }
      seen_removals_ = removals;
      if (mine) recheck_present(w, now, since);
    }
    if (!deferred_.empty()) join_deferred(w, now, since);
    if (!missing_.empty()) {
      bool retry = now - last_retry_ >= kRetrySeconds;
      if (retry) last_retry_ = now;
      // With the workers making them, a missing block can only come from them; looking in
      // the database again would find nothing.
      join_missing(w, now, since, retry && !background_);
      if (retry && background_) generation_want(w, missing_, player_blocks_);
    }
  }
}

void ActiveBlocks::rebuild(World& w, int radius, double now, double since,
                           uint64_t checked_removals) {
  Map& map = *w.impl().map;
  wanted_.clear();
  for (int64_t key : player_blocks_) add_cube(block_from_key(key), radius);
  for (Pos bp : map.kept_loaded_blocks()) wanted_.push_back(block_key(bp));
  for (const Area& a : areas_) add_cube(a.block, a.radius);
  std::sort(wanted_.begin(), wanted_.end());
  wanted_.erase(std::unique(wanted_.begin(), wanted_.end()), wanted_.end());

  // Blocks that leave were last active at the previous update; their timeout starts now.
  left_.clear();
  std::set_difference(keys_.begin(), keys_.end(), wanted_.begin(), wanted_.end(),
                      std::back_inserter(left_));
  for (int64_t key : left_)
    if (MapBlock* b = map.get_block(block_from_key(key))) {
      b->timestamp = since;
      b->last_used = std::max(b->last_used, now);
    }

  // Blocks of the set are looked up again only if they may have left the map since the set
  // was last checked (all of them when the map no longer remembers that far back): a player
  // crossing into another block keeps nearly all of the set.
  bool check_all = false;
  gone_.clear();
  if (map.removals() != checked_removals) {
    if (checked_removals == ~uint64_t(0) || !map.removed_since(checked_removals, gone_)) {
      check_all = true;
    } else {
      std::sort(gone_.begin(), gone_.end());
      gone_.erase(std::unique(gone_.begin(), gone_.end()), gone_.end());
    }
  }
  joined_.clear();
  was_missing_.swap(missing_);
  missing_.clear();
  deferred_.clear();
  last_retry_ = now;
  for (int64_t key : wanted_) {
    Pos bp = block_from_key(key);
    bool was = std::binary_search(keys_.begin(), keys_.end(), key);
    // A block that went away while active (unloaded by hand) joins again.
    if (was && ((!check_all && !std::binary_search(gone_.begin(), gone_.end(), key)) ||
                map.get_block(bp))) {
      joined_.push_back(key);
      continue;
    }
    // Known to be in neither the map nor the database: its chunk is being made.
    if (background_ && !map.get_block(bp) &&
        std::binary_search(was_missing_.begin(), was_missing_.end(), key)) {
      missing_.push_back(key);
      continue;
    }
    if (!load_budget_left()) {
      deferred_.push_back(key);
      continue;
    }
    if (activate(w, bp, now, since))
      joined_.push_back(key);
    else
      missing_.push_back(key);
  }
  set_keys(joined_);
  // Their rows are read meanwhile on the reader thread.
  if (!deferred_.empty() && w.impl().persistence) w.impl().persistence->read_ahead(deferred_);
}

void ActiveBlocks::add_joined() {
  if (left_.empty()) return;
  joined_.clear();
  std::merge(keys_.begin(), keys_.end(), left_.begin(), left_.end(), std::back_inserter(joined_));
  set_keys(joined_);
}

void ActiveBlocks::join_deferred(World& w, double now, double since) {
  Map& map = *w.impl().map;
  Persistence* persistence = w.impl().persistence.get();
  left_.clear();  // scratch: the keys that joined
  size_t keep = 0;
  bool went_missing = false;
  for (int64_t key : deferred_) {
    Pos bp = block_from_key(key);
    // A row being read is waited for rather than read again here.
    bool waiting = persistence && !map.get_block(bp) && persistence->row_pending(block_key(bp));
    if (waiting || !load_budget_left()) {
      deferred_[keep++] = key;
      continue;
    }
    if (activate(w, bp, now, since)) {
      left_.push_back(key);
    } else {
      missing_.insert(std::lower_bound(missing_.begin(), missing_.end(), key), key);
      went_missing = true;
    }
  }
  deferred_.resize(keep);
  if (went_missing && background_) generation_want(w, missing_, player_blocks_);
  add_joined();
}

void ActiveBlocks::recheck_present(World& w, double now, double since) {
  Map& map = *w.impl().map;
  joined_.clear();
  bool lost = false;
  for (int64_t key : keys_) {
    Pos bp = block_from_key(key);
    if (map.get_block(bp)) {
      joined_.push_back(key);
      continue;
    }
    lost = true;
    // A block that went away while active (unloaded by hand) joins again.
    if (activate(w, bp, now, since))
      joined_.push_back(key);
    else
      missing_.insert(std::lower_bound(missing_.begin(), missing_.end(), key), key);
  }
  if (lost) set_keys(joined_);
}

void ActiveBlocks::join_missing(World& w, double now, double since, bool try_load) {
  Map& map = *w.impl().map;
  left_.clear();  // scratch: the keys that joined
  size_t keep = 0;
  for (size_t k = 0; k < missing_.size(); ++k) {
    int64_t key = missing_[k];
    Pos bp = block_from_key(key);
    if ((try_load || map.get_block(bp)) && activate(w, bp, now, since))
      left_.push_back(key);
    else
      missing_[keep++] = key;
  }
  missing_.resize(keep);
  add_joined();
}

void ActiveBlocks::stamp_all(World& w) {
  Map& map = *w.impl().map;
  double now = w.game_time();
  for (int64_t key : keys_)
    if (MapBlock* b = map.get_block(block_from_key(key))) b->timestamp = now;
}

bool ActiveBlocks::activate(World& w, Pos bp, double now, double since) {
  World::Impl& im = w.impl();
  Map& map = *im.map;
  MapBlock* b = map.load_block(bp);
  // Made on the worker threads: asked for with the other missing blocks after the update.
  if (!b && background_) return false;
  if (!b && im.mapgen) {
    Pos o = block_origin(bp);
    w.generate_area(o, o + Pos{BLOCK_SIZE - 1, BLOCK_SIZE - 1, BLOCK_SIZE - 1});
    b = map.get_block(bp);
  }
  // Saved objects come back now, while the block's timestamp still tells how long it was
  // away (the step's save would otherwise bring them back after it was overwritten).
  if (im.persistence) im.persistence->run_after_load();
  if (!b) return false;
  double last = b->timestamp;
  double dtime_s = last >= 0 ? std::max(0.0, since - last) : 0.0;
  b->timestamp = now;
  if (dtime_s > 0 && !b->timers().empty()) {
    for (auto& [index, t] : b->timers_mut()) t.elapsed += dtime_s;
    b->mark_modified(MOD_TIMER);
  }
  SimState& s = sim_state(w);
  s.lbms.on_activate(w, bp, last, dtime_s);
  if (dtime_s > 0) s.abms.catch_up(w, bp, dtime_s);
  return true;
}

}  // namespace engine
